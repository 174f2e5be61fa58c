/*
 * Loads tracks from XML and saves them back, checking what survives, what is clamped and what
 * happens to the sample each track names. A track's settings travel in its own element, while its
 * sample path is an attribute of the root, so loadFromXml takes the two separately, followed by
 * the document version. Passing "0" as the path leaves the sample alone, which lets a test deal
 * with settings only. Samples load and are given up asynchronously, so tests pump the message loop
 * before they look at the outcome.
 */
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Writes a mono 16-bit sine of 4410 frames, a tenth of a second at 44100 Hz. Returns false if the
// file can't be opened, no writer can be made or the write fails.
bool writeShortWav (const juce::File& file)
{
    // An output stream does not create missing parent folders, so they are made first.
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio (1, 4410);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer owns the stream from here on. Releasing it before the null check would leak it
    // when no writer was made, and not releasing it would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // Malformed text fails the test with the text shown, but the null result is still returned to
    // the caller.
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}
} // namespace

// Gives each test its own engine and temporary folder, and removes the music folder afterwards so
// that no sample file is left for the next test.
class GxTrackElementTest : public ::testing::Test
{
protected:
    // The music root belongs to the test's home folder, which other tests of this program share.
    ~GxTrackElementTest() override { music.deleteRecursively(); }

    // The default 2 is the track's index, which also names its sample attribute, "s2". The 2 that
    // ends most loadFromXml calls is the document version and has nothing to do with it.
    GxTrack& track (int index = 2) { return engine.manager.getTrack (index); }

