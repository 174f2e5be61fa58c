#pragma once

#include "core/GxListingExecutor.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"
#include "engine/GxRandomSampleDraw.h"
#include "gui/browser/GxPresetList.h"
#include "gui/browser/GxSampleList.h"
#include "gui/browser/GxSavePresetPanel.h"
#include "gui/browser/GxSearchBox.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxFrameClock.h"
#include "gui/shell/GxMultiCallAfterDelay.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "gui/shell/looks/GxPresetTagComboLAF.h"
#include "gui/shell/looks/GxTrackButtonLAF.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** The library browser that slides over the sequencer: the preset and sample folder trees, the preset or sample
    list, the pack header, the save-preset overlay, search and genre filter, and the eight sample lanes. Message
    thread only. */
class GxLibraryPanel final : public juce::Component,
                             public juce::DragAndDropContainer,
                             private juce::AsyncUpdater,
                             private GxPresetManager::Listener,
                             private GxSampleManager::Listener,
                             private GxManager::Listener,
                             private GxPlayhead::Listener
{
public:
    enum class ContentType : juce::uint8
    {
        presets = 0,
        samples = 1
    };

    class BrowserHeader;
    class BrowserPresetItem;
    class BrowserSampleItem;
    class PackHeader;
    class SampleLane;

    explicit GxLibraryPanel (GxManager& manager);
    ~GxLibraryPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the preset or the sample content; nothing when it is shown already. */
    void showContent (ContentType content, bool expandSection);

    /** Refreshes the libraries, trees and lists (folder listings in the background), then shows the content and
        follows the playing lanes from now on, while there is something to follow. */
    void prepareToShow (ContentType content);

    /** The panel went out of sight: it stops following the lanes, which go dark, until prepareToShow. */
    void parked();

    /** Whether the panel follows the lanes and the import's progress at every frame (its frame clock runs): only
        while it is open and the transport runs or an import shows its progress bar. */
    bool isFollowingLanes() const noexcept { return lanesClock.isRunning(); }

    /** Opens the save overlay, prefilled from the loaded preset, or closes it. */
    void setSavePresetPanelVisible (bool show);

    /** Opens the pack-file chooser. */
    void importPack();

    /** Opens the folder chooser that adds a sample folder. */
    void addDirectory();

    /** The search handler: narrows both lists. */
    void searchTextChanged (const juce::String& text);

    /** The lanes whose highlight flags are set, for tests. */
    int countHighlightedLanes() const;

    /** Rebuilds the rows under "Packs". */
    void packsUpdated() override;

    /** Rebuilds the rows of the sample tree. */
    void sampleDirectoriesUpdated() override;

    /** The sample index was read again behind the panel's back (the window came to the front): while the panel is
        open, the tree's rows are built anew, so each looks at its folder again (arrows and opened sub-folders), and
        the sample list lists its folder again. Message thread. */
    void sampleLibraryReread();

    /** Selects the sample tree's row of the sample manager's browser folder alone, without notification; a row
        already chosen for that folder stays. Nothing is selected when the folder has no row (a sub-folder of a
        closed row). */
    void selectCurrentSampleFolderRow();

    GxManager& manager;
    GxPresetManager* presetManager;
    GxSampleManager* sampleManager;
    /** Where the sample tree's rows list their folders. Declared before the rows: a row cancels its listings as it
        goes. */
    juce::SharedResourcePointer<GxListingExecutor> folderListings;

    std::unique_ptr<BrowserHeader> presetsHeader, samplesHeader;
    std::unique_ptr<BrowserPresetItem> presetRootItem;
    std::unique_ptr<BrowserSampleItem> sampleRootItem;
    GxPresetTagComboLAF presetTagComboLAF;
    GxPlainButtonLAF plainButtonLAF;
    GxTrackButtonLAF trackButtonLAF;

    std::unique_ptr<GxDrawableButton> closeButton;
    std::unique_ptr<juce::TreeView> presetTree;
    std::unique_ptr<juce::TreeView> sampleTree;
    std::unique_ptr<juce::ConcertinaPanel> concertina;
    std::unique_ptr<GxPresetList> presetList;
    std::unique_ptr<PackHeader> packHeader;
    std::unique_ptr<GxSampleList> sampleList;
    std::unique_ptr<GxSavePresetPanel> savePresetPanel;
    std::unique_ptr<GxDrawableButton> randomizeAllButton;
    std::array<std::unique_ptr<SampleLane>, 8> lanes;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<GxSearchBox> searchBox;
    std::unique_ptr<juce::ComboBox> tagFilter;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File picturesFolder, documentsFolder, musicFolder;
    juce::File::NaturalFileComparator fileComparator { false };
    BrowserPresetItem* packsItem = nullptr;
    GxMultiCallAfterDelay pressFlash, releaseFlash;
    /** The lanes' dice and "Randomize All": random samples drawn from folders listed on the pool. */
    GxRandomSampleDraw randomSampleDraw { manager };

    /** The web page "Browse More Packs" opens. */
    static constexpr const char* packCatalogueAddress = "https://quellafonic.example/trommix/packs";

private:
    /** Both libraries were read again (another running copy may have changed them): while the panel is open, the
        pack rows, the added folders and the list on show are brought up to date, keeping what is selected, opened
        and scrolled to. Told by the libraries, gathered into one update on the message thread. */
    void showLibrariesAsReread();

    void presetsFolderChanged() override;
    void samplesFolderChanged() override;
    void smartPresetsUpdated() override;
    void libraryReread() override;
    void indexReread() override;
    void handleAsyncUpdate() override;
    void wasRandomized() override;
    void selectedTrackChanged (juce::uint8) override;
    void transportChanged (bool playing) override;

    /** The shared button looks, opacity, and the folders the choosers start in. */
    void setUpLooksAndFolders();
    /** The close button, the preset list, the pack header and the sample list. */
    void buildLists();
    void buildTrees();
    void buildTopBand();
    /** Whether the rows under "Packs" name the library's packs, in order. */
    bool packRowsShowPacks() const;
    /** Whether the sample tree's rows of added folders were built from the library's added folders as they are. */
    bool folderRowsShowFolders() const;
    void selectCurrentPresetFolderRow (bool deselectOthers);
    /** The preset tree's row of the browser folder, or nullptr while it does not exist. */
    juce::TreeViewItem* findCurrentPresetFolderRow() const;
    /** The sample tree's row of the browser folder, searched through the opened rows; or nullptr. */
    juce::TreeViewItem* findCurrentSampleFolderRow() const;
    void closeOverlay();
    void tagFilterChanged();
    juce::uint8 currentTag() const;
    void startFlash (bool pressRandomizeAll);
    bool isLaneSounding (int track) const;
    /** Whether a frame can change what the open panel shows: a lane can light, or the progress bar moves. */
    bool hasFrameWork() const;
    /** Starts the frame clock when there is work; otherwise draws one last frame, which stops it. */
    void updateLanesClock();
    /** Lights the lanes whose samples sound and copies the import's progress for its bar. */
    void followLanes();

    double progress = 0.0;
    bool isOpen = false;
    // The added folders the sample tree's rows were built from.
    std::vector<juce::File> foldersShown;
    GxFrameClock lanesClock { [this] { followLanes(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryPanel)
};
