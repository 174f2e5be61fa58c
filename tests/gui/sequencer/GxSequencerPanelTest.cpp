/*
 * Drives a sequencer panel of eight track rows over a test engine and checks the link between them
 * in both directions: clicks and drops change the tracks, and changes made through the manager,
 * the tracks or the playhead show on the panel. The tests reach straight into the panel's rows and
 * buttons, and call its drag methods in the order of a real drag: enter, move, drop. Undo is
 * checked as a difference of the history's write index around a gesture, and painting by reading
 * pixels of in-memory images.
 */
#include "gui/sequencer/GxSequencerPanel.h"

#include "core/GxColours.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The grid at 1000 by 500 pixels: rows of 61 pixels from x = 52. */
struct SequencerPanelFixture : testing::Test
{
    // The pixel positions in the tests hold for this size; LayoutIsProportionalAtTwoSizes is the
    // one test that changes it.
    SequencerPanelFixture() { panel.setSize (1000, 500); }

    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }

    juce::String highlightedRows() const
    {
        juce::String s;
        for (auto& row : panel.rows)
            s << (row->isHighlighted() ? "x" : ".");
        return s;
    }

    // Builds what JUCE hands to a drop target: the handle's identifier, which counts tracks from
    // 0, the handle as the source, and a position in the panel. With x at 500 the position lies
    // within the rows, so y alone picks the row.
    juce::DragAndDropTarget::SourceDetails trackDrag (int track, int y)
    {
        return { "td" + juce::String (track), panel.drag[(size_t) track].get(), { 500, y } };
    }

    /** A click as the button delivers it, without a pointer over it. */
    static void click (juce::Button& button)
    {
        // triggerClick posts a message instead of calling the handler, so the queue has to run
        // before the effect can be checked.
        button.triggerClick();
        gxPumpPosted();
    }

    static int rowMiddle (int row) { return row * 61 + 30; }

    // Declared before the panel, which is built on its manager: members are destroyed in reverse
    // order, so the panel goes first.
    GxTestEngine engine;
    GxSequencerPanel panel { engine.manager };
};
} // namespace

TEST_F (SequencerPanelFixture, LayoutIsProportionalAtTwoSizes)
{
    for (auto size : { juce::Point<int> (1000, 500), juce::Point<int> (2000, 1000) })
    {
        panel.setSize (size.x, size.y);
        const auto w = size.x;
        const auto h = size.y;
        // Integer division cuts each share on its own. At 1000 by 500 the row starts at 52, is
        // 1000 - 52 - 67 = 881 wide and 61 high; at 2000 by 1000 these are 104, 1762 and 122.
        EXPECT_EQ (panel.rows[0]->getBounds(),
                   juce::Rectangle<int> (w * 52 / 1000, 0, w - w * 52 / 1000 - w * 67 / 1000, h * 122 / 1000));
        EXPECT_EQ (panel.rows[7]->getY(), 7 * (h * 122 / 1000));
        EXPECT_EQ (panel.erase[3]->getX(), w * 92 / 100);
        EXPECT_EQ (panel.selector[0]->getWidth(), std::min (w, h) * 7 / 100);
        EXPECT_EQ (panel.dots[1]->getX(), w * 49 / 100);
    }
}

TEST_F (SequencerPanelFixture, ControlsCarryTheirCommandIdentifiers)
{
    // The numbering is mixed: selector, solo, mute, lock and erase identifiers count tracks from
    // 1, while drag handles and step cells count from 0.
    EXPECT_EQ (panel.selector[0]->getComponentID(), "t1");
    EXPECT_EQ (panel.solo[7]->getComponentID(), "track 8 Solo");
    EXPECT_EQ (panel.mute[0]->getComponentID(), "track 1 Mute");
    EXPECT_EQ (panel.lock[2]->getComponentID(), "Lock Track 3");
    EXPECT_EQ (panel.erase[4]->getComponentID(), "Erase Track 5");
    EXPECT_EQ (panel.drag[5]->getComponentID(), "td5");
    EXPECT_EQ (panel.rows[0]->getCell (31).getComponentID(), "sw31");
}

