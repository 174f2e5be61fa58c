/*
 * Runs loads, auditions, preloads and marks of presets against a real test engine and judges them
 * by their traces: the master volume, the transport, the marks held by the library, the popups
 * queued and the notifications in the order the recorder heard them. Presets are told apart by
 * their master volume, so reading it back shows whose state is in the engine. Most tests start
 * from buildWithPresets and clear the recorder before the step they check, because the event lists
 * are compared whole. Work done on the pool or posted to the message thread shows only after
 * pumping, so those checks wait with gxPumpUntil. Several expectations differ for the MIDI
 * edition.
 */
#include "library/presets/GxPresetManager.h"

#include "core/GxThreadPool.h"
#include "engine/GxPlayhead.h"
#include "library/GxPresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using LoadingMode = GxPresetManager::LoadingMode;

/** Two saved user presets, "UA" (master volume 0.2, tags 1 2 3) and "UB" (0.4), with the engine left at 0.9 and
    "UA" in quick slot 5. */
class GxPresetLoadingTest : public GxPresetTest
{
protected:
    GxPresetManager& buildWithPresets()
    {
        auto& presets = build();
        // savePreset stores the current state of the engine, so the volume has to be set before
        // it. Saving also marks the preset as loaded, which leaves "UB" as the loaded one when
        // this method returns.
        manager().setMasterVolume (0.2f);
        EXPECT_TRUE (presets.savePreset ("UA", { 1, 2, 3 }));
        savePresetWithVolume ("UB", 0.4f);
        // Neither preset holds 0.9, so a test that still reads it knows that nothing was applied,
        // or that the earlier state came back.
        manager().setMasterVolume (0.9f);
        presets.fastPresets[5] = "UA";
        // Saving notifies the recorder too; without this the exact event lists in the tests would
        // begin with leftovers of the set-up.
        recorder.events.clear();
        return presets;
    }

    bool isPlaying() const { return engine->playhead.playing.load(); }

    /** Waits until no job of the pool (a conversion among them) is queued or running. */
    static bool poolIsIdle()
    {
        // The shared pointer gives the one pool of the process, not a new one, so the count covers
        // the jobs the library queued.
        return gxPumpUntil ([] { return juce::SharedResourcePointer<GxThreadPool>()->getNumJobs() == 0; });
    }

    /** A preset file of the first format that the engine can apply: root attributes only. */
    juce::File writeFirstFormatPreset (const juce::String& name)
    {
        const auto file = presets().userFolder.getChildFile (name + ".gxp");
        juce::StringPairArray attributes;
        attributes.set ("v", "1");
        attributes.set ("master-Volume", "0.7");
        // "t1" is left out on purpose: a missing tag has to read as 0, so the tags expected from
        // this file are 7, 0, 4.
        attributes.set ("t0", "7");
        attributes.set ("t2", "4");
        writePresetFile (file, attributes);
        // The file was written past the library, which lists it only after a rescan of the user
        // folder.
        presets().updateUserPresets();
        return file;
    }
};

// A load replaces the volume, the tags and the quick slot mark together, and reports the loaded
// preset, then the audition as ended, then the slot, even when no audition was running.
TEST_F (GxPresetLoadingTest, LoadingAppliesThePresetAndMakesItLoaded)
{
    auto& presets = buildWithPresets();

    presets.loadPreset ("UA", LoadingMode::full);

    EXPECT_NEAR (volume(), 0.2f, 1.0e-6);
    EXPECT_EQ (presets.loadedPreset, "UA");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 1, 2, 3 }));
    EXPECT_EQ (presets.loadedFastPreset, 5);
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UA", "previewed:", "fast:5" }));

    recorder.events.clear();
    // Going from "UA" to "UB" shows that nothing of the former stays behind: "UB" has no tags and
    // sits in no slot, so the tags become empty and the slot goes from 5 to -1. keepSamples still
    // applies the volume and marks the preset.
    presets.loadPreset ("UB", LoadingMode::keepSamples);
    EXPECT_NEAR (volume(), 0.4f, 1.0e-6);
    EXPECT_EQ (presets.loadedFastPreset, -1);
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags {}));
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UB", "previewed:", "fast:-1" }));
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetLoadingTest, TheModesDecideWhetherTheSamplesOfThePresetAreApplied)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples";

    struct Case
    {
        LoadingMode mode;
        bool appliesSamples;
    };

    for (const auto& c : { Case { LoadingMode::keepSamples, false }, Case { LoadingMode::samplesOnly, true },
                           Case { LoadingMode::full, true } })
    {
        SCOPED_TRACE ("mode " + juce::String ((int) c.mode));

        // A fresh engine each time: the missing-samples popup gathers every later report into itself.
        engine.reset();
        auto& presets = build();

        // Every track names a sample that is not there: applying them shows the missing-samples popup.
        juce::StringPairArray attributes;
        // Version 2 is what a conversion writes, so this file is loaded as it is and no rewrite
        // gets in the way of the samples.
        attributes.set ("v", "2");
        for (const auto track : GxGlobal::allTracks)
            attributes.set ("s" + juce::String (track), "Nowhere/kick" + juce::String (track) + ".wav");
        writePresetFile (presets.userFolder.getChildFile ("Samples.gxp"), attributes);

        presets.loadPreset ("USamples", c.mode);
        // The samples are looked for on the pool.
        if (c.appliesSamples)
        {
            // The popup appears only after the search on the pool has finished, so the messages
            // have to be pumped before the list is compared.
            EXPECT_TRUE (gxPumpUntil ([&] { return ! popupTypes().empty(); }));
        }

        // Every track misses its sample, yet one popup is expected, since the reports are gathered
        // into it.
        const auto expected =
            c.appliesSamples ? std::vector<GxPopupType> { GxPopupType::MissingSamples } : std::vector<GxPopupType>();
        EXPECT_EQ (popupTypes(), expected);
        EXPECT_EQ (presets.loadedPreset, "USamples");
    }
}

