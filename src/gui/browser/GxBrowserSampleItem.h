#pragma once

#include "core/GxListingExecutor.h"
#include "gui/browser/GxLibraryPanel.h"

#include <functional>
#include <memory>
#include <optional>

/** A row of the sample folder tree: a fixed folder, "Add Folder +", an added folder or one of its sub-folders.
    Selecting a row shows its folder. Whether a folder has sub-folders (its arrow) is not read at every paint: it is
    read when the row is first drawn, and again whenever the row is pressed, opened or closed; a rebuilt tree (the
    library shown again) reads it anew.

    Folders are listed on the panel's listing threads, never on the message thread: a drive that stops answering
    holds one of those threads, never the window. Until a listing answers, the row shows the arrow it last knew (none
    at first), and an opened row shows the sub-folders it last had (none at first). An answer reaches the row through
    the message queue, and only while the row lives and, for sub-folders, while it is still open. Message thread. */
class GxLibraryPanel::BrowserSampleItem final : public juce::TreeViewItem
{
public:
    class AddDirectoryButton;
    class DirectoryComponent;

    BrowserSampleItem (const juce::File& folder, GxLibraryPanel* panel, juce::uint16 kind, juce::int8 depth,
                       const juce::String& name, juce::Drawable* icon);
    ~BrowserSampleItem() override;

    /** Lists the sub-folders of a folder, at most limit of them (all when negative), leaving out the staging folders
        of imports, and stops early once shouldStop says so. Runs on a listing thread. */
    using SubFolderLister =
        std::function<juce::Array<juce::File> (const juce::File&, int limit, const GxListingExecutor::ShouldStop&)>;

    /** Puts a lister in place of the disk for the rows' listings (a drive that hangs, a thread counted); an empty
        one gives the disk back. Tests only. */
    static void useListerForTesting (SubFolderLister lister);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override { return name; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return panel->getHeight() * 5 / 100; }
    bool canBeSelected() const override { return kind != (juce::uint16) GxSampleManager::FolderId::addFolder; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;

    /** Opens the row when closed, closes it when open. */
    void toggleOpenness() { setOpen (! isOpen()); }

    const juce::File folder;
    GxLibraryPanel* panel;
    const juce::uint16 kind;
    const juce::int8 depth;
    const juce::String name;
    juce::Drawable* icon;

    /** Asks again whether the folder holds a sub-folder (a listing stopped at the first one); the row repaints
        when the answer changes. */
    void recheckSubFolders();

    /** Opens or closes the row as the state kept by getOpennessState says, and its sub-folders' rows likewise as
        they arrive: rows made before their sub-folders are listed keep what was opened below them. */
    void restoreOpennessOnArrival (const juce::XmlElement& state);

    /** Whether a listing of the row's folder is out. */
    bool isListing() const noexcept { return arrowAsks > arrowAnswers || openAsks > openAnswers; }

private:
    /** Queues a listing of the folder; answer runs on the message thread while this row lives. */
    void listSubFolders (int limit, std::function<void (BrowserSampleItem&, juce::Array<juce::File>&&)> answer);
    void arrowArrived (bool hasAny);
    void subFoldersArrived (int ask, juce::Array<juce::File>&& folders);

    std::optional<bool> hasSubFolders;
    // Asks and answers counted, so that only the latest opening fills the row and no paint asks twice.
    int arrowAsks = 0, arrowAnswers = 0, openAsks = 0, openAnswers = 0;
    std::unique_ptr<juce::XmlElement> opennessBelow;
    // Answers posted to the message thread hold this only weakly: a row gone by then gets none.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

class GxLibraryPanel::BrowserSampleItem::AddDirectoryButton final : public juce::Button
{
public:
    explicit AddDirectoryButton (GxLibraryPanel* panel);
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool, bool isDown) override;
    GxLibraryPanel* panel;
};

/** An added folder's row: opens, closes and selects it, and removes it from the list after asking. */
class GxLibraryPanel::BrowserSampleItem::DirectoryComponent final : public juce::Component
{
public:
    explicit DirectoryComponent (BrowserSampleItem* item);
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** Asks whether to remove the folder from the list. */
    void askToRemove();

    BrowserSampleItem* item;
    GxSampleManager* sampleManager;
    GxDrawableButton removeButton { {}, juce::DrawableButton::ImageFitted };
};
