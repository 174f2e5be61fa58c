/*
 * Runs a GxStandaloneHolder on fake audio devices, from reading its state file to writing it back.
 * The fixture's makeHolder is the way in: it puts the state text on disk first, because the holder
 * reads the file while it is being constructed, and then hands over a callback that registers the
 * fake device type. A raw pointer to that type stays in the fixture, so that tests can ask which
 * devices were made. The tests share one state file path, which the fixture clears before and
 * after each of them. Where a restart is tested, the first holder is destroyed before the second
 * is built.
 */
#include "standalone/GxStandaloneHolder.h"

#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/shell/GxEditor.h"
#include "library/presets/GxPresetManager.h"
#include "support/GxFakeAudioDevice.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <algorithm>
#include <cmath>
#include <vector>

#include <sys/stat.h>

namespace
{
// Tag of the root element as it is written. Reading is looser: the tolerance cases spell it in
// capitals and are still accepted.
const juce::String rootTag { "Quellafonic.Trommix3_StandaloneState" };

class GxStandaloneHolderTest : public testing::Test
{
protected:
    // Clears what an interrupted run may have left, so that a holder made without state text finds
    // no file. Members are initialised before this body runs, so stateFile is already set.
    GxStandaloneHolderTest() { stateFile.deleteFile(); }
    ~GxStandaloneHolderTest() override { stateFile.deleteFile(); }

    /** A holder on two fake devices, "Fake One" being the default (or on none), after the given state file was
        written. */
    std::unique_ptr<GxStandaloneHolder> makeHolder (const juce::String& stateText = {},
                                                    juce::StringArray devices = { "Fake One", "Fake Two" },
                                                    juce::StringArray inputs = {})
    {
        // An empty text writes nothing and leaves an existing file alone. Tests that write the
        // file themselves, or restart on what an earlier holder wrote, depend on that.
        if (stateText.isNotEmpty())
        {
            // The text goes through a temporary file beside the target, so the folder has to exist
            // first.
            stateFile.getParentDirectory().createDirectory();
            EXPECT_TRUE (stateFile.replaceWithText (stateText));
        }

        return std::make_unique<GxStandaloneHolder> (
            [this, devices, inputs] (juce::AudioDeviceManager& manager)
            {
                auto type = std::make_unique<GxFakeAudioDeviceType> (devices);
                type->inputNames = inputs;
                // Taken before the move empties the unique_ptr. The pointer dangles once that
                // holder is destroyed, so read it only while the holder lives.
                deviceType = type.get();
                manager.addAudioDeviceType (std::move (type));
            });
    }

    /** The device type of the last holder made, owned by its device manager. */
    GxFakeAudioDeviceType* deviceType = nullptr;

    // Gives "(none)" when no device is open, so that a failed comparison prints a name instead of
    // following a null pointer.
    static juce::String currentDeviceName (GxStandaloneHolder& holder)
    {
        auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getName() : "(none)";
    }

    // As a fixture member it is in place before a test makes its holder and goes only after the
    // test's local holders are destroyed.
    GxScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
    const juce::File stateFile = GxStorage::getInstance().appDataFolder.getChildFile ("state.gxx");
};
} // namespace