// Six identifiers in three modes make 18 failing loads. Each must add exactly one popup and leave
// the mark, the slot, the volume and the recorder as they were.
TEST_F (GxPresetLoadingTest, APresetThatCannotBeAppliedIsReportedAndNotMarked)
{
    auto& presets = buildWithPresets();
    presets.loadPreset ("UA", LoadingMode::full);
    // The volume is moved off the 0.2 of the loaded "UA", so that both a load of the 0.1 in the
    // refused files and a silent return to "UA" would show at the end.
    manager().setMasterVolume (0.9f);
    recorder.events.clear();

    const auto folder = presets.userFolder;
    // "Garbage" is no XML at all, while "Foreign" parses well but has another root tag; both must
    // fail, the second in spite of a volume attribute the engine knows.
    ASSERT_TRUE (folder.getChildFile ("Garbage.gxp").replaceWithText ("<<<"));
    ASSERT_TRUE (folder.getChildFile ("Foreign.gxp").replaceWithText ("<Something master-Volume=\"0.1\"/>"));
    juce::StringPairArray newer;
    newer.set ("v", "3");
    newer.set ("master-Volume", "0.1");
    writePresetFile (folder.getChildFile ("Newer.gxp"), newer);
    // The same attributes serve again with only the version replaced: 3 is the first one past the
    // current 2, 1000 is far beyond it, and both count as newer.
    newer.set ("v", "1000");
    writePresetFile (folder.getChildFile ("Far.gxp"), newer);

    struct Case
    {
        const char* identifier;
        GxPopupType popup;
    };

    // "U../User/A" would lead to the existing A.gxp if it were taken as a path, so it checks that
    // the identifier is refused, not that a file is missing.
    const Case cases[] = {
        { "UMissing", GxPopupType::PresetLoadFailed }, { "UGarbage", GxPopupType::PresetLoadFailed },
        { "UForeign", GxPopupType::PresetLoadFailed }, { "U../User/A", GxPopupType::PresetLoadFailed },
        { "UNewer", GxPopupType::NewerVersionState },  { "UFar", GxPopupType::NewerVersionState },
    };

    for (const auto mode : { LoadingMode::full, LoadingMode::samplesOnly, LoadingMode::keepSamples })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.identifier) + " mode " + juce::String ((int) mode));
            // Popups pile up over all the loads of this test, so each case is measured against the
            // count just before it.
            const auto before = popupTypes().size();

            presets.loadPreset (c.identifier, mode);

            const auto types = popupTypes();
            // This has to stop the test on a mismatch, because back() on an empty list is
            // undefined.
            ASSERT_EQ (types.size(), before + 1);
            EXPECT_EQ (types.back(), c.popup);
        }
    }

    EXPECT_EQ (presets.loadedPreset, "UA");
    EXPECT_EQ (presets.loadedFastPreset, 5);
    EXPECT_NEAR (volume(), 0.9f, 1.0e-6);
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetLoadingTest, AFullLoadOfAFirstFormatPresetRewritesItWithItsTags)
{
    auto& presets = buildWithPresets();
    const auto file = writeFirstFormatPreset ("Old");

    if constexpr (GxGlobal::isMidiEdition)
    {
        // The MIDI edition reads a missing fixed-range switch as on; the file is shared with the application,
        // which reads it as off, so it is applied as read and left as it was, byte for byte.
        auto root = readFile (file);
        auto* dice =
            root->createNewChildElement ("Tracks")->createNewChildElement ("T")->createNewChildElement ("Dice");
        // Only this switch is written, as off; the other five stay absent. The load must therefore
        // keep the written value and turn on the missing ones, which the checks on the first track
        // compare.
        dice->setAttribute ("fixedRangeActivePan", 0);
        ASSERT_TRUE (root->writeTo (file));

        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));
        presets.loadPreset ("UOld", LoadingMode::full);
        // A conversion would run on the pool, so the file is compared only once no job is left
        // that could still change it.
        EXPECT_TRUE (poolIsIdle());

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_NEAR (volume(), 0.7f, 1.0e-6);
        EXPECT_EQ (presets.loadedPreset, "UOld");
        EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 7, 0, 4 }));

        const auto& loaded = manager().getTrack (0).dice;
        EXPECT_FALSE (loaded.fixedRangeActivePan);
        EXPECT_TRUE (loaded.fixedRangeActiveSteps && loaded.fixedRangeActiveDensity && loaded.fixedRangeActivePitch
                     && loaded.fixedRangeActiveVolume && loaded.fixedRangeActiveFlam);
        return;
    }

    presets.loadPreset ("UOld", LoadingMode::full);

    // The file is read without any pumping: a full load has to have rewritten it by the time
    // loadPreset returns, unlike the other modes, which leave that to the pool.
    const auto root = readFile (file);
    EXPECT_EQ (root->getStringAttribute ("v"), "2");
    EXPECT_EQ (root->getIntAttribute ("t0"), 7);
    // getIntAttribute returns 0 for an absent attribute as well, so this holds whether the rewrite
    // stores the unused tag or leaves it out.
    EXPECT_EQ (root->getIntAttribute ("t1"), 0);
    EXPECT_EQ (root->getIntAttribute ("t2"), 4);
    EXPECT_NEAR (root->getDoubleAttribute ("master-Volume"), 0.7, 1.0e-6);
    EXPECT_EQ (presets.loadedPreset, "UOld");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 7, 0, 4 }));
    // "loaded" comes twice here because the file is rewritten as well; a full load of a current
    // file reports it once.
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UOld", "loaded:UOld", "previewed:", "fast:-1" }));
}