    /** The track's "T" element and its root's sample attribute, as the document writer makes them. */
    juce::String save (GxTrack& t)
    {
        juce::XmlElement root ("root");
        auto* tracks = root.createNewChildElement ("Tracks");
        t.saveToXml (root, *tracks);
        // One line without a header, so two saves can be compared as plain strings.
        return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    int missingSamplePopups()
    {
        // Messages already posted run first, so a popup that one of them raises is counted too.
        gxPumpPosted();
        auto& popups = engine.manager.getPopupController();
        int count = 0;
        for (int i = 0; i < popups.getNumPopups(); ++i)
            if (popups.getPopup (i)->getType() == GxPopupType::MissingSamples)
                ++count;
        return count;
    }

    GxTestEngine engine;
    GxTempFolder temp;
    const juce::File& music = GxStorage::getInstance().musicFolder;
};

// Sets a track up, saves it, loads the text into a track of another engine and saves that one
// again.
TEST_F (GxTrackElementTest, WhatIsWrittenLoadsIntoAFreshTrackAndIsWrittenAgainUnchanged)
{
    auto& t = track();
    t.setQuantization (GxNoteLength::EighthTriplet);
    t.setShuffle (37.5);
    t.setVolume (0.31f);
    t.setPan (-17);
    t.setDelay (25.0);
    t.setTune (-5);
    t.setAssignedMidiInputNote (90);
    t.setLinearGroupActive (true);
    t.setInfinity (true);
    t.setInfinityTimes (6);
    t.setRange ({ 3, 12 });
    t.setMute (true);
    // Fields vary from step to step, so shifted steps or swapped fields show up. Step 5, for
    // example, is inactive (5 % 3 is 2) and holds 5, 45, 5, 105, -3 and true; the signed field
    // runs from -8 to 7.
    for (juce::uint8 s = 0; s < 16; ++s)
        t.setStep (s, { s % 3 == 0, (juce::uint8) (s % 6), (juce::uint8) (40 + s), (juce::uint8) s,
                        (juce::uint8) (100 + s), (juce::int8) (s - 8), s == 5 });
    t.dice.setPitch ({ 40, 70 });
    t.dice.setLockVolume (true);
    t.setLockTrack (true);

    const auto written = save (t);

    GxTestEngine fresh;
    // The index must match the first track's, since it is part of the sample attribute's name and
    // the two texts are compared whole.
    auto& copy = fresh.manager.getTrack (2);
    // Kept in a variable because the element passed to loadFromXml points into this document.
    const auto document = parse (written);
    copy.loadFromXml (document->getChildByName ("Tracks")->getFirstChildElement(), "0", 2);

    EXPECT_EQ (save (copy), written);
    // Equal texts alone would not reveal a value that saving leaves out, so the steps and the lock
    // are also compared directly.
    EXPECT_EQ (copy.steps, t.steps);
    EXPECT_TRUE (copy.lockTrack.load());
}

TEST_F (GxTrackElementTest, SamplePathsAreStoredRelativeToTheMusicRootOnlyInsideIt)
{
    const auto inside = music.getChildFile ("Drums/kick.wav");
    const auto outside = temp / "snare.wav";
    ASSERT_TRUE (writeShortWav (inside));
    ASSERT_TRUE (writeShortWav (outside));

    track (0).loadSample (inside);
    track (1).loadSample (outside);
    // Both loads finish later, so the save has to wait for them.
    ASSERT_TRUE (gxPumpUntil ([&] { return track (0).sample.loaded && track (1).sample.loaded; }));

    juce::XmlElement root ("root");
    auto* tracks = root.createNewChildElement ("Tracks");
    // Track 2 was given no sample and stands for the empty case.
    for (int i = 0; i < 3; ++i)
        track (i).saveToXml (root, *tracks);

    EXPECT_EQ (root.getStringAttribute ("s0"), "Drums/kick.wav");
    EXPECT_EQ (root.getStringAttribute ("s1"), outside.getFullPathName());
    // getStringAttribute gives an empty string for a missing attribute as well, so its presence is
    // checked separately.
    EXPECT_TRUE (root.hasAttribute ("s2"));
    EXPECT_EQ (root.getStringAttribute ("s2"), "");
}

TEST_F (GxTrackElementTest, SamplePathKeepsClearsOrLoadsTheNamedFile)
{
    const auto kick = music.getChildFile ("Drums/kick.wav");
    const auto outside = temp / "snare.wav";
    ASSERT_TRUE (writeShortWav (kick));
    ASSERT_TRUE (writeShortWav (outside));

    const auto region = parse (R"(<T><s start-position="0.25" end-position="0.75"/></T>)");

    // "0" keeps the sample and does not read the region.
    auto& t = track();
    t.loadSample (outside);
    ASSERT_TRUE (gxPumpUntil ([&] { return t.sample.loaded.load(); }));
    t.loadFromXml (region.get(), "0", 2);
    // Gives anything the load may have posted a chance to run, so that the unchanged path and
    // start position mean something.
    gxPumpPosted();
    EXPECT_EQ (t.sample.getFilePath(), outside.getFullPathName());
    EXPECT_DOUBLE_EQ (t.sample.startPosition.load(), 0.0);

    // A Windows-style relative path is read below the music root, and its region is applied.
    t.loadFromXml (region.get(), "Drums\\kick.wav", 2);
#if GX_MIDI_EDITION
    // The MIDI edition plays no audio: the named file empties the slot and is never loaded.
    gxPumpPosted();
    EXPECT_FALSE (t.sample.loaded.load());
    EXPECT_EQ (t.sample.getFilePath(), "");
    // The region is taken from the element even though no file is loaded.
    EXPECT_DOUBLE_EQ (t.sample.startPosition.load(), 0.25);
    EXPECT_DOUBLE_EQ (t.sample.endPosition.load(), 0.75);

    t.loadFromXml (nullptr, outside.getFullPathName(), 2);
    gxPumpPosted();
    EXPECT_FALSE (t.sample.loaded.load());
    EXPECT_EQ (t.sample.getFilePath(), "");
    // A direct loadSample still loads in this edition, which leaves the clearing step below a
    // loaded sample to clear.
    t.loadSample (outside);
    ASSERT_TRUE (gxPumpUntil ([&] { return t.sample.loaded.load(); }));
#else
    ASSERT_TRUE (gxPumpUntil ([&] { return t.sample.loaded.load(); }));
    EXPECT_EQ (t.sample.getFilePath(), kick.getFullPathName());
    EXPECT_DOUBLE_EQ (t.sample.startPosition.load(), 0.25);
    EXPECT_DOUBLE_EQ (t.sample.endPosition.load(), 0.75);

    // An absolute path is taken unchanged.
    t.loadFromXml (nullptr, outside.getFullPathName(), 2);
    // The loaded flag may still be true from the previous file, so the path is compared as well.
    ASSERT_TRUE (gxPumpUntil ([&] { return t.sample.loaded && t.sample.getFilePath() == outside.getFullPathName(); }));
#endif

    // An empty path clears the sample.
    t.loadFromXml (nullptr, "", 2);
    gxPumpPosted();
    EXPECT_FALSE (t.sample.loaded.load());
    EXPECT_EQ (t.sample.getFilePath(), "");
    // Neither clearing a sample nor replacing it counts as a missing file.
    EXPECT_EQ (missingSamplePopups(), 0);
}

TEST_F (GxTrackElementTest, SamplePathThatIsNoPlainFileIsReportedAndNeverOpened)
{
    const auto folder = music.getChildFile ("Drums");
    // The folder has to exist, so that "Drums" names a real folder and not merely a missing file.
    // Existence alone must not be enough for a path to be accepted.
    ASSERT_TRUE (folder.createDirectory());

    // A device, a folder, a path with a line break in it: none of them is handed to a decoder.
    for (const auto* path : { "/dev/zero", "/dev/null", "Drums", "Drums/kick\n.wav" })
    {
        SCOPED_TRACE (path);
        auto& t = track();
        t.loadFromXml (nullptr, path, 2);
        // The path is looked at on the pool, which lets go of it once it has found no file there.
        EXPECT_TRUE (gxPumpUntil ([&t] { return t.sample.getFilePath().isEmpty(); }));
        // The path is already empty here; the slot must not claim a loaded sample either.
        EXPECT_FALSE (t.sample.loaded.load());
    }

    EXPECT_EQ (missingSamplePopups(), 1); // one popup, listing every missing path
}

// Each case loads one small element into a fresh track and tests the single value it is about.
TEST_F (GxTrackElementTest, ValuesOutOfRangeAreClampedOrLeftAsTheyWere)
{
    struct Case
    {
        // The XML to load, also shown as the trace when the case fails.
        const char* element;
        std::function<bool (GxTrack&)> holds;
    };

    // Some values are pulled to the nearest limit: shuffle 500 becomes 100 and pan 300 becomes 50.
    // Others are refused: an unknown quantization leaves Sixteenth, and a delay of 1e300 leaves 0.
    // Fractions are cut towards zero, so pan -49.9 gives -49.
    const Case cases[] = {
        { R"(<T quantization="12"/>)", [] (GxTrack& t) { return t.quantization == GxNoteLength::Sixteenth; } },
        { R"(<T quantization="-1"/>)", [] (GxTrack& t) { return t.quantization == GxNoteLength::Sixteenth; } },
        { R"(<T quantization="99999999999999999999"/>)",
          [] (GxTrack& t) { return t.quantization == GxNoteLength::Sixteenth; } },
        { R"(<T shuffle="500"/>)", [] (GxTrack& t) { return t.shuffle == 100.0; } },
        { R"(<T volume="7"/>)", [] (GxTrack& t) { return t.volume == 1.0f; } },
        { R"(<T volume="-1e999"/>)", [] (GxTrack& t) { return t.volume == 0.0f; } },
        { R"(<T pan="300"/>)", [] (GxTrack& t) { return t.pan == 50; } },
        { R"(<T pan="-49.9"/>)", [] (GxTrack& t) { return t.pan == -49; } },
        { R"(<T transpose="99"/>)", [] (GxTrack& t) { return t.tune == 24; } },
        { R"(<T assignedMidiInputNote="300"/>)", [] (GxTrack& t) { return t.assignedMidiInputNote == 127; } },
        { R"(<T delay="1e300"/>)", [] (GxTrack& t) { return t.delay == 0; } },
        { R"(<T infinity="1" infinity-times="0"/>)", [] (GxTrack& t) { return t.infinityTimes == 1; } },
        { R"(<T disintegration="1" disintegrationCounter="-3"/>)",
          [] (GxTrack& t) { return t.disintegrationCounter == 1; } },
        { R"(<T><s fadeIn="7" fadeOut="-2"/></T>)",
          [] (GxTrack& t) { return t.sample.fadeIn == 0.0 && t.sample.fadeOut == 0.0; } },
        // Ranges stay inside the 16 steps in use, start first; a reversed one is not taken.
        { R"(<T><Range start="20" end="40"/></T>)",
          [] (GxTrack& t) {
              // 20 and 40 are both pulled down to 15, the last step, which leaves a range of one
              // step.
              return t.range == GxTrackRange { 15, 15 };
          } },
        { R"(<T><Range start="-5" end="9"/></T>)",
          [] (GxTrack& t) {
              // Only the start is out of range, so -5 becomes 0 and the 9 is kept.
              return t.range == GxTrackRange { 0, 9 };
          } },
        { R"(<T><Range start="10" end="3"/></T>)",
          [] (GxTrack& t) {
              // 10 to 3 is not swapped into 3 to 10; the full range stays.
              return t.range == GxTrackRange { 0, 15 };
          } },
        { R"(<T><Range start="4"/></T>)",
          [] (GxTrack& t) {
              // A missing end means the last step.
              return t.range == GxTrackRange { 4, 15 };
          } },
        { R"(<T/>)",
          [] (GxTrack& t) {
              return t.range == GxTrackRange { 0, 15 };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        // A new engine for each case, so "as they were" means a fresh track's values and not those
        // of the case before.
        GxTestEngine fresh;
        auto& t = fresh.manager.getTrack (2);
        // The parsed element is a temporary that lives until the end of this statement, long
        // enough for the load.
        t.loadFromXml (parse (c.element).get(), "0", 2);
        EXPECT_TRUE (c.holds (t));
    }
}

TEST_F (GxTrackElementTest, LocksOfTrackAndElementNeverKeepOutTheElementsOwnValues)
{
    // A locked element on an unlocked track, and an unlocked element on a locked track.
    auto& t = track();
    // The locks arrive in the same element as the values they would protect, and the values must
    // still be taken.
    t.loadFromXml (
        parse (R"(<T lockTrack="1" lockSampleParams="1" quantization="3" shuffle="50" transpose="-7"/>)").get(), "0",
        2);

    EXPECT_EQ (t.quantization, GxNoteLength::Quarter);
    EXPECT_EQ (t.shuffle, 50.0);
    EXPECT_EQ (t.tune, -7);
    EXPECT_TRUE (t.lockTrack.load());
    EXPECT_TRUE (t.sample.lockParams.load());

    // The track is locked by now, yet the new values get in. This element names no locks, and that
    // switches both off.
    t.loadFromXml (parse (R"(<T quantization="5" shuffle="10" transpose="2"/>)").get(), "0", 2);

    EXPECT_EQ (t.quantization, GxNoteLength::Eighth);
    EXPECT_EQ (t.shuffle, 10.0);
    EXPECT_EQ (t.tune, 2);
    EXPECT_FALSE (t.lockTrack.load());
    EXPECT_FALSE (t.sample.lockParams.load());
}

TEST_F (GxTrackElementTest, LockedOutputNotesOverrideVersionTwoPitchesOnly)
{
    auto& manager = engine.manager;
    auto& t = track();
    manager.setLockMidiOutputNotes (true);
    // The entry at index 2 belongs to the track under test; 77 differs from the 10 written in the
    // pattern, so the source of a pitch can be told.
    manager.lockedOutputPitchNotes[2] = 77;

    // Pitch 10 in every step of a version-2 pattern.
    juce::XmlElement written ("T");
    GxTrackBase::Pattern pattern {};
    for (auto& step : pattern)
        step.pitch = 10;
    GxTrackBase::serializePattern_V2 (pattern, written.createNewChildElement ("Pattern"), 16);

    // Each step's 10 is replaced by the locked note.
    t.loadFromXml (&written, "0", 2);
    for (const auto& step : t.steps)
        EXPECT_EQ (step.pitch, 77);

    // Version 1 carries no pitch, and the steps keep theirs.
    auto v1 = parse (R"(<T><Steps>)" + juce::String::repeatedString ("<S active=\"1\"/>", 16) + "</Steps></T>");
    // 33 is neither the pattern's 10 nor the locked 77, so a pitch taken from either would show.
    for (auto& step : t.steps)
        step.pitch = 33;
    t.loadFromXml (v1.get(), "0", 1);
    // Proves that the steps were read, so the unchanged pitches don't come from a load that did
    // nothing.
    EXPECT_TRUE (t.steps[0].active);
    for (const auto& step : t.steps)
        EXPECT_EQ (step.pitch, 33);
}

TEST_F (GxTrackElementTest, DisintegrationRestoresItsCounterAndIgnoresInfinity)
{
    auto& t = track();
    // The element asks for both modes. Disintegration wins: infinity stays off and its count is 1,
    // not the 5 given here.
    t.loadFromXml (parse (R"(<T disintegration="1" disintegrationCounter="9" infinity="1" infinity-times="5"/>)").get(),
                   "0", 2);

    EXPECT_TRUE (t.disintegrationActive);
    EXPECT_EQ (t.disintegrationCounter, 9);
    EXPECT_FALSE (t.infinity);
    EXPECT_EQ (t.infinityTimes, 1);

    // The same infinity attributes without disintegration are taken in full, and the missing
    // attribute switches disintegration off.
    t.loadFromXml (parse (R"(<T infinity="1" infinity-times="5"/>)").get(), "0", 2);
    EXPECT_FALSE (t.disintegrationActive);
    EXPECT_TRUE (t.infinity);
    EXPECT_EQ (t.infinityTimes, 5);
}

// A file the document names that is not there (its drive unplugged) stays the track's: written again in every
// document, until the user gives the track another file or clears it. The MIDI edition, which loads no file, keeps
// every named file so.
TEST_F (GxTrackElementTest, ANamedFileThatIsNotThereStaysInTheDocumentUntilReplaced)
{
    // The "Drive" folder is never created, so this file cannot be found.
    const auto away = (temp / "Drive").getChildFile ("kick.wav");
    const auto other = temp / "snare.wav";
    ASSERT_TRUE (writeShortWav (other));
    auto& t = track();
    // Saves the track and returns only the path that the document would hold for it.
    const auto writtenPath = [&]
    {
        juce::XmlElement root ("root");
        t.saveToXml (root, *root.createNewChildElement ("Tracks"));
        return root.getStringAttribute ("s2");
    };

    t.loadFromXml (nullptr, away.getFullPathName(), 2);
    // The file is looked for on the pool, which lets go of it once it has found nothing there.
    EXPECT_TRUE (gxPumpUntil ([&t] { return t.sample.getFilePath().isEmpty(); }));
    gxPumpPosted();
    EXPECT_FALSE (t.sample.loaded.load());
    // The sample's own path is empty by now, yet the document still gets the name, so saving does
    // not rely on the sample's path alone.
    EXPECT_EQ (writtenPath(), away.getFullPathName());
    EXPECT_EQ (missingSamplePopups(), GxGlobal::isMidiEdition ? 0 : 1);

    // "0" keeps it, as it keeps a loaded file.
    t.loadFromXml (nullptr, "0", 2);
    EXPECT_EQ (writtenPath(), away.getFullPathName());

    // One way of replacing the missing file, with the path expected afterwards both in the sample
    // and in the document.
    struct Case
    {
        const char* name;
        std::function<void()> replace;
        juce::String written;
    };
    const Case cases[] = {
        { "another file loaded", [&] { t.loadSample (other); }, other.getFullPathName() },
        { "an empty path", [&] { t.loadFromXml (nullptr, "", 2); }, "" },
        { "the slot cleared", [&] { t.sample.clearFile(); }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Names the missing file again, as the case before has replaced it.
        t.loadFromXml (nullptr, away.getFullPathName(), 2);
        // Checked without pumping: the name must be in the document as soon as the load returns,
        // before the outcome of the search is waited for.
        ASSERT_EQ (writtenPath(), away.getFullPathName());
        c.replace();
        // A load finishes later, so the new path is waited for before the document is checked.
        ASSERT_TRUE (gxPumpUntil ([&] { return t.sample.getFilePath() == c.written; }));
        EXPECT_EQ (writtenPath(), c.written);
    }
}