TEST_F (SequencerPanelFixture, SelectorsFollowTheSelectedTrack)
{
    // All tracks selected: nothing lit; a click selects that track.
    click (*panel.selector[2]);
    // selectedTrack counts from 1 because 0 stands for all tracks, so the button at index 2
    // selects 3.
    EXPECT_EQ (engine.manager.selectedTrack.load(), 3);
    EXPECT_TRUE (panel.selector[2]->getToggleState());

    engine.manager.setSelectedTrack (5);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (panel.selector[i]->getToggleState(), i == 4) << i;

    // Clicking the lit selector keeps it lit.
    click (*panel.selector[4]);
    // If a second click flipped the toggle, track 5 would stay selected with no selector lit.
    EXPECT_TRUE (panel.selector[4]->getToggleState());
    EXPECT_EQ (engine.manager.selectedTrack.load(), 5);

    engine.manager.setSelectedTrack (0);
    for (auto& selector : panel.selector)
        EXPECT_FALSE (selector->getToggleState());
}

TEST_F (SequencerPanelFixture, SoloMuteAndLockButtonsDriveAndFollowTheTracks)
{
    click (*panel.solo[1]);
    EXPECT_TRUE (engine.manager.getTrack (1).solo.load());
    click (*panel.mute[1]);
    EXPECT_TRUE (engine.manager.getTrack (1).mute.load());
    // Muting a soloed track unsolos it, and the solo button follows.
    EXPECT_FALSE (panel.solo[1]->getToggleState());

    // Set on the track, not by a click, to cover the other direction: the button has to follow.
    engine.manager.getTrack (6).setLockTrack (true);
    EXPECT_TRUE (panel.lock[6]->getToggleState());
}

TEST_F (SequencerPanelFixture, TrackDragCopiesOntoTheTargetRowInOneUndoStep)
{
    auto& source = engine.manager.getTrack (1);
    // Step 4 is the marker for the copy: finding it active on another track shows where the drop
    // landed.
    source.setStepActive (4, true);
    // Read after the step is set, so nothing the setup records is counted as part of the drop.
    const auto before = undoSteps();

    const auto details = trackDrag (1, rowMiddle (3));
    ASSERT_TRUE (panel.isInterestedInDragSource (details));
    EXPECT_FALSE (panel.isInterestedInDragSource ({ "sw1", nullptr, {} }));
    panel.itemDragEnter (details);
    EXPECT_EQ (highlightedRows(), "...x....");
    panel.itemDropped (details);

    EXPECT_TRUE (engine.manager.getTrack (3).steps[4].active);
    EXPECT_EQ (highlightedRows(), "........");
    EXPECT_EQ (undoSteps(), before + 1);

    // On its own row: one undo step, nothing copied.
    const auto own = trackDrag (2, rowMiddle (2));
    panel.itemDragEnter (own);
    panel.itemDropped (own);
    EXPECT_EQ (undoSteps(), before + 2);
    EXPECT_FALSE (engine.manager.getTrack (2).steps[4].active);

    // Below the last row there is no target.
    const auto below = trackDrag (1, 495);
    // The eight rows end at 8 * 61 = 488, so y = 495 is still in the panel but on no row.
    panel.itemDragEnter (below);
    EXPECT_EQ (highlightedRows(), "........");
    panel.itemDropped (below);
    // Track 7 has the nearest row and would hold the marker if the position were clamped to it.
    EXPECT_FALSE (engine.manager.getTrack (7).steps[4].active);
}

