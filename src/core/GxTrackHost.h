#pragma once

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"

#include <array>
#include <atomic>

class GxPopupController;
class GxSmartPresetSource;
class GxTrack;
class GxTrackControls;

/** What the tracks, their dice, their sample slots and the preview player need of the engine that owns them: the
    global settings they follow, the eight tracks, the audio lock, the thread pool and the popup queue.

    The engine's manager is the one implementation and holds these settings itself, so the model reads them
    without knowing the engine. Its address is the manager's: jobs that name it as their owner are the manager's
    jobs. */
class GxTrackHost
{
public:
    /** The track with the index 0..7. */
    virtual GxTrack& getTrack (int index) const noexcept = 0;

    /** The queue of messages and questions for the user. Any thread may add to it. */
    virtual GxPopupController& getPopupController() const noexcept = 0;

    /** The presets the smart dice mode draws from; not to be used while the tracks are being built. */
    virtual const GxSmartPresetSource& getSmartPresets() const noexcept = 0;

    /** The command layer through which a track's document reader sets its mix and step length. */
    virtual GxTrackControls& getTrackControls() noexcept = 0;

    /** The lock the audio callback holds while it runs a block. */
    virtual const juce::CriticalSection& getAudioLock() const noexcept = 0;

    /** Runs the given function under the audio lock. Never from the audio thread. */
    template <typename Function>
    void withAudioLock (Function&& f) const
    {
        const juce::ScopedLock sl (getAudioLock());
        f();
    }

    // Per track, the MIDI output note and pitch fixed-range switch used while the output notes are locked.
    std::array<int, 8> lockedOutputPitchNotes { 60, 61, 62, 63, 64, 65, 66, 67 };
    std::array<bool, 8> lockedOutputRangePitchActive {};

    /** The process-wide pool on which samples, waveforms, auditions and library jobs run. */
    juce::SharedResourcePointer<GxThreadPool> threadPool;

    std::atomic<juce::uint8> selectedTrack { 0 };
    std::atomic<juce::uint8> sequenceLength { 16 };
    std::atomic<GxDiceMode> diceMode { GxDiceMode::Remix };
    std::atomic<bool> lockMidiOutputNotes { false };

protected:
    GxTrackHost() = default;
    virtual ~GxTrackHost() = default;

    JUCE_DECLARE_NON_COPYABLE (GxTrackHost)
};
