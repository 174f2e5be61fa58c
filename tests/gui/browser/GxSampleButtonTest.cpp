/*
 * Drives a sample button against a real engine and a temporary folder of silent wav files,
 * checking which file its arrows reach, what it shows and what it leaves alone. A step starts a
 * folder listing on another thread, and its result comes back through the message loop, so the
 * tests pump messages until a condition holds before they read the track. The track's file path
 * tells what was loaded, the button's text tells what the user sees, and the undo index tells how
 * many changes were recorded. Tests that depend on loading through the arrows are skipped in the
 * MIDI edition.
 */
#include "gui/browser/GxSampleButton.h"

#include "core/GxColours.h"
#include "core/GxListingExecutor.h"
#include "library/samples/GxSampleManager.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Track 3's button over a folder holding "Kick 1", "kick 2" and "kick 10" (natural order) and a text file. */
struct SampleButtonFixture : testing::Test
{
    // The files are written out of natural order, so a correct listing can't come from creation
    // order alone. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    SampleButtonFixture()
    {
        for (auto name : { "kick 2.wav", "kick 10.wav", "Kick 1.wav" })
            EXPECT_TRUE (gxWriteSilentWav (folder / name));
        EXPECT_TRUE ((folder / "notes.txt").replaceWithText ("not audio"));
        button.setSize (300, 40);
    }

    void load (const juce::String& name)
    {
        // The load finishes later, so the wait is on the button's text, which carries the file
        // name without its extension. On return both the track and the button have caught up.
        engine.manager.getSampleManager().loadSample (juce::URL (folder / name), 2, false);
        EXPECT_TRUE (gxPumpUntil ([this, name]
                                  { return button.getButtonText() == (folder / name).getFileNameWithoutExtension(); }));
    }

    juce::String loadedName() const
    {
        // An empty path gives an empty file name, which is how the tests recognise a track without
        // a sample.
        return juce::File (engine.manager.getTrack (2).sample.getFilePath()).getFileName();
    }

    /** Steps and waits until the listing is done and handed on. */
    void step (int direction)
    {
        button.stepFile (direction);
        EXPECT_TRUE (gxPumpUntil ([this] { return ! button.isListingFolder(); }));
    }

    // Tests compare this index with an earlier reading, never with a fixed number, so steps
    // recorded during set-up don't matter.
    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }

    // Declaration order matters: the button is built from the engine's manager and the comparator,
    // so both must come before it. Members are destroyed in reverse, so the folder outlives the
    // engine and the button that use its files.
    GxTempFolder folder;
    GxTestEngine engine;
    juce::File::NaturalFileComparator comparator { false };
    GxSampleButton button { engine.manager, 2, comparator, false, false };
    // Shares the one executor instance of the process, so the tests can see when listing tasks
    // have run out.
    juce::SharedResourcePointer<GxListingExecutor> listings;
};
} // namespace

TEST_F (SampleButtonFixture, ListsOnlyAudioFilesInNaturalOrder)
{
    // Plain character order would put "kick 10" before "kick 2"; natural order compares the
    // numbers as numbers. The text file must be dropped by the wildcard.
    const auto files =
        GxSampleButton::listAudioFiles (folder.getFile(), GxManager::wildcardForAudioFormats, comparator);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ({ "Kick 1.wav", "kick 2.wav", "kick 10.wav" }));
    // A folder that doesn't exist gives an empty list rather than an error.
    EXPECT_TRUE (GxSampleButton::listAudioFiles (folder / "missing", "*.wav", comparator).isEmpty());
}

TEST (SampleButtonIndex, WrapsAtBothEndsAndStartsFromNoPosition)
{
    struct Case
    {
        int position, offset, count, expected;
    };
    // Position -1 means the current file is not in the list. Going forward it counts from just
    // before the first entry: -1 + 2 gives 1. Going back it counts from the end: 3 - 2 gives 1.
    // Large offsets wrap too: 1 + 5 = 6 gives 0, and 0 - 4 = -4 gives 2.
    for (const auto& c :
         { Case { 0, 1, 3, 1 }, Case { 2, 1, 3, 0 }, Case { 0, -1, 3, 2 }, Case { -1, 1, 3, 0 }, Case { -1, -1, 3, 2 },
           Case { -1, -2, 3, 1 }, Case { -1, 2, 3, 1 }, Case { 1, 5, 3, 0 }, Case { 0, -4, 3, 2 } })
        EXPECT_EQ (GxSampleButton::wrappedIndex (c.position, c.offset, c.count), c.expected)
            << c.position << " " << c.offset << " " << c.count;
}

