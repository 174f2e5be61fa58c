/*
 * Matches a small pool of row components to the rows in view. Scrolling, resizing, a changed
 * height and new rows all lead to updateShownRows, which frees the slots whose rows left the view,
 * dresses free slots for the rows that came in, then places them. Positions are computed from the
 * common height and an ordered map of exceptions. isUpdating closes that function against
 * re-entry, and also while the subclass's virtual methods cannot be called. The selection lives
 * apart from the slots, so changing it dresses nothing.
 */
#include "gui/shell/GxVirtualList.h"

GxVirtualList::GxVirtualList()
{
    // The subclass that counts the rows does not exist yet: the viewport's calls back are ignored until it does.
    const juce::ScopedValueSetter<bool> constructing (isUpdating, true);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);
}

GxVirtualList::~GxVirtualList()
{
    // The subclass is gone already: nothing may ask it for rows now.
    isUpdating = true;
    viewport.setViewedComponent (nullptr, false);
}

void GxVirtualList::deleteRowComponents()
{
    // Stays set for good, so a later scroll or resize leaves updateShownRows before it can ask for
    // a new component.
    isUpdating = true;
    slots.clear();
}

void GxVirtualList::selectionChanged()
{
    // showRow is not called here: what depends on the selection must be read while painting, or
    // updated in an override.
    forEachShownRow ([] (juce::Component& component, int) { component.repaint(); });
}

void GxVirtualList::rowsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    heightsOfTheirOwn.clear();
    // Heights and selection are keyed by the old row numbers, so both go before the pass below.
    // selectionChanged is not called.
    selection.clear();
    updateShownRows (true);
}

void GxVirtualList::setRowHeight (int height)
{
    // getRowAt and keyPressed divide by this height, so it must not be zero.
    height = juce::jmax (1, height);
    if (height == rowHeight)
        return;
    rowHeight = height;
    updateShownRows (false);
}

void GxVirtualList::setRowHeightOf (int row, int height)
{
    if (height < 0)
        heightsOfTheirOwn.erase (row);
    else
        heightsOfTheirOwn[row] = height;
    updateShownRows (false);
}

int GxVirtualList::getHeightOf (int row) const
{
    const auto found = heightsOfTheirOwn.find (row);
    return found != heightsOfTheirOwn.end() ? found->second : rowHeight;
}

// Rows of their own height are few (the opened row and one closing), so positions are counted from the common
// height and corrected for those alone, never summed over all rows.
int GxVirtualList::getRowTop (int row) const
{
    // With a common height of 20 and row 3 at 100, row 5 starts at 5 * 20 + 80 = 180.
    auto top = row * rowHeight;
    for (const auto& [tallRow, height] : heightsOfTheirOwn)
    {
        // The map is sorted by row, and a tall row moves only the rows after it.
        if (tallRow >= row)
            break;
        top += height - rowHeight;
    }
    return top;
}

int GxVirtualList::getRowAt (int contentY) const
{
    if (contentY < 0)
        return -1;

    // The pixels added by the tall rows already passed. In the same example, 170 lies below row 3
    // (60 to 160), so extra is 80 and (170 - 80) / 20 gives row 4.
    auto extra = 0;
    for (const auto& [tallRow, height] : heightsOfTheirOwn)
    {
        const auto top = tallRow * rowHeight + extra;
        if (contentY < top)
            break;
        if (contentY < top + height)
            return tallRow < getNumRows() ? tallRow : -1;
        extra += height - rowHeight;
    }
    const auto row = (contentY - extra) / rowHeight;
    return row < getNumRows() ? row : -1;
}

juce::Component* GxVirtualList::getComponentForRow (int row) const
{
    // Free slots hold -1, so without the check on row a request for -1 would return a hidden
    // component.
    for (const auto& slot : slots)
        if (slot.row == row && row >= 0)
            return slot.component.get();
    return nullptr;
}

int GxVirtualList::getRowOf (const juce::Component& component) const
{
    for (const auto& slot : slots)
        if (slot.component.get() == &component)
            return slot.row;
    return -1;
}

void GxVirtualList::forEachShownRow (const std::function<void (juce::Component&, int)>& f) const
{
    // f must not set off a pass that adds a slot: push_back could move the vector under this loop.
    for (const auto& slot : slots)
        if (slot.row >= 0)
            f (*slot.component, slot.row);
}

