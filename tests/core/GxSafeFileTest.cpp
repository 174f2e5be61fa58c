#include "core/GxCheckedFileStream.h"
#include "core/GxFileIdentity.h"
#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "support/GxSmallFileSystem.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::unique_ptr<juce::XmlElement> makeDocument (int value)
{
    auto document = std::make_unique<juce::XmlElement> ("Doc");
    document->setAttribute ("value", value);
    return document;
}

int readValue (const juce::File& file)
{
    const auto document = juce::XmlDocument::parse (file);
    return document != nullptr ? document->getIntAttribute ("value", -1) : -1;
}
} // namespace

TEST (GxSafeFile, WritesTheDefaultTextFormatAndLeavesNoTemporaryBehind)
{
    GxTempFolder folder;
    const auto target = folder / "index.gxx";
    ASSERT_TRUE (GxSafeFile::writeXml (*makeDocument (7), target));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ (readValue (target), 7);
    EXPECT_EQ (
        folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
        1);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (GxSafeFile, AFailedWriteKeepsTheOldFile)
{
    GxTempFolder folder;
    const auto target = folder / "preset.gxp";
    ASSERT_TRUE (target.replaceWithText ("old"));

    const auto refused = GxSafeFile::write (target,
                                            [] (juce::OutputStream& out)
                                            {
                                                out.writeText ("new", false, false, nullptr);
                                                return false;
                                            });
    EXPECT_FALSE (refused);
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Targets that cannot be written at all.
    EXPECT_FALSE (GxSafeFile::writeXml (*makeDocument (1), (folder / "missing").getChildFile ("x.gxx")));
    EXPECT_FALSE (GxSafeFile::writeXml (*makeDocument (1), folder.getFile()));
    EXPECT_FALSE (GxSafeFile::writeXml (*makeDocument (1), juce::File()));
}

TEST (GxSafeFile, ADiskThatFillsUpKeepsTheOldFileAndReportsFailure)
{
    GxTempFolder folder;
    const auto target = folder / "preset.gxp";

    // About seven kilobytes, like a preset: more than one buffer's worth would hide nothing, less would never
    // leave a partial page behind.
    juce::XmlElement document ("Doc");
    for (int i = 0; i < 300; ++i)
        document.createNewChildElement ("Step")->setAttribute ("value", i);

    ASSERT_TRUE (GxSafeFile::writeXml (document, target));
    juce::MemoryBlock whole;
    ASSERT_TRUE (target.loadFileAsData (whole));
    ASSERT_GT (whole.getSize(), 4096u);

    for (const juce::int64 free :
         { 0, 1, 4095, 4096, (int) whole.getSize() - 1, (int) whole.getSize(), (int) whole.getSize() + 1 })
    {
        SCOPED_TRACE (free);
        ASSERT_TRUE (target.replaceWithText ("old"));

        GxCheckedFileStream::limitFreeSpaceForTesting (free);
        const auto written = GxSafeFile::writeXml (document, target);
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);

        juce::MemoryBlock now;
        ASSERT_TRUE (target.loadFileAsData (now));
        EXPECT_EQ (written, free >= (juce::int64) whole.getSize());
        EXPECT_TRUE (written ? now == whole : now == juce::MemoryBlock ("old", 3));
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (GxCheckedFileStream, EveryFailureSticksAndIsReported)
{
    GxTempFolder folder;
    std::atomic<bool> flag { false };

    {
        GxCheckedFileStream out (folder / "a", &flag);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.write ("0123456789abcdef", 16));
        GxCheckedFileStream::limitFreeSpaceForTesting (10);
        out.flush();
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
        EXPECT_TRUE (out.failed()) << "ten of sixteen bytes went out";
        EXPECT_FALSE (out.write ("z", 1)) << "room again changes nothing";
        EXPECT_FALSE (out.finish());
    }
    EXPECT_TRUE (flag.load());

    // The last buffer only goes out when the stream is finished or destroyed, as when a writer owns it.
    flag = false;
    {
        GxCheckedFileStream out (folder / "b", &flag);
        ASSERT_TRUE (out.write ("header", 6));
        GxCheckedFileStream::limitFreeSpaceForTesting (3);
    }
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    EXPECT_TRUE (flag.load());

    // An existing name is never written through: temporaries are always new files.
    GxCheckedFileStream existing (folder / "a");
    EXPECT_FALSE (existing.openedOk());
    EXPECT_FALSE (existing.finish());
}

TEST (GxCheckedFileStream, WritebackOnTheWayKeepsTheFileWholeAndFailuresReported)
{
    GxTempFolder folder;
    juce::MemoryBlock expected;

    {
        GxCheckedFileStream out (folder / "a");
        for (int piece = 0; piece < 40; ++piece)
        {
            // Pieces below and above the buffer's size, with a writeback after each, and a rewritten header.
            juce::MemoryBlock bytes ((size_t) (piece % 2 == 0 ? 100 : 50000), true);
            std::memset (bytes.getData(), 'a' + piece % 26, bytes.getSize());
            ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
            expected.append (bytes.getData(), bytes.getSize());
            out.startWriteback();
        }

        ASSERT_TRUE (out.setPosition (0));
        ASSERT_TRUE (out.write ("HEAD", 4));
        std::memcpy (expected.getData(), "HEAD", 4);
        EXPECT_TRUE (out.finish());
    }

    juce::MemoryBlock written;
    ASSERT_TRUE ((folder / "a").loadFileAsData (written));
    EXPECT_TRUE (written == expected);

    // A write that fails while buffered is not hidden by a writeback.
    GxCheckedFileStream out (folder / "b");
    ASSERT_TRUE (out.write ("0123456789", 10));
    GxCheckedFileStream::limitFreeSpaceForTesting (4);
    out.startWriteback();
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    EXPECT_TRUE (out.failed());
    EXPECT_FALSE (out.finish());
}

TEST (GxSafeFile, TemporariesNoWriterHoldsAreRemovedAndHeldOnesStay)
{
    GxTempFolder folder;
    const auto target = folder / "library.gxx";

    const auto ours = GxSafeFile::claimTemporaryFor (target);
    ASSERT_TRUE (ours.isHeld());
    const auto name = ours.getFile().getFileName();
    ASSERT_TRUE (name.startsWith (".library.gxx.") && name.endsWith (".gxtmp")) << name;
    ASSERT_FALSE (name.contains (juce::String ((int) ::getpid()) + "-")) << name;

    // What a writer that was stopped left: one of ours no lock holds, and one in the form earlier versions wrote,
    // naming a process no system can have.
    const juce::File abandoned[] = { GxSafeFile::temporaryFor (target),
                                     folder / ".library.gxx.999999999-1-ab12.gxtmp" };
    // Earlier versions lock nothing: one naming a process that runs may be written now.
    const auto earlierRunning = ".library.gxx." + juce::String ((int) ::getpid()) + "-1-ab12.gxtmp";
    const juce::File kept[] = { folder / "library.gxx",
                                folder / ".library.gxx.gxtmp",
                                folder / ".x.notanumber-1.gxtmp",
                                folder / "visible.1-2.gxtmp.wav",
                                folder / ".x.0123456789abcdef0123456789abcdeg.gxtmp",
                                folder / earlierRunning,
                                folder / ".library.gxx.1-7-cd34.gxtmp" };

    for (const auto& file : abandoned)
        ASSERT_TRUE (file.replaceWithText ("half"));
    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("keep"));

    EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder.getFile()), 2);
    for (const auto& file : abandoned)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
    EXPECT_TRUE (ours.getFile().existsAsFile());

    EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder / "missing"), 0);
}

