#pragma once

#include "gui/panels/GxExportDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;
class GxOfflineProcessor;

/** A drag button of the export panel that renders a track (1..8, or 0 for all) while it is held, drawing the
    progress, and then drags the finished WAV file out of the window under the still-pressed mouse.

    Releasing before the render ends cancels it and leaves no file. A render that fails is reported with a popup and
    dragged nowhere; a complete file is dragged only while the press that started it lasts. Message thread only. */
class GxAudioExportButton final : public juce::Button, private juce::Timer
{
public:
    GxAudioExportButton (GxManager&, juce::uint8 track);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** "loop_" and the time to the second, ".wav". */
    static juce::String fileNameAt (juce::Time);

    const juce::uint8 track;
    GxExportDrag drag;
    /** Where the rendered files go: the exported-loops folder. */
    juce::File folder;

    /** From the press that started a render until the release or the render's end. */
    bool isHeld = false;
    /** While the rendered file is being dragged out. */
    bool isDragging = false;

private:
    void timerCallback() override;
    void rendered (bool succeeded, const juce::File& file);

    GxManager& manager;
    GxOfflineProcessor& renderer;

    // The press that started the running render lasts; cleared by the release.
    bool pressLasts = false;
    // This button's render is on its way; cleared by its report.
    bool renderPending = false;
    // The running render was stopped by an early release: its failure is no error.
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxAudioExportButton)
};