void GxVirtualList::scrollToKeepRowVisible (int row)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    const auto top = getRowTop (row), bottom = top + getHeightOf (row);
    const auto viewTop = viewport.getViewPositionY(), viewHeight = viewport.getMaximumVisibleHeight();
    // A row that is wholly in view moves nothing. With a view 100 high at 0, a row from 100 to 120
    // moves it to 20.
    if (top < viewTop || bottom - top > viewHeight)
        viewport.setViewPosition (0, top);
    else if (bottom > viewTop + viewHeight)
        viewport.setViewPosition (0, bottom - viewHeight);
}

//==============================================================================
void GxVirtualList::selectRow (int row, bool deselectOthers)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;
    if (deselectOthers)
        selection.clear();
    selection.addRange ({ row, row + 1 });
    selectionChanged();
}

void GxVirtualList::deselectRow (int row)
{
    selection.removeRange ({ row, row + 1 });
    selectionChanged();
}

void GxVirtualList::deselectAllRows()
{
    selection.clear();
    selectionChanged();
}

bool GxVirtualList::keyPressed (const juce::KeyPress& key)
{
    const auto numRows = getNumRows();
    if (numRows == 0)
        return false;

    const auto current = getFirstSelectedRow();
    // One row less than fits at the common height: 200 / 20 - 1 = 9. The minimum of 1 keeps the
    // keys working in a low view.
    const auto page = juce::jmax (1, viewport.getMaximumVisibleHeight() / rowHeight - 1);
    auto target = -1;
    if (key == juce::KeyPress::upKey)
        target = current < 0 ? 0 : current - 1;
    else if (key == juce::KeyPress::downKey)
        target = current < 0 ? 0 : current + 1;
    else if (key == juce::KeyPress::pageUpKey)
        target = current - page;
    else if (key == juce::KeyPress::pageDownKey)
        target = current + page;
    else if (key == juce::KeyPress::homeKey)
        target = 0;
    else if (key == juce::KeyPress::endKey)
        target = numRows - 1;
    else
        return false;

    target = juce::jlimit (0, numRows - 1, target);
    selectRow (target, true);
    scrollToKeepRowVisible (target);
    return true;
}

void GxVirtualList::resized()
{
    viewport.setBounds (getLocalBounds());
    updateShownRows (false);
}

//==============================================================================
void GxVirtualList::updateShownRows (bool dressAgain)
{
    // Resizing the content moves the view, which calls back here: the outer call finishes the work.
    if (isUpdating)
        return;
    const juce::ScopedValueSetter<bool> updating (isUpdating, true);

    const auto numRows = getNumRows();
    // Must come before the view position is read, since shorter content can make the viewport move
    // back.
    content.setSize (viewport.getWidth(), getRowTop (numRows));

    const auto viewTop = viewport.getViewPositionY();
    const auto viewBottom = viewTop + viewport.getMaximumVisibleHeight();
    // A view without height shows no row; a view reaching below the last row shows up to the last.
    const auto first = juce::jmax (0, getRowAt (viewTop));
    // viewBottom is the first pixel past the view: with rows of 20 and a view from 0 to 100, pixel
    // 99 gives row 4, not 5.
    const auto lastShown = getRowAt (viewBottom - 1);
    const auto last = numRows == 0 || viewBottom <= viewTop ? -1 : (lastShown < 0 ? numRows - 1 : lastShown);

    // Freeing comes before filling, so a row scrolled in takes over the component of one scrolled
    // out.
    for (auto& slot : slots)
        if (dressAgain || slot.row < first || slot.row > last)
            slot.row = -1;

    for (auto row = first; row <= last; ++row)
    {
        if (getComponentForRow (row) != nullptr)
            continue;

        auto free = std::find_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.row < 0; });
        if (free == slots.end())
        {
            slots.push_back ({ createRowComponent(), -1 });
            content.addChildComponent (*slots.back().component);
            free = std::prev (slots.end());
        }
        // Set before showRow, so getRowOf and getComponentForRow already answer for this row while
        // it is dressed.
        free->row = row;
        showRow (*free->component, row);
    }

    for (auto& slot : slots)
    {
        if (slot.row < 0)
        {
            slot.component->setVisible (false);
            continue;
        }
        // Rows that kept their component are placed again too, as a height changed above them
        // moves them.
        slot.component->setBounds (0, getRowTop (slot.row), content.getWidth(), getHeightOf (slot.row));
        slot.component->setVisible (true);
    }
}
