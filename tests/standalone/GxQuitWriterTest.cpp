#include "standalone/GxQuitWriter.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace
{
using Result = GxQuitWriter::Result;

/** A drive that holds every write until it answers; its state outlives the test's writer, as the writing thread
    does. Each write it lets through is done for real. */
class GxHeldWrites final
{
public:
    ~GxHeldWrites()
    {
        answer();
        GxQuitWriter::useWriteForTesting ({});
    }

    void install()
    {
        GxQuitWriter::useWriteForTesting (
            [s = state] (const juce::XmlElement& content, const juce::File& target)
            {
                ++s->started;
                s->answered.wait (-1);
                const auto isWritten = content.writeTo (target);
                if (++s->ended == 2)
                    s->bothEnded.signal();
                return isWritten;
            });
    }

    void answer() { state->answered.signal(); }
    bool waitForBothWrites() const { return state->bothEnded.wait (60000); }
    int getStarted() const { return state->started.load(); }

private:
    struct State
    {
        juce::WaitableEvent answered { true };
        juce::WaitableEvent bothEnded { true };
        std::atomic<int> started { 0 };
        std::atomic<int> ended { 0 };
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

class GxQuitWriterTest : public testing::Test
{
protected:
    static std::unique_ptr<juce::XmlElement> document (const juce::String& tag, int value)
    {
        auto xml = std::make_unique<juce::XmlElement> (tag);
        xml->setAttribute ("value", value);
        return xml;
    }

    std::vector<GxQuitWriter::Document> twoDocuments() const
    {
        std::vector<GxQuitWriter::Document> documents;
        documents.push_back ({ "the MIDI mappings", document ("MidiMappings", 1), mappings });
        documents.push_back ({ "the settings", document ("State", 2), state });
        return documents;
    }

    static std::vector<Result> resultsOf (const std::vector<GxQuitWriter::Outcome>& outcomes)
    {
        std::vector<Result> results;
        for (const auto& outcome : outcomes)
            results.push_back (outcome.result);
        return results;
    }

    static auto generously() { return std::chrono::steady_clock::now() + std::chrono::seconds (60); }

    // A folder of the test's own: these tests run side by side in processes of their own, and one that ends
    // would otherwise delete the folder another is still writing into.
    const GxTempFolder home;
    // The folder is not there yet: a quit makes it.
    const juce::File mappings = home / "Config/MidiMappings.gxx";
    const juce::File state = home / "Config/state.gxx";
};
} // namespace

TEST_F (GxQuitWriterTest, WritesEveryDocumentWholeMakingItsFolder)
{
    const GxQuitWriter writer (twoDocuments());
    const auto outcomes = writer.waitUntil (generously());

    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_EQ (outcomes[0].name, "the MIDI mappings");
    EXPECT_EQ (outcomes[1].target, state);
    EXPECT_EQ (resultsOf (outcomes), (std::vector { Result::written, Result::written }));

    const auto read = juce::parseXML (state);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (document ("State", 2).get(), false));
    EXPECT_EQ (juce::parseXML (mappings)->getIntAttribute ("value"), 1);
}

TEST_F (GxQuitWriterTest, AFailedWriteKeepsWhatWasThereAndTheNextStillRuns)
{
    // A folder holds the name of the first file: it cannot be replaced, and it stays.
    ASSERT_TRUE (mappings.createDirectory().wasOk());

    const GxQuitWriter writer (twoDocuments());
    const auto outcomes = writer.waitUntil (generously());

    EXPECT_EQ (resultsOf (outcomes), (std::vector { Result::failed, Result::written }));
    EXPECT_TRUE (mappings.isDirectory());
    EXPECT_TRUE (state.existsAsFile());
}

TEST_F (GxQuitWriterTest, ADriveThatDoesNotAnswerHoldsOnlyTheWritingThread)
{
    GxHeldWrites drive;
    drive.install();
    ASSERT_TRUE (state.create().wasOk());
    ASSERT_TRUE (state.replaceWithText ("before"));

    {
        const GxQuitWriter writer (twoDocuments());
        // The wait ends at its deadline though no write has ended.
        const auto outcomes = writer.waitUntil (std::chrono::steady_clock::now() + std::chrono::milliseconds (50));
        EXPECT_EQ (resultsOf (outcomes), (std::vector { Result::pending, Result::pending }));
        EXPECT_EQ (state.loadFileAsString(), "before");
    }

    // The writer has gone while its thread was held; once the drive answers, the thread finishes on its own.
    drive.answer();
    ASSERT_TRUE (drive.waitForBothWrites());
    EXPECT_EQ (drive.getStarted(), 2);
    const auto read = juce::parseXML (state);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getIntAttribute ("value"), 2);
}

// The next start tells whether a version from before was kept: the writer notes which files were there when their
// write began. A first run has none.
TEST_F (GxQuitWriterTest, AFailedWriteTellsWhetherAFileWasThereBeforeIt)
{
    ASSERT_TRUE (state.create().wasOk());
    ASSERT_TRUE (state.replaceWithText ("before"));
    GxQuitWriter::useWriteForTesting ([] (const juce::XmlElement&, const juce::File&) { return false; });

    const GxQuitWriter writer (twoDocuments());
    const auto outcomes = writer.waitUntil (generously());
    GxQuitWriter::useWriteForTesting ({});

    ASSERT_EQ (resultsOf (outcomes), (std::vector { Result::failed, Result::failed }));
    EXPECT_EQ (outcomes[0].hadVersionBefore, std::optional<bool> (false));
    EXPECT_EQ (outcomes[1].hadVersionBefore, std::optional<bool> (true));
    EXPECT_EQ (state.loadFileAsString(), "before");
}
