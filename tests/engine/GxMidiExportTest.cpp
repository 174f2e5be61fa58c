#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace
{
/** One note of the file, paired from a note-on and the note-off that follows it. */
struct Note
{
    int on = 0;
    int off = 0;
    int velocity = 0;

    bool operator== (const Note&) const = default;
};

std::ostream& operator<< (std::ostream& os, const Note& n)
{
    return os << "{" << n.on << ".." << n.off << " v" << n.velocity << "}";
}

/** What a written file holds, as read back by the framework. */
struct ExportedFile
{
    int type = -1;
    int numTracks = 0;
    int timeFormat = 0;
    /** The events of the first track, times in ticks; note-ons of velocity 0 stay note-ons. */
    std::vector<juce::MidiMessage> events;

    /** The note-on and note-off events only. */
    std::vector<juce::MidiMessage> noteEvents() const
    {
        std::vector<juce::MidiMessage> notes;
        for (const auto& e : events)
            if ((e.getRawData()[0] & 0xE0) == 0x80)
                notes.push_back (e);
        return notes;
    }

    /** The note events as notes. Fails the test when a note-on is not followed at once by its own note-off (same
        channel and key, not earlier): notes of one track must never overlap or hang. */
    std::vector<Note> notes() const
    {
        std::vector<Note> result;
        const auto list = noteEvents();
        for (size_t i = 0; i < list.size(); i += 2)
        {
            const auto& on = list[i];
            EXPECT_TRUE (on.isNoteOn (true)) << "event " << i << " is not a note-on";
            if (i + 1 >= list.size())
            {
                ADD_FAILURE() << "the last note-on has no note-off";
                break;
            }

            const auto& off = list[i + 1];
            EXPECT_TRUE (off.isNoteOff (false)) << "event " << i + 1 << " is not a note-off";
            EXPECT_EQ (off.getChannel(), on.getChannel());
            EXPECT_EQ (off.getNoteNumber(), on.getNoteNumber());
            EXPECT_EQ (off.getVelocity(), 0);
            EXPECT_LE (on.getTimeStamp(), off.getTimeStamp());
            result.push_back ({ (int) on.getTimeStamp(), (int) off.getTimeStamp(), on.getVelocity() });
        }
        return result;
    }
};

std::optional<ExportedFile> readMidiFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    juce::MidiFile midiFile;
    ExportedFile result;
    if (! midiFile.readFrom (in, false, &result.type))
        return std::nullopt;

    result.numTracks = midiFile.getNumTracks();
    result.timeFormat = midiFile.getTimeFormat();
    if (result.numTracks > 0)
        for (const auto* holder : *midiFile.getTrack (0))
            result.events.push_back (holder->message);
    return result;
}

/** The microseconds per quarter note of a tempo event, from its three data bytes. */
int tempoValue (const juce::MidiMessage& m)
{
    const auto* data = m.getMetaEventData();
    return (data[0] << 16) | (data[1] << 8) | data[2];
}

/** An active step with the values a case needs. */
struct StepPlan
{
    int step = 0;
    juce::uint8 density = 0;
    juce::uint8 flam = 0;
    juce::uint8 volume = 100;
};
} // namespace

/** An engine at 120 BPM that is never prepared: the export must not need the playhead's length tables. */
class GxMidiExportTest : public ::testing::Test
{
protected:
    GxTrack& track (int index) { return engine.manager.getTrack (index); }

    void activate (int index, const StepPlan& plan, juce::uint8 pitch = 60)
    {
        GxTrackBase::Step s;
        s.active = true;
        s.density = plan.density;
        s.flam = plan.flam;
        s.volume = plan.volume;
        s.pitch = pitch;
        track (index).setStep ((juce::uint8) plan.step, s);
    }

    /** Exports and reads the file back; empty when the export failed or the file does not read. */
    std::optional<ExportedFile> exportAndRead (juce::uint8 trackNumber)
    {
        if (! engine.manager.exportToMidiFile (target, trackNumber))
            return std::nullopt;
        return readMidiFile (target);
    }

