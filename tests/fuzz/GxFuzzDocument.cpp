#include "fuzz/GxFuzzDocument.h"

#include "core/GxDice.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Popups that no key answers pile up inside the engine; past this many the engine is built anew.
constexpr int maxQueuedPopups = 32;

/** One input, split into its selector byte and the document. */
struct GxFuzzInput
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    int trackIndex = 0;

    juce::String asText() const
    {
        return size > 0 ? juce::String::fromUTF8 ((const char*) data, (int) size) : juce::String();
    }
};

/** The engine the documents are read into, prepared for blocks, and what a fresh one looked like. */
struct GxFuzzEngine
{
    GxFuzzEngine()
    {
        processor.prepareToPlay (sampleRate, blockSize);

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            auto& track = processor.manager.getTrack (t);
            const juce::ScopedLock sl (track.criticalSection);
            freshSteps[(size_t) t] = track.steps;
            freshRanges[(size_t) t] = track.range;
        }

        freshLockedNotes = processor.manager.lockedOutputPitchNotes;
        freshLockedSwitches = processor.manager.lockedOutputRangePitchActive;
    }

    ~GxFuzzEngine() { processor.releaseResources(); }

    GxManager& manager() { return processor.manager; }
    GxTrack& track (int index) { return processor.manager.getTrack (index); }

    // The MIDI edition is a plug-in and reads the plug-in-only parts of its documents; the application edition is
    // the standalone program.
    GxScopedWrapperType wrapperType { GxGlobal::isMidiEdition ? juce::AudioProcessor::wrapperType_VST3
                                                              : juce::AudioProcessor::wrapperType_Standalone };
    GxProcessor processor;
    juce::AudioBuffer<float> buffer { processor.getTotalNumOutputChannels(), blockSize };
    juce::MidiBuffer midi;

    std::array<GxTrackBase::Pattern, GxGlobal::numTracks> freshSteps {};
    std::array<GxTrackRange, GxGlobal::numTracks> freshRanges {};
    std::array<int, GxGlobal::numTracks> freshLockedNotes {};
    std::array<bool, GxGlobal::numTracks> freshLockedSwitches {};

    JUCE_DECLARE_NON_COPYABLE (GxFuzzEngine)
};

std::unique_ptr<GxFuzzEngine> engine;

//==============================================================================
/** Parses the input as the readers of outside documents do; null when it is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parseDocument (const GxFuzzInput& input)
{
    return GxXmlValues::parseUtf8 (input.data, input.size);
}

/** Puts the input where a reader of files looks for its file; false when it could not be written. */
bool writeInputTo (const juce::File& file, const GxFuzzInput& input)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (input.data, input.size);
}

/** The element a blob reader gets: the input is its text. */
juce::XmlElement makeBlobElement (const GxFuzzInput& input)
{
    juce::XmlElement element ("Blob");

    // In the product a blob's text comes out of a parsed document, which was whole UTF-8.
    if (juce::CharPointer_UTF8::isValidString ((const char*) input.data, (int) input.size))
        element.addTextElement (input.asText());

    return element;
}

//==============================================================================
// One function per reader. Each reads the document into the engine the way its caller in the product does.

void readHostChunk (GxFuzzEngine& e, const GxFuzzInput& input)
{
    e.processor.setStateInformation (input.data,
                                     (int) juce::jmin (input.size, (size_t) std::numeric_limits<int>::max()));
}

void readStateDocument (GxFuzzEngine& e, const GxFuzzInput& input, bool preset)
{
    if (auto root = parseDocument (input))
        e.manager().loadStateFromXml (root.get(), preset);
}

void readPatternBlob (GxFuzzEngine& e, const GxFuzzInput& input)
{
    const auto element = makeBlobElement (input);
    auto& track = e.track (input.trackIndex);
    const juce::ScopedLock sl (track.criticalSection);
    GxTrackBase::deserializePattern_V2 (track.steps, &element, e.manager().sequenceLength.load());
}