TEST_F (SequencerPanelFixture, DroppedFilesLoadOntoConsecutiveTracksWrappingInOneUndoStep)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples, so the sequencer takes no dropped files";

    GxTempFolder folder;
    juce::StringArray files;
    for (auto name : { "a.wav", "b.wav", "c.wav" })
    {
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
        files.add ((folder / name).getFullPathName());
    }

    EXPECT_TRUE (panel.isInterestedInFileDrag (files));
    // The first path decides: a text file in front makes the panel refuse the drag although a
    // sample follows.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "notes.txt", files[0] }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({}));

    // A drag that never passed over a row highlights nothing and drops nothing.
    panel.fileDragEnter (files, 10, 10);
    // x = 10 is left of the rows, which start at 52, so there is no row to remember for the drop.
    panel.fileDragMove (files, 10, 10);
    EXPECT_EQ (highlightedRows(), "........");
    const auto before = undoSteps();
    panel.filesDropped (files, 10, 10);
    EXPECT_EQ (undoSteps(), before);

    // Last over the row of track 7, then released over the buttons.
    panel.fileDragEnter (files, 500, rowMiddle (6));
    panel.fileDragMove (files, 500, rowMiddle (6));
    // Three files from row 6 take rows 6, 7 and then 0, so the highlight already shows the wrap.
    EXPECT_EQ (highlightedRows(), "x.....xx");
    // The rows end at 52 + 881 = 933, so x = 950 is beside them. The pointer is level with row 2,
    // but row 6, the last one it was over, stays the target.
    panel.fileDragMove (files, 950, rowMiddle (2));
    panel.filesDropped (files, 950, rowMiddle (2));

    EXPECT_EQ (highlightedRows(), "........");
    EXPECT_EQ (undoSteps(), before + 1);
    const auto pathOf = [this] (int track) { return engine.manager.getTrack (track).sample.getFilePath(); };
    EXPECT_EQ (pathOf (6), files[0]);
    EXPECT_EQ (pathOf (7), files[1]);
    EXPECT_EQ (pathOf (0), files[2]);
    EXPECT_TRUE (pathOf (1).isEmpty());
}

TEST_F (SequencerPanelFixture, DroppingMoreFilesThanTracksLoadsOneFilePerTrackAndSkipsNonAudio)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples, so the sequencer takes no dropped files";

    GxTempFolder folder;
    juce::StringArray files;
    for (int i = 0; i < 10; ++i)
    {
        const auto name = "f" + juce::String (i) + ".wav";
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
        files.add ((folder / name).getFullPathName());
    }
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("text"));
    // Put behind f0, because the first path decides whether the drag is taken. After both inserts
    // the list runs f0, notes.txt, missing.wav, f1 and so on to f9.
    files.insert (1, (folder / "notes.txt").getFullPathName());
    files.insert (2, (folder / "missing.wav").getFullPathName());

    // A drag whose first path only ends like an audio file is refused.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ (folder / "take.wav.bak").getFullPathName() }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ (folder / "missing.wav").getFullPathName() }));
    ASSERT_TRUE (panel.isInterestedInFileDrag (files));

    panel.fileDragEnter (files, 500, rowMiddle (2));
    panel.fileDragMove (files, 500, rowMiddle (2));
    EXPECT_EQ (highlightedRows(), "xxxxxxxx");
    const auto before = undoSteps();
    panel.filesDropped (files, 500, rowMiddle (2));
    EXPECT_EQ (undoSteps(), before + 1);

    // Tracks 3..8 then 1..2 take f0..f7 in turn; f8 and f9 never go over the files of tracks 3 and 4.
    const auto pathOf = [this] (int track) { return engine.manager.getTrack (track).sample.getFilePath(); };
    // Index 2 takes f0, index 7 takes f5, and (2 + 6) % 8 = 0 takes f6. The two unusable paths use
    // up no track, so f1 lands right after f0.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (pathOf ((2 + k) % 8), (folder / ("f" + juce::String (k) + ".wav")).getFullPathName()) << k;
}

TEST_F (SequencerPanelFixture, SequenceLengthShowsAndHidesTheLastSixteenCells)
{
    engine.manager.setSequenceLength (32);
    EXPECT_TRUE (panel.rows[0]->getCell (20).isVisible());
    EXPECT_FALSE (panel.rows[0]->getCell (31).getBounds().isEmpty());

    engine.manager.setSequenceLength (16);
    for (auto& row : panel.rows)
    {
        EXPECT_FALSE (row->getCell (16).isVisible());
        // Hidden cells also lose their bounds, so a hit test on bounds cannot find them.
        EXPECT_TRUE (row->getCell (31).getBounds().isEmpty());
        EXPECT_EQ (row->getCell (15).getRight(), row->getCell (12).getX() + 4 * row->getCell (12).getWidth());
    }
}

TEST_F (SequencerPanelFixture, StoppingTheTransportClearsThePlayingMarks)
{
    engine.playhead.setPlaying (true);
    engine.manager.getTrack (0).playingStep.store (2);
    panel.rows[0]->updatePosition();
    ASSERT_TRUE (panel.rows[0]->getCell (2).playing);

    engine.playhead.setPlaying (false);
    // No updatePosition() call comes in between: the stop itself has to take the mark away.
    EXPECT_FALSE (panel.rows[0]->getCell (2).playing);
}

