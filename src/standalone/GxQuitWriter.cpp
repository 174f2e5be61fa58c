#include "standalone/GxQuitWriter.h"

#include "core/GxSafeFile.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct GxQuitWriter::Shared
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Outcome> outcomes;
};

namespace
{
bool writeDocument (const juce::XmlElement& content, const juce::File& target)
{
    // The folder may never have been made, or have gone since the start.
    return target.getParentDirectory().createDirectory().wasOk() && GxSafeFile::writeXml (content, target);
}

GxQuitWriter::Write& writeForTesting()
{
    static GxQuitWriter::Write write;
    return write;
}
} // namespace

GxQuitWriter::GxQuitWriter (std::vector<Document> documents) : shared (std::make_shared<Shared>())
{
    for (const auto& document : documents)
        shared->outcomes.push_back ({ document.name, document.target, Result::pending, std::nullopt });
    auto write = writeForTesting() != nullptr ? writeForTesting() : Write (writeDocument);

    // Detached: nothing may wait for a write that a drive holds. The thread owns the documents and shares only the
    // results, so whatever it outlives stays untouched.
    try
    {
        std::thread (
            [state = shared, documents = std::move (documents), write = std::move (write)]
            {
                for (size_t i = 0; i < documents.size(); ++i)
                {
                    const auto& document = documents[i];
                    // What the user is told of a failed write depends on it: a first run has no file to keep.
                    const auto hadVersion = document.target.existsAsFile();
                    {
                        const std::scoped_lock hold (state->lock);
                        state->outcomes[i].hadVersionBefore = hadVersion;
                    }
                    const auto isWritten = document.content != nullptr && write (*document.content, document.target);

                    const std::scoped_lock hold (state->lock);
                    state->outcomes[i].result = isWritten ? Result::written : Result::failed;
                    state->changed.notify_all();
                }
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: nothing was written, and the files from before stay.
        for (auto& outcome : shared->outcomes)
            outcome.result = Result::failed;
    }
}

GxQuitWriter::~GxQuitWriter() = default;

std::vector<GxQuitWriter::Outcome> GxQuitWriter::waitUntil (std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock hold (shared->lock);
    shared->changed.wait_until (hold, deadline,
                                [this]
                                {
                                    for (const auto& outcome : shared->outcomes)
                                        if (outcome.result == Result::pending)
                                            return false;
                                    return true;
                                });
    return shared->outcomes;
}

void GxQuitWriter::useWriteForTesting (Write write)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeForTesting() = std::move (write);
}