void readPatternSteps (GxFuzzEngine& e, const GxFuzzInput& input)
{
    const auto root = parseDocument (input);
    auto& track = e.track (input.trackIndex);
    const juce::ScopedLock sl (track.criticalSection);
    GxTrackBase::deserializePattern_V1 (track.steps, root.get(), e.manager().sequenceLength.load());
}

void readDiceBlob (GxFuzzEngine& e, const GxFuzzInput& input)
{
    const auto element = makeBlobElement (input);
    (void) e.track (input.trackIndex).dice.loadFromXml_V2 (&element);
}

void readDiceAttributes (GxFuzzEngine& e, const GxFuzzInput& input)
{
    const auto root = parseDocument (input);
    e.track (input.trackIndex).dice.loadFromXml_V1 (root.get());
}

void readRemixBank (GxFuzzEngine& e, const GxFuzzInput& input, bool version1)
{
    const auto root = parseDocument (input);
    auto& bank = e.manager().arrayOfRemixesManager;

    if (version1)
        bank.loadFromXml_V1 (root.get());
    else
        bank.loadFromXml_V2 (root.get());

    // The pads load the current slot next, which puts the read patterns into the tracks and so into the block.
    if (! bank.empty.load())
        bank.loadSlot (bank.currentSlot.load());
}

void readTrackElement (GxFuzzEngine& e, const GxFuzzInput& input)
{
    // "0" keeps the sample: the sample paths are the state document's part, and loading files would only slow the
    // search down.
    const auto root = parseDocument (input);
    e.manager().withAudioLock ([&] { e.track (input.trackIndex).loadFromXml (root.get(), "0", 2); });
}

void readPresetLibraryIndex (GxFuzzEngine& e, const GxFuzzInput& input)
{
    auto& library = e.manager().getPresetManager();
    if (writeInputTo (library.libraryFile, input))
        library.updateContent();
}

void readSampleLibraryIndex (GxFuzzEngine& e, const GxFuzzInput& input)
{
    auto& library = e.manager().getSampleManager();
    if (writeInputTo (library.sampleLibraryFile, input))
        library.updateContent();
}

void readMidiMappings (GxFuzzEngine& e, const GxFuzzInput& input)
{
    auto& learn = e.manager().midiLearnManager;
    if (writeInputTo (learn.mappingsFile, input))
        learn.loadFromFile (learn.mappingsFile);
}

/** Every file below the folder, as paths relative to it. */
std::set<juce::String> listFiles (const juce::File& folder)
{
    std::set<juce::String> paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.insert (entry.getFile().getRelativePathFrom (folder));
    return paths;
}