TEST_F (GxPresetLoadingTest, OtherModesConvertAFirstFormatFileInPlace)
{
    auto& presets = buildWithPresets();

    for (const auto mode : { LoadingMode::keepSamples, LoadingMode::samplesOnly, LoadingMode::preview })
    {
        SCOPED_TRACE ((int) mode);
        // Each mode gets a file of its own, since a converted one would no longer test anything.
        // The number in the name is the value of the mode, and the checks after the loop count on
        // samplesOnly being 1 and preview being 3.
        const auto file = writeFirstFormatPreset ("Old" + juce::String ((int) mode));

        presets.loadPreset ("UOld" + juce::String ((int) mode), mode);

        if constexpr (GxGlobal::isMidiEdition)
        {
            // Waiting first gives a conversion the chance to happen, so the version still being 1
            // proves that none was queued.
            EXPECT_TRUE (poolIsIdle());
            EXPECT_EQ (readFile (file)->getStringAttribute ("v"), "1");
            continue;
        }

        // The conversion runs on the pool after loadPreset has returned, so the file is read again
        // until the new version appears.
        EXPECT_TRUE (gxPumpUntil ([&] { return readFile (file)->getStringAttribute ("v") == "2"; }));
        EXPECT_EQ (readFile (file)->getIntAttribute ("t0"), 7);
    }

    // An audition of an old file leaves the loaded preset alone.
    EXPECT_EQ (presets.loadedPreset, "UOld1");
    EXPECT_EQ (presets.previewedPreset, "UOld3");
}

//==============================================================================
TEST_F (GxPresetLoadingTest, AnAuditionGoesBackToTheStateAndTransportFromBeforeIt)
{
    for (const auto wasPlaying : { false, true })
    {
        SCOPED_TRACE (wasPlaying ? "playing" : "stopped");
        // The engine goes before its folder is deleted, and both are made anew so that the second
        // pass does not start from the first one's state.
        engine.reset();
        presetsFolder.deleteRecursively();
        auto& presets = buildWithPresets();
        engine->playhead.setPlaying (wasPlaying);

        presets.previewPreset ("UA");
        EXPECT_NEAR (volume(), 0.2f, 1.0e-6);
        EXPECT_TRUE (isPlaying());
        EXPECT_TRUE (presets.isAuditionRunning());

        // Moving on to another preset keeps the snapshot taken before the first one. Ending the
        // audition must therefore give 0.9, not the 0.2 of "UA".
        presets.previewPreset ("UB");
        EXPECT_NEAR (volume(), 0.4f, 1.0e-6);

        presets.previewPreset ({});
        EXPECT_NEAR (volume(), 0.9f, 1.0e-6);
        EXPECT_EQ (isPlaying(), wasPlaying);
        EXPECT_FALSE (presets.isAuditionRunning());
        EXPECT_EQ (presets.loadedPreset, "UB"); // from saving it
        EXPECT_EQ (recorder.events, (juce::StringArray { "previewed:UA", "previewed:UB", "previewed:" }));
    }
}

