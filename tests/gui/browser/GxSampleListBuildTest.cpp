#include "gui/browser/GxSampleList.h"

#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxSampleRowBuilder.h"
#include "support/GxPoolGate.h"
#include "support/GxTestEngine.h"

#include <limits>
#include <map>

namespace
{
using Folder = GxSampleManager::FolderId;

/** A library whose user samples and favourites are many and named to test the natural order: numbers of one and
    two digits, names that differ in letter case alone, one name in several folders. None of the files exists: the
    list shows what the library holds. */
class GxSampleListBuildTest : public GxPresetTest
{
protected:
    GxSampleListBuildTest()
    {
        GxStorage::getInstance().factorySamplesFolder.deleteRecursively();
        // The library reads its lists from the index, and reads them again whenever it hears of a write: lists
        // filled around it would not last.
        const auto sound = outside / "sound.wav";
        EXPECT_TRUE (gxWriteSilentWav (sound));
        juce::XmlElement index (GxGlobal::sampleLibraryXmlTag);
        auto* user = index.createNewChildElement ("User");
        auto* favorite = index.createNewChildElement ("Favorite");
        index.createNewChildElement ("Directories");
        for (int i = 0; i < numUser; ++i)
        {
            const auto file =
                outside
                / ("Kit " + juce::String (i % 7) + (i % 2 == 0 ? "/kick " : "/Kick ") + juce::String (i) + ".wav");
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (sound.copyFileTo (file));
            user->createNewChildElement ("S")->addTextElement (file.getFullPathName());
            if (i % 3 == 0)
                favorite->createNewChildElement ("S")->addTextElement (file.getFullPathName());
        }
        const auto& appData = GxStorage::getInstance().appDataFolder;
        EXPECT_TRUE (appData.createDirectory());
        EXPECT_TRUE (index.writeTo (appData.getChildFile ("slibrary.gxx")));
        build();
        EXPECT_TRUE (gxPumpUntil ([this] { return ! samples().isReadingIndex(); }));
        EXPECT_EQ (samples().userSamples.size(), (size_t) numUser);
    }

    ~GxSampleListBuildTest() override { list.reset(); }

    GxSampleManager& samples() const { return manager().getSampleManager(); }

    /** A list of 300 x 600 pixels that builds views above the limit on the pool. */
    std::unique_ptr<GxSampleList> makeList (size_t inlineLimit)
    {
        auto made = std::make_unique<GxSampleList> (manager());
        made->inlineBuildLimit = inlineLimit;
        made->setVisible (true);
        made->setSize (300, 600);
        return made;
    }

    void waitForRows() const
    {
        ASSERT_TRUE (gxPumpUntil ([this] { return ! list->isBuilding(); }));
    }

    /** The rows' files, names and hearts, one text a row. */
    static juce::StringArray rowsOf (const GxSampleList& l)
    {
        juce::StringArray shown;
        for (int row = 0; row < l.getNumRows(); ++row)
            shown.add (l.getRow (row).file.getFullPathName() + "|" + l.getRow (row).name + "|"
                       + (l.getRow (row).isFavorite ? "1" : "0"));
        return shown;
    }

    /** The components on screen, by the row they show. */
    std::map<int, const GxSampleList::SampleComponent*> shownComponents() const
    {
        std::map<int, const GxSampleList::SampleComponent*> shown;
        list->forEachShownRow ([&shown] (juce::Component& c, int row)
                               { shown[row] = &dynamic_cast<GxSampleList::SampleComponent&> (c); });
        return shown;
    }

    static constexpr int numUser = 3000;
    GxTempFolder outside;
    std::unique_ptr<GxSampleList> list;
};
} // namespace

