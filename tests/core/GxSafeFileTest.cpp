#include "core/GxLatestFileWriter.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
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
