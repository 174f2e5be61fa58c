/*
 * Draws the rows of the sample folder tree and fills them from folder listings done off the
 * message thread. A paint, a press or a change of openness queues a listing under the row's own
 * address; its result is posted back to the message thread, where it sets the arrow or rebuilds
 * the rows below. Numbered asks tell a late answer from the latest one, and openness kept from an
 * earlier tree is handed down one level with each answer. Selecting a row passes its kind and
 * folder to the sample manager.
 */
#include "gui/browser/GxBrowserSampleItem.h"

#include "core/GxColours.h"
#include "core/GxLatePost.h"
#include "core/GxPopupController.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "library/packs/GxImportStaging.h"

#include <mutex>

namespace
{
using SampleFolder = GxSampleManager::FolderId;

juce::Array<juce::File> subFoldersOnDisk (const juce::File& folder, int limit,
                                          const GxListingExecutor::ShouldStop& shouldStop)
{
    juce::Array<juce::File> folders;
    // A folder that is gone answers like an empty one, so its row loses the arrow.
    if (! folder.isDirectory())
        return folders;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        // What was gathered so far is returned, but listSubFolders tests shouldStop again and
        // drops a list cut short.
        if (shouldStop())
            break;
        // A pack import still unpacking is no folder of the user's.
        if (GxImportStaging::isStagingName (entry.getFile().getFileName()))
            continue;
        folders.add (entry.getFile());
        // Tested after the add: a limit of 1 ends at the first sub-folder, while -1 never equals a
        // size and lists them all.
        if (folders.size() == limit)
            break;
    }
    return folders;
}

// Guards listerForTesting, which listing threads read while another thread may be replacing it.
std::mutex listerLock;
GxLibraryPanel::BrowserSampleItem::SubFolderLister listerForTesting;

/** The sub-folders as a listing thread reads them: from the disk, or from the lister a test put in its place. */
juce::Array<juce::File> subFolders (const juce::File& folder, int limit,
                                    const GxListingExecutor::ShouldStop& shouldStop)
{
    GxLibraryPanel::BrowserSampleItem::SubFolderLister lister;
    {
        // Only the copy is made under the lock. A lister that hangs would otherwise block the
        // other listing threads and useListerForTesting.
        const std::lock_guard<std::mutex> guard (listerLock);
        lister = listerForTesting;
    }
    return lister ? lister (folder, limit, shouldStop) : subFoldersOnDisk (folder, limit, shouldStop);
}
} // namespace

void GxLibraryPanel::BrowserSampleItem::useListerForTesting (SubFolderLister lister)
{
    // Listings already running keep the copy they took; the new lister serves those that start
    // later.
    const std::lock_guard<std::mutex> guard (listerLock);
    listerForTesting = std::move (lister);
}

GxLibraryPanel::BrowserSampleItem::BrowserSampleItem (const juce::File& f, GxLibraryPanel* owner, juce::uint16 k,
                                                      juce::int8 d, const juce::String& n, juce::Drawable* i)
    : folder (f), panel (owner), kind (k), depth (d), name (n), icon (i)
{}

GxLibraryPanel::BrowserSampleItem::~BrowserSampleItem()
{
    // An answer already posted is out of reach of the cancel below, so the expired pointer is what
    // keeps it from touching this row. The panel must outlive its rows, as its executor is used
    // here.
    alive.reset();
    panel->folderListings->cancel (this);
}

void GxLibraryPanel::BrowserSampleItem::listSubFolders (
    int limit, std::function<void (BrowserSampleItem&, juce::Array<juce::File>&&)> answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto deliver = [answer = std::move (answer), weak = std::weak_ptr<bool> (alive),
                    row = this] (juce::Array<juce::File>&& folders)
    {
        // The row travels as a bare pointer through the listing thread and is used only once the
        // weak pointer has locked on the message thread.
        GxLatePost::post (
            [answer, weak, row, folders = std::move (folders)]() mutable
            {
                // Rows are destroyed on the message thread, where this runs.
                if (weak.lock() != nullptr)
                    answer (*row, std::move (folders));
            });
    };

    // The listing thread reads nothing of the row, which may be gone by the time a hung drive answers.
    panel->folderListings->add (folder.getFullPathName(), this,
                                [limit, dir = folder, deliver = std::move (deliver)] (const auto& shouldStop)
                                {
                                    // Works on copies of the folder and the limit, taken when the
                                    // listing was queued.
                                    auto folders = subFolders (dir, limit, shouldStop);
                                    if (! shouldStop())
                                        deliver (std::move (folders));
                                });
}