TEST_F (SampleButtonFixture, ArrowsStepThroughTheFolderWrappingWithOneUndoStepEach)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's arrows load nothing";

    // Starts at the last file, so the first click forward has to wrap to "Kick 1".
    load ("kick 10.wav");
    ASSERT_NE (button.getNextArrow(), nullptr);

    const auto before = undoSteps();
    // triggerClick posts the click instead of running it at once, so the result must be pumped
    // for.
    button.getNextArrow()->triggerClick();
    EXPECT_TRUE (gxPumpUntil ([this] { return loadedName() == "Kick 1.wav"; }));
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_TRUE (gxPumpUntil ([this] { return button.getButtonText() == "Kick 1"; }));

    step (-1);
    EXPECT_EQ (loadedName(), "kick 10.wav");
    step (-1);
    EXPECT_EQ (loadedName(), "kick 2.wav");
    // One click and two steps back make three.
    EXPECT_EQ (undoSteps(), before + 3);

    // Each step lists the folder afresh: a file added meanwhile is reached.
    ASSERT_TRUE (gxWriteSilentWav (folder / "kick 3.wav"));
    step (1);
    EXPECT_EQ (loadedName(), "kick 3.wav");
}

TEST_F (SampleButtonFixture, TheFolderIsListedAwayFromTheClickAndQuickClicksAddUp)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's arrows load nothing";

    load ("Kick 1.wav");
    // Both steps are made before any message is pumped, so they must add up: index 0 + 2 is "kick
    // 10". If the second replaced the first, the track would end at "kick 2".
    button.stepFile (1);
    button.stepFile (1);
    // Nothing is loaded inside the click: the folder is listed on another thread.
    EXPECT_TRUE (button.isListingFolder());
    EXPECT_EQ (loadedName(), "Kick 1.wav");
    EXPECT_TRUE (gxPumpUntil ([this] { return ! button.isListingFolder(); }));
    EXPECT_EQ (loadedName(), "kick 10.wav");
}

TEST_F (SampleButtonFixture, FromAFileGoneFromTheFolderNextIsTheFirstAndPreviousTheLast)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's arrows load nothing";

    struct Case
    {
        int direction;
        const char* expected;
    };
    // With "Kick 1" deleted, the list is "kick 2", "kick 10" and the loaded file has no position,
    // so back gives the last and forward the first.
    for (const auto& c : { Case { -1, "kick 10.wav" }, Case { 1, "kick 2.wav" } })
    {
        SCOPED_TRACE (c.direction);
        // Written again in each round, because the round before deleted it.
        ASSERT_TRUE (gxWriteSilentWav (folder / "Kick 1.wav"));
        load ("Kick 1.wav");
        ASSERT_TRUE ((folder / "Kick 1.wav").deleteFile());
        step (c.direction);
        EXPECT_EQ (loadedName(), c.expected);
    }
}

TEST_F (SampleButtonFixture, ATrackClearedOrReloadedDuringTheListingKeepsThatChoice)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's arrows load nothing";

    load ("Kick 1.wav");
    const auto before = undoSteps();
    button.stepFile (1);
    ASSERT_TRUE (button.isListingFolder()); // the listing's answer is still to come
    engine.manager.getTrack (2).sample.clearFile();
    EXPECT_TRUE (gxPumpUntil ([this] { return ! button.isListingFolder(); }));
    // Lets messages still queued run, so a load wrongly started by the listing would show up
    // before the checks.
    gxPumpPosted();
    EXPECT_TRUE (loadedName().isEmpty());
    EXPECT_EQ (undoSteps(), before);

    // Another file chosen meanwhile stays too.
    load ("kick 2.wav");
    button.stepFile (1); // would reach kick 10
    // Calls the manager directly, since the new choice must be made while the listing is pending.
    // Either may finish first, so the wait below asks for both.
    engine.manager.getSampleManager().loadSample (juce::URL (folder / "Kick 1.wav"), 2, false);
    EXPECT_TRUE (gxPumpUntil ([this] { return ! button.isListingFolder() && loadedName() == "Kick 1.wav"; }));
    gxPumpPosted();
    EXPECT_EQ (loadedName(), "Kick 1.wav");
}

