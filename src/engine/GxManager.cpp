#include "engine/GxManager.h"

#include "core/GxDocumentLock.h"
#include "core/GxHosting.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "core/GxMidiFileWriter.h"
#include "engine/GxExposedParameter.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxPlayhead.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"

#include <array>
#include <cmath>
#include <optional>

juce::String GxManager::wildcardForAudioFormats;

GxManager::GxManager (juce::AudioProcessor* processorToUse, GxPlayhead& playheadToUse)
    : processor (processorToUse), playhead (playheadToUse), popupController (std::make_unique<GxPopupController>())
{
    // A save killed half way leaves its hidden temporary file behind; nothing else ever removes it.
    const auto& storage = GxStorage::getInstance();
    for (const auto& folder :
         { storage.appDataFolder, storage.musicFolder, storage.presetsFolder,
           storage.presetsFolder.getChildFile ("User"), storage.presetsFolder.getChildFile ("Factory"),
           storage.presetsFolder.getChildFile ("ImageCache"), storage.exportedLoopsFolder,
           storage.importedSamplesFolder })
        GxSafeFile::removeAbandonedTemporaries (folder);
    // A pack import writes its samples into a folder of the pack's own there.
    for (const auto& packFolder :
         juce::RangedDirectoryIterator (storage.importedSamplesFolder, false, "*", juce::File::findDirectories))
        GxSafeFile::removeAbandonedTemporaries (packFolder.getFile());

    // Jobs name their owner by address, and the model hands out the host's: it must be the manager's own.
    jassert (static_cast<const void*> (static_cast<GxTrackHost*> (this)) == static_cast<const void*> (this));

    // Only a plug-in host automates values: the standalone program has no parameters at all.
    if (! gxIsStandaloneProgram())
        controlsManager.exposeParameters();

    formatManager.registerBasicFormats();
    wildcardForAudioFormats = formatManager.getWildcardForAllFormats();

    for (juce::uint8 index = 0; index < tracks.size(); ++index)
        tracks[index] = std::make_unique<GxTrack> (*this, formatManager, index, playhead, &midiManager);

    // After the tracks: the library's default preset is written from their fresh state.
    presetManager = std::make_unique<GxPresetManager> (*this);
    sampleManager = std::make_unique<GxSampleManager> (*this);

    // Last: a render reads the tracks and the playhead.
    offlineProcessor = std::make_unique<GxOfflineProcessor> (*this, playhead);
}

const GxSmartPresetSource& GxManager::getSmartPresets() const noexcept
{
    return *presetManager;
}

GxTrackControls& GxManager::getTrackControls() noexcept
{
    return controlsManager;
}

const juce::CriticalSection& GxManager::getAudioLock() const noexcept
{
    return processor != nullptr ? processor->getCallbackLock() : unusedAudioLock;
}

bool GxManager::isTransportPlaying() const noexcept
{
    return playhead.playing.load();
}

void GxManager::setTransportPlaying (bool play)
{
    playhead.setPlaying (play);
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

void GxManager::tellOutputStartedSounding()
{
    listeners.call ([] (Listener& l) { l.outputStartedSounding(); });
}

void GxManager::setCurrentEditorPanel (GxEditorPanel panel)
{
    if (! editorState.setPanel (panel))
        return;

    listeners.call ([this] (Listener& l) { l.currentEditorPanelChanged (getCurrentEditorPanel()); });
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
    {
        const juce::ScopedLock sl (GxDocumentLock::get());
        sequencerMode = mode;
    }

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

GxManager::AllTracksBatch::AllTracksBatch (const GxManager& manager)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        batches[(size_t) t].emplace (manager.getTrack (t));
}

GxManager::AllTracksBatch::~AllTracksBatch()
{
    for (auto& batch : batches)
        batch.reset();
}

void GxManager::setSequenceLength (juce::uint8 length)
{
    // The tracks change under the audio lock and their randomiser ranges after it: a state read waits for both.
    const juce::ScopedLock sl (GxDocumentLock::get());

    auto changed = false;
    {
        const AllTracksBatch batch (*this);
        withAudioLock ([&] { changed = storeSequenceLength (length); });
    }

    if (changed)
        finishSequenceLengthChange();
}

bool GxManager::storeSequenceLength (juce::uint8 length)
{
    const auto old = sequenceLength.load();

    // Only 16 and 32 steps exist; anything else would let ranges and copies run past the pattern.
    if (length == old || (length != 16 && length != 32))
        return false;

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
        }
    }

    sequenceLength = length;
    return true;
}