// Called from paintItem, so it must return at once: the first call queues a listing and answers
// false until the result repaints the row. With one ask out (arrowAsks 1, arrowAnswers 0) further
// paints queue nothing. Rows of negative depth count as having sub-items without a listing.
bool GxLibraryPanel::BrowserSampleItem::mightContainSubItems()
{
    if (depth < 0)
        return true;
    if (! hasSubFolders.has_value() && arrowAsks == arrowAnswers)
        recheckSubFolders();
    return hasSubFolders.value_or (false);
}

void GxLibraryPanel::BrowserSampleItem::recheckSubFolders()
{
    // Rows without a folder to read are settled here, so no listing is queued for them.
    if (depth < 0 || folder == juce::File())
    {
        hasSubFolders = false;
        return;
    }
    const auto ask = ++arrowAsks;
    listSubFolders (1,
                    [ask] (BrowserSampleItem& row, juce::Array<juce::File>&& folders)
                    {
                        // Stores the number of the ask instead of counting up: with asks 2 and 3
                        // out, answer 2 leaves arrowAnswers at 2, and isListing stays true until 3
                        // arrives.
                        row.arrowAnswers = ask;
                        row.arrowArrived (! folders.isEmpty());
                    });
}

// The first answer differs from the unset value even when it is false, so it repaints once; later
// ones repaint only on a change.
void GxLibraryPanel::BrowserSampleItem::arrowArrived (bool hasAny)
{
    const auto had = hasSubFolders;
    hasSubFolders = hasAny;
    if (had != hasSubFolders)
        repaintItem();
}

void GxLibraryPanel::BrowserSampleItem::itemOpennessChanged (bool isNowOpen)
{
    if (depth < 0)
        return;

    // A sub-folder made or removed since the arrow was drawn shows when the user opens or closes the row.
    if (! isNowOpen || folder == juce::File())
    {
        // Closing drops the openness still waiting for the rows below, so a later opening does not
        // bring it back.
        opennessBelow.reset();
        recheckSubFolders();
        return;
    }

    // Closing does not raise this number. A row opened (1), closed and opened again (2) ignores
    // answer 1 and is filled by answer 2.
    const auto ask = ++openAsks;
    listSubFolders (-1, [ask] (BrowserSampleItem& row, juce::Array<juce::File>&& folders)
                    { row.subFoldersArrived (ask, std::move (folders)); });
}

void GxLibraryPanel::BrowserSampleItem::subFoldersArrived (int ask, juce::Array<juce::File>&& folders)
{
    openAnswers = ask;
    // A full listing also settles the arrow, even when its folders are then not used.
    arrowArrived (! folders.isEmpty());
    // A row closed, or opened again, since it asked waits for the answer to its latest opening.
    if (ask != openAsks || ! isOpen())
        return;

    // Deletes the old rows below, with their listings cancelled by their destructors; addSubItem
    // hands the new ones to this row.
    clearSubItems();
    folders.sort (panel->fileComparator);
    for (const auto& sub : folders)
    {
        // Only rows of depth 0 or more get here, so a sub-folder's depth is at least 1 and
        // createItemComponent gives it no remove button.
        auto* row = new BrowserSampleItem (sub, panel, (juce::uint16) SampleFolder::directory, (juce::int8) (depth + 1),
                                           sub.getFileName(), nullptr);
        addSubItem (row);
        if (opennessBelow != nullptr)
            if (auto* state = opennessBelow->getChildByAttribute ("id", row->getUniqueName()))
                row->restoreOpennessOnArrival (*state);
    }
    // Used once: the next opening must start from the rows as they are then.
    opennessBelow.reset();
    // The shown sub-folder's row was just made anew: it is the selected row again.
    panel->selectCurrentSampleFolderRow();
}

