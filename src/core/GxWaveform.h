#pragma once

#include "core/GxListenerList.h"
#include "core/GxThreadPool.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

/** The overview of a sample slot's file for the sample editor: 128 bars in the unit square, each the peak level of
    its share of the file, standing on the bottom edge; plus the zoom edges of the editor's view.

    The overview is built on a pool thread (CreateWaveformJob) while holding `lock`; a view paints it only when it
    can take `lock` without waiting and `ready` is set. */
class GxWaveform final
{
public:
    /** Observes the zoom. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void zoomUpdated (juce::uint8 /*trackIndex*/) {}
    };

    /** Builds the overview of a file on a pool thread; named "CreateWaveformJob" + the track index. Stops at the
        next bar when asked to. Holds a plain pointer to the waveform: the slot cancels the job before the waveform
        changes hands or goes. */
    class CreateWaveformJob final : public GxThreadPool::Job
    {
    public:
        /** owner: the engine the job works for (see GxThreadPool::Job). */
        CreateWaveformJob (GxWaveform& waveformToBuild, const juce::File& fileToRead, const void* owner);
        JobStatus runJob() override;

    private:
        GxWaveform& waveform;
        const juce::File file;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreateWaveformJob)
    };

    /** Bars in an overview. */
    static constexpr int numBars = 128;

    GxWaveform (juce::AudioFormatManager& formatManagerToUse, juce::uint8 trackIndexToUse);

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Marks the overview as not ready (the bars stay until the next overview) and resets the zoom to 0..100; calls
        onChange and tells zoomUpdated. Takes `lock`. */
    void reset();

    /** Left zoom edge in percent, stored as given. With notify, calls onChange and tells zoomUpdated. The editor
        moves both edges with setZoomLeft (left, false) then setZoomRight (right), which tells once. */
    void setZoomLeft (juce::uint8 percent, bool notify);

    /** Right zoom edge in percent, stored as given; calls onChange and tells zoomUpdated. */
    void setZoomRight (juce::uint8 percent);

    /** Zoom edges back to 0 and 100; calls onChange and tells zoomUpdated. */
    void resetZoom();

    /** Builds the overview of the file, now, on the calling thread, under `lock`; stops before a bar when
        shouldStop says so (the bars so far stay, not ready). A file that does not open leaves everything as it
        was. Calls onChange when the overview is complete. */
    void build (const juce::File& file, const std::function<bool()>& shouldStop = {});

    //==============================================================================
    /** Called when the overview or the zoom changed, on the thread of the change (a pool thread for a finished
        overview). Set it before files load, on the message thread; it should only post work. */
    std::function<void()> onChange;

    /** Recursive; guards `path` and the zoom, held for the whole of an overview's construction. */
    juce::CriticalSection lock;

    /** Opens the file for the overview. */
    juce::AudioFormatManager& formatManager;

    /** The overview: one rounded rectangle per bar, bar i from x = i / 128 + 1/1024, 3/512 wide, from y = 1 - peak
        down to 1. Guarded by `lock`. */
    juce::Path path;

    /** `path` holds a complete overview. */
    std::atomic<bool> ready { false };

    /** Zoom edges in percent, 0..100. */
    std::atomic<juce::uint8> zoomLeft { 0 };
    std::atomic<juce::uint8> zoomRight { 100 };

    /** The owning track's index, the argument of zoomUpdated. */
    const juce::uint8 trackIndex;

private:
    void zoomChanged();

    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxWaveform)
};
