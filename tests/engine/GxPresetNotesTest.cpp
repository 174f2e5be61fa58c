#include "engine/GxProcessorHarness.h"

#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxPresetManager.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

namespace
{
constexpr auto pitchMode = GxSequencerMode::Pitch;

/** The notes a loaded preset sends, in the edition under test: the MIDI edition as a host runs it, the application
    as the standalone program does. */
class GxPresetNotesTest : public testing::Test
{
protected:
    GxPresetNotesTest() { factoryFolder().createDirectory(); }
    ~GxPresetNotesTest() override { factoryFolder().getChildFile ("Groove.gxp").deleteFile(); }

    static juce::File factoryFolder() { return GxStorage::getInstance().presetsFolder.getChildFile ("Factory"); }

    /** A factory preset as the generator writes one (every step of every track at the pitch 60 that plays its
        sample as it is, the pitch unlocked and free within 58..62), or with samplePitches false, a user's preset
        with a pitch of its own per track (40 + 3 * track). Step 0 of every track is on. */
    static void writePreset (bool samplePitches)
    {
        GxProcessorRunner author (true);
        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            auto& track = author.track (t);
            GxTrackBase::Step step;
            step.pitch = (juce::uint8) (samplePitches ? 60 : 40 + 3 * t);
            for (int s = 0; s < GxTrackBase::numSteps; ++s)
            {
                step.active = s == 0;
                track.setStep ((juce::uint8) s, step);
            }
            track.dice.setFixedRangeActive (pitchMode, false);
            track.dice.setFixedRangeStepper (pitchMode, 60);
            track.dice.setPitch ({ 58, 62 });
        }

        juce::XmlElement root (GxGlobal::presetXmlTag);
        author.processor->manager.saveStateToXml (&root, true);
        if (samplePitches)
            root.setAttribute (GxGlobal::samplePitchesAttribute, 1);
        ASSERT_TRUE (root.writeTo (factoryFolder().getChildFile ("Groove.gxp")));
    }

    /** Loads the preset as the library does and plays its first step: the note each track sends. */
    std::array<int, GxGlobal::numTracks> loadAndPlay()
    {
        auto& runner = *player;
        runner.processor->manager.getPresetManager().loadPreset ("FGroove", GxPresetManager::LoadingMode::full);
        runner.prepare (48000.0, 512);
        runner.playhead().setPlaying (true);
        (void) runner.render (2048, 512, [&runner] (juce::int64 sample) { runner.host.set (sample, 120.0); });

        std::array<int, GxGlobal::numTracks> notes {};
        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            const auto sent = runner.midiOut.noteOnsOf (t);
            notes[(size_t) t] = sent.size() == 1 ? sent.front().message.getNoteNumber() : -(int) sent.size();
        }
        return notes;
    }

    static std::array<int, GxGlobal::numTracks> notesOf (int first, int stride)
    {
        std::array<int, GxGlobal::numTracks> notes {};
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            notes[(size_t) t] = first + stride * t;
        return notes;
    }

    /** A new engine: the plug-in follows its host's transport from its start, the program runs free. */
    static std::unique_ptr<GxProcessorRunner> makePlayer()
    {
        return std::make_unique<GxProcessorRunner> (! GxGlobal::isMidiEdition);
    }

    std::unique_ptr<GxProcessorRunner> player = makePlayer();
};
} // namespace

TEST_F (GxPresetNotesTest, AFactoryPresetSendsEachTracksOwnNoteInTheMidiEditionOnly)
{
    writePreset (true);
    const auto notes = loadAndPlay();
    auto& runner = *player;

    if (GxGlobal::isMidiEdition)
    {
        EXPECT_EQ (notes, notesOf (60, 1));
        EXPECT_EQ (std::set<int> (notes.begin(), notes.end()).size(), 8u);
    }
    else
    {
        // The program plays every sample at its own pitch.
        EXPECT_EQ (notes, notesOf (60, 0));
    }

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        SCOPED_TRACE (t);
        const auto& track = runner.track (t);
        for (const auto& step : track.steps)
            EXPECT_EQ ((int) step.pitch, notes[(size_t) t]) << "every step, in use or not";
        // The randomiser keeps the note the track sends, as it does on a new instance.
        EXPECT_EQ (track.dice.fixedRangeActivePitch, GxGlobal::isMidiEdition);
        EXPECT_EQ (track.dice.fixedRangeStepperPitch, notes[(size_t) t]);
    }
}

TEST_F (GxPresetNotesTest, ADiceRollKeepsEachTrackOnItsNoteInTheMidiEdition)
{
    writePreset (true);
    (void) loadAndPlay();
    auto& runner = *player;
    auto& manager = runner.processor->manager;
    manager.setDiceMode (GxDiceMode::Pure);

    std::set<int> pitchesDrawn;
    for (int roll = 0; roll < 20; ++roll)
    {
        manager.controlsManager.randomAll (false);
        manager.controlsManager.randomMode ((juce::uint8) pitchMode, false);

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            std::set<int> pitches;
            for (int s = 0; s < 16; ++s)
                pitches.insert ((int) runner.track (t).steps[(size_t) s].pitch);
            if (GxGlobal::isMidiEdition)
            {
                ASSERT_EQ (pitches, std::set<int> { 60 + t }) << "track " << t;
            }
            pitchesDrawn.insert (pitches.begin(), pitches.end());
        }
    }

    // The program goes on drawing the preset's pitches, within 58..62.
    if (! GxGlobal::isMidiEdition)
    {
        EXPECT_EQ (pitchesDrawn, (std::set<int> { 58, 59, 60, 61, 62 }));
    }
}

TEST_F (GxPresetNotesTest, AUserPresetAndLockedOutputNotesKeepTheirPitches)
{
    struct Case
    {
        const char* name;
        bool samplePitches;
        bool notesLocked;
        std::array<int, GxGlobal::numTracks> expected;
    };
    const Case cases[] = {
        { "a user's preset", false, false, notesOf (40, 3) },
        { "a factory preset, the output notes locked", true, true, notesOf (30, 2) },
        { "a user's preset, the output notes locked", false, true, notesOf (30, 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        player = makePlayer();
        auto& manager = player->processor->manager;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            player->track (t).dice.setLockedOutputPitchNotes ((juce::uint8) (30 + 2 * t));
        manager.setLockMidiOutputNotes (c.notesLocked);
        writePreset (c.samplePitches);

        EXPECT_EQ (loadAndPlay(), c.expected);
    }
}