TEST_F (SampleButtonFixture, NothingHappensWithoutASecondFileOrWithoutASample)
{
    const auto before = undoSteps();
    step (1); // no sample
    EXPECT_EQ (undoSteps(), before);
    EXPECT_TRUE (loadedName().isEmpty());

    // One audio file beside a text file: stepping would wrap to the same file, and that must not
    // record an undo step.
    GxTempFolder lonely;
    ASSERT_TRUE (gxWriteSilentWav (lonely / "only.wav"));
    ASSERT_TRUE ((lonely / "readme.txt").replaceWithText ("x"));
    engine.manager.getSampleManager().loadSample (juce::URL (lonely / "only.wav"), 2, false);
    // Read straight after the call, so the load has to record its undo step before returning for
    // the comparison below to hold.
    const auto afterLoad = undoSteps();
    step (1);
    step (-1);
    EXPECT_EQ (undoSteps(), afterLoad);
    EXPECT_EQ (loadedName(), "only.wav");
}

TEST_F (SampleButtonFixture, AButtonGoneBeforeItsListingEndsIsLeftAlone)
{
    load ("Kick 1.wav");
    // A second button on the same track, held by pointer so it can be destroyed while its listing
    // may still be running.
    auto extra = std::make_unique<GxSampleButton> (engine.manager, 2, comparator, true, false);
    extra->stepFile (1);
    extra.reset();
    // Its listing has ended or was dropped, and a load it might have started has ended too, however slowly they ran.
    ASSERT_TRUE (gxPumpUntil ([this] { return listings->getNumTasks() == 0; }));
    // The order follows the chain a stray step would take: the listing task ends, its posted
    // answer runs, a load goes through the pool, and that load's own messages run last.
    gxPumpPosted();
    ASSERT_TRUE (gxPumpUntil ([this] { return engine.manager.threadPool->getNumJobs() == 0; }));
    gxPumpPosted();
    EXPECT_EQ (loadedName(), "Kick 1.wav");
}

TEST_F (SampleButtonFixture, ShowsPlusWithoutSampleAndTheNameOnceLoaded)
{
    const auto pixelsOfText = [this]
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        // The area runs from x 40 to 260, between the two 40 pixel arrows, so their drawing isn't
        // counted.
        return gxCountPixelsNear (image, { 40, 0, 220, 40 }, GxColours::whiteText, 60);
    };

    EXPECT_TRUE (button.getButtonText().isEmpty());
    const auto plus = pixelsOfText();
    EXPECT_GT (plus, 0);
    load ("kick 2.wav");
    EXPECT_EQ (button.getButtonText(), "kick 2");
    EXPECT_GT (pixelsOfText(), plus);
}

