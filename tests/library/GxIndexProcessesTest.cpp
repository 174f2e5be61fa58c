#include "core/GxGlobal.h"
#include "core/GxXmlValues.h"
#include "library/GxFoldedIndex.h"
#include "library/GxHeldFolderLock.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/store/GxLibraryStore.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "support/GxSpawnedProcess.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
// Bounds for steps that take a moment on a quiet machine; they only matter when something hangs.
constexpr int setUpMs = 60000;
constexpr int busyMs = 90000;
constexpr int exitMs = 30000;

constexpr int numCopies = 3;
// About two seconds of changes on a quiet machine, read back every few changes.
constexpr int numChanges = 160;

class GxIndexProcessesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        control.createDirectory();
        ASSERT_TRUE (home.getFile().getChildFile ("kits/shared/shared.wav").create().wasOk());
    }

    std::unique_ptr<GxSpawnedProcess> start (int copy, juce::StringArray launcher = {}, const juce::String& mode = {})
    {
        auto arguments = std::move (launcher);
        arguments.addArray ({ GX_INDEX_WRITER_FIXTURE, home.getFile().getFullPathName(), juce::String (copy),
                              control.getFullPathName(), juce::String (numChanges) });
        if (mode.isNotEmpty())
            arguments.add (mode);

        auto process = std::make_unique<GxSpawnedProcess>();
        return process->start (arguments, 0) ? std::move (process) : nullptr;
    }

    // Every copy has made the file, or one has ended before it could.
    bool allMade (const std::array<std::unique_ptr<GxSpawnedProcess>, numCopies>& copies, const juce::String& name,
                  int timeoutMs)
    {
        return gxPumpUntil (
            [&]
            {
                for (int c = 0; c < numCopies; ++c)
                    if (! control.getChildFile (name + "-" + juce::String (c)).exists())
                        return ! copies[(size_t) c]->isRunning();
                return true;
            },
            timeoutMs);
    }

    static juce::StringArray items (const juce::File& index, const char* listTag, const juce::String& prefix)
    {
        juce::StringArray found;
        const auto root = GxXmlValues::parseIndexFile (index);
        if (const auto* list = root != nullptr ? GxXmlValues::firstChild (*root, listTag) : nullptr)
            for (const auto* item : list->getChildIterator())
                found.add (prefix + item->getAllSubText());
        return found;
    }

    juce::File findIndex (const juce::String& name) const
    {
        const auto found = home.getFile().findChildFiles (juce::File::findFiles, true, name);
        return found.size() == 1 ? found.getFirst() : juce::File();
    }

    // The entries of one copy, in sorted order.
    static juce::StringArray entriesOf (const juce::StringArray& stored, int copy)
    {
        juce::StringArray own;
        for (const auto& entry : stored)
            if (entry.contains ("/c" + juce::String (copy) + "-")
                || entry.startsWith ("P UC" + juce::String (copy) + " "))
                own.add (entry);
        own.sort (false);
        return own;
    }

    GxTempFolder home;
    const juce::File control = home / "control";
};
} // namespace