TEST_F (GxPresetLoadingTest, ASessionSavedDuringAnAuditionHoldsTheStateFromBeforeIt)
{
    auto& presets = buildWithPresets();
    const auto save = [this]
    {
        juce::XmlElement root (GxGlobal::stateXmlTag);
        manager().saveStateToXml (&root, false);
        return root.toString();
    };

    const auto before = save();
    presets.previewPreset ("UA");
    // Without this the comparisons below could pass merely because the audition had never changed
    // the state.
    ASSERT_NEAR (volume(), 0.2f, 1.0e-6);

    // A host thread cannot end the audition first; it saves the state from before it and the audition goes on.
    juce::String fromHost;
    // The message thread is blocked in join() while the other thread saves, so a save that waited
    // for the message thread would hang here.
    std::thread ([&] { fromHost = save(); }).join();
    EXPECT_EQ (fromHost, before);
    EXPECT_TRUE (presets.isAuditionRunning());
    EXPECT_NEAR (volume(), 0.2f, 1.0e-6);

    // On the message thread the save ends the audition, going back to the same state.
    EXPECT_EQ (save(), before);
    EXPECT_FALSE (presets.isAuditionRunning());
    EXPECT_NEAR (volume(), 0.9f, 1.0e-6);
}

TEST_F (GxPresetLoadingTest, AuditioningAgainOrAMissingPresetChangesNothing)
{
    auto& presets = buildWithPresets();
    presets.previewPreset ("UA");
    // A volume changed by hand during the audition tells the two outcomes apart: applying "UA"
    // again would bring back 0.2.
    manager().setMasterVolume (0.5f);
    recorder.events.clear();

    presets.previewPreset ("UA");
    EXPECT_NEAR (volume(), 0.5f, 1.0e-6);

    presets.previewPreset ("UMissing");
    EXPECT_EQ (presets.previewedPreset, "UA");
    EXPECT_EQ (popupTypes(), std::vector<GxPopupType> { GxPopupType::PresetLoadFailed });
    EXPECT_TRUE (recorder.events.isEmpty());

    // Without an audition, a failed one neither starts the transport nor leaves one running.
    presets.previewPreset ({});
    // Ending the audition has just been reported, and that event must not count against the failed
    // start that follows.
    recorder.events.clear();
    presets.previewPreset ("UMissing");
    EXPECT_FALSE (presets.isAuditionRunning());
    EXPECT_FALSE (isPlaying());
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetLoadingTest, LoadingDuringAnAuditionKeepsTheLoadedState)
{
    auto& presets = buildWithPresets();
    presets.previewPreset ("UA");
    recorder.events.clear();

    presets.loadPreset ("UB", LoadingMode::full);

    EXPECT_NEAR (volume(), 0.4f, 1.0e-6);
    EXPECT_FALSE (presets.isAuditionRunning());
    // The transport was stopped before the audition started it. A load ends the audition without
    // undoing that, so playback runs on with the new preset.
    EXPECT_TRUE (isPlaying());
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UB", "previewed:", "fast:-1" }));

    // The snapshot from before the audition is not applied by a later end either.
    presets.previewPreset ({});
    EXPECT_NEAR (volume(), 0.4f, 1.0e-6);
}

