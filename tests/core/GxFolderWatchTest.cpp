#include "core/GxFolderWatch.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <unistd.h>

namespace
{
/** The names each watch was told of, from the watch thread. */
struct GxHeardNames
{
    GxFolderWatch::Callback callback()
    {
        return [this] (const juce::File&, const juce::String& fileName)
        {
            const std::lock_guard<std::mutex> hold (lock);
            names.insert (fileName);
        };
    }

    bool has (const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return names.count (name) > 0;
    }

    std::mutex lock;
    std::set<juce::String> names;
};

/** The kernel notification instances this process holds. */
int inotifyInstances()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        std::error_code error;
        if (std::filesystem::read_symlink (entry.path(), error).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

/** Appends to a file by a path outside the watched folder, as another machine's change reaches a network folder:
    the kernel tells the folder's watch nothing of it. */
void appendUnseen (const juce::File& linkOutside)
{
    ASSERT_TRUE (linkOutside.appendText ("another copy's record\n"));
}
} // namespace

/** Each test watches folders of its own; every seam is reset at the end. */
class GxFolderWatchTest : public ::testing::Test
{
protected:
    ~GxFolderWatchTest() override
    {
        GxFolderWatch::refuseWatchesForTesting (0);
        GxFolderWatch::treatFoldersAsRemoteForTesting (false);
    }

    static bool waitUntilWatching (const GxFolderWatch& watch)
    {
        return gxPumpUntil ([&watch] { return watch.isWatching(); });
    }

    GxTempFolder temp;
    GxHeardNames heard;
};

// Where the kernel tells the folder's watch nothing of a change (watches refused, a network file system), the
// change is found by looking at the folder. The file is written through a second link from outside the folder, so
// that only a look can find it.
TEST_F (GxFolderWatchTest, AChangeTheKernelNeverTellsOfIsFoundByALook)
{
    struct Case
    {
        const char* name;
        int refusal;
        bool isRemote;
    };
    const Case cases[] = { { "watches refused", ENOSPC, false },
                           { "instances refused", EMFILE, false },
                           { "on a network file system", 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxFolderWatch::refuseWatchesForTesting (c.refusal);
        GxFolderWatch::treatFoldersAsRemoteForTesting (c.isRemote);

        const auto folder = temp / c.name;
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto journal = folder.getChildFile (".slibrary.journal-other");
        ASSERT_TRUE (journal.replaceWithText ("begun\n"));
        const auto outside = temp / (juce::String (c.name) + ".link");
        ASSERT_EQ (::link (journal.getFullPathName().toRawUTF8(), outside.getFullPathName().toRawUTF8()), 0);

        GxFolderWatch watch ({ folder }, heard.callback());
        ASSERT_TRUE (waitUntilWatching (watch));
        appendUnseen (outside);
        EXPECT_TRUE (gxPumpUntil ([&] { return heard.has (journal.getFileName()); }));
    }
}

// Plug-in instances in numbers would each take an instance of the few the kernel grants a user.
TEST_F (GxFolderWatchTest, AHundredWatchesShareOneKernelInstanceAndEachHearsItsFolder)
{
    const auto before = inotifyInstances();
    std::vector<std::unique_ptr<GxFolderWatch>> watches;
    std::vector<std::unique_ptr<GxHeardNames>> heardBy;
    for (int i = 0; i < 130; ++i)
    {
        const auto folder = temp / ("library " + juce::String (i));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        heardBy.push_back (std::make_unique<GxHeardNames>());
        watches.push_back (
            std::make_unique<GxFolderWatch> (juce::Array<juce::File> { folder }, heardBy.back()->callback()));
    }
    for (const auto& watch : watches)
        ASSERT_TRUE (waitUntilWatching (*watch));

    EXPECT_LE (inotifyInstances(), juce::jmax (before, 1));
    for (const int i : { 0, 129 })
    {
        ASSERT_TRUE ((temp / ("library " + juce::String (i))).getChildFile ("placed.gxp").replaceWithText ("x"));
        EXPECT_TRUE (gxPumpUntil ([&] { return heardBy[(size_t) i]->has ("placed.gxp"); })) << i;
    }
}

TEST_F (GxFolderWatchTest, AFolderRemovedAndMadeAgainIsHeardAgain)
{
    const auto folder = temp / "library";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    GxFolderWatch watch ({ folder }, heard.callback());
    ASSERT_TRUE (waitUntilWatching (watch));

    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Written at once, before the folder can be watched again, and again once it surely is.
    ASSERT_TRUE (folder.getChildFile ("early.gxx").replaceWithText ("x"));
    EXPECT_TRUE (gxPumpUntil ([&] { return heard.has ("early.gxx"); }));
    ASSERT_TRUE (folder.getChildFile ("late.gxx").replaceWithText ("x"));
    EXPECT_TRUE (gxPumpUntil ([&] { return heard.has ("late.gxx"); }));
}

// After an overflow the kernel has dropped changes it will never tell of: every file there may have changed.
TEST_F (GxFolderWatchTest, AnOverflowTellsOfEveryFileInTheFolder)
{
    const auto folder = temp / "library";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto* name : { "slibrary.gxx", ".slibrary.journal-a" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
    GxFolderWatch watch ({ folder }, heard.callback());
    ASSERT_TRUE (waitUntilWatching (watch));

    GxFolderWatch::overflowForTesting();
    EXPECT_TRUE (gxPumpUntil ([&] { return heard.has ("slibrary.gxx") && heard.has (".slibrary.journal-a"); }));
}

TEST_F (GxFolderWatchTest, NoCallComesOnceTheWatchIsGone)
{
    const auto folder = temp / "library";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    auto calls = std::make_shared<std::atomic<int>> (0);
    auto watch = std::make_unique<GxFolderWatch> (juce::Array<juce::File> { folder },
                                                  [calls] (const juce::File&, const juce::String&) { ++*calls; });
    ASSERT_TRUE (waitUntilWatching (*watch));
    watch.reset();

    // A second watch on the folder hears the change: the first one would have heard it by then.
    GxFolderWatch second ({ folder }, heard.callback());
    ASSERT_TRUE (waitUntilWatching (second));
    ASSERT_TRUE (folder.getChildFile ("after.gxx").replaceWithText ("x"));
    ASSERT_TRUE (gxPumpUntil ([&] { return heard.has ("after.gxx"); }));
    EXPECT_EQ (calls->load(), 0);
}