// The pool builds the rows a build on the message thread makes: same order, names and hearts, in every view.
TEST_F (GxSampleListBuildTest, RowsBuiltOnThePoolAreThoseBuiltAtOnce)
{
    struct Case
    {
        Folder folder;
        const char* search;
    };
    const Case cases[] = { { Folder::all, "" },        { Folder::user, "" },           { Folder::favorites, "" },
                           { Folder::user, "KICK 1" }, { Folder::favorites, "ick 2" }, { Folder::user, "nothing" } };

    list = makeList (0);
    const auto atOnce = makeList (std::numeric_limits<size_t>::max());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.folder) + " '" + c.search + "'");
        samples().setBrowserFolder (c.folder, {});
        for (auto* l : { list.get(), atOnce.get() })
        {
            l->searchText = c.search;
            l->updateContent (false);
        }
        EXPECT_FALSE (atOnce->isBuilding());
        waitForRows();
        EXPECT_EQ (rowsOf (*list), rowsOf (*atOnce));
        if (c.folder == Folder::user && juce::String (c.search).isEmpty())
        {
            juce::StringArray inSetOrder;
            for (const auto& file : samples().userSamples)
                inSetOrder.add (file.getFullPathName());
            ASSERT_EQ (list->getNumRows(), numUser);
            for (int row = 0; row < numUser; ++row)
                ASSERT_EQ (list->getRow (row).file.getFullPathName(), inSetOrder[row]);
        }
    }
}

// A newer request wins: the rows of a view left, or of an older search, never show once another was asked for.
TEST_F (GxSampleListBuildTest, ANewerRequestSupersedesOneUnderWay)
{
    list = makeList (0);
    samples().setBrowserFolder (Folder::all, {});
    waitForRows();

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The first build is copied and on the pool, or arrived, when the second is asked for: either way it stays
        // unseen from then on.
        samples().setBrowserFolder (Folder::user, {});
        gxPumpPosted();
        list->searchText = "kick 2";
        samples().setBrowserFolder (Folder::favorites, {});
        const auto onlyFavoritesSearched = [this]
        {
            for (int row = 0; row < list->getNumRows(); ++row)
                if (! list->getRow (row).isFavorite || ! list->getRow (row).name.containsIgnoreCase ("kick 2"))
                    return false;
            return true;
        };
        EXPECT_TRUE (gxPumpUntil (
            [&]
            {
                EXPECT_TRUE (onlyFavoritesSearched());
                return ! list->isBuilding();
            }));
        EXPECT_GT (list->getNumRows(), 0);
        list->searchText = {};
    }
}

// The selected file stays selected and the view stays where it was when the rows are rebuilt around them; the rows
// on screen that look the same are not repainted.
TEST_F (GxSampleListBuildTest, ARebuildKeepsSelectionAndScrollAndRepaintsOnlyWhatChanged)
{
    list = makeList (0);
    samples().setBrowserFolder (Folder::user, {});
    waitForRows();
    const auto viewY = list->getRowTop (1000) + 3;
    list->getViewport().setViewPosition (0, viewY);
    const auto firstShown = list->getRowAt (viewY);
    list->selectRow (firstShown + 2, true);
    const auto selected = list->getSelectedFile();
    std::map<const void*, int> repaints;
    for (const auto& [row, component] : shownComponents())
        repaints[component] = component->repaintsAsked;

    // Sorted after every other file: no row on screen moves.
    samples().addToUserSamples (outside / "zz last.wav");
    waitForRows();
    EXPECT_EQ (list->getNumRows(), numUser + 1);
    EXPECT_EQ (list->getSelectedFile(), selected);
    EXPECT_EQ (list->getViewport().getViewPositionY(), viewY);
    for (const auto& [row, component] : shownComponents())
        EXPECT_EQ (component->repaintsAsked, repaints[component]) << "row " << row;

    // Sorted before all: every row moves down one, and the selection with its file.
    samples().addToUserSamples (outside / "a first.wav");
    waitForRows();
    EXPECT_EQ (list->getSelectedFile(), selected);
    EXPECT_EQ (list->getFirstSelectedRow(), firstShown + 3);
    EXPECT_EQ (list->getViewport().getViewPositionY(), viewY);

    // A file gone takes its selection with it.
    samples().removeFromUserSamples (selected);
    waitForRows();
    EXPECT_EQ (list->getSelectedFile(), juce::File());
}

