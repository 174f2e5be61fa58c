#include "core/GxLatestFileWriter.h"

#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "support/GxPoolGate.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Each document handed in with a completion hears the result of the write that carried it: its own, or that of a
// later document that replaced it while it waited.
TEST (GxLatestFileWriterCompletion, EachDocumentHearsTheResultOfTheWriteThatCarriedIt)
{
    struct Case
    {
        const char* what;
        std::vector<int> values; // written in this order while the pool is held; a negative value fails its write
        bool written;
        bool destroyWriter; // the writer goes instead of being flushed
    };

    const Case cases[] = {
        { "one document written", { 1 }, true, false },
        { "one document refused", { -1 }, false, false },
        { "a refused document replaced by a written one", { -1, 2 }, true, false },
        { "a written document replaced by a refused one", { 1, -2 }, false, false },
        { "three documents, the last written", { 1, 2, 3 }, true, false },
        { "waiting when the writer goes, written", { 1, 2 }, true, true },
        { "waiting when the writer goes, refused", { 1, -2 }, false, true },
    };

    juce::SharedResourcePointer<GxThreadPool> pool;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto target = folder / "index.gxx";

        auto writer = std::make_unique<GxLatestFileWriter> (
            *pool, target,
            [] (const juce::XmlElement& document, const juce::File& file)
            { return document.getIntAttribute ("value") >= 0 && GxSafeFile::writeXml (document, file); });

        std::vector<int> results (c.values.size(), -1);
        {
            // Held, so that every document is handed in before the first write runs.
            GxPoolGate gate;
            ASSERT_TRUE (gate.waitUntilHeld());

            for (size_t i = 0; i < c.values.size(); ++i)
            {
                auto document = std::make_unique<juce::XmlElement> ("Doc");
                document->setAttribute ("value", c.values[i]);
                writer->write (std::move (document), [&results, i] (bool written) { results[i] = written ? 1 : 0; });
            }

            if (c.destroyWriter)
                writer.reset();
        }

        if (writer != nullptr)
            writer->flush();

        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ (results[i], c.written ? 1 : 0) << "document " << i;

        EXPECT_EQ (target.existsAsFile(), c.written);
        writer.reset();
    }
}
