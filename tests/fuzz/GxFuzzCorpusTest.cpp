#include "fuzz/GxFuzzDocument.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The fuzzer's saved inputs: hand-made seeds, the finds that added coverage, and the documents that once broke a
// reader. Each must go through its reader and leave the engine whole, in this build as in the sanitizer builds.
TEST (GxFuzzCorpusTest, EverySavedDocumentLeavesTheEngineWhole)
{
    const juce::File corpus (GX_FUZZ_CORPUS_DIR);
    auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << "no documents in " << corpus.getFullPathName();

    // A fixed order, so that a failure replays the same way.
    files.sort();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (gxFuzzDocument (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }

    gxFuzzDocumentRelease();
}