// Keeps a copy, since the element belongs to the parent's opennessBelow, which is reset once its
// rows are made. Opening the row queues its listing, and subFoldersArrived then passes each child
// element to the row of the same name, so a deep tree reopens level by level.
void GxLibraryPanel::BrowserSampleItem::restoreOpennessOnArrival (const juce::XmlElement& state)
{
    const auto shouldBeOpen = state.hasTagName ("OPEN");
    if (shouldBeOpen && state.getNumChildElements() > 0)
        opennessBelow = std::make_unique<juce::XmlElement> (state);
    setOpen (shouldBeOpen);
}

// A row given a component gets its presses there and not in itemClicked; the rest return null and
// are painted and clicked as plain tree rows.
std::unique_ptr<juce::Component> GxLibraryPanel::BrowserSampleItem::createItemComponent()
{
    if (kind == (juce::uint16) SampleFolder::addFolder)
        return std::make_unique<AddDirectoryButton> (panel);
    if (kind == (juce::uint16) SampleFolder::directory && depth == 0)
        return std::make_unique<DirectoryComponent> (this);
    return nullptr;
}

void GxLibraryPanel::BrowserSampleItem::paintItem (juce::Graphics& g, int, int height)
{
    const auto h = juce::jmax (0, height);
    const auto W = getOwnerView() != nullptr ? getOwnerView()->getWidth() : 0;
    const auto P = panel->getWidth();
    // Positions are percentages of the panel's width. With panel and tree 400 wide, a depth 0 row
    // starts at 4 with 388 left; the arrow slot takes 12, the folder picture 4 and the gap 3, so
    // the name starts at 23.
    auto x = P * (depth + 1) / 100;
    auto a = (W - x) - P * 2 / 100;

    const auto b = juce::jmin (a, P * 3 / 100);
    if (mightContainSubItems())
    {
        const auto s = h * 16 / 100;
        if (auto* arrow = GxImages::get (isOpen() ? "combobutton_svg" : "rightinactive_svg"))
            arrow->drawWithin (g, juce::Rectangle<int> (x + (b - s) / 2, (h - s) / 2, s, s).toFloat(),
                               juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    x += b;
    a -= b;

    const auto isRealFolder =
        kind == (juce::uint16) SampleFolder::factory || kind == (juce::uint16) SampleFolder::imported
        || kind == (juce::uint16) SampleFolder::exported || kind == (juce::uint16) SampleFolder::directory;
    if (isRealFolder)
    {
        const auto c = juce::jmin (a, (int) (P * 1.18 / 100.0));
        if (auto* picture = GxImages::get (isOpen() ? "FolderSelected_svg" : "FolderNotSelected_svg"))
            picture->drawWithin (g, juce::Rectangle<int> (x, 0, c, h).toFloat(), juce::RectanglePlacement::centred,
                                 1.0f);
        x += c;
        a -= c;
        const auto gap = juce::jmin (a, (int) (P * 0.9 / 100.0));
        x += gap;
        a -= gap;
    }

    if (icon != nullptr)
    {
        // 37% is left free above and below: a row 50 high gives 18 each and an icon 14 high.
        const auto t = h * 37 / 100;
        icon->drawWithin (g, juce::Rectangle<int> (x + (int) (W * 0.2), t, h, h - 2 * t).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
    }

    // AddDirectoryButton draws this row's label itself.
    if (kind == (juce::uint16) SampleFolder::addFolder)
        return;

    g.setColour (isSelected() ? GxColours::whiteText : GxColours::inactiveText);
    g.setFont (GxFonts::bold (0.3f * (float) h, 0.1f));
    // Keeps both ends of a long name: 40 characters become 12, two dots and the last 18, while 35
    // stay whole.
    const auto text = name.length() > 35 ? name.substring (0, 12) + ".." + name.getLastCharacters (18) : name;
    g.drawText (text, x, 0, juce::jmax (0, a), h, juce::Justification::centredLeft, true);
}

void GxLibraryPanel::BrowserSampleItem::itemClicked (const juce::MouseEvent& e)
{
    // This is where paintItem's arrow slot ends, (depth + 1) + 3 percent: at depth 1 in a panel
    // 400 wide, presses left of 20 toggle the row. Toggling lists the folder again by itself, so
    // only other presses need the recheck.
    if (e.x < panel->getWidth() * (depth + 4) / 100)
        toggleOpenness();
    else
        recheckSubFolders();
}

void GxLibraryPanel::BrowserSampleItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && kind != (juce::uint16) SampleFolder::addFolder)
        panel->sampleManager->setBrowserFolder ((SampleFolder) kind, folder);
}

//==============================================================================
GxLibraryPanel::BrowserSampleItem::AddDirectoryButton::AddDirectoryButton (GxLibraryPanel* owner)
    : juce::Button ({}), panel (owner)
{}

void GxLibraryPanel::BrowserSampleItem::AddDirectoryButton::clicked()
{
    panel->addDirectory();
}

void GxLibraryPanel::BrowserSampleItem::AddDirectoryButton::paintButton (juce::Graphics& g, bool, bool isDown)
{
    if (isDown)
        g.fillAll (GxColours::libraryBrowserSelectedItem);
    // 4% is where a depth 0 row ends its arrow slot, so the label lines up with the folder
    // pictures.
    const auto m = panel->getWidth() * 4 / 100;
    g.setColour (isDown ? GxColours::whiteText : GxColours::inactiveText);
    g.setFont (GxFonts::bold (0.3f * (float) getHeight(), 0.1f));
    g.drawText ("Add Folder +", m, 0, juce::jmax (0, getWidth() - m), getHeight(), juce::Justification::centredLeft,
                true);
}

//==============================================================================
GxLibraryPanel::BrowserSampleItem::DirectoryComponent::DirectoryComponent (BrowserSampleItem* owner)
    : item (owner), sampleManager (owner->panel->sampleManager)
{
    // Painting stays the tree's: this component only takes the presses.
    setInterceptsMouseClicks (true, true);
    removeButton.setImages (GxImages::get ("eraseinactive_svg"), nullptr, GxImages::get ("eraseactive_svg"));
    removeButton.imageMarginPercent = 32;
    removeButton.onClick = [this] { askToRemove(); };
    addAndMakeVisible (removeButton);
}

void GxLibraryPanel::BrowserSampleItem::DirectoryComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto treeWidth = item->getOwnerView() != nullptr ? item->getOwnerView()->getWidth() : getWidth();
    if ((float) e.x < (float) treeWidth * 0.2f)
        item->toggleOpenness();
    else
        item->recheckSubFolders();
    // Deselects the other rows and, through itemSelectionChanged, shows this folder.
    item->setSelected (true, true);
}

void GxLibraryPanel::BrowserSampleItem::DirectoryComponent::resized()
{
    const auto h = getHeight();
    const auto treeWidth = item->getOwnerView() != nullptr ? item->getOwnerView()->getWidth() : getWidth();
    // Leaves half a row height free at the right: a tree 300 wide with rows 40 high puts the
    // button from 240 to 280. The limits on s keep it from starting left of 0 in a narrow tree.
    const auto r = treeWidth - h / 2;
    const auto s = juce::jmax (0, juce::jmin (r, h));
    removeButton.setBounds (r - s, 0, s, h);
}

void GxLibraryPanel::BrowserSampleItem::DirectoryComponent::askToRemove()
{
    // The folder is captured now: a rebuild while the question is open replaces this row.
    const auto folder = item->folder;
    auto* manager = sampleManager;
    item->panel->manager.getPopupController().addPopupMessage (
        GxPopupType::RemoveFolder, item->name,
        [folder, manager, safe = juce::Component::SafePointer<GxLibraryPanel> (item->panel)] (int answer)
        {
            // The manager pointer is used only while the panel lives; an answer of 0 leaves the
            // folder listed.
            if (answer != 0 && safe != nullptr)
                manager->removeDirectory (folder);
        });
}