// With its drive away, a track keeps naming its sample: the button names it, marked missing, until it loads; the
// track does not pass for an empty one, whose button shows "+".
TEST_F (SampleButtonFixture, ASampleThatIsNotThereIsNamedMarkedMissingUntilItLoads)
{
    // Whether the text is drawn in the dimmed colour of a missing file rather than in white.
    const auto isTextDimmed = [this]
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        const juce::Rectangle<int> text { 40, 0, 220, 40 };
        const auto dimmed = gxCountPixelsNear (image, text, GxColours::inactiveText, 20);
        const auto white = gxCountPixelsNear (image, text, GxColours::whiteText, 20);
        EXPECT_GT (dimmed + white, 10) << "no text drawn";
        // Requires a clear majority, as smoothed edges can fall near either colour: 90 dimmed
        // against 20 white passes, 90 against 40 does not.
        return dimmed > 3 * white;
    };

    auto& track = engine.manager.getTrack (2);
    // The fixture makes no "Stick" subfolder, so this path leads nowhere until the file is written
    // further down.
    const auto away = folder / "Stick/kick 3.wav";
    track.loadFromXml (nullptr, away.getFullPathName(), 2);
    // The file is looked for on the pool.
    if (! GxGlobal::isMidiEdition)
    {
        EXPECT_TRUE (gxPumpUntil ([this] { return button.showsMissingFile(); }));
    }
    gxPumpPosted();

    if (GxGlobal::isMidiEdition)
    {
        // The MIDI edition loads no file: a document's sample is kept, not missing.
        EXPECT_FALSE (button.showsMissingFile());
        EXPECT_TRUE (button.getShownName().isEmpty());
        return;
    }

    EXPECT_TRUE (button.showsMissingFile());
    EXPECT_EQ (button.getShownName(), "kick 3 (missing)");
    EXPECT_TRUE (isTextDimmed());

    // The drive is back: the file loads and is named as any other.
    ASSERT_TRUE (gxWriteSilentWav (away));
    // The path is not given again: the track still remembers which file it waits for.
    track.loadAwaitedSample();
    ASSERT_TRUE (gxPumpUntil ([this] { return button.getButtonText() == "kick 3"; }));
    EXPECT_FALSE (button.showsMissingFile());
    EXPECT_EQ (button.getShownName(), "kick 3");
    EXPECT_FALSE (isTextDimmed());

    // Cleared while awaited, the track is empty again.
    track.sample.clearFile();
    track.loadFromXml (nullptr, (folder / "Stick/gone.wav").getFullPathName(), 2);
    EXPECT_TRUE (gxPumpUntil ([this] { return button.showsMissingFile(); }));
    EXPECT_EQ (button.getShownName(), "gone (missing)");
    track.sample.clearFile();
    // Checked without pumping, so clearing must update the shown name at once.
    EXPECT_TRUE (button.getShownName().isEmpty());
    EXPECT_FALSE (isTextDimmed());
}

TEST_F (SampleButtonFixture, LaneStyleDarkensWhileHeldAndTheAllVariantIsFixed)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition draws the lane's sample button at half strength";

    const auto backgroundAt = [] (GxSampleButton& b)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, false);
        // Reads a pixel near the top edge, at half the width, to get the background instead of the
        // text in the middle.
        return image.getPixelAt (b.getWidth() / 2, 3);
    };

    EXPECT_TRUE (gxColoursNear (backgroundAt (button), GxColours::buttonBackground));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (gxColoursNear (backgroundAt (button), GxColours::controllerInactive));

    GxSampleButton all { engine.manager, 0, comparator, true, true };
    all.setSize (300, 40);
    EXPECT_EQ (all.getButtonText(), "Selected: ALL");
    EXPECT_EQ (all.getNextArrow(), nullptr);
    EXPECT_EQ (all.getPreviousArrow(), nullptr);
    EXPECT_EQ (all.getNumChildComponents(), 0);
    EXPECT_EQ (backgroundAt (all).getAlpha(), 0); // the panel style draws no background of its own
    engine.manager.getSampleManager().loadSample (juce::URL (folder / "kick 2.wav"), 0, false);
    // The fixed text proves something only once track 0 really has a sample name.
    gxPumpUntil ([this] { return engine.manager.getTrack (0).sample.getSampleName().isNotEmpty(); });
    EXPECT_EQ (all.getButtonText(), "Selected: ALL");
    all.stepFile (1);
    EXPECT_FALSE (all.isListingFolder());
}

TEST_F (SampleButtonFixture, ArrowsAreSquaresAtTheEnds)
{
    // The side of each square is the button's height, and the next arrow starts at 300 - 40 = 260.
    EXPECT_EQ (button.getPreviousArrow()->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (button.getNextArrow()->getBounds(), juce::Rectangle<int> (260, 0, 40, 40));
    button.setSize (50, 40); // narrower than two squares: the second arrow takes what is left
    EXPECT_EQ (button.getNextArrow()->getBounds(), juce::Rectangle<int> (40, 0, 10, 40));
}
