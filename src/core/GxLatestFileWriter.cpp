#include "core/GxLatestFileWriter.h"

#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"

#include <atomic>
#include <vector>

struct GxLatestFileWriter::State
{
    State (const juce::File& f, WriteFunction w) : file (f), writeDocument (std::move (w))
    {
        if (! writeDocument)
            writeDocument = [] (const juce::XmlElement& document, const juce::File& target)
            { return GxSafeFile::writeXml (document, target); };
    }

    const juce::File file;
    WriteFunction writeDocument;

    // Guards waiting and jobQueued; held only for pointer swaps.
    juce::CriticalSection queueLock;
    std::unique_ptr<juce::XmlElement> waiting;
    // Those of the waiting document and of the documents it replaced: each wants the result of the write that
    // carries its changes.
    std::vector<Completion> waitingCompletions;
    bool jobQueued = false;

    // Held across a whole write, so two writes of the same file never overlap.
    juce::CriticalSection writeLock;
    std::atomic<bool> lastSucceeded { true };
};

GxLatestFileWriter::GxLatestFileWriter (GxThreadPool& poolToUse, const juce::File& targetFile,
                                        WriteFunction writeFunction)
    : target (targetFile), state (std::make_shared<State> (targetFile, std::move (writeFunction))), pool (poolToUse)
{}

GxLatestFileWriter::~GxLatestFileWriter()
{
    flush();
}

void GxLatestFileWriter::write (std::unique_ptr<juce::XmlElement> document)
{
    write (std::move (document), {});
}

void GxLatestFileWriter::write (std::unique_ptr<juce::XmlElement> document, Completion whenWritten)
{
    if (document == nullptr)
        return;

    bool queueJob = false;
    {
        const juce::ScopedLock sl (state->queueLock);
        state->waiting = std::move (document);
        if (whenWritten)
            state->waitingCompletions.push_back (std::move (whenWritten));
        queueJob = ! state->jobQueued;
        state->jobQueued = true;
    }

    if (! queueJob)
        return;

    // The job keeps the state alive by itself: it may run after the writer is gone (flush has then emptied it).
    pool.addJob (std::function<void()> ([s = state] { writeWaiting (*s); }));
}

void GxLatestFileWriter::writeWaiting (State& s)
{
    const juce::ScopedLock writing (s.writeLock);

    for (;;)
    {
        std::unique_ptr<juce::XmlElement> document;
        std::vector<Completion> completions;
        {
            const juce::ScopedLock sl (s.queueLock);
            document = std::move (s.waiting);
            completions.swap (s.waitingCompletions);
            if (document == nullptr)
            {
                s.jobQueued = false;
                return;
            }
        }

        writeOne (s, *document, completions);
    }
}

void GxLatestFileWriter::writeOne (State& s, const juce::XmlElement& document,
                                   const std::vector<Completion>& completions)
{
    const auto written = s.writeDocument (document, s.file);
    s.lastSucceeded = written;

    for (const auto& completion : completions)
        completion (written);
}

void GxLatestFileWriter::flush()
{
    // Writing here rather than waiting for the job also covers a pool that drops queued jobs while it shuts down.
    // The job, when it runs later, finds nothing waiting.
    const juce::ScopedLock writing (state->writeLock);

    std::unique_ptr<juce::XmlElement> document;
    std::vector<Completion> completions;
    {
        const juce::ScopedLock sl (state->queueLock);
        document = std::move (state->waiting);
        completions.swap (state->waitingCompletions);
    }

    if (document != nullptr)
        writeOne (*state, *document, completions);
}

bool GxLatestFileWriter::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}
