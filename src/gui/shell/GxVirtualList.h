#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** A vertical list that stays quick with tens of thousands of rows. Rows are only numbers: components are made for
    the rows on screen alone and handed on to other rows as the view scrolls. Every row has one height, except a few
    given a height of their own (an opened row, one that animates).

    A subclass says how many rows there are, makes row components and dresses one for a row; a dressed component
    must show nothing of the row it showed before. The selection is a set of row numbers. Message thread only. */
class GxVirtualList : public juce::Component
{
public:
    GxVirtualList();
    ~GxVirtualList() override;

    /** The number of rows. */
    virtual int getNumRows() const = 0;

    /** Makes a component that showRow dresses before it is shown. */
    virtual std::unique_ptr<juce::Component> createRowComponent() = 0;

    /** Dresses a component (one createRowComponent made) for a row, replacing all it showed before. */
    virtual void showRow (juce::Component& component, int row) = 0;

    /** Called after the selection changed; repaints the rows on screen. */
    virtual void selectionChanged();

    /** The rows are new: the selection and the heights of their own are dropped, every component on screen is
        dressed again, and the view keeps its position as far as it can. */
    void rowsChanged();

    /** Sets the height of every row without one of its own (at least 1). */
    void setRowHeight (int height);
    int getRowHeight() const noexcept { return rowHeight; }

    /** Gives a row a height of its own; a negative height gives it back the common height. */
    void setRowHeightOf (int row, int height);

    /** The height of a row in pixels. */
    int getHeightOf (int row) const;

    /** The top of a row within the scrolled content; the row count gives the content's height. */
    int getRowTop (int row) const;

    /** The row at a height of the scrolled content; -1 outside the rows. */
    int getRowAt (int contentY) const;

    /** The component dressed for a row, or nullptr when the row is off screen. */
    juce::Component* getComponentForRow (int row) const;

    /** The row a component is dressed for, or -1. */
    int getRowOf (const juce::Component& component) const;

    /** Calls f (component, row) for every row on screen. */
    void forEachShownRow (const std::function<void (juce::Component&, int)>& f) const;

    /** Scrolls as little as needed to show the whole row (its top, when it is taller than the view). */
    void scrollToKeepRowVisible (int row);

    void selectRow (int row, bool deselectOthers);
    void deselectRow (int row);
    void deselectAllRows();
    bool isRowSelected (int row) const { return selection.contains (row); }
    int getNumSelectedRows() const { return selection.size(); }
    /** The lowest selected row, or -1. */
    int getFirstSelectedRow() const { return selection.isEmpty() ? -1 : selection[0]; }
    const juce::SparseSet<int>& getSelection() const noexcept { return selection; }

    /** Up, down, Home, End, Page Up and Page Down select one row and scroll to it. */
    bool keyPressed (const juce::KeyPress&) override;

    void resized() override;

    juce::Viewport& getViewport() noexcept { return viewport; }

protected:
    /** Deletes the row components now; for a subclass whose rows use parts it owns (its looks), from its
        destructor, before those parts go. The list makes no component afterwards. */
    void deleteRowComponents();

private:
    /** Tells the list whenever the view moves or changes size. */
    class ListViewport final : public juce::Viewport
    {
    public:
        explicit ListViewport (GxVirtualList& l) : list (l) {}
        void visibleAreaChanged (const juce::Rectangle<int>&) override { list.updateShownRows (false); }

    private:
        GxVirtualList& list;
    };

    struct Slot
    {
        std::unique_ptr<juce::Component> component;
        int row = -1;
    };

    void updateShownRows (bool dressAgain);

    juce::Component content;
    ListViewport viewport { *this };
    std::vector<Slot> slots;
    std::map<int, int> heightsOfTheirOwn;
    juce::SparseSet<int> selection;
    int rowHeight = 1;
    bool isUpdating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVirtualList)
};