    /** Names of the files in the export folder, hidden ones included. */
    juce::StringArray folderContents() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder.getFile(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    GxTestEngine engine;
    GxTempFolder folder;
    juce::File target = folder / "loop.mid";
};

TEST_F (GxMidiExportTest, OneTrackIsTypeZeroAllTracksTypeOneEachInOneChunkAfterTheTempo)
{
    activate (0, { 0 });

    for (const juce::uint8 trackNumber : { 1, 0 })
    {
        SCOPED_TRACE ((int) trackNumber);
        const auto file = exportAndRead (trackNumber);
        ASSERT_TRUE (file.has_value());

        EXPECT_EQ (file->type, trackNumber == 0 ? 1 : 0);
        EXPECT_EQ (file->numTracks, 1);
        EXPECT_EQ (file->timeFormat, 960);

        ASSERT_GE (file->events.size(), 2u);
        const auto& tempo = file->events.front();
        EXPECT_TRUE (tempo.isTempoMetaEvent());
        EXPECT_EQ (tempo.getTimeStamp(), 0.0);
        EXPECT_EQ (tempoValue (tempo), 500000);
        EXPECT_TRUE (file->events.back().isEndOfTrackMetaEvent());
        EXPECT_EQ (file->notes(), (std::vector<Note> { { 0, 239, 100 } }));
    }
}

TEST_F (GxMidiExportTest, TempoEventHoldsRoundedMicrosecondsPerQuarterNote)
{
    struct Case
    {
        double bpm;
        int microseconds;
    };
    const Case cases[] = {
        { 120.0, 500000 },
        { 90.0, 666667 },
        { 137.5, 436364 },
        // 60 000 000 does not fit 24 bits: the slowest tempo the event can hold, not the low bits of the value.
        { 1.0, 0xFFFFFF },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        engine.playhead.setTempo (c.bpm);
        const auto file = exportAndRead (0);
        ASSERT_TRUE (file.has_value());
        ASSERT_EQ (file->events.size(), 2u) << "an empty pattern writes the tempo alone";
        EXPECT_EQ (tempoValue (file->events[0]), c.microseconds);
    }
}

TEST_F (GxMidiExportTest, NotesFallOnTheTicksTheTrackPlays)
{
    struct Case
    {
        const char* name;
        GxNoteLength length;
        double shuffle;
        GxTrackRange range;
        std::vector<StepPlan> steps;
        std::vector<Note> expected;
        double bpm = 120.0;
    };
    const Case cases[] = {
        { "1/16", GxNoteLength::Sixteenth, 0, { 0, 3 }, { { 0 }, { 2 } }, { { 0, 239, 100 }, { 480, 719, 100 } } },
        { "1/8", GxNoteLength::Eighth, 0, { 0, 1 }, { { 0 }, { 1 } }, { { 0, 479, 100 }, { 480, 959, 100 } } },
        { "1/4T",
          GxNoteLength::QuarterTriplet,
          0,
          { 0, 1 },
          { { 0 }, { 1 } },
          { { 0, 639, 100 }, { 640, 1279, 100 } } },
        { "1/64", GxNoteLength::SixtyFourth, 0, { 0, 3 }, { { 0 }, { 3 } }, { { 0, 59, 100 }, { 180, 239, 100 } } },
        { "1/1", GxNoteLength::Whole, 0, { 0, 0 }, { { 0 } }, { { 0, 3839, 100 } } },
        { "shuffle 100",
          GxNoteLength::Sixteenth,
          100,
          { 0, 3 },
          { { 0 }, { 1 }, { 2 } },
          { { 0, 359, 100 }, { 360, 479, 100 }, { 480, 839, 100 } } },
        { "shuffle 50 at 1/8",
          GxNoteLength::Eighth,
          50,
          { 0, 2 },
          { { 1 }, { 2 } },
          { { 600, 959, 100 }, { 960, 1559, 100 } } },
        { "a range starting on an odd step takes the long share first",
          GxNoteLength::Sixteenth,
          100,
          { 1, 2 },
          { { 1 }, { 2 } },
          { { 0, 359, 100 }, { 360, 479, 100 } } },
        { "only the range, from tick 0",
          GxNoteLength::Sixteenth,
          0,
          { 2, 5 },
          { { 1 }, { 2 }, { 5 }, { 6 } },
          { { 0, 239, 100 }, { 720, 959, 100 } } },
        { "density 1: two hits",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 1 } },
          { { 0, 119, 100 }, { 120, 239, 100 } } },
        { "density 2: three hits",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 2 } },
          { { 0, 79, 100 }, { 80, 159, 100 }, { 160, 239, 100 } } },
        { "density 5: eight hits",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 5 } },
          { { 0, 29, 100 },
            { 30, 59, 100 },
            { 60, 89, 100 },
            { 90, 119, 100 },
            { 120, 149, 100 },
            { 150, 179, 100 },
            { 180, 209, 100 },
            { 210, 239, 100 } } },
        { "density under shuffle splits each share",
          GxNoteLength::Sixteenth,
          100,
          { 0, 1 },
          { { 0, 1 }, { 1, 1 } },
          { { 0, 179, 100 }, { 180, 359, 100 }, { 360, 419, 100 }, { 420, 479, 100 } } },
        { "flam 10 ms: grace at half velocity",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 0, 10 } },
          { { 0, 18, 50 }, { 19, 239, 100 } } },
        { "flam at full volume",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 0, 10, 127 } },
          { { 0, 18, 63 }, { 19, 239, 127 } } },
        { "flam at 60 BPM",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 0, 10 } },
          { { 0, 9, 50 }, { 10, 239, 100 } },
          60.0 },
        { "flam on every hit",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 1, 10 } },
          { { 0, 18, 50 }, { 19, 119, 100 }, { 120, 138, 50 }, { 139, 239, 100 } } },
        { "flam just shorter than the hit",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 0, 120 } },
          { { 0, 229, 50 }, { 230, 239, 100 } } },
        // 120 ms is 230.4 ticks: the main hits would land in the next hit, so only the grace hits are written.
        { "flam longer than the hit",
          GxNoteLength::Sixteenth,
          0,
          { 0, 0 },
          { { 0, 1, 120 } },
          { { 0, 119, 50 }, { 120, 239, 50 } } },
        { "empty pattern", GxNoteLength::Sixteenth, 0, { 0, 15 }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTestEngine fresh;
        auto& t = fresh.manager.getTrack (0);
        fresh.playhead.setTempo (c.bpm);
        t.setQuantization (c.length);
        t.setShuffle (c.shuffle);
        t.setRange (c.range, true);
        for (const auto& plan : c.steps)
        {
            GxTrackBase::Step s;
            s.active = true;
            s.density = plan.density;
            s.flam = plan.flam;
            s.volume = plan.volume;
            t.setStep ((juce::uint8) plan.step, s);
        }

        ASSERT_TRUE (fresh.manager.exportToMidiFile (target, 1));
        const auto file = readMidiFile (target);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->notes(), c.expected);
    }
}