//==============================================================================
TEST_F (GxPresetLoadingTest, PreloadingReadsSamplesAndTagsWithoutApplyingThem)
{
    auto& presets = buildWithPresets();
    juce::StringPairArray attributes;
    // The three samples cover the ways a path is read: an absolute one is kept, one without a
    // value stays empty, and a relative one is placed in the music folder with its backslashes
    // turned into separators.
    attributes.set ("s0", "/elsewhere/Snare.wav");
    attributes.set ("s1", "");
    attributes.set ("s3", "Kits\\Acoustic\\Kick.wav");
    attributes.set ("t1", "12");
    attributes.set ("t2", "300"); // past the tag list
    attributes.set ("master-Volume", "0.1");
    writePresetFile (presets.userFolder.getChildFile ("Kit.gxp"), attributes);

    presets.preloadPreset ("UKit");

    const auto music = GxStorage::getInstance().musicFolder;
    EXPECT_EQ (presets.preloadedPreset, "UKit");
    EXPECT_EQ (presets.preloadedSamples[0], "/elsewhere/Snare.wav");
    EXPECT_EQ (presets.preloadedSamples[1], "");
    EXPECT_EQ (presets.preloadedSamples[3], music.getChildFile ("Kits/Acoustic/Kick.wav").getFullPathName());
    EXPECT_EQ (presets.preloadedSamples[7], "");
    // Index 0 has no attribute and 300 lies past the list, so both read as 0 and only 12 remains.
    EXPECT_EQ (presets.preloadedTags, (GxPresetManager::Tags { 0, 12, 0 }));
    EXPECT_NEAR (volume(), 0.9f, 1.0e-6);
    EXPECT_EQ (recorder.events, juce::StringArray { "preloaded:UKit" });

    recorder.events.clear();
    presets.preloadPreset ("UMissing");
    // A failed preload keeps the samples' owner from before instead of clearing it.
    EXPECT_EQ (presets.preloadedPreset, "UKit");
    EXPECT_EQ (popupTypes(), std::vector<GxPopupType> { GxPopupType::PresetLoadFailed });
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetLoadingTest, SetLoadedPresetMarksOnlyAPresetFile)
{
    auto& presets = buildWithPresets();
    presets.previewPreset ("UB");
    recorder.events.clear();

    ASSERT_TRUE (presets.userFolder.getChildFile ("Foreign.gxp").replaceWithText ("<NotAPreset/>"));
    // None of these may become the mark: they name no file inside the user folder, or, like
    // "UForeign", a file that is no preset. The refusal is silent, without event or popup.
    for (const auto* refused : { "", "U", "U../A", "UForeign" })
        presets.setLoadedPreset (refused);
    EXPECT_EQ (presets.loadedPreset, "UB");
    EXPECT_TRUE (recorder.events.isEmpty());

    presets.setLoadedPreset ("UA");
    EXPECT_EQ (presets.loadedPreset, "UA");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 1, 2, 3 }));
    EXPECT_FALSE (presets.isAuditionRunning());
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UA", "previewed:", "fast:5" }));
    EXPECT_TRUE (popupTypes().empty());
}

// A session names the preset it was saved with. When that preset has left the library since (deleted with its pack),
// what plays still came from it: its name is kept rather than some other preset's.
TEST_F (GxPresetLoadingTest, SetLoadedPresetKeepsTheNameOfAPresetThatIsGone)
{
    auto& presets = buildWithPresets();
    // Marking "UA" first gives the next call tags and a slot to lose, so the zeros and the -1
    // below are real changes.
    presets.setLoadedPreset ("UA");
    recorder.events.clear();

    presets.setLoadedPreset ("UGone");
    EXPECT_EQ (presets.loadedPreset, "UGone");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 0, 0, 0 }));
    EXPECT_EQ (presets.loadedFastPreset, -1);
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UGone", "previewed:", "fast:-1" }));
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetLoadingTest, SetLoadedPresetFromAnotherThreadLandsOnTheMessageThread)
{
    auto& presets = buildWithPresets();

    std::thread host ([&] { presets.setLoadedPreset ("UA"); });
    host.join();

    // The other thread has finished, yet the mark is unchanged: the call was only posted, and
    // nothing has pumped the messages so far.
    EXPECT_EQ (presets.loadedPreset, "UB");
    EXPECT_TRUE (gxPumpUntil ([&] { return presets.loadedPreset == "UA"; }));
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UA", "previewed:", "fast:5" }));
}

TEST_F (GxPresetLoadingTest, TheQuickSlotIsTheFirstHoldingExactlyTheIdentifier)
{
    auto& presets = buildWithPresets();
    // Slot 2 differs from "UA" only in case and slot 9 repeats it, so 5 is right only if the
    // comparison is exact and the search stops at the first match.
    presets.fastPresets[2] = "ua";
    presets.fastPresets[9] = "UA";

    EXPECT_EQ (presets.getAssignedFastPresetForPreset ("UA"), 5);
    EXPECT_EQ (presets.getAssignedFastPresetForPreset ("ua"), 2);
    EXPECT_EQ (presets.getAssignedFastPresetForPreset ("UC"), -1);
    // An empty identifier gets no special treatment: it equals the first unassigned slot, here 0,
    // and does not give -1.
    EXPECT_EQ (presets.getAssignedFastPresetForPreset ({}), 0);
}
