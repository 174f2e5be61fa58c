#include "core/GxCheckedFileStream.h"
#include "core/GxLatestFileWriter.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "core/GxXmlValues.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

TEST (GxSafeFile, TemporariesOfProcessesThatAreGoneAreRemoved)
{
    GxTempFolder folder;
    const auto target = folder / "library.gxx";

    // The id of a process that has ended.
    const auto child = ::fork();
    if (child == 0)
        ::_exit (0);
    ASSERT_GT (child, 0);
    ASSERT_EQ (::waitpid (child, nullptr, 0), child);

    const auto ours = GxSafeFile::temporaryFor (target);
    const auto name = ours.getFileName();
    const auto ownId = juce::String ((int) ::getpid());
    ASSERT_TRUE (name.startsWith (".library.gxx." + ownId + "-")) << name;

    const auto abandoned = folder / name.replace ("." + ownId + "-", "." + juce::String ((int) child) + "-");
    const juce::File kept[] = { ours, folder / "library.gxx", folder / ".library.gxx.gxtmp",
                                folder / ".x.notanumber-1.gxtmp", folder / "visible.1-2.gxtmp.wav" };

    ASSERT_TRUE (abandoned.replaceWithText ("half"));
    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("keep"));

    EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder.getFile()), 1);
    EXPECT_FALSE (abandoned.exists());
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();

    EXPECT_EQ (GxSafeFile::removeAbandonedTemporaries (folder / "missing"), 0);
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

TEST (GxLatestFileWriter, TheLastDocumentWins)
{
    GxTempFolder folder;
    const auto target = folder / "library.gxx";
    juce::SharedResourcePointer<GxThreadPool> pool;

    {
        GxLatestFileWriter writer (*pool, target);
        for (int i = 0; i < 200; ++i)
            writer.write (makeDocument (i));

        writer.flush();
        EXPECT_EQ (readValue (target), 199);
        EXPECT_TRUE (writer.lastWriteSucceeded());

        writer.write (makeDocument (1000));
    }

    // Destroying the writer wrote what was still waiting.
    EXPECT_EQ (readValue (target), 1000);
}

TEST (GxLatestFileWriter, WritesFromManyThreadsEndWhole)
{
    GxTempFolder folder;
    const auto target = folder / "slibrary.gxx";
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxLatestFileWriter writer (*pool, target);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&writer, t]
            {
                for (int i = 0; i < 100; ++i)
                    writer.write (makeDocument (t * 1000 + i));
            });

    for (auto& thread : threads)
        thread.join();

    writer.flush();

    // Whichever thread came last, the file is one whole document holding one of the final values.
    const auto value = readValue (target);
    EXPECT_TRUE (value == 99 || value == 1099 || value == 2099 || value == 3099) << value;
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

// A file that could not be read moves to a name of its own that no earlier kept file has; where it cannot move,
// it stays as it was and the caller hears so.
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

    juce::StringArray allTaken { "slibrary.unreadable.gxx" };
    for (int number = 2; number <= 1000; ++number)
        allTaken.add ("slibrary.unreadable(" + juce::String (number) + ").gxx");

    const Case cases[] = {
        { "a free name", "slibrary.gxx", {}, "slibrary.unreadable.gxx" },
        { "the first name taken", "slibrary.gxx", { "slibrary.unreadable.gxx" }, "slibrary.unreadable(2).gxx" },
        { "two names taken, one by a folder",
          "library.gxx",
          { "library.unreadable.gxx", "library.unreadable(2).gxx/" },
          "library.unreadable(3).gxx" },
        { "every name taken", "slibrary.gxx", allTaken, {} },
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