TEST_F (GxMidiExportTest, RangeStartAfterItsEndAddsNothing)
{
    for (int s = 0; s < 8; ++s)
        activate (0, { s });
    track (0).range = { 5, 3 };

    juce::MidiMessageSequence sequence;
    track (0).getMidiMessageSequence (sequence);
    EXPECT_EQ (sequence.getNumEvents(), 0);
}

TEST_F (GxMidiExportTest, AddsToTheSequenceInTimeOrderWithoutClearingIt)
{
    activate (0, { 0 });
    activate (0, { 2 });

    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1).withTimeStamp (480.0));
    sequence.addEvent (juce::MidiMessage::controllerEvent (1, 7, 2).withTimeStamp (1000.0));
    track (0).getMidiMessageSequence (sequence);

    ASSERT_EQ (sequence.getNumEvents(), 6);
    const double expectedTimes[] = { 0.0, 239.0, 480.0, 480.0, 719.0, 1000.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (sequence.getEventTime (i), expectedTimes[i]) << i;

    // An event already at a time stays ahead of the new ones at that time.
    EXPECT_TRUE (sequence.getEventPointer (2)->message.isController());
    EXPECT_TRUE (sequence.getEventPointer (3)->message.isNoteOn());
}

TEST_F (GxMidiExportTest, AllTracksLeaveOutTheMutedOnesAndOneTrackIsWrittenEvenWhenMuted)
{
    // Track index i plays step i on its own key; tracks 2 and 5 are muted.
    for (int i = 0; i < 8; ++i)
        activate (i, { i }, (juce::uint8) (40 + i));
    track (1).setMute (true);
    track (4).setMute (true);

    const auto all = exportAndRead (0);
    ASSERT_TRUE (all.has_value());
    EXPECT_EQ (all->type, 1);
    EXPECT_EQ (all->numTracks, 1);

    const auto events = all->noteEvents();
    ASSERT_EQ (events.size(), 12u);
    size_t e = 0;
    for (int i = 0; i < 8; ++i)
    {
        if (i == 1 || i == 4)
            continue;

        SCOPED_TRACE (i);
        const auto& on = events[e++];
        const auto& off = events[e++];
        EXPECT_TRUE (on.isNoteOn());
        EXPECT_EQ (on.getTimeStamp(), 240.0 * i);
        EXPECT_EQ (on.getChannel(), i + 1);
        EXPECT_EQ (on.getNoteNumber(), 40 + i);
        EXPECT_TRUE (off.isNoteOff());
        EXPECT_EQ (off.getTimeStamp(), 240.0 * i + 239.0);
        EXPECT_EQ (off.getChannel(), i + 1);
    }

    const auto muted = exportAndRead (2);
    ASSERT_TRUE (muted.has_value());
    EXPECT_EQ (muted->type, 0);
    const auto mutedEvents = muted->noteEvents();
    ASSERT_EQ (mutedEvents.size(), 2u);
    EXPECT_EQ (mutedEvents[0].getRawData()[0], 0x91);
    EXPECT_EQ (mutedEvents[0].getNoteNumber(), 41);
    EXPECT_EQ (mutedEvents[0].getTimeStamp(), 240.0);
    EXPECT_EQ (mutedEvents[1].getRawData()[0], 0x81);
}