// Each copy leaves its own entries as it last set them, and the shared ones hold what the copy stopped last set.
TEST_F (GxIndexProcessesTest, ThreeCopiesChangingBothIndexesAtOnceKeepWhatEachLastSet)
{
    std::array<std::unique_ptr<GxSpawnedProcess>, numCopies> copies;
    for (int c = 0; c < numCopies; ++c)
    {
        copies[(size_t) c] = start (c);
        ASSERT_NE (copies[(size_t) c], nullptr) << "copy " << c << " did not start";
    }

    ASSERT_TRUE (allMade (copies, "ready", setUpMs));
    ASSERT_TRUE (control.getChildFile ("go").create().wasOk());
    ASSERT_TRUE (allMade (copies, "done", busyMs));

    // One at a time, each gone before the next goes: the last one stopped writes the shared entries last.
    for (int c = 0; c < numCopies; ++c)
    {
        auto& copy = *copies[(size_t) c];
        ASSERT_TRUE (control.getChildFile ("stop-" + juce::String (c)).create().wasOk());
        ASSERT_TRUE (copy.waitForProcessToFinish (exitMs)) << "copy " << c << " did not end";
        ASSERT_EQ (copy.getExitCode(), 0u) << "copy " << c << " failed";
    }

    const auto sampleIndex = findIndex ("slibrary.gxx");
    const auto presetIndex = findIndex ("library.gxx");
    ASSERT_TRUE (sampleIndex.existsAsFile());
    ASSERT_TRUE (presetIndex.existsAsFile());
    // What the last copies recorded as they quit, the next start folds in.
    ASSERT_TRUE (gxFoldJournalsInto (sampleIndex));
    ASSERT_TRUE (gxFoldJournalsInto (presetIndex));

    auto stored = items (sampleIndex, "Favorite", "F ");
    stored.addArray (items (sampleIndex, "Directories", "D "));
    stored.addArray (items (presetIndex, "Favorite", "P "));

    for (int c = 0; c < numCopies; ++c)
    {
        SCOPED_TRACE ("copy " + std::to_string (c));
        auto expected =
            juce::StringArray::fromLines (control.getChildFile ("expected-" + juce::String (c)).loadFileAsString());
        expected.removeEmptyStrings();
        expected.sort (false);
        EXPECT_EQ (entriesOf (stored, c).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }

    const auto sharedSample = home.getFile().getChildFile ("kits/shared/shared.wav").getFullPathName();
    EXPECT_TRUE (stored.contains ("F " + sharedSample)) << "copy 2 marked it last";
    const auto presetRoot = GxXmlValues::parseIndexFile (presetIndex);
    ASSERT_NE (presetRoot, nullptr);
    EXPECT_EQ (presetRoot->getStringAttribute ("fp-15"), "UC2 Beat 0") << "copy 2 filled the slot last";
}

namespace
{
// Runs a program as process 1 of a process-id namespace of its own, as sandboxed hosts run the plug-in.
const juce::StringArray ownProcessNamespace { "unshare", "--pid", "--fork", "--mount-proc" };

bool canRunInOwnProcessNamespace()
{
    GxSpawnedProcess probe;
    auto arguments = ownProcessNamespace;
    arguments.add ("true");
    return probe.start (arguments, 0) && probe.waitForProcessToFinish (exitMs) && probe.getExitCode() == 0;
}
} // namespace

// Two copies, each process 1 of its own process-id namespace, quit while a third holds the indexes' lock: each keeps
// its own change under a name of its own, neither takes the other's, and both changes reach the indexes once the
// lock is free.
TEST_F (GxIndexProcessesTest, CopiesInProcessNamespacesOfTheirOwnKeepTheirOwnChanges)
{
    if (! canRunInOwnProcessNamespace())
        GTEST_SKIP() << "this machine cannot start a process in a process-id namespace of its own (unshare --pid "
                        "needs root or user namespaces)";

    constexpr int numKeeping = 2;
    std::array<std::unique_ptr<GxSpawnedProcess>, numKeeping> copies;
    for (int c = 0; c < numKeeping; ++c)
    {
        copies[(size_t) c] = start (c, ownProcessNamespace, "mark-and-quit");
        ASSERT_NE (copies[(size_t) c], nullptr) << "copy " << c << " did not start";
    }

    ASSERT_TRUE (gxPumpUntil (
        [&]
        {
            for (int c = 0; c < numKeeping; ++c)
                if (! control.getChildFile ("ready-" + juce::String (c)).exists() && copies[(size_t) c]->isRunning())
                    return false;
            return true;
        },
        setUpMs));
    const auto appData = home.getFile().getChildFile (".config/Quellafonic/Trommix 3");
    const auto presetsFolder = appData.getChildFile ("Presets");
    ASSERT_TRUE (presetsFolder.isDirectory());

    {
        GxHeldFolderLock sampleIndexLock (appData, 120000), presetIndexLock (presetsFolder, 120000);
        ASSERT_TRUE (sampleIndexLock.holds() && presetIndexLock.holds());
        ASSERT_TRUE (control.getChildFile ("go").create().wasOk());

        for (int c = 0; c < numKeeping; ++c)
        {
            auto& copy = *copies[(size_t) c];
            ASSERT_TRUE (copy.waitForProcessToFinish (busyMs)) << "copy " << c << " did not end";
            ASSERT_EQ (copy.getExitCode(), 0u) << "copy " << c << " failed";
        }

        EXPECT_EQ (appData.findChildFiles (juce::File::findFiles, false, ".slibrary.journal-*").size(), numKeeping);
        EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFiles, false, ".library.journal-*").size(),
                   numKeeping);
    }

    // The next copy that writes (here: starts) merges what both kept.
    const auto sampleIndex = appData.getChildFile ("slibrary.gxx");
    const auto presetIndex = presetsFolder.getChildFile ("library.gxx");
    {
        GxLibraryStore samples ({ sampleIndex, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes }, {});
        GxLibraryStore presets ({ presetIndex, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes },
                                {});
        ASSERT_TRUE (gxPumpUntil (
            [&]
            {
                return appData.findChildFiles (juce::File::findFiles, false, ".slibrary.journal-*").isEmpty()
                       && presetsFolder.findChildFiles (juce::File::findFiles, false, ".library.journal-*").isEmpty();
            },
            busyMs));
    }

    auto stored = items (sampleIndex, "Favorite", "F ");
    stored.addArray (items (presetIndex, "Favorite", "P "));
    for (int c = 0; c < numKeeping; ++c)
    {
        SCOPED_TRACE ("copy " + std::to_string (c));
        auto expected =
            juce::StringArray::fromLines (control.getChildFile ("expected-" + juce::String (c)).loadFileAsString());
        expected.removeEmptyStrings();
        expected.sort (false);
        ASSERT_EQ (expected.size(), 2);
        EXPECT_EQ (entriesOf (stored, c).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }
}