void GxManager::finishSequenceLengthChange()
{
    const auto length = (int) sequenceLength.load();

    // The randomiser's counts and ranges stay within the steps in use. Their listeners are told at once, so this
    // runs with no lock held; the audio thread reads them only when it re-rolls a pattern.
    for (auto& track : tracks)
    {
        auto& dice = track->dice;

        if (dice.denseSteps > length)
            dice.setDenseSteps ((juce::uint8) length);

        if (dice.stepsRange.getStart() > length)
            dice.setSteps ({ length, length });
        else if (dice.stepsRange.getEnd() > length)
            dice.setSteps ({ dice.stepsRange.getStart(), length });
    }

    listeners.call ([this] (Listener& l) { l.sequenceLengthChanged (sequenceLength.load()); });
}

void GxManager::exportToAudioFile (juce::uint8 track, const juce::File& file, std::function<void (bool)> onFinished)
{
    offlineProcessor->startRendering (track, file, std::move (onFinished));
}

bool GxManager::exportToMidiFile (const juce::File& file, juce::uint8 track)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track > tracks.size())
        return false;

    juce::MidiMessageSequence sequence;
    auto tempo = 0.0;

    // Only the reading waits for the audio thread; the disk is written after the lock is let go.
    withAudioLock (
        [&]
        {
            tempo = playhead.tempo.load();
            if (! GxMidiFileWriter::isUsableTempo (tempo))
                return;

            sequence.addEvent (GxMidiFileWriter::createTempoEvent (tempo));

            if (track > 0)
            {
                getTrack (track - 1).getMidiMessageSequence (sequence);
                return;
            }

            for (const auto& t : tracks)
            {
                if (t->mute.load())
                    continue;

                juce::MidiMessageSequence trackNotes;
                t->getMidiMessageSequence (trackNotes);
                sequence.addSequence (trackNotes, 0.0);
            }
            sequence.updateMatchedPairs();
        });

    if (! GxMidiFileWriter::isUsableTempo (tempo))
        return false;

    return GxMidiFileWriter::write (file, sequence, track == 0 ? 1 : 0);
}

void GxManager::saveStateToXml (juce::XmlElement* root, bool preset)
{
    if (root == nullptr)
        return;

    const auto isPlugin = ! gxIsStandaloneProgram();

    root->setAttribute ("v", 2);
    root->setAttribute ("pv", "3.2.0");

    if (isPlugin)
        saveLockedOutputNotes (*root);

    // A running audition must not end up in a saved session (see saveSessionSettings).
    std::unique_ptr<juce::XmlElement> beforeAudition;

    if (! preset)
        beforeAudition = saveSessionSettings (*root);

    root->setAttribute ("master-Volume", (double) masterVolume.load());
    root->setAttribute ("sequence-length", (int) sequenceLength.load());

    auto* tracksElement = root->createNewChildElement ("Tracks");

    for (const auto t : GxGlobal::allTracks)
    {
        tracks[t]->saveToXml (*root, *tracksElement);

        if (isPlugin)
            root->setAttribute ("isSync", playhead.syncToHost.load() ? 1 : 0);

        if (! playhead.syncToHost.load())
            root->setAttribute ("tempo", playhead.tempo.load());
    }

    arrayOfRemixesManager.saveToXml (*root);

    if (beforeAudition != nullptr)
        replacePresetPart (*root, *beforeAudition);
}

void GxManager::saveLockedOutputNotes (juce::XmlElement& root)
{
    const auto locked = lockMidiOutputNotes.load();
    root.setAttribute ("lockMidiOutNotes", locked ? 1 : 0);

    auto* notes = root.createNewChildElement ("notesOutputLocked");

    for (const auto t : GxGlobal::allTracks)
    {
        // The dice stores these, and the manager's copies of them, under the track's lock.
        const juce::ScopedLock sl (tracks[t]->criticalSection);
        const auto& dice = tracks[t]->dice;
        const auto active = locked ? lockedOutputRangePitchActive[t] : dice.fixedRangeActivePitch;
        const auto note = locked ? lockedOutputPitchNotes[t] : dice.fixedRangeStepperPitch;

        notes->setAttribute ("lockRangeOutputActiveForTrack" + juce::String (t), active ? 1 : 0);
        notes->setAttribute ("lockOutputNoteForTrack" + juce::String (t), note);
    }
}