/** Runs the message loop until neither library index has a write or a read queued on the pool. */
void waitForIndexWrites (GxFuzzEngine& e)
{
    auto& presets = e.manager().getPresetManager();
    auto& samples = e.manager().getSampleManager();
    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while ((presets.isWritingIndex() || samples.isWritingIndex() || samples.isReadingIndex())
           && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Imports the input as a pack archive, then checks that the import wrote only into its three folders and removed
    nothing, and takes what it added away again so that the next input finds the same library. */
juce::String readPackArchive (GxFuzzEngine& e, const GxFuzzInput& input)
{
    auto& library = e.manager().getPresetManager();
    const auto home = juce::File ("~");
    const auto archive = home.getChildFile ("fuzz.tmpack");
    if (! writeInputTo (archive, input))
        return {};

    const auto importedSamples = GxStorage::getInstance().importedSamplesFolder;
    const std::array<juce::File, 3> writable { library.userFolder, library.imageCacheFolder, importedSamples };
    // Index writes run on the pool: a temporary file of one still under way is no file of the library's.
    waitForIndexWrites (e);
    const auto before = listFiles (home);

    auto finished = std::make_shared<bool> (false);
    library.onJobFinished = [finished] { *finished = true; };
    library.importPack (juce::URL (archive));

    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! *finished && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    library.onJobFinished = nullptr;
    if (! *finished)
        return "the pack import did not end";

    // The index is written on the pool; it must be whole before the files are counted. Its content is read back
    // here, so the packs are cleared only afterwards.
    waitForIndexWrites (e);
    library.updateContent();
    waitForIndexWrites (e);

    juce::String broken;
    const auto after = listFiles (home);

    for (const auto& path : after)
    {
        const auto file = home.getChildFile (path);
        const auto inside = std::any_of (writable.begin(), writable.end(),
                                         [&] (const juce::File& f) { return file == f || file.isAChildOf (f); });
        // The index may be written for the first time by an import that added its pack, and so may the library's
        // journal of its changes and the clock floor its checkpoint publishes.
        const auto isIndex =
            file == library.libraryFile
            || (file.getParentDirectory() == library.libraryFile.getParentDirectory()
                && (file.getFileName().startsWith (".library.journal-") || file.getFileName() == ".library.floor"));
        if (before.count (path) == 0 && ! inside && ! isIndex && broken.isEmpty())
            broken = "the pack import wrote " + path;
    }

    for (const auto& path : before)
        if (after.count (path) == 0 && broken.isEmpty())
            broken = "the pack import removed " + path;

    // Back to the library as it was: no packs, and nothing of what the import added.
    for (const auto& path : after)
        if (before.count (path) == 0)
            home.getChildFile (path).deleteRecursively();

    library.packs.clear();
    library.updateUserPresets();
    archive.deleteFile();
    return broken;
}

// Reader numbers are stored in every saved input: never renumber, only add. Free numbers read nothing.
juce::String readDocument (GxFuzzEngine& e, int reader, const GxFuzzInput& input)
{
    switch (reader)
    {
        case 0:
            readHostChunk (e, input);
            break;
        case 1:
            readStateDocument (e, input, false);
            break;
        case 2:
            readStateDocument (e, input, true);
            break;
        case 3:
            readPatternBlob (e, input);
            break;
        case 4:
            readPatternSteps (e, input);
            break;
        case 5:
            readDiceBlob (e, input);
            break;
        case 6:
            readDiceAttributes (e, input);
            break;
        case 7:
            readRemixBank (e, input, false);
            break;
        case 8:
            readRemixBank (e, input, true);
            break;
        case 9:
            readTrackElement (e, input);
            break;
        case 10:
            readPresetLibraryIndex (e, input);
            break;
        case 11:
            readSampleLibraryIndex (e, input);
            break;
        case 12:
            readMidiMappings (e, input);
            break;
        case 13:
            return readPackArchive (e, input);
        default:
            break;
    }

    return {};
}

/** Delivers what the readers posted to the message thread, so nothing piles up from input to input. */
void deliverPosted()
{
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { arrived->store (true); });

    while (! arrived->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

/** Answers the popups the last document raised, as the user would; a missing-samples popup would otherwise grow
    with every document. */
void dismissPopups (GxFuzzEngine& e)
{
    auto& popups = e.manager().getPopupController();

    for (auto attempts = popups.getNumPopups(); attempts > 0 && popups.getNumPopups() > 0; --attempts)
    {
        // "Ok" on an error and "No" on a confirmation, as a click on the veil answers them.
        popups.answer (*popups.getPopup (popups.getNumPopups() - 1), 0);

        deliverPosted();
    }
}

//==============================================================================
/** Brings the engine back to what the readers may assume, with the context the selector byte chose. */
void resetEngine (GxFuzzEngine& e, bool longSequence, bool lockedOutputNotes)
{
    auto& manager = e.manager();

    manager.setLockMidiOutputNotes (false);
    manager.lockedOutputPitchNotes = e.freshLockedNotes;
    manager.lockedOutputRangePitchActive = e.freshLockedSwitches;
    manager.setSequenceLength (longSequence ? 32 : 16);
    manager.setMasterVolume (0.9f);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = e.track (t);
        track.setLockTrack (false);
        track.dice.reset();

        const juce::ScopedLock sl (track.criticalSection);
        track.steps = e.freshSteps[(size_t) t];
        track.range = e.freshRanges[(size_t) t];
        track.started = false;
        track.currentStep = 0;
        track.stepOffset = 0;
    }

    auto& bank = manager.arrayOfRemixesManager;
    bank.slots = {};
    bank.empty = true;
    bank.currentSlot = 0;
    bank.active = true;

    manager.setLockMidiOutputNotes (lockedOutputNotes);

    e.processor.playhead.setSyncToHost (false);
    e.processor.playhead.setTempo (120.0);
    e.processor.playhead.setPlaying (true);
}

/** Renders one block as a host does, with the transport running; false when the output is not finite. */
bool renderBlock (GxFuzzEngine& e)
{
    e.midi.clear();
    {
        const juce::ScopedLock sl (e.processor.getCallbackLock());
        e.processor.processBlock (e.buffer, e.midi);
    }

    for (int c = 0; c < e.buffer.getNumChannels(); ++c)
        for (int i = 0; i < e.buffer.getNumSamples(); ++i)
            if (! std::isfinite (e.buffer.getSample (c, i)))
                return false;

    return true;
}

//==============================================================================
// The invariant checks: every value a document can reach, against the range the audio path and the editors rely
// on. Each returns a description of the first broken value, or nothing.

juce::String checkStep (const GxTrackBase::Step& step)
{
    // A bool that holds neither 0 nor 1 is undefined behaviour at its first read; look at its byte instead.
    const auto byteOf = [] (const bool& b)
    {
        unsigned char byte = 0;
        std::memcpy (&byte, &b, 1);
        return byte;
    };

    if (byteOf (step.active) > 1 || byteOf (step.lock) > 1)
        return "step flag not 0 or 1";
    if (step.density >= GxGlobal::numDensities)
        return "step density " + juce::String (step.density);
    if (step.pitch > 127)
        return "step pitch " + juce::String (step.pitch);
    if (step.flam > 120)
        return "step flam " + juce::String (step.flam);
    if (step.volume > 127)
        return "step volume " + juce::String (step.volume);
    if (step.pan < -50 || step.pan > 50)
        return "step pan " + juce::String (step.pan);
    return {};
}

juce::String checkPattern (const GxTrackBase::Pattern& pattern)
{
    for (size_t s = 0; s < pattern.size(); ++s)
        if (auto broken = checkStep (pattern[s]); broken.isNotEmpty())
            return "step " + juce::String ((int) s) + ": " + broken;
    return {};
}

juce::String checkDice (const GxDice& dice, int sequenceLength)
{
    const std::array<const juce::Range<int>*, GxGlobal::numSequencerModes> ranges {
        &dice.stepsRange, &dice.densityRange, &dice.pitchRange, &dice.flamRange, &dice.volumeRange, &dice.panRange
    };
    const std::array<int, GxGlobal::numSequencerModes> fixedValues {
        dice.fixedRangeStepperSteps, dice.fixedRangeStepperDensity, dice.fixedRangeStepperPitch,
        dice.fixedRangeStepperFlam,  dice.fixedRangeStepperVolume,  dice.fixedRangeStepperPan
    };

    for (size_t m = 0; m < ranges.size(); ++m)
    {
        const auto& limits = GxGlobal::diceRange[m];
        const auto& range = *ranges[m];

        if (! limits.contains (range.getStart()) || ! limits.contains (range.getEnd()))
            return "dice range " + juce::String ((int) m) + " is " + juce::String (range.getStart()) + ".."
                   + juce::String (range.getEnd());
        if (! limits.contains (fixedValues[m]))
            return "dice fixed value " + juce::String ((int) m) + " is " + juce::String (fixedValues[m]);
    }

    if (dice.denseSteps > sequenceLength || dice.flamSteps > sequenceLength)
        return "dice counts " + juce::String (dice.denseSteps) + " / " + juce::String (dice.flamSteps);
    return {};
}

juce::String checkTrack (GxTrack& track, int sequenceLength)
{
    const juce::ScopedLock sl (track.criticalSection);

    if (track.range.start > track.range.end || track.range.end >= sequenceLength)
        return "range " + juce::String (track.range.start) + ".." + juce::String (track.range.end);
    if ((int) track.quantization >= GxGlobal::numNoteLengths
        || (int) track.activeQuantization >= GxGlobal::numNoteLengths)
        return "quantization " + juce::String ((int) track.quantization);
    if (! (track.shuffle >= 0.0 && track.shuffle <= 100.0) || ! std::isfinite (track.swing))
        return "shuffle " + juce::String (track.shuffle);
    // The readers choose the gain's upper limit; what would harm the audio path is a gain that is not a number.
    if (! (std::isfinite (track.volume) && track.volume >= 0.0f))
        return "volume " + juce::String (track.volume);
    if (track.pan < -50 || track.pan > 50)
        return "pan " + juce::String (track.pan);
    if (auto broken = checkPattern (track.steps); broken.isNotEmpty())
        return broken;
    return checkDice (track.dice, sequenceLength);
}

juce::String checkEngine (GxFuzzEngine& e)
{
    auto& manager = e.manager();
    const int sequenceLength = manager.sequenceLength.load();

    if (sequenceLength != 16 && sequenceLength != 32)
        return "sequence length " + juce::String (sequenceLength);

    const auto master = manager.masterVolume.load();
    if (! (std::isfinite (master) && master >= 0.0f))
        return "master volume " + juce::String (master);

    const auto tempo = e.processor.playhead.tempo.load();
    if (! (std::isfinite (tempo) && tempo > 0.0))
        return "tempo " + juce::String (tempo);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        if (auto broken = checkTrack (e.track (t), sequenceLength); broken.isNotEmpty())
            return "track " + juce::String (t) + ": " + broken;

        if (manager.lockedOutputPitchNotes[(size_t) t] < 0 || manager.lockedOutputPitchNotes[(size_t) t] > 127)
            return "locked output note of track " + juce::String (t);
    }

    const auto& bank = manager.arrayOfRemixesManager;
    if (bank.currentSlot.load() >= GxArrayOfRemixesManager::numSlots)
        return "remix slot " + juce::String (bank.currentSlot.load());

    for (size_t s = 0; s < bank.slots.size(); ++s)
        for (size_t t = 0; t < bank.slots[s].size(); ++t)
            if (auto broken = checkPattern (bank.slots[s][t]); broken.isNotEmpty())
                return "remix slot " + juce::String ((int) s) + " track " + juce::String ((int) t) + ": " + broken;

    return {};
}
} // namespace

//==============================================================================
int gxFuzzDocument (const uint8_t* data, size_t size)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (size == 0)
        return 0;

    if (engine != nullptr)
        dismissPopups (*engine);

    if (engine == nullptr || engine->manager().getPopupController().getNumPopups() > maxQueuedPopups)
    {
        engine.reset();
        engine = std::make_unique<GxFuzzEngine>();
    }

    const auto selector = data[0];
    const GxFuzzInput input { data + 1, size - 1, (selector & 0x80) != 0 ? GxGlobal::numTracks - 1 : 0 };

    resetEngine (*engine, (selector & 0x20) != 0, (selector & 0x40) != 0);
    auto broken = readDocument (*engine, selector & 0x1f, input);
    deliverPosted();

    if (broken.isEmpty())
        broken = renderBlock (*engine) ? checkEngine (*engine)
                                       : juce::String ("the block rendered a value that is not finite");
    if (broken.isEmpty())
        return 0;

    std::fprintf (stderr, "gxFuzzDocument: reader %d left %s\n", selector & 0x1f, broken.toRawUTF8());
    return 1;
}

void gxFuzzDocumentRelease()
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.reset();
}