// A mark changes the rows of its file alone, found in the sorted rows: the heart in other views, the row itself in
// the favourites' view, where the others keep their places and looks. A mark made while a build is under way shows
// on the rows that build brings.
TEST_F (GxSampleListBuildTest, AMarkChangesOnlyTheRowsOfItsFile)
{
    list = makeList (0);
    samples().setBrowserFolder (Folder::user, {});
    waitForRows();
    const auto components = shownComponents();
    ASSERT_GT (components.size(), 5u);
    const auto marked = std::next (components.begin(), 3);
    const auto file = list->getRow (marked->first).file;
    const auto on = ! list->getRow (marked->first).isFavorite;
    std::map<int, int> repaints;
    for (const auto& [row, component] : components)
        repaints[row] = component->repaintsAsked;

    samples().setFavorite (file, on);
    EXPECT_EQ (list->getRow (marked->first).isFavorite, on);
    EXPECT_EQ (marked->second->favoriteButton.getToggleState(), on);
    for (const auto& [row, component] : shownComponents())
        EXPECT_EQ (component->repaintsAsked, repaints[row]) << "row " << row;
    samples().setFavorite (file, ! on);

    // In the favourites' view the row comes and goes at its place in the library's order.
    samples().setBrowserFolder (Folder::favorites, {});
    waitForRows();
    const auto before = rowsOf (*list);
    list->selectRow (5, true);
    const auto selected = list->getSelectedFile();
    const auto newcomer = outside / "Kit 0/kick 1.5.wav";
    ASSERT_TRUE (gxWriteSilentWav (newcomer));
    samples().addToUserSamples (newcomer);
    samples().setFavorite (newcomer, true);
    EXPECT_FALSE (list->isBuilding());
    const auto after = rowsOf (*list);
    ASSERT_EQ (after.size(), before.size() + 1);
    const auto at = after.indexOf (newcomer.getFullPathName() + "|kick 1.5|1");
    ASSERT_GE (at, 0);
    auto withoutIt = after;
    withoutIt.remove (at);
    EXPECT_EQ (withoutIt, before);
    EXPECT_EQ (list->getSelectedFile(), selected);
    samples().setFavorite (newcomer, false);
    EXPECT_EQ (rowsOf (*list), before);

    // Marked between the copy of the favourites and the rows' arrival: the pool is kept busy meanwhile. The gate
    // outlives its held threads, which may still be waking when the rows arrive.
    {
        GxPoolGate gate;
        ASSERT_TRUE (gate.waitUntilHeld());
        samples().setBrowserFolder (Folder::user, {});
        gxPumpPosted();
        samples().setFavorite (newcomer, true);
    }
    waitForRows();
    EXPECT_GE (rowsOf (*list).indexOf (newcomer.getFullPathName() + "|kick 1.5|1"), 0);
}

// The sets are copied a slice at a time; a set changed between slices is copied on after the last file copied.
TEST_F (GxSampleListBuildTest, TheCopyGoesOnWhereItStoppedWhenTheSetChanges)
{
    GxSampleManager::FileSet set (samples().userSamples);
    GxSampleRowBuilder builder ({});
    builder.addSet (set, false);

    // A deadline already passed: each call copies the least a slice does.
    ASSERT_FALSE (builder.copySome (0.0));
    const auto rows = builder.build ({});
    ASSERT_TRUE (rows.has_value());
    const auto copied = rows->rows.size();
    ASSERT_GT (copied, 0u);
    ASSERT_LT (copied, set.size());

    // One file before the copied ones comes (told to the list by the library, which builds again), and the last
    // copied and one after it go.
    set.insert (outside / "a first.wav");
    set.erase (rows->rows.back().file);
    const auto later = std::next (set.begin(), (std::ptrdiff_t) copied + 10);
    const auto gone = *later;
    set.erase (later);
    while (! builder.copySome (0.0))
    {}

    auto all = builder.build ({});
    ASSERT_TRUE (all.has_value());
    std::vector<juce::File> expected (rows->rows.size());
    std::transform (rows->rows.begin(), rows->rows.end(), expected.begin(), [] (const auto& r) { return r.file; });
    for (auto it = set.upper_bound (expected.back()); it != set.end(); ++it)
        expected.push_back (*it);
    ASSERT_EQ (all->rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (all->rows[i].file, expected[i]) << i;
    EXPECT_TRUE (std::none_of (all->rows.begin(), all->rows.end(), [&gone] (const auto& r) { return r.file == gone; }));
}
