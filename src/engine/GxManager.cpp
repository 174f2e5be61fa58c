#include "engine/GxManager.h"

#include "core/GxPopupController.h"
#include "core/GxTrack.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxPlayhead.h"
#include "library/GxPresetManager.h"

#include <cmath>

juce::String GxManager::wildcardForAudioFormats;

GxManager::GxManager (juce::AudioProcessor* processorToUse, GxPlayhead& playheadToUse)
    : processor (processorToUse), playhead (playheadToUse), popupController (std::make_unique<GxPopupController>())
{
    formatManager.registerBasicFormats();
    wildcardForAudioFormats = formatManager.getWildcardForAllFormats();

    for (juce::uint8 index = 0; index < tracks.size(); ++index)
        tracks[index] = std::make_unique<GxTrack> (*this, formatManager, index, playhead, nullptr);

    // After the tracks: the library's default preset is written from their fresh state.
    presetManager = std::make_unique<GxPresetManager> (*this);

    // Last: a render reads the tracks and the playhead.
    offlineProcessor = std::make_unique<GxOfflineProcessor> (*this, playhead);
}

GxManager::~GxManager()
{
    // A running render's thread must be gone before anything it reads (the playhead, the shared sample audio).
    offlineProcessor.reset();

    // The pool first: a job still queued or running may point at a track. Only this engine's jobs are stopped; other
    // engines in the process share the pool.
    threadPool->cancelJobsOwnedBy (this);

    // Tracks go first and in index order: everything that outlives them may still be referenced by their jobs.
    for (auto& track : tracks)
        track.reset();
}

void GxManager::setMasterVolume (float volume)
{
    // A NaN never equals the stored value, so it always counts as a change.
    const auto current = masterVolume.load();
    if (! (volume < current) && ! (volume > current) && ! std::isnan (volume))
        return;

    const juce::ScopedLock sl (lock);
    masterVolume = volume;
    listeners.call ([this] (Listener& l) { l.masterVolumeChanged (masterVolume.load()); });
}

void GxManager::setCurrentEditorPanel (GxEditorPanel panel)
{
    if (panel == currentEditorPanel)
        return;

    currentEditorPanel = panel;
    listeners.call ([this] (Listener& l) { l.currentEditorPanelChanged (currentEditorPanel); });
}

void GxManager::setLockMidiOutputNotes (bool locked)
{
    if (locked == lockMidiOutputNotes.load())
        return;

    const juce::ScopedLock sl (lock);
    lockMidiOutputNotes = locked;
    listeners.call ([this] (Listener& l) { l.lockMidiOutputNotesChanged (lockMidiOutputNotes.load()); });
}

void GxManager::setDiceMode (GxDiceMode mode)
{
    if (mode == diceMode.load())
        return;

    diceMode = mode;
    listeners.call ([this] (Listener& l) { l.diceModeChanged (diceMode.load()); });
}

void GxManager::setSequencerMode (GxSequencerMode mode)
{
    sequencerMode = mode;
    setCurrentEditorPanel (GxEditorPanel::None);
    listeners.call ([this] (Listener& l) { l.sequencerModeChanged (sequencerMode); });
}

void GxManager::setSelectedTrack (juce::uint8 track)
{
    if (track == selectedTrack.load())
        return;

    const juce::ScopedLock sl (lock);
    selectedTrack = track;
    listeners.call ([this] (Listener& l) { l.selectedTrackChanged (selectedTrack.load()); });
}

void GxManager::randomizeSamples()
{
    const juce::ScopedLock sl (lock);
    listeners.call ([] (Listener& l) { l.wasRandomized(); });
}

void GxManager::setCollapsed()
{
    listeners.call ([] (Listener& l) { l.collapsedChanged(); });
}

void GxManager::setSequenceLength (juce::uint8 length)
{
    const auto old = sequenceLength.load();

    // Only 16 and 32 steps exist; anything else would let ranges and copies run past the pattern.
    if (length == old || (length != 16 && length != 32))
        return;

    withAudioLock (
        [&]
        {
            if (old < length)
            {
                // The second half starts as a copy of the first, whatever the ranges say.
                for (auto& track : tracks)
                    for (juce::uint8 k = 0; k < 16; ++k)
                        track->setStep ((juce::uint8) (16 + k), track->steps[k]);
            }
            else
            {
                for (auto& track : tracks)
                {
                    const auto start = track->range.start;
                    const auto end = track->range.end;

                    if (start >= length)
                    {
                        // The loop lies wholly in the part that goes away: move it, and its steps, down.
                        track->setRange ({ (juce::uint8) (start - length), (juce::uint8) (end - length) }, true);

                        for (juce::uint8 j = 0; j < length; ++j)
                            track->setStep (j, track->steps[(size_t) (j + length)]);
                    }
                    else if (end >= length)
                    {
                        track->setRange ({ start, (juce::uint8) (length - 1) }, true);
                    }

                    auto& dice = track->dice;

                    if (dice.denseSteps > length)
                        dice.setDenseSteps (length);

                    if (dice.stepsRange.getStart() > length)
                        dice.setSteps ({ length, length });
                    else if (dice.stepsRange.getEnd() > length)
                        dice.setSteps ({ dice.stepsRange.getStart(), length });
                }
            }

            sequenceLength = length;
            listeners.call ([this] (Listener& l) { l.sequenceLengthChanged (sequenceLength.load()); });
        });
}

void GxManager::exportToAudioFile (juce::uint8 track, const juce::File& file, std::function<void (bool)> onFinished)
{
    offlineProcessor->startRendering (track, file, std::move (onFinished));
}

void GxManager::saveStateToXml (juce::XmlElement*, bool)
{
}

void GxManager::loadStateFromXml (juce::XmlElement*, bool)
{
}