std::unique_ptr<juce::XmlElement> GxManager::saveSessionSettings (juce::XmlElement& root)
{
    // On the message thread ending an audition puts back the state from before it; a host saving from another thread
    // gets that state's preset part from the audition's copy.
    std::unique_ptr<juce::XmlElement> beforeAudition;

    if (presetManager != nullptr)
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            mm == nullptr || mm->isThisTheMessageThread())
            presetManager->previewPreset ({});
        else
            beforeAudition = presetManager->copyStateBeforeAudition();
    }

    const auto editor = editorState.get();
    root.setAttribute ("editor-width", editor.width);
    root.setAttribute ("editor-height", editor.height);
    root.setAttribute ("selected-track", (int) selectedTrack.load());
    root.setAttribute ("sequencer-mode", (int) sequencerMode);
    root.setAttribute ("loaded-preset", presetManager != nullptr ? presetManager->loadedPreset : juce::String());
    root.setAttribute ("dice-mode", (int) diceMode.load());
    midiManager.saveToXml (*root.createNewChildElement ("Midi"));
    return beforeAudition;
}

void GxManager::replacePresetPart (juce::XmlElement& root, const juce::XmlElement& presetPart)
{
    // Both were written by saveStateToXml, so every attribute and child of the preset part has its place in root;
    // setAttribute keeps an existing attribute where it stands.
    for (int i = 0; i < presetPart.getNumAttributes(); ++i)
        root.setAttribute (presetPart.getAttributeName (i), presetPart.getAttributeValue (i));

    for (const auto* child : presetPart.getChildIterator())
    {
        auto copy = std::make_unique<juce::XmlElement> (*child);

        if (auto* current = root.getChildByName (child->getTagName()))
            root.replaceChildElement (current, copy.release());
        else
            root.addChildElement (copy.release());
    }
}

void GxManager::loadStateFromXml (juce::XmlElement* root, bool preset)
{
    if (root == nullptr)
        return;

    // Parts of a load go in with no lock held but this one (the randomiser settings, names and modes): a state read
    // on a host's thread waits for the whole load.
    const juce::ScopedLock sl (GxDocumentLock::get());

    const auto version = readStateVersion (*root);
    if (! version.has_value())
        return;

    loadGlobalSettings (*root, preset);
    loadTracks (*root, *version);
    loadRemixBank (*root, *version);

    if (preset)
        keepLockedOutputNotes();
    else
        loadSessionParts (*root);

    // The tracks' volumes, pans and step lengths were set behind the host's back, and the wrappers read no value
    // back by themselves. No gesture: this is no user's edit. The model ignores its own value coming back.
    for (auto* parameter : controlsManager.exposedParameters)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
}

void GxManager::loadAwaitedSamples()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto t : GxGlobal::allTracks)
        tracks[t]->loadAwaitedSample();
}

std::optional<int> GxManager::readStateVersion (const juce::XmlElement& root)
{
    const auto versionNumber = GxXmlValues::number (root, "v").value_or (2.0);

    // Also refuses a version that is not a number at all.
    if (! (versionNumber < 3.0))
    {
        getPopupController().addPopupMessage (GxPopupType::NewerVersionState, {});
        return std::nullopt;
    }

    // Anything below 3 is accepted, however far below: clamped first, as converting a double outside the range of
    // an int is undefined. Every version below 1 reads the same (no patterns or dice).
    return (int) std::max (versionNumber, -1.0);
}

void GxManager::loadGlobalSettings (const juce::XmlElement& root, bool preset)
{
    using namespace GxXmlValues;

    if (const auto volume = clampedDouble (root, "master-Volume", (double) 0.9f, 0.0, 1.0))
        controlsManager.setVolumeForMasterTrack ((float) *volume, false);

    if (preset)
        return;

    if (const auto track = intInRange (root, "selected-track", 0, 0, GxGlobal::numTracks))
        setSelectedTrack ((juce::uint8) *track);

    if (const auto mode = intInRange (root, "sequencer-mode", 0, 0, GxGlobal::numSequencerModes - 1))
        setSequencerMode ((GxSequencerMode) *mode);

    // The editor's own size limits.
    setEditorSize (clampedInt (root, "editor-width", 1024, 256, 4096),
                   clampedInt (root, "editor-height", 768, 144, 2304));

    if (const auto mode = intInRange (root, "dice-mode", 0, 0, GxGlobal::numDiceModes - 1))
        setDiceMode ((GxDiceMode) *mode);

    const auto isPlugin = ! gxIsStandaloneProgram();

    if (isPlugin)
        playhead.setSyncToHost (root.getBoolAttribute ("isSync", true));

    // The tempo control's range; setTempo itself refuses what is not positive and finite.
    if (! playhead.syncToHost.load())
        if (const auto tempo = number (root, "tempo").value_or (120.0); tempo > 0.0)
            playhead.setTempo (juce::jlimit (10.0, 999.0, tempo));

    if (isPlugin)
        loadLockedOutputNotes (root);
}