TEST_F (GxMidiExportTest, NotesGoOnTheOutputSlotsChannelKeptWithinOneToSixteen)
{
    struct Case
    {
        int slotChannel;
        int noteOn, noteOff;
    };
    const Case cases[] = { { 0, 0x90, 0x80 },
                           { 1, 0x90, 0x80 },
                           { 10, 0x99, 0x89 },
                           { 16, 0x9F, 0x8F },
                           { 17, 0x9F, 0x8F } };

    activate (3, { 0 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slotChannel);
        engine.manager.midiManager.setOutputChannel (3, (juce::uint8) c.slotChannel);

        for (const juce::uint8 trackNumber : { 4, 0 })
        {
            const auto file = exportAndRead (trackNumber);
            ASSERT_TRUE (file.has_value());
            const auto events = file->noteEvents();
            ASSERT_EQ (events.size(), 2u);
            EXPECT_EQ (events[0].getRawData()[0], c.noteOn);
            EXPECT_EQ (events[1].getRawData()[0], c.noteOff);
        }
    }
}

TEST_F (GxMidiExportTest, SuccessfulExportReplacesTheOldFileAndLeavesNothingElse)
{
    activate (0, { 0 });
    ASSERT_TRUE (target.replaceWithText ("an older file"));

    EXPECT_TRUE (engine.manager.exportToMidiFile (target, 1));
    EXPECT_TRUE (readMidiFile (target).has_value());
    EXPECT_EQ (folderContents(), juce::StringArray ("loop.mid"));
}

TEST_F (GxMidiExportTest, RefusedOrFailedExportReportsFalseAndKeepsTheOldFile)
{
    activate (0, { 0 });

    struct Case
    {
        const char* name;
        juce::uint8 trackNumber;
        double tempo;
    };
    const Case cases[] = {
        { "tempo 0", 1, 0.0 },
        { "negative tempo", 0, -120.0 },
        { "tempo not a number", 1, std::numeric_limits<double>::quiet_NaN() },
        { "infinite tempo", 1, std::numeric_limits<double>::infinity() },
        { "track number out of range", 9, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The playhead's setter refuses such tempos; a tempo that got past it must still never be divided by.
        engine.playhead.tempo.store (c.tempo);
        ASSERT_TRUE (target.replaceWithText ("an older file"));

        EXPECT_FALSE (engine.manager.exportToMidiFile (target, c.trackNumber));
        EXPECT_EQ (target.loadFileAsString(), "an older file");
        EXPECT_EQ (folderContents(), juce::StringArray ("loop.mid"));
    }
}

TEST_F (GxMidiExportTest, UnwritableTargetReportsFalse)
{
    activate (0, { 0 });

    // A folder that is a file cannot take a new file, not even for root.
    const auto notAFolder = folder / "plain";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_FALSE (engine.manager.exportToMidiFile (notAFolder.getChildFile ("loop.mid"), 1));

    const auto aFolder = folder / "folder.mid";
    ASSERT_TRUE (aFolder.createDirectory());
    EXPECT_FALSE (engine.manager.exportToMidiFile (aFolder, 1));
    EXPECT_TRUE (aFolder.isDirectory());

    EXPECT_EQ (folderContents(), juce::StringArray ({ "folder.mid", "plain" }));
}
