/*
 * Tests a list that keeps components only for the rows on screen, through a small subclass that
 * supplies the row count, makes the components and writes the row number into each. The subclass
 * counts how often components are made and dressed, and its helper compares what is shown with the
 * geometry the list reports. Each test sets row height and size and calls rowsChanged() before it
 * looks at anything.
 */
#include "gui/shell/GxVirtualList.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** A list of numbered rows whose components remember the row they were last dressed for. */
class NumberList final : public GxVirtualList
{
public:
    struct RowView final : juce::Component
    {
        // No row has the number -1, so a component shown without having been dressed fails in
        // checkShownRows().
        int shownRow = -1;
    };

    int getNumRows() const override { return numRows; }
    std::unique_ptr<juce::Component> createRowComponent() override
    {
        ++made;
        return std::make_unique<RowView>();
    }
    void showRow (juce::Component& component, int row) override
    {
        ++dressed;
        // The cast holds because createRowComponent() makes nothing but RowView.
        static_cast<RowView&> (component).shownRow = row;
    }

    /** Every shown component stands where its row is and shows that row; returns how many are shown. */
    int checkShownRows()
    {
        auto shown = 0;
        forEachShownRow (
            [&] (juce::Component& component, int row)
            {
                ++shown;
                EXPECT_EQ (static_cast<RowView&> (component).shownRow, row);
                EXPECT_EQ (component.getY(), getRowTop (row));
                EXPECT_EQ (component.getHeight(), getHeightOf (row));
                EXPECT_TRUE (component.isVisible());
            });
        return shown;
    }

    int numRows = 10000;
    int made = 0, dressed = 0;
};
} // namespace

TEST (GxVirtualListTest, MakesComponentsOnlyForTheRowsOnScreenAndHandsThemOnWhileScrolling)
{
    NumberList list;
    list.setRowHeight (20);
    list.setSize (200, 200);
    list.rowsChanged();
    // A height of 200 over rows of 20 shows rows 0 to 9, none of them cut.
    EXPECT_EQ (list.checkShownRows(), 10);
    EXPECT_EQ (list.getViewport().getViewedComponent()->getHeight(), 10000 * 20);

    std::set<juce::Component*> seen;
    // The step is no multiple of 20, so the view usually starts inside a row: at y = 1237 it
    // begins 17 pixels into row 61 and ends in row 71, which makes eleven rows.
    for (auto y = 0; y < 10000 * 20; y += 1237)
    {
        list.getViewport().setViewPosition (0, y);
        EXPECT_LE (list.checkShownRows(), 11) << y;
        const auto row = list.getRowAt (y);
        ASSERT_NE (list.getComponentForRow (row), nullptr) << y;
        seen.insert (list.getComponentForRow (row));
    }
    // No view position touches more than eleven rows, so a twelfth component would mean that
    // scrolling made one instead of handing on one that had left the view.
    EXPECT_LE (list.made, 11);
    EXPECT_LE ((int) seen.size(), 11);

    // New rows dress every shown component again, even where the row numbers stay the same.
    const auto before = list.dressed;
    list.numRows = 3;
    list.rowsChanged();
    EXPECT_EQ (list.checkShownRows(), 3);
    EXPECT_EQ (list.dressed - before, 3);
}

TEST (GxVirtualListTest, RowsOfTheirOwnHeightMoveTheRowsBelow)
{
    NumberList list;
    list.setRowHeight (10);
    list.setSize (100, 100);
    list.rowsChanged();
    list.setRowHeightOf (2, 50);
    list.setRowHeightOf (5, 30);

    struct Case
    {
        int row, top;
    };
    // Row 2 starts at 20 and its 50 pixels put row 3 at 70; row 5 starts at 90 and its 30 put row
    // 6 at 120.
    const Case tops[] = { { 0, 0 }, { 2, 20 }, { 3, 70 }, { 5, 90 }, { 6, 120 }, { 10, 160 } };
    for (const auto& c : tops)
    {
        EXPECT_EQ (list.getRowTop (c.row), c.top) << c.row;
        EXPECT_EQ (list.getRowAt (c.top), c.row) << c.row;
        EXPECT_EQ (list.getRowAt (c.top + list.getHeightOf (c.row) - 1), c.row) << c.row;
    }
    EXPECT_EQ (list.getRowAt (-1), -1);
    // The top of the row after the last is the content's full height, the first pixel below the
    // rows.
    EXPECT_EQ (list.getRowAt (list.getRowTop (list.numRows)), -1);
    list.checkShownRows();

    // A height of -1 takes the row's own height away, so row 2 is 10 high again.
    list.setRowHeightOf (2, -1);
    EXPECT_EQ (list.getRowTop (3), 30);
    list.checkShownRows();
}

TEST (GxVirtualListTest, KeysMoveOneSelectionAndKeepItOnScreen)
{
    NumberList list;
    list.setRowHeight (20);
    list.setSize (200, 200);
    list.rowsChanged();

    struct Case
    {
        int key, selected;
    };
    // Each case starts from the selection the one before it left. With nothing selected, down
    // picks row 0; page down goes nine rows, from 1 to 10; the ends of the list hold the
    // selection.
    const Case cases[] = { { juce::KeyPress::downKey, 0 },      { juce::KeyPress::downKey, 1 },
                           { juce::KeyPress::pageDownKey, 10 }, { juce::KeyPress::upKey, 9 },
                           { juce::KeyPress::endKey, 9999 },    { juce::KeyPress::downKey, 9999 },
                           { juce::KeyPress::homeKey, 0 },      { juce::KeyPress::upKey, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (list.keyPressed (juce::KeyPress (c.key)));
        EXPECT_EQ (list.getNumSelectedRows(), 1);
        EXPECT_EQ (list.getFirstSelectedRow(), c.selected);
        EXPECT_NE (list.getComponentForRow (c.selected), nullptr) << c.selected;
    }
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('a')));
}