void GxManager::loadLockedOutputNotes (const juce::XmlElement& root)
{
    using namespace GxXmlValues;

    setLockMidiOutputNotes (root.getBoolAttribute ("lockMidiOutNotes", false));

    const auto* notes = firstChild (root, "notesOutputLocked");

    if (! lockMidiOutputNotes.load() || notes == nullptr)
        return;

    for (const auto t : GxGlobal::allTracks)
    {
        auto& dice = tracks[t]->dice;
        const auto name = juce::String (t);

        dice.setLockedOutputRangePitchActive (notes->getBoolAttribute ("lockRangeOutputActiveForTrack" + name, false));
        dice.setLockedOutputPitchNotes ((juce::uint8) clampedInt (*notes, "lockOutputNoteForTrack" + name, 0, 0, 127));
    }
}

void GxManager::loadTracks (const juce::XmlElement& root, int version)
{
    using namespace GxXmlValues;

    // Only 16 and 32 steps exist; any other length leaves the one in use.
    auto length = sequenceLength.load();
    if (const auto l = intInRange (root, "sequence-length", 16, 16, 32); l == 16 || l == 32)
        length = (juce::uint8) *l;

    // Patterns and randomiser settings exist only in the layouts of versions 1 and 2.
    const auto trackVersion = (juce::uint8) (version == 1 || version == 2 ? version : 0);
    const auto* tracksElement = firstChild (root, "Tracks");

    // The pitches of such a preset (the factory's) only play its samples as they are; sent as they stand, every
    // track would be one note. The MIDI edition gives each track its own note instead, on the steps and as the
    // randomiser's fixed pitch, as a new instance has them. Locked output notes are kept as for any preset.
    const auto takesOwnNotes = GxGlobal::isMidiEdition && ! lockMidiOutputNotes.load()
                               && root.getBoolAttribute (GxGlobal::samplePitchesAttribute);

    // Read, decoded and the sample files checked before the audio lock is taken.
    std::array<GxTrack::ElementValues, GxGlobal::numTracks> values;

    for (const auto t : GxGlobal::allTracks)
    {
        const auto* element = tracksElement != nullptr ? tracksElement->getChildElement (t) : nullptr;
        values[t] = tracks[t]->readElement (element, root.getStringAttribute ("s" + juce::String (t), "0"),
                                            trackVersion, length);
        if (takesOwnNotes)
            values[t].lockedPitch = GxGlobal::defaultPitch[t];
        tracks[t]->beginElement (values[t]);
    }

    // One hold for the length and every track: no block plays a document half applied.
    auto lengthChanged = false;
    {
        const AllTracksBatch batch (*this);
        withAudioLock (
            [&]
            {
                lengthChanged = storeSequenceLength (length);

                for (const auto t : GxGlobal::allTracks)
                    tracks[t]->storeElement (values[t]);
            });
    }

    if (lengthChanged)
        finishSequenceLengthChange();

    for (const auto t : GxGlobal::allTracks)
    {
        tracks[t]->endElement (values[t]);

        if (takesOwnNotes && values[t].element != nullptr)
        {
            tracks[t]->dice.setFixedRangeStepper (GxSequencerMode::Pitch, GxGlobal::defaultFixedRangePitch[t]);
            tracks[t]->dice.setFixedRangeActive (GxSequencerMode::Pitch, true);
        }
    }
}

void GxManager::loadRemixBank (const juce::XmlElement& root, int version)
{
    if (const auto* bank = GxXmlValues::firstChild (root, "ArrayOfRemixes"))
    {
        if (version == 1)
            arrayOfRemixesManager.loadFromXml_V1 (bank);
        else
            arrayOfRemixesManager.loadFromXml_V2 (bank);
    }
}

void GxManager::keepLockedOutputNotes()
{
    // A preset must not replace the locked output notes.
    if (! lockMidiOutputNotes.load())
        return;

    for (const auto t : GxGlobal::allTracks)
    {
        auto& dice = tracks[t]->dice;
        dice.setLockedOutputRangePitchActive (lockedOutputRangePitchActive[t]);
        dice.setLockedOutputPitchNotes ((juce::uint8) juce::jlimit (0, 127, lockedOutputPitchNotes[t]));
    }
}

void GxManager::loadSessionParts (const juce::XmlElement& root)
{
    // These read files, open MIDI devices or touch the undo history, which belongs to the message thread.
    if (const auto* midi = GxXmlValues::firstChild (root, "Midi"))
        midiManager.loadFromXml (*midi);

    if (presetManager != nullptr)
        presetManager->setLoadedPreset (root.getStringAttribute ("loaded-preset"));

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || mm->isThisTheMessageThread())
    {
        actionManager.reset();
    }
    else
    {
        juce::MessageManager::callAsync (
            [this, alive = std::weak_ptr<int> (lifeToken)]
            {
                if (alive.lock() != nullptr)
                    actionManager.reset();
            });
    }
}
