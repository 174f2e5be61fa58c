#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The waveform of the shown track's sample in the sample editor: the overview inside the zoom window, the played
    region between two draggable markers, the fades shaded, and a moving line while the track is auditioned.

    The overview is built on a pool thread under the waveform's lock; painting only tries that lock and skips the
    frame when it is busy. A marker drag writes the region straight into the sample under the sample's lock (the
    lock the audio thread renders under) and is one undo step; a locked sample ignores the mouse.

    The line moves at the frames of the view's window, and only while the shown track is auditioned: a change of
    the shown track ends it, since the audition belongs to the track shown when it began.

    Built by the sample editor panel; message thread only. The waveforms' change callbacks are cleared under their
    locks in the destructor, and the calls they posted check that the view still exists. */
class GxThumbnailView final : public juce::Component,
                              private GxManager::Listener,
                              private GxSample::Listener,
                              private GxTrack::Listener
{
public:
    explicit GxThumbnailView (GxManager&);
    ~GxThumbnailView() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The track shown: 0 for none, else 1..8. */
    juce::uint8 getShownTrack() const noexcept { return shownTrack; }

    /** Geometry of the last paint, in the view's pixels: where the whole sample (0..1) starts and how wide it is. */
    float getWaveformLeft() const noexcept { return x0; }
    float getWaveformWidth() const noexcept { return fullWidth; }

    /** Whether the play line is drawn and moved at every frame (an audition of the shown track is on). */
    bool isFollowingPlayLine() const noexcept { return playLine.isRunning(); }

    bool isStartGrabbed() const noexcept { return startGrabbed; }
    bool isEndGrabbed() const noexcept { return endGrabbed; }

    /** Repaints posted by the waveforms' change callbacks so far; lets tests see a posted call arrive. */
    int getWaveformRepaints() const noexcept { return waveformRepaints; }

private:
    void selectedTrackChanged (juce::uint8) override;
    void startPositionChanged (GxSample*) override;
    void endPositionChanged (GxSample*) override;
    void fadeInChanged (GxSample*) override;
    void fadeOutChanged (GxSample*) override;
    void previewChanged (juce::uint8 track, bool on) override;
    /** Shows the play line and moves it at every frame, or takes it away and stops its clock. */
    void showPlayLine (bool on);

    /** The shown track's sample, or null when none is shown. */
    GxSample* shownSample() const noexcept;
    void repaintIfShown (const GxSample*);
    void waveformChanged (juce::uint8 trackIndex);

    /** Stores the geometry of the current zoom for a view w pixels wide and h high. */
    void computeGeometry (const GxWaveform&, float w, float h);
    void paintWaveform (juce::Graphics&, const GxSample&);
    void paintPlayLine (juce::Graphics&, const GxSample&);

    /** The mouse edits the shown sample only when it exists, is not locked and, for press and drag, has an
        overview. */
    bool acceptsMouse (bool needsOverview) const noexcept;
    void moveMarker (GxSample&, bool moveStart, float mouseX);

    GxManager& manager;
    juce::uint8 shownTrack = 0;

    float x0 = 0.0f, y0 = 0.0f, fullWidth = 0.0f, waveformHeight = 0.0f;
    int zoomOffset = 0, zoomShift = 0;

    bool startGrabbed = false, endGrabbed = false, previewing = false, stepOpened = false;
    int waveformRepaints = 0;
    GxFrameClock playLine { [this] { repaint(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxThumbnailView)
};