TEST_F (GxStandaloneHolderTest, BuildsTheEngineEditorAndDeviceAndPlaysTheMainBusOnly)
{
    auto holder = makeHolder();

    EXPECT_EQ (currentDeviceName (*holder), "Fake One");
    // Prepared without a further call: building the holder has already opened and started the
    // device.
    EXPECT_TRUE (holder->getPlayer().isProcessorPrepared());
    EXPECT_EQ (holder->getProcessor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // The total counts the channels of each enabled output bus, so 2 leaves no room for another
    // bus beside a stereo main one.
    EXPECT_EQ (holder->getProcessor().getTotalNumOutputChannels(), 2);

    ASSERT_NE (holder->getEditor(), nullptr);
    // Addresses are compared: the panel has to work on this very holder and its device manager.
    EXPECT_EQ (holder->getEditor()->getSettingsPanel().holder, holder.get());
    EXPECT_EQ (holder->getEditor()->getSettingsPanel().deviceManager, &holder->getDeviceManager());
}

TEST_F (GxStandaloneHolderTest, WritesTheStateFileByteForByte)
{
    // Locks on with only track 3 given: the other tracks read the missing attributes as 0.
    auto holder = makeHolder ("<" + rootTag
                              + " lockMidiOutNotes=\"1\"><notesOutputLocked lockRangeOutputActiveForTrack3=\"1\" "
                                "lockOutputNoteForTrack3=\"44\"/><Settings audio-device=\"Fake Two\"/></"
                              + rootTag + ">");
    ASSERT_TRUE (holder->writeStateFile());

    // Raw bytes, so that the line ends reach the comparison unchanged.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (stateFile.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // Attributes wrap in pairs under the first one: 2 columns of depth, 1 for the bracket, 17 for
    // the tag name and 1 space make the 21 columns of indent. The text stops after "Midi" because
    // that element's attributes are checked by structure further down.
    const juce::String expectedStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Quellafonic.Trommix3_StandaloneState lockMidiOutNotes=\"1\">\r\n"
        "  <notesOutputLocked lockRangeOutputActiveForTrack0=\"0\" lockOutputNoteForTrack0=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack1=\"0\" lockOutputNoteForTrack1=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack2=\"0\" lockOutputNoteForTrack2=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack3=\"1\" lockOutputNoteForTrack3=\"44\"\r\n"
        "                     lockRangeOutputActiveForTrack4=\"0\" lockOutputNoteForTrack4=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack5=\"0\" lockOutputNoteForTrack5=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack6=\"0\" lockOutputNoteForTrack6=\"0\"\r\n"
        "                     lockRangeOutputActiveForTrack7=\"0\" lockOutputNoteForTrack7=\"0\"/>\r\n"
        "  <Settings audio-device=\"Fake Two\">\r\n"
        "    <Midi ";
    // The engine's state follows the settings in an element of its own.
    const juce::String expectedMiddle = "    <MIDI-Inputs/>\r\n"
                                        "  </Settings>\r\n"
                                        "  <Quellafonic.Trommix3_State ";
    // The closing tag also shows that the engine element has content of its own; an empty one
    // would end in a slash and bracket.
    const juce::String expectedEnd = "  </Quellafonic.Trommix3_State>\r\n"
                                     "</Quellafonic.Trommix3_StandaloneState>\r\n";

    // Cut to the expected length, so that a failure prints both texts instead of a bare false.
    EXPECT_EQ (text.substring (0, expectedStart.length()), expectedStart);
    EXPECT_TRUE (text.contains (expectedMiddle)) << text;
    EXPECT_TRUE (text.endsWith (expectedEnd)) << text;
    // With each CR LF pair removed, a CR or LF still present would be a lone one; -1 means none is
    // left.
    EXPECT_EQ (text.replace ("\r\n", {}).indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";

    // The "Midi" element carries exactly what the MIDI settings write.
    const auto document = juce::parseXML (text);
    ASSERT_NE (document, nullptr);
    // Filled by the same saveToXml on the same manager, so new MIDI settings need no change here.
    juce::XmlElement expectedMidi ("Midi");
    holder->getManager().midiManager.saveToXml (expectedMidi);
    const auto* midi = document->getChildByName ("Settings")->getChildByName ("Midi");
    ASSERT_NE (midi, nullptr);
    // The false means that the order of the attributes counts too.
    EXPECT_TRUE (midi->isEquivalentTo (&expectedMidi, false));
}

TEST_F (GxStandaloneHolderTest, WithoutTheLockTheDiceOwnOutputNotesAreWritten)
{
    auto holder = makeHolder();
    // Set on the dice directly, with no state file and the lock off: the written element then has
    // to take its values from each track's dice.
    holder->getManager().getTrack (5).dice.setLockedOutputPitchNotes (72);
    holder->getManager().getTrack (5).dice.setLockedOutputRangePitchActive (true);

    // Builds the element in memory only; no file is written. The pointers taken from it below are
    // valid as long as state lives.
    const auto state = holder->createStateXml();
    const auto* notes = state->getChildByName ("notesOutputLocked");
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (state->getStringAttribute ("lockMidiOutNotes"), "0");
    EXPECT_EQ (notes->getIntAttribute ("lockOutputNoteForTrack5"), 72);
    EXPECT_EQ (notes->getIntAttribute ("lockRangeOutputActiveForTrack5"), 1);
    // Two attributes for each of 8 tracks make 16, so tracks that were never touched are written
    // as well.
    EXPECT_EQ (notes->getNumAttributes(), 16);
}

TEST_F (GxStandaloneHolderTest, ReadsStateFilesTolerantly)
{
    // One state file and what a holder makes of it. Of the tracks only number 3 is looked at.
    struct Case
    {
        const char* name;
        juce::String body; // inside the root element
        // Text of lockMidiOutNotes as it stands in the file; "1", "true" and "yes" all turn the
        // lock on.
        juce::String lockValue;
        bool locked;
        // With the lock off this is 60 in each case, even where the file gives another note.
        int track3Note;
        bool track3Active;
        juce::String device;
        // 0 where the file names no channel; values above 16 end at 16, as 99 does.
        int inputChannel;
    };

    // Tags match in either case but attribute names do not: AUDIO-DEVICE is passed over and the
    // default device opens. A note is cut to its low byte and then clamped to 127: 300 - 256 = 44
    // is a valid note as it stands, while 200 fits the byte unchanged and is clamped to 127. The
    // byte has to be unsigned, since a signed one would turn 200 negative and miss 127.
    const Case cases[] = {
        { "written form",
          "<notesOutputLocked lockRangeOutputActiveForTrack3=\"1\" lockOutputNoteForTrack3=\"50\"/>"
          "<Settings audio-device=\"Fake Two\"><Midi input-channel=\"5\"/><MIDI-Inputs/></Settings>",
          "1", true, 50, true, "Fake Two", 5 },
        { "tags in small letters",
          "<notesoutputlocked lockOutputNoteForTrack3=\"51\"/>"
          "<settings audio-device=\"Fake Two\"><midi input-channel=\"6\"/><midi-inputs/></settings>",
          "1", true, 51, false, "Fake Two", 6 },
        { "tags in capitals",
          "<SETTINGS audio-device=\"Fake Two\"><MIDI input-channel=\"7\"/><MIDI-INPUTS/></SETTINGS>", "0", false, 60,
          false, "Fake Two", 7 },
        { "true as on, a note of 300", "<notesOutputLocked lockOutputNoteForTrack3=\"300\"/><Settings/>", "true", true,
          44, false, "Fake One", 0 },
        { "a note above 255 keeps its low byte, clamped to a note",
          "<notesOutputLocked lockOutputNoteForTrack3=\"200\"/><Settings/>", "yes", true, 127, false, "Fake One", 0 },
        { "lock off ignores the notes", "<notesOutputLocked lockOutputNoteForTrack3=\"40\"/><Settings/>", "0", false,
          60, false, "Fake One", 0 },
        { "unknown device falls back to the default", "<Settings audio-device=\"Gone\"/>", "0", false, 60, false,
          "Fake One", 0 },
        { "attribute names are exact", "<Settings AUDIO-DEVICE=\"Fake Two\"/>", "0", false, 60, false, "Fake One", 0 },
        { "input channel clamped", "<Settings><Midi input-channel=\"99\"/></Settings>", "0", false, 60, false,
          "Fake One", 16 },
        { "inputs of any tag, of no present device",
          "<Settings><MIDI-Inputs><X>nowhere</X><I>gone</I></MIDI-Inputs></Settings>", "0", false, 60, false,
          "Fake One", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The root is in capitals for each case, so they all depend on its tag being matched
        // without regard to case.
        auto holder = makeHolder ("<QUELLAFONIC.TROMMIX3_STANDALONESTATE lockMidiOutNotes=\"" + c.lockValue + "\">"
                                  + c.body + "</QUELLAFONIC.TROMMIX3_STANDALONESTATE>");
        auto& manager = holder->getManager();
        EXPECT_EQ (manager.lockMidiOutputNotes.load(), c.locked);
        EXPECT_EQ (manager.getTrack (3).dice.fixedRangeStepperPitch, c.track3Note);
        EXPECT_EQ (manager.getTrack (3).dice.fixedRangeActivePitch, c.track3Active);
        EXPECT_EQ (currentDeviceName (*holder), c.device);
        // The file is read before a device opens, so only the one that stays is ever opened.
        EXPECT_EQ (deviceType->created, juce::StringArray { c.device });
        EXPECT_EQ ((int) manager.midiManager.inputChannel.load(), c.inputChannel);
        // Inputs the file names but no present device answers to, such as "nowhere" and "gone",
        // are not carried into the next written state.
        EXPECT_EQ (holder->createStateXml()
                       ->getChildByName ("Settings")
                       ->getChildByName ("MIDI-Inputs")
                       ->getNumChildElements(),
                   0);
    }
}

TEST_F (GxStandaloneHolderTest, ASavedDeviceOpensItsOutputAloneNotTheInputOfTheSameName)
{
    // As on JACK, where input and output are both "system": every device made there is a client made and closed.
    auto holder = makeHolder ("<" + rootTag + "><Settings audio-device=\"Fake Two\"/></" + rootTag + ">",
                              { "Fake One", "Fake Two" }, { "Fake Two" });
    EXPECT_EQ (currentDeviceName (*holder), "Fake Two");
    // The fake type adds an entry for each device it makes, even under a repeated name, so a
    // single entry means that one device was made.
    EXPECT_EQ (deviceType->created, juce::StringArray { "Fake Two" });
}

TEST_F (GxStandaloneHolderTest, FilesThatAreNotStateFilesChangeNothing)
{
    // The last two texts ask for the lock and for "Fake Two", so reading any part of them would
    // show. One is well-formed XML under another root; the other has the right root but is cut off
    // before its closing tags.
    const juce::String cases[] = { "", "not xml at all",
                                   "<Other lockMidiOutNotes=\"1\"><Settings audio-device=\"Fake Two\"/></Other>",
                                   "<" + rootTag + " lockMidiOutNotes=\"1\"><Settings audio-device=\"Fake Two\">" };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        stateFile.getParentDirectory().createDirectory();
        // Written here and not through makeHolder, which takes an empty text to mean that no file
        // is to be written.
        ASSERT_TRUE (stateFile.replaceWithText (text));
        auto holder = makeHolder();
        EXPECT_FALSE (holder->getManager().lockMidiOutputNotes.load());
        EXPECT_EQ (currentDeviceName (*holder), "Fake One");
        EXPECT_EQ (deviceType->created, juce::StringArray { "Fake One" });
    }
}

TEST_F (GxStandaloneHolderTest, AFileWithoutSettingsIsReadAsAnEngineState)
{
    // With no Settings child, the root itself is handed to the engine, which is why the engine's
    // attributes sit directly on it here. The audio device then falls back to the default.
    auto holder = makeHolder ("<" + rootTag + " v=\"2\" sequence-length=\"32\" master-Volume=\"0.5\"/>");
    EXPECT_EQ ((int) holder->getManager().sequenceLength.load(), 32);
    EXPECT_FLOAT_EQ (holder->getManager().masterVolume.load(), 0.5f);
    EXPECT_EQ (currentDeviceName (*holder), "Fake One");
}

TEST_F (GxStandaloneHolderTest, BlocksRunThroughThePlayerWithASilentInput)
{
    auto holder = makeHolder();
    // The cast gives access to runBlock and getOutput, which only the fake device has. The pointer
    // is good until the device manager closes the device.
    auto* device = dynamic_cast<GxFakeAudioDevice*> (holder->getDeviceManager().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);

    // Silence on the outputs (nothing plays), whatever the device left in them.
    device->runBlock (256, 0.75f);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (device->getOutput (channel)[100], 0.0f);

    // Closing stops the device, and its audioDeviceStopped reaches the player by way of the device
    // manager. The device is destroyed here, so the pointer above must not be used afterwards.
    holder->getDeviceManager().closeAudioDevice();
    EXPECT_FALSE (holder->getPlayer().isProcessorPrepared());
}

TEST_F (GxStandaloneHolderTest, WithoutAnyAudioDeviceALoopExportsAllTheSame)
{
    // No device ever opens, so nothing prepares the engine: the export renders the default preset's sample anyway.
    auto holder = makeHolder ({}, {});
    ASSERT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (holder->getPlayer().isProcessorPrepared());

    auto& manager = holder->getManager();
    // The sample is not in yet when the holder has just been built. Without this wait the export
    // could come out silent and fail the level check.
    ASSERT_TRUE (gxPumpUntil ([&] { return manager.getTrack (0).hasLoadedSample(); }, 30000));
    manager.getTrack (0).setStepActive (0, true);

    const auto file = GxStorage::getInstance().exportedLoopsFolder.getChildFile ("no device.wav");
    // Empty until the callback has run, which a plain bool could not tell apart from a failed
    // export. The callback writes to it by reference, so it has to stay in scope until then.
    std::optional<bool> result;
    manager.exportToAudioFile (1, file, [&] (bool succeeded) { result = succeeded; });
    ASSERT_TRUE (gxPumpUntil ([&] { return result.has_value(); }, 30000));
    ASSERT_TRUE (*result);

    juce::WavAudioFormat wav;
    // release() gives the stream away: the reader owns it on success, and the true has the format
    // delete it if the file cannot be opened as a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 0);
    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    // Highest minus lowest sample, so a constant signal counts as 0 whatever its offset. Only the
    // first channel is judged.
    EXPECT_GT (levels[0].getEnd() - levels[0].getStart(), 0.01f) << "the loop holds the sample";
    EXPECT_TRUE (file.deleteFile());
}

TEST_F (GxStandaloneHolderTest, TheUsersWorkSurvivesAQuitSamplesAndAll)
{
    const auto kick = GxStorage::getInstance().importedSamplesFolder.getChildFile ("Round Trip/kick.wav");
    // Silence will do, since this test looks at the sample's path and loaded state and plays
    // nothing.
    ASSERT_TRUE (gxWriteSilentWav (kick));
    // Declared outside the block because it has to outlive the first holder.
    std::unique_ptr<juce::XmlElement> written;

    {
        auto holder = makeHolder();
        auto& manager = holder->getManager();
        manager.getTrack (0).setStepActive (3, true);
        manager.getTrack (2).loadSample (kick);
        manager.setSequenceLength (32);
        manager.playhead.setTempo (97.0);
        // Loading ends some time after loadSample returns, so the state is taken only when the
        // sample is in; the second holder is waited for in the same way before the two are
        // compared.
        ASSERT_TRUE (gxPumpUntil ([&] { return manager.getTrack (2).hasLoadedSample(); }));
        // Taken from the same engine as the file, with nothing changed in between, as the
        // reference for what the second holder reads back.
        written = holder->createStateXml();
        ASSERT_TRUE (holder->writeStateFile());
    }

    auto holder = makeHolder();
    auto& manager = holder->getManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return manager.getTrack (2).hasLoadedSample(); }));
    EXPECT_EQ (manager.getTrack (2).sample.getFilePath(), kick.getFullPathName());
    EXPECT_TRUE (manager.getTrack (0).steps[3].active);
    EXPECT_EQ ((int) manager.sequenceLength.load(), 32);
    EXPECT_DOUBLE_EQ (manager.playhead.tempo.load(), 97.0);

    const auto* before = written->getChildByName ("Quellafonic.Trommix3_State");
    const auto now = holder->createStateXml();
    ASSERT_NE (before, nullptr);
    // Compares the whole engine element, so a setting lost in the round trip shows even if none of
    // the checks above names it.
    EXPECT_TRUE (now->getChildByName ("Quellafonic.Trommix3_State")->isEquivalentTo (before, false))
        << before->toString() << now->toString();

    // The holder has loaded its sample from this folder, so it goes first.
    holder.reset();
    EXPECT_TRUE (kick.getParentDirectory().deleteRecursively());
}