TEST (GxSafeFile, AWriteHoldsItsTemporaryAgainstAnotherCopysCleanUp)
{
    GxTempFolder folder;
    const auto target = folder / "library.gxx";
    int removedMeanwhile = -1;

    ASSERT_TRUE (GxSafeFile::write (target,
                                    [&folder, &removedMeanwhile] (juce::OutputStream& out)
                                    {
                                        removedMeanwhile = GxSafeFile::removeAbandonedTemporaries (folder.getFile());
                                        return out.writeText ("whole", false, false, nullptr);
                                    }));
    EXPECT_EQ (removedMeanwhile, 0);
    EXPECT_EQ (target.loadFileAsString(), "whole");
}

// A network home whose lock service does not answer (ENOLCK), or a file system without locks: every save works as
// anywhere else, and another copy's clean-up keeps a temporary it cannot tell abandoned until it is old.
TEST (GxSafeFile, WritesWhereTheFileSystemRefusesLocks)
{
    const juce::ScopeGuard restore { []
                                     {
                                         GxOwnedFile::refuseLocksForTesting (0);
                                         GxOwnedFile::ageFilesForTesting (0);
                                     } };

    for (const auto refusal : { ENOLCK, EOPNOTSUPP, ENOSYS })
    {
        SCOPED_TRACE (std::strerror (refusal));
        GxTempFolder folder;
        const auto target = folder / "preset.gxp";
        GxOwnedFile::refuseLocksForTesting (refusal);

        ASSERT_TRUE (GxSafeFile::writeXml (*makeDocument (7), target));
        EXPECT_EQ (readValue (target), 7);
        ASSERT_TRUE (GxSafeFile::writeIndexXml (*makeDocument (8), target));
        EXPECT_EQ (readValue (target), 8);

        int removedMeanwhile = -1;
        ASSERT_TRUE (GxSafeFile::write (target,
                                        [&] (juce::OutputStream& out)
                                        {
                                            removedMeanwhile =
                                                GxSafeFile::removeAbandonedTemporaries (folder.getFile());
                                            return out.writeText ("whole", false, false, nullptr);
                                        }));
        EXPECT_EQ (removedMeanwhile, 0);
        EXPECT_EQ (target.loadFileAsString(), "whole");

        EXPECT_FALSE (GxSafeFile::write (target, [] (juce::OutputStream&) { return false; }));
        EXPECT_EQ (target.loadFileAsString(), "whole");
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        // A temporary its writer left: kept while young, for nothing tells whether the writer is still at work.
        auto left = GxSafeFile::claimTemporaryFor (target);
        ASSERT_TRUE (left.isHeld());
        EXPECT_FALSE (left.isLocked());
        left.release();
        GxOwnedFile::ageFilesForTesting (0);
        EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder.getFile()), 0);
        GxOwnedFile::ageFilesForTesting (GxOwnedFile::youngSeconds + 60);
        EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder.getFile()), 1);
        GxOwnedFile::ageFilesForTesting (0);
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (GxSafeFile, OnlyRegularFilesCountAsFiles)
{
    GxTempFolder folder;
    const auto plain = folder / "a.wav";
    ASSERT_TRUE (plain.replaceWithText ("x"));
    ASSERT_EQ (::mkfifo ((folder / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (plain.createSymbolicLink (folder / "link.wav", true));
    ASSERT_TRUE ((folder / "pipe.wav").createSymbolicLink (folder / "pipelink.wav", true));

    EXPECT_TRUE (GxSafeFile::isRegularFile (plain));
    EXPECT_TRUE (GxSafeFile::isRegularFile (folder / "link.wav"));
    EXPECT_FALSE (GxSafeFile::isRegularFile (folder / "pipe.wav"));
    EXPECT_FALSE (GxSafeFile::isRegularFile (folder / "pipelink.wav"));
    EXPECT_FALSE (GxSafeFile::isRegularFile (folder.getFile()));
    EXPECT_FALSE (GxSafeFile::isRegularFile (folder / "missing.wav"));
    EXPECT_FALSE (GxSafeFile::isRegularFile (juce::File ("/dev/zero")));
    EXPECT_FALSE (GxSafeFile::isRegularFile (juce::File()));
}

// An index the writer lets through is one its reader takes; a larger one is refused before it replaces anything.
TEST (GxSafeFile, IndexesLargerThanTheirReaderTakesAreNotWritten)
{
    GxTempFolder folder;
    const auto target = folder / "slibrary.gxx";

    // Shared text: two entries of half the bound each, without holding the bound twice in memory.
    const juce::String half (std::string (GxXmlValues::maxIndexBytes / 2, 'x'));

    struct Case
    {
        const char* name;
        juce::StringArray texts;
        bool written;
    };

    const Case cases[] = {
        { "a small index", { "/a.wav", "/b.wav" }, true },
        { "larger than the bound", { half, half }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (target.replaceWithText ("old"));

        juce::XmlElement document ("Doc");
        for (const auto& text : c.texts)
            document.createNewChildElement ("U")->addTextElement (text);

        EXPECT_EQ (GxSafeFile::writeIndexXml (document, target), c.written);
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        if (! c.written)
        {
            EXPECT_EQ (target.loadFileAsString(), "old");
            continue;
        }

        EXPECT_LE (target.getSize(), (juce::int64) GxXmlValues::maxIndexBytes);
        const auto read = GxXmlValues::parseIndexFile (target);
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (&document, false));
    }
}

// A file that could not be read moves to a name of its own, numbered above every earlier kept file; where it cannot
// move, it stays as it was and the caller hears so.
TEST (GxSafeFile, UnreadableFilesAreSetAsideUnderAFreeName)
{
    const juce::String longName = juce::String::repeatedString ("n", 248) + ".gxx";

    struct Case
    {
        const char* name;
        juce::String file;
        juce::StringArray taken;
        juce::String expected;
    };

    const Case cases[] = {
        { "a free name", "slibrary.gxx", {}, "slibrary.unreadable.gxx" },
        { "the first name taken", "slibrary.gxx", { "slibrary.unreadable.gxx" }, "slibrary.unreadable(2).gxx" },
        { "two names taken, one by a folder",
          "library.gxx",
          { "library.unreadable.gxx", "library.unreadable(2).gxx/" },
          "library.unreadable(3).gxx" },
        { "numbered above the newest", "slibrary.gxx", { "slibrary.unreadable(3).gxx" }, "slibrary.unreadable(4).gxx" },
        { "a name too long to grow", longName, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        // Written in place: the framework's replaceWithText goes through a sibling of a longer name.
        const auto file = folder / c.file;
        ASSERT_TRUE (file.appendText ("damaged"));

        for (const auto& taken : c.taken)
        {
            if (taken.endsWithChar ('/'))
                ASSERT_TRUE ((folder / taken.dropLastCharacters (1)).getChildFile ("kept").create().wasOk());
            else
                ASSERT_TRUE ((folder / taken).replaceWithText ("kept before"));
        }

        const auto kept = GxSafeFile::setAside (file);

        if (c.expected.isEmpty())
        {
            EXPECT_EQ (kept, juce::File());
            EXPECT_EQ (file.loadFileAsString(), "damaged");
        }
        else
        {
            EXPECT_EQ (kept, folder / c.expected);
            EXPECT_EQ (kept.loadFileAsString(), "damaged");
            EXPECT_FALSE (file.exists());
        }

        // Nothing kept earlier was touched.
        for (const auto& taken : c.taken)
            if (! taken.endsWithChar ('/'))
            {
                EXPECT_EQ ((folder / taken).loadFileAsString(), "kept before");
            }
    }

    GxTempFolder folder;
    EXPECT_EQ (GxSafeFile::setAside (folder / "missing.gxx"), juce::File());
    EXPECT_EQ (GxSafeFile::setAside (folder.getFile()), juce::File());
}

namespace
{
juce::String setAsideName (int number)
{
    return number == 1 ? juce::String ("slibrary.unreadable.gxx")
                       : "slibrary.unreadable(" + juce::String (number) + ").gxx";
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

// Every start with a damaged index sets one aside: only the newest few stay, however many there were, and nothing
// but copies named exactly as setAside names them for that very index is ever removed.
TEST (GxSafeFile, OnlyTheNewestSetAsideCopiesStay)
{
    struct Case
    {
        const char* name;
        int existing;
        int setAsides;
    };

    const Case cases[] = {
        { "twenty starts with a damaged index", 0, 20 },
        { "a thousand copies there already", 1000, 1 },
        { "fewer than the bound", 1, 2 },
    };

    // The user's own files, the other index's copies, and names near ours that setAside never gives.
    const juce::StringArray others { "slibrary.unreadable.txt",     "library.unreadable.gxx",
                                     "library.unreadable(2).gxx",   "Slibrary.unreadable(2).gxx",
                                     "slibrary.unreadable(01).gxx", "slibrary.unreadable(1).gxx",
                                     "slibrary.unreadable().gxx",   "slibrary.unreadable(x).gxx",
                                     "my slibrary.unreadable.gxx",  "slibrary.unreadable(3).gxx.bak",
                                     "slibrary.gxx.unreadable" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        for (const auto& name : others)
            ASSERT_TRUE ((folder / name).replaceWithText ("the user's"));

        // Copies are numbered 1, 2, ... in the order they were set aside; the last ones hold the newest content.
        juce::StringArray contents;
        for (int number = 1; number <= c.existing; ++number)
        {
            contents.add ("old " + juce::String (number));
            ASSERT_TRUE ((folder / setAsideName (number)).replaceWithText (contents[number - 1]));
        }

        for (int start = 1; start <= c.setAsides; ++start)
        {
            contents.add ("damaged " + juce::String (start));
            ASSERT_TRUE ((folder / "slibrary.gxx").replaceWithText (contents[contents.size() - 1]));
            ASSERT_EQ (GxSafeFile::setAside (folder / "slibrary.gxx"), folder / setAsideName (contents.size()));
        }

        auto expected = others;
        const auto firstKept = juce::jmax (1, contents.size() - GxSafeFile::maxSetAsideCopies + 1);
        for (int number = firstKept; number <= contents.size(); ++number)
        {
            expected.add (setAsideName (number));
            EXPECT_EQ ((folder / setAsideName (number)).loadFileAsString(), contents[number - 1]);
        }

        expected.sort (false);
        EXPECT_EQ (namesIn (folder.getFile()), expected);
        for (const auto& name : others)
            EXPECT_EQ ((folder / name).loadFileAsString(), "the user's") << name;
    }
}

// A folder or a link that bears a copy's name is no copy: it is never removed, and the numbering steps over it.
TEST (GxSafeFile, SetAsideRemovesNoFolderOrLinkNamedAsACopy)
{
    GxTempFolder folder;
    ASSERT_TRUE ((folder / setAsideName (1)).createDirectory().wasOk());
    ASSERT_TRUE ((folder / setAsideName (1)).getChildFile ("inside").replaceWithText ("the user's"));
    ASSERT_TRUE ((folder / "mine.gxx").replaceWithText ("the user's"));
    ASSERT_TRUE ((folder / "mine.gxx").createSymbolicLink (folder / setAsideName (2), true));

    for (int start = 1; start <= 8; ++start)
    {
        ASSERT_TRUE ((folder / "slibrary.gxx").replaceWithText ("damaged"));
        ASSERT_EQ (GxSafeFile::setAside (folder / "slibrary.gxx"), folder / setAsideName (start + 2));
    }

    EXPECT_EQ ((folder / setAsideName (1)).getChildFile ("inside").loadFileAsString(), "the user's");
    EXPECT_TRUE ((folder / setAsideName (2)).isSymbolicLink());
    EXPECT_EQ ((folder / "mine.gxx").loadFileAsString(), "the user's");
    EXPECT_EQ (namesIn (folder.getFile()).size(), 3 + GxSafeFile::maxSetAsideCopies);
}

namespace
{
// Makes the links of a case under root: "@" starts a target given from root as an absolute path.
bool makeLink (const juce::File& root, const juce::String& link, const juce::String& target)
{
    const auto raw = target.startsWithChar ('@') ? root.getChildFile (target.substring (1)).getFullPathName() : target;
    return ::symlink (raw.toRawUTF8(), root.getChildFile (link).getFullPathName().toRawUTF8()) == 0;
}

int temporariesUnder (const juce::File& root)
{
    return root.getNumberOfChildFiles (juce::File::findFiles, "*.gxtmp")
           + root.getChildFile ("app").getNumberOfChildFiles (juce::File::findFiles, "*.gxtmp")
           + root.getChildFile ("sync").getNumberOfChildFiles (juce::File::findFiles, "*.gxtmp");
}
} // namespace

// An index that is a link into another folder (a synced one, say) stays a link: every write changes the file it
// leads to, which may not exist yet. A damaged file there is set aside beside it, so the next write makes a fresh
// one there and the link goes on leading to it.
TEST (GxSafeFile, AnIndexReachedThroughLinksStaysLinked)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> links;
    };

    const Case cases[] = {
        { "a link into another folder", { { "app/slibrary.gxx", "@sync/shared.gxx" } } },
        { "a relative link", { { "app/slibrary.gxx", "../sync/shared.gxx" } } },
        { "a chain of two links", { { "app/slibrary.gxx", "middle.gxx" }, { "app/middle.gxx", "@sync/shared.gxx" } } },
        // The kernel takes ".." after a linked folder from where that link leads, not from the link's own folder.
        { "a relative link through a linked folder",
          { { "app/inner", "@sync/inner" }, { "app/slibrary.gxx", "inner/../shared.gxx" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto root = folder.getFile();
        ASSERT_TRUE ((folder / "app").createDirectory().wasOk());
        ASSERT_TRUE ((folder / "sync/inner").createDirectory().wasOk());
        for (const auto& [link, target] : c.links)
            ASSERT_TRUE (makeLink (root, link, target));

        const auto index = folder / "app/slibrary.gxx";
        const auto shared = folder / "sync/shared.gxx";
        EXPECT_EQ (GxSafeFile::resolvedTarget (index), shared);

        for (const auto value : { 1, 2 })
        {
            ASSERT_TRUE (GxSafeFile::writeIndexXml (*makeDocument (value), index));
            EXPECT_TRUE (index.isSymbolicLink());
            EXPECT_EQ (readValue (shared), value);
        }
        EXPECT_EQ (temporariesUnder (root), 0);

        ASSERT_TRUE (shared.replaceWithText ("damaged"));
        juce::File keptAs;
        EXPECT_EQ (GxSafeFile::readIndexOrSetAside (index, "Doc", keptAs), nullptr);
        EXPECT_EQ (keptAs, folder / "sync/shared.unreadable.gxx");
        EXPECT_EQ (keptAs.loadFileAsString(), "damaged");

        ASSERT_TRUE (GxSafeFile::writeIndexXml (*makeDocument (3), index));
        EXPECT_TRUE (index.isSymbolicLink());
        EXPECT_EQ (readValue (shared), 3);
        EXPECT_FALSE ((folder / "app/slibrary.unreadable.gxx").exists());
    }

    // Links that lead round in a circle lead nowhere: nothing is written and both stay.
    GxTempFolder folder;
    ASSERT_TRUE (makeLink (folder.getFile(), "a.gxx", "b.gxx"));
    ASSERT_TRUE (makeLink (folder.getFile(), "b.gxx", "a.gxx"));
    EXPECT_EQ (GxSafeFile::resolvedTarget (folder / "a.gxx"), juce::File());
    EXPECT_FALSE (GxSafeFile::writeXml (*makeDocument (1), folder / "a.gxx"));
    EXPECT_TRUE ((folder / "a.gxx").isSymbolicLink());
    EXPECT_TRUE ((folder / "b.gxx").isSymbolicLink());
}

namespace
{
/** While it lives, moves find no no-replace rename and no hard links, as on exFAT. */
struct WithoutNoReplaceRename
{
    WithoutNoReplaceRename() { GxSafeFile::pretendNoReplaceRenameMissingForTesting (true); }
    ~WithoutNoReplaceRename() { GxSafeFile::pretendNoReplaceRenameMissingForTesting (false); }
};

// A file holding text, or a folder holding a file of that text.
bool makeEntry (const juce::File& place, bool isFolder, const juce::String& text)
{
    if (! isFolder)
        return place.replaceWithText (text);

    return place.createDirectory().wasOk() && place.getChildFile ("inside").replaceWithText (text);
}

juce::String textOf (const juce::File& place)
{
    return place.isDirectory() ? place.getChildFile ("inside").loadFileAsString() : place.loadFileAsString();
}
} // namespace

// Moves on a file system with no rename that refuses to replace and no hard links still never replace anything,
// and a taken name is told as one.
TEST (GxSafeFile, MovesNeverReplaceWithOrWithoutANoReplaceRename)
{
    enum class Taken
    {
        free,
        byFile,
        byEmptyFolder,
        byFolder,
        noFolder
    };

    struct Case
    {
        const char* name;
        bool movesFolder;
        Taken taken;
        int error;
    };

    const Case cases[] = {
        { "a file to a free name", false, Taken::free, 0 },
        { "a folder to a free name", true, Taken::free, 0 },
        { "a file to a name a file holds", false, Taken::byFile, EEXIST },
        { "a file to a name a folder holds", false, Taken::byFolder, EEXIST },
        { "a folder to a name a file holds", true, Taken::byFile, EEXIST },
        { "a folder to a name an empty folder holds", true, Taken::byEmptyFolder, EEXIST },
        { "a file into a missing folder", false, Taken::noFolder, ENOENT },
    };

    for (const auto isMissing : { false, true })
    {
        const auto guard = isMissing ? std::make_unique<WithoutNoReplaceRename>() : nullptr;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (isMissing ? ", without a no-replace rename" : ""));
            GxTempFolder folder;
            const auto from = folder / "staged";
            const auto to = c.taken == Taken::noFolder ? folder / "missing/placed" : folder / "placed";
            ASSERT_TRUE (makeEntry (from, c.movesFolder, "moved"));

            if (c.taken == Taken::byFile || c.taken == Taken::byFolder)
            {
                ASSERT_TRUE (makeEntry (to, c.taken == Taken::byFolder, "theirs"));
            }
            if (c.taken == Taken::byEmptyFolder)
            {
                ASSERT_TRUE (to.createDirectory().wasOk());
            }

            errno = 0;
            const auto moved = GxSafeFile::moveWithoutReplacing (from, to);
            const auto error = errno;

            EXPECT_EQ (moved, c.error == 0);
            if (moved)
            {
                EXPECT_EQ (textOf (to), "moved");
                EXPECT_FALSE (from.exists());
                continue;
            }

            EXPECT_EQ (error, c.error);
            EXPECT_EQ (textOf (from), "moved");
            if (c.taken == Taken::byEmptyFolder)
            {
                EXPECT_EQ (to.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            }
            else if (c.taken != Taken::noFolder)
            {
                EXPECT_EQ (textOf (to), "theirs");
            }

            EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                       c.taken == Taken::noFolder ? 1 : 2);
        }
    }
}

// Where a move fails after its name was claimed, the placeholder it made goes again, and the cause stays in errno.
TEST (GxSafeFile, AFailedMoveWithoutNoReplaceRenameTakesBackItsPlaceholder)
{
    const WithoutNoReplaceRename guard;
    GxTempFolder folder;
    ASSERT_TRUE (makeEntry (folder / "kit", true, "mine"));

    // A folder cannot move into itself: the placeholder is made inside it, then the rename is refused.
    errno = 0;
    EXPECT_FALSE (GxSafeFile::moveWithoutReplacing (folder / "kit", folder / "kit/kit"));
    EXPECT_EQ (errno, EINVAL);
    EXPECT_FALSE ((folder / "kit/kit").exists());
    EXPECT_EQ (textOf (folder / "kit"), "mine");
}

// Without a no-replace rename the move claims its name by making the file: a save (by rename, as every writer of
// ours saves) that lands on the name at any step of the move is kept, and the move is told the name is taken.
TEST (GxSafeFile, ASaveLandingOnAClaimedNameIsKeptAndTheMoveSaysTheNameIsTaken)
{
    const WithoutNoReplaceRename guard;

    for (const auto step : { GxSafeFile::ClaimStep::claimed, GxSafeFile::ClaimStep::filled })
    {
        SCOPED_TRACE (step == GxSafeFile::ClaimStep::claimed ? "once claimed" : "once filled");
        GxTempFolder folder;
        const auto from = folder / "staged.wav";
        const auto to = folder / "kick.wav";
        ASSERT_TRUE (from.replaceWithText ("moved"));

        GxSafeFile::setClaimStepHookForTesting (
            [&] (const juce::File& target, GxSafeFile::ClaimStep reached)
            {
                if (reached == step && target == to)
                {
                    EXPECT_TRUE (to.getSiblingFile ("save").replaceWithText ("theirs")
                                 && to.getSiblingFile ("save").moveFileTo (to));
                }
            });

        errno = 0;
        const auto moved = GxSafeFile::moveWithoutReplacing (from, to);
        const auto error = errno;
        GxSafeFile::setClaimStepHookForTesting (nullptr);

        EXPECT_FALSE (moved);
        EXPECT_EQ (error, EEXIST);
        EXPECT_EQ (to.loadFileAsString(), "theirs");
        EXPECT_EQ (from.loadFileAsString(), "moved");
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    }
}

// A move that has to copy keeps what tells the file apart (its size, bytes and times) and its permissions.
TEST (GxSafeFile, AMoveWithoutNoReplaceRenameKeepsTheFilesIdentity)
{
    const WithoutNoReplaceRename guard;
    GxTempFolder folder;
    const auto from = folder / "staged.wav";
    const auto to = folder / "kick.wav";
    ASSERT_TRUE (from.replaceWithText (juce::String::repeatedString ("kick", 50000)));
    ASSERT_TRUE (from.setLastModificationTime (juce::Time (2021, 3, 4, 5, 6, 7, 891)));
    ASSERT_EQ (::chmod (from.getFullPathName().toRawUTF8(), 0640), 0);
    const auto before = GxFileIdentity::of (from);
    ASSERT_TRUE (before.has_value());

    ASSERT_TRUE (GxSafeFile::moveWithoutReplacing (from, to));

    const auto after = GxFileIdentity::of (to);
    ASSERT_TRUE (after.has_value());
    EXPECT_TRUE (after->matches (*before));
    EXPECT_EQ (after->modifiedNs, before->modifiedNs);
    struct stat info
    {};
    ASSERT_EQ (::stat (to.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_FALSE (from.exists());
}

// A FUSE FAT driver has no fchmod (ENOSYS); the kernel's FAT driver refuses a mode or time it cannot hold (EPERM):
// the bytes still move whole, and nothing stays at the old place.
TEST (GxSafeFile, AMoveOntoAFatDriveThatRefusesPermissionsOrTimesStillPlacesTheBytes)
{
    struct Case
    {
        const char* what;
        int modeError, timesError;
    };

    const Case cases[] = {
        { "no fchmod (FUSE)", ENOSYS, 0 },
        { "a mode refused (kernel FAT)", EPERM, 0 },
        { "times refused", 0, EPERM },
        { "neither taken", ENOSYS, ENOSYS },
    };

    const WithoutNoReplaceRename guard;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto from = folder / "staged.wav";
        const auto to = folder / "kick.wav";
        const auto bytes = juce::String::repeatedString ("kick", 50000);
        ASSERT_TRUE (from.replaceWithText (bytes));

        GxSafeFile::failClaimAttributesForTesting (c.modeError, c.timesError);
        const auto moved = GxSafeFile::moveWithoutReplacing (from, to);
        GxSafeFile::failClaimAttributesForTesting (0, 0);

        EXPECT_TRUE (moved);
        EXPECT_EQ (to.loadFileAsString(), bytes);
        EXPECT_FALSE (from.exists());
    }
}

TEST (GxSafeFile, SetAsideWorksWithoutANoReplaceRename)
{
    const WithoutNoReplaceRename guard;
    GxTempFolder folder;
    ASSERT_TRUE ((folder / "slibrary.unreadable.gxx").replaceWithText ("kept before"));

    for (int start = 1; start <= GxSafeFile::maxSetAsideCopies + 2; ++start)
    {
        ASSERT_TRUE ((folder / "slibrary.gxx").replaceWithText ("damaged " + juce::String (start)));
        const auto kept = GxSafeFile::setAside (folder / "slibrary.gxx");
        EXPECT_EQ (kept, folder / setAsideName (start + 1));
        EXPECT_EQ (kept.loadFileAsString(), "damaged " + juce::String (start));
        EXPECT_FALSE ((folder / "slibrary.gxx").exists());
    }

    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               GxSafeFile::maxSetAsideCopies);
}

// Only a full disk or quota is a full drive; the user hears a taken name, a name the drive cannot hold, a missing
// permission, a refusal or a read-only place as such.
TEST (GxSafeFile, FailuresAreToldByTheirCause)
{
    struct Case
    {
        int error;
        GxFileFailure failure;
    };

    const Case cases[] = {
        { 0, GxFileFailure::none },
        { ENOSPC, GxFileFailure::diskFull },
        { EDQUOT, GxFileFailure::diskFull },
        { EEXIST, GxFileFailure::nameTaken },
        { ENOTEMPTY, GxFileFailure::nameTaken },
        { EISDIR, GxFileFailure::nameTaken },
        { EROFS, GxFileFailure::readOnly },
        { EACCES, GxFileFailure::noPermission },
        { EPERM, GxFileFailure::noPermission },
        { EINVAL, GxFileFailure::badName },
        { ENAMETOOLONG, GxFileFailure::badName },
        { EILSEQ, GxFileFailure::badName },
        { EOPNOTSUPP, GxFileFailure::refused },
        { EXDEV, GxFileFailure::refused },
        { EFBIG, GxFileFailure::refused },
        { EMLINK, GxFileFailure::refused },
        { ENOENT, GxFileFailure::missing },
        { ENOTDIR, GxFileFailure::missing },
        { EIO, GxFileFailure::other },
        { ENOMEM, GxFileFailure::other },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GxSafeFile::failureOf (c.error), c.failure) << std::strerror (c.error);

    // A file renamed onto a folder's name.
    GxTempFolder folder;
    ASSERT_TRUE ((folder / "a").replaceWithText ("x"));
    ASSERT_TRUE ((folder / "b").createDirectory().wasOk());
    ASSERT_NE (std::rename ((folder / "a").getFullPathName().toRawUTF8(), (folder / "b").getFullPathName().toRawUTF8()),
               0);
    EXPECT_EQ (GxSafeFile::failureOf (errno), GxFileFailure::nameTaken);
}

// A failed write leaves errno as the failing step set it, so the user hears the true cause: the clean-up of the
// temporary file looks the file up, and that look-up must not speak for the write.
TEST (GxSafeFile, AFailedWriteLeavesItsCauseInErrno)
{
    GxTempFolder folder;
    GxSmallFileSystem drive (folder / "drive", "1m");
    if (! drive.mounted())
        GTEST_SKIP() << "this process may not mount a file system";

    const auto target = (folder / "drive").getChildFile ("index.gxx");
    const auto document = makeDocument (1);

    struct Case
    {
        const char* what;
        std::function<void()> before, after;
        GxFileFailure failure;
    };

    const Case cases[] = {
        { "a full drive", [] { GxCheckedFileStream::limitFreeSpaceForTesting (10); },
          [] { GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt); }, GxFileFailure::diskFull },
        { "a read-only drive", [&] { ASSERT_TRUE (drive.setReadOnly (true)); },
          [&] { ASSERT_TRUE (drive.setReadOnly (false)); }, GxFileFailure::readOnly },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        errno = 0;
        const auto written = GxSafeFile::writeXml (*document, target);
        const auto cause = errno;
        c.after();

        EXPECT_FALSE (written);
        EXPECT_EQ (GxSafeFile::failureOf (cause), c.failure) << std::strerror (cause);
        EXPECT_FALSE (target.exists());
    }
}
