/*
 * Checks that a folder row in the sample tree draws its arrow exactly when its folder has a
 * sub-folder at that time. The folders are changed on disk behind the panel's back, then the row
 * is pressed or the library is shown again. The arrow is judged from pixels: the row is painted
 * into an empty image and its arrow box is searched. The fixture's helpers use the panel, so each
 * test calls makePanel() first.
 */
#include "gui/browser/GxBrowserSampleItem.h"

#include "core/GxStorage.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "support/GxSyntheticMouse.h"

#include <functional>

namespace
{
using SampleTreeRow = GxLibraryPanel::BrowserSampleItem;

/** A library panel over a fresh library, laid out at 1000 x 600. */
class GxBrowserSampleItemTest : public GxPackTest
{
protected:
    GxLibraryPanel& makePanel()
    {
        build();
        panel = std::make_unique<GxLibraryPanel> (manager());
        panel->setSize (1000, 600);
        gxPumpPosted();
        return *panel;
    }

    // The panel goes before the base class's part of the fixture, whose manager it was given.
    ~GxBrowserSampleItemTest() override { panel.reset(); }

    SampleTreeRow& rootRow (int index) const
    {
        // The cast is unchecked and the result is dereferenced, so the index must be that of an
        // existing row.
        return *static_cast<SampleTreeRow*> (panel->sampleRootItem->getSubItem (index));
    }

    /** A press at x pixels from the row's left edge, delivered as the tree delivers it, or as the row's own
        component (an added folder's) takes it. */
    void press (SampleTreeRow& row, float x) const
    {
        // The press is centred vertically, so x alone decides which part of the row is hit.
        const juce::Point<float> position (x, (float) row.getItemHeight() / 2.0f);
        if (auto component = row.createItemComponent())
        {
            // This component was made for the press and is not in the tree, so nothing else has
            // given it a size.
            component->setSize (panel->sampleTree->getWidth(), row.getItemHeight());
            component->mouseDown (gxMouseEvent (*component, position, position));
            return;
        }
        row.setSelected (true, true);
        row.itemClicked (gxMouseEvent (*panel->sampleTree, position, position));
    }

    /** Whether the row draws its arrow: the row painted as the tree paints it, with anything drawn in its arrow box
        (the boxes of all rows of a depth line up, whether they hold an arrow or not). */
    static bool drawsArrow (SampleTreeRow& row)
    {
        const auto width = row.getOwnerView()->getWidth();
        const auto height = row.getItemHeight();
        // The image starts fully transparent, so a pixel with any alpha was drawn by the row.
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            row.paintItem (g, width, height);
        }

        const auto P = row.panel->getWidth();
        // The box is measured in hundredths of the panel's width and moves right with depth: at
        // 1000 pixels a row of depth 1 has it at x 20 to 49.
        const auto box = juce::Rectangle<int> (P * (row.depth + 1) / 100, 0, P * 3 / 100, height);
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    }

    GxTempFolder folder;
    std::unique_ptr<GxLibraryPanel> panel;
};
} // namespace

// Every kind of row goes through two rounds, pressed in its body and then in its arrow zone. In
// each round a sub-folder is made before the first press and removed before the second, so both
// changes of the arrow are seen.
TEST_F (GxBrowserSampleItemTest, AFolderRowsArrowFollowsItsFirstSubFolderWhenTheRowIsPressedOpenedOrClosed)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    ASSERT_TRUE ((folder / "Deep/Kit").createDirectory().wasOk() && (folder / "Added").createDirectory().wasOk());
    p.sampleManager->addDirectory (folder / "Added");
    p.sampleManager->addDirectory (folder / "Deep");
    rootRow (8).setOpen (true);
    // The third case below takes this sub-row, so the test must stop here if it is not there.
    ASSERT_EQ (rootRow (8).getNumSubItems(), 1);

    struct Case
    {
        const char* name;
        SampleTreeRow* row;
    };

    // These are plain pointers into the tree, valid as long as its rows are not rebuilt.
    const Case cases[] = { { "a fixed folder", &rootRow (4) },
                           { "an added folder", &rootRow (7) },
                           { "a sub-folder", static_cast<SampleTreeRow*> (rootRow (8).getSubItem (0)) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& row = *c.row;
        const auto sub = row.folder.getChildFile ("New");
        const auto body = (float) p.sampleTree->getWidth() * 0.5f;
        // This lies left of the arrow box, which starts at x 10 for a row of depth 0 in this
        // panel, and still opens and closes the row.
        const auto arrowZone = 2.0f;
        ASSERT_FALSE (drawsArrow (row));

        ASSERT_TRUE (sub.createDirectory().wasOk());
        press (row, body);
        EXPECT_TRUE (drawsArrow (row)) << "pressed after its first sub-folder was made";
        ASSERT_TRUE (sub.deleteRecursively());
        press (row, body);
        EXPECT_FALSE (drawsArrow (row)) << "pressed after its last sub-folder went";

        ASSERT_TRUE (sub.createDirectory().wasOk());
        press (row, arrowZone);
        ASSERT_TRUE (row.isOpen());
        EXPECT_TRUE (drawsArrow (row)) << "opened";
        ASSERT_TRUE (sub.deleteRecursively());
        press (row, arrowZone);
        ASSERT_FALSE (row.isOpen());
        EXPECT_FALSE (drawsArrow (row)) << "closed after its last sub-folder went";
    }
}

TEST_F (GxBrowserSampleItemTest, TheLibraryShownAgainShowsTheArrowsAsTheFoldersAreNow)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    const auto sub = GxStorage::getInstance().importedSamplesFolder.getChildFile ("A Pack");
    // Showing the samples has the index read again, so the row may be looked at only after the
    // read has ended and its posted updates have run.
    const auto showAgain = [&p]
    {
        p.prepareToShow (GxLibraryPanel::ContentType::samples);
        EXPECT_TRUE (gxPumpUntil ([&p] { return ! p.sampleManager->isReadingIndex(); }));
        gxPumpPosted();
    };

    showAgain();
    // The row is fetched anew after each showing, as a reference kept from before could point to a
    // row that has been replaced.
    ASSERT_FALSE (drawsArrow (rootRow (4)));
    ASSERT_TRUE (sub.createDirectory().wasOk());
    showAgain();
    EXPECT_TRUE (drawsArrow (rootRow (4)));
    ASSERT_TRUE (sub.deleteRecursively());
    showAgain();
    EXPECT_FALSE (drawsArrow (rootRow (4)));
}