TEST_F (GxStandaloneHolderTest, AMissingForeignOrLaterEngineElementStartsAsAFirstStart)
{
    // The temporary holder is gone at the end of this statement, but the XML belongs to
    // firstStart. That has to stay alive through the loop, because firstEngine points into it.
    const auto firstStart = makeHolder()->createStateXml();
    const auto* firstEngine = firstStart->getChildByName ("Quellafonic.Trommix3_State");
    ASSERT_NE (firstEngine, nullptr);

    struct Case
    {
        const char* name;
        juce::String engineElement;
    };
    // Both refused elements carry a length of 32 and a volume of 0.5, which would show up in the
    // comparison if they were taken over. Version 2 is the one the engine accepts in the test
    // without settings; 3 is refused as a whole, not read in part.
    const Case cases[] = {
        { "missing", "" },
        { "foreign tag", "<Quellafonic.Trommix3_Preset v=\"2\" sequence-length=\"32\" master-Volume=\"0.5\"/>" },
        { "later version", "<Quellafonic.Trommix3_State v=\"3\" sequence-length=\"32\" master-Volume=\"0.5\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The empty Settings element matters: without it the root itself would be read as the
        // engine's state, and the element under test would not be reached.
        auto holder = makeHolder ("<" + rootTag + "><Settings/>" + c.engineElement + "</" + rootTag + ">");
        const auto state = holder->createStateXml();
        EXPECT_TRUE (state->getChildByName ("Quellafonic.Trommix3_State")->isEquivalentTo (firstEngine, false));
        // The fallback is silent: no popup tells the user that an element was refused.
        EXPECT_EQ (holder->getManager().getPopupController().getNumPopups(), 0);
    }
}

TEST_F (GxStandaloneHolderTest, ADamagedSettingsFileNeverStopsAStart)
{
    stateFile.getParentDirectory().createDirectory();

    // Nested far deeper than the framework's parser can follow on its stack.
    const auto deep = "<" + rootTag + " lockMidiOutNotes=\"1\">" + juce::String::repeatedString ("<a>", 40000);
    ASSERT_TRUE (stateFile.replaceWithText (deep));
    {
        auto holder = makeHolder();
        // The root does ask for the lock, but a file that fails to parse is dropped whole, its
        // readable beginning included.
        EXPECT_FALSE (holder->getManager().lockMidiOutputNotes.load());
        EXPECT_EQ (currentDeviceName (*holder), "Fake One");
        // A damaged file does not block saving: the write puts a good one in its place.
        EXPECT_TRUE (holder->writeStateFile());
    }

    // A pipe would block the read for ever; it is no state file, and the next write replaces it.
    ASSERT_TRUE (stateFile.deleteFile());
    // mkfifo fails on a path that exists, so the file written by the previous step is deleted
    // first. Mode 0600 lets the owner read and write.
    ASSERT_EQ (::mkfifo (stateFile.getFullPathName().toRawUTF8(), 0600), 0);
    {
        auto holder = makeHolder();
        EXPECT_EQ (currentDeviceName (*holder), "Fake One");
        EXPECT_TRUE (holder->writeStateFile());
        // Shows that the pipe was replaced by a file and not written into.
        EXPECT_TRUE (GxSafeFile::isRegularFile (stateFile));
    }

    // A folder of that name cannot be replaced: the write says so and leaves it.
    ASSERT_TRUE (stateFile.deleteFile());
    ASSERT_TRUE (stateFile.createDirectory().wasOk());
    {
        auto holder = makeHolder();
        EXPECT_EQ (currentDeviceName (*holder), "Fake One");
        EXPECT_FALSE (holder->writeStateFile());
        EXPECT_TRUE (stateFile.isDirectory());
    }
    // Leaves the path free for the next test.
    EXPECT_TRUE (stateFile.deleteRecursively());
}

TEST_F (GxStandaloneHolderTest, AFirstStartOpensOnAFactoryGrooveThatPlaysAndTheDiceVaries)
{
    // No session and no library index: nothing of the user's is known yet.
    const auto presetsFolder = GxStorage::getInstance().presetsFolder;
    // The index lies on disk outside the state file, so the fixture does not clear it and an
    // earlier test's choices would carry over.
    presetsFolder.getChildFile ("library.gxx").deleteFile();
    auto holder = makeHolder();
    auto& manager = holder->getManager();
    auto& library = manager.getPresetManager();
    EXPECT_EQ (library.loadedPreset, "FHouse Classic");

    // A copy, for two reasons: "FZero State" is taken out without touching the library, and the
    // set is needed again after this holder is destroyed.
    auto grooves = library.factoryPresets;
    grooves.erase ("FZero State");
    EXPECT_GE (grooves.size(), 16u);
    EXPECT_EQ (library.smartPresets, grooves);

    // Returns copies of all tracks' steps, so that a result can be compared with the steps as they
    // are after a dice press.
    const auto patterns = [&manager]
    {
        std::vector<GxTrackBase::Pattern> all;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            all.push_back (manager.getTrack (t).steps);
        return all;
    };
    // Counts the active steps of all tracks inside the current sequence length; steps stored
    // beyond it are left out.
    const auto cellsOn = [&manager]
    {
        int count = 0;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            for (int s = 0; s < (int) manager.sequenceLength.load(); ++s)
                count += manager.getTrack (t).steps[(size_t) s].active ? 1 : 0;
        return count;
    };
    EXPECT_GE (cellsOn(), 16);

    // Play sounds as soon as the samples are in.
    ASSERT_TRUE (gxPumpUntil (
        [&]
        {
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                if (! manager.getTrack (t).hasLoadedSample())
                    return false;
            return true;
        },
        30000));
    auto* device = dynamic_cast<GxFakeAudioDevice*> (holder->getDeviceManager().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    manager.setTransportPlaying (true);
    auto loudest = 0.0f;
    // At most 100 blocks, which at 256 samples and 48000 Hz is 25600 samples or about 0.53
    // seconds. The loop ends at the first block that reaches 0.01.
    for (int block = 0; block < 100 && loudest < 0.01f; ++block)
    {
        device->runBlock (device->getCurrentBufferSizeSamples());
        for (const auto sample : device->getOutput (0))
            loudest = std::max (loudest, std::abs (sample));
    }
    EXPECT_GE (loudest, 0.01f);
    manager.setTransportPlaying (false);

    // The first press of the big dice, in the mode a start is in, and then in the Smart mode. The draws are seeded:
    // Smart takes each track from a groove drawn at random, and a draw of the sparsest tracks alone would leave
    // fewer steps than a groove holds.
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        // Each track gets seeds of its own, 104 and 214 for track 3, so that tracks do not all
        // draw the same numbers. They are set once for both modes, so a different order of modes
        // or number of draws can change what the later mode gets.
        manager.getTrack (t).random.setSeed (101 + t);
        manager.getTrack (t).dice.random.setSeed (211 + t);
    }
    manager.controlsManager.random.setSeed (307);
    for (const auto mode : { GxDiceMode::Remix, GxDiceMode::Smart })
    {
        SCOPED_TRACE ((int) mode);
        manager.setDiceMode (mode);
        // Taken after the mode is set, so that a difference can only come from the press itself.
        const auto before = patterns();
        manager.controlsManager.randomAll (true);
        EXPECT_NE (patterns(), before);
        EXPECT_GE (cellsOn(), 16);
    }

    // The factory's pitches play the samples as they are; the MIDI edition puts notes of its own in their place.
    for (const auto& identifier : library.factoryPresets)
    {
        const auto root = juce::parseXML (library.getPresetFile (identifier));
        ASSERT_NE (root, nullptr) << identifier;
        EXPECT_TRUE (root->getBoolAttribute (GxGlobal::samplePitchesAttribute)) << identifier;
    }

    // A groove the user takes out of the smart set stays out at the next start.
    library.setSmart ("FTechno Warehouse", false);
    // The manager and library references die with this holder and must not be used below; grooves
    // is a copy and stays valid.
    holder.reset();
    holder = makeHolder();
    EXPECT_EQ (holder->getManager().getPresetManager().smartPresets.count ("FTechno Warehouse"), 0u);
    // Exactly one fewer: the start has neither put the groove back nor dropped another.
    EXPECT_EQ (holder->getManager().getPresetManager().smartPresets.size(), grooves.size() - 1);
}