TEST_F (SequencerPanelFixture, PlayingMarksAreFollowedOnlyWhileTheTransportRuns)
{
    EXPECT_FALSE (panel.isFollowingPlayhead());

    engine.playhead.setPlaying (true);
    EXPECT_TRUE (panel.isFollowingPlayhead());
    // A panel made while the transport runs follows from the start.
    GxSequencerPanel laterPanel { engine.manager };
    // This panel was not there when the playhead started, so it has to take up the running state
    // while it is built.
    EXPECT_TRUE (laterPanel.isFollowingPlayhead());

    engine.playhead.setPlaying (false);
    EXPECT_FALSE (panel.isFollowingPlayhead());
    EXPECT_FALSE (laterPanel.isFollowingPlayhead());
}

TEST_F (SequencerPanelFixture, DragPictureShowsTheActiveStepsAtHalfOpacity)
{
    auto& track = engine.manager.getTrack (2);
    track.setStepActive (1, true);
    const auto& row = *panel.rows[2];

    const auto image = panel.drag[2]->createDragImage();
    EXPECT_EQ (image.getWidth(), (int) (1.5 * row.getWidth()));
    EXPECT_EQ (image.getHeight(), row.getHeight());

    const auto centreOf = [&row] (int step) { return row.getCell (step).getBounds().getCentre(); };
    const auto active = image.getPixelAt (centreOf (1).x, centreOf (1).y);
    // Half of 255 for an active step. An inactive one is half transparent to begin with, about
    // 128, and half of that is the 64 below.
    EXPECT_NEAR (active.getAlpha(), 127, 3);
    EXPECT_TRUE (gxColoursNear (active.withAlpha ((juce::uint8) 255), GxColours::orangeControl, 4));
    EXPECT_NEAR (image.getPixelAt (centreOf (5).x, centreOf (5).y).getAlpha(), 64, 3);
}

TEST_F (SequencerPanelFixture, AMovingMeterRepaintsItselfWithoutTheGridsBufferedPicture)
{
    // In place of the grid's picture: paints the grid as it is, and counts what would make the picture draw again.
    struct CountingPicture final : juce::CachedComponentImage
    {
        explicit CountingPicture (juce::Component& c) : owner (c) {}
        // Paints the component directly, not through its cached picture, which is this very object
        // and would call itself without end.
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        // The pre-increment does two jobs: it counts, and its result is above zero, so JUCE gets
        // true and passes the repaint on to the parents.
        bool invalidateAll() override { return ++invalidations > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++invalidations > 0; }
        void releaseResources() override {}

        juce::Component& owner;
        int invalidations = 0;
    };

    juce::Component holder;
    holder.setSize (panel.getWidth(), panel.getHeight());
    holder.addAndMakeVisible (panel);
    auto& gridLayer = *panel.rows[0]->getParentComponent();
    auto* picture = new CountingPicture (gridLayer);
    // The component takes ownership here, so the test keeps a plain pointer and does not delete
    // it.
    gridLayer.setCachedComponentImage (picture);

    juce::Image image (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
    const auto paintAll = [&]
    {
        juce::Graphics g (image);
        holder.paintEntireComponent (g, false);
    };
    paintAll();
    picture->invalidations = 0;

    auto& meter = *panel.meters[0];
    const auto barFoot = meter.getBounds().getBottomLeft() + juce::Point<int> (meter.getWidth() * 15 / 100, -2);
    const auto before = image.getPixelAt (barFoot.x, barFoot.y);
    auto& track = engine.manager.getTrack (0);
    track.peakLeft.store (1.0f);
    track.peakRight.store (1.0f);
    meter.tick (true, 200.0);
    // Without this check, the zero count below could just mean that the meter never asked for a
    // repaint.
    ASSERT_GT (meter.getRepaintCount(), 0);
    paintAll();

    EXPECT_EQ (picture->invalidations, 0) << "the meter's bars are drawn into the grid's picture again";
    EXPECT_NE (image.getPixelAt (barFoot.x, barFoot.y), before) << "the bar does not show";
}
