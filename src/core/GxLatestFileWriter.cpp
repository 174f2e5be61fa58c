#include "core/GxLatestFileWriter.h"

#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"

#include <atomic>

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
    if (document == nullptr)
        return;

    bool queueJob = false;
    {
        const juce::ScopedLock sl (state->queueLock);
        state->waiting = std::move (document);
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
        {
            const juce::ScopedLock sl (s.queueLock);
            document = std::move (s.waiting);
            if (document == nullptr)
            {
                s.jobQueued = false;
                return;
            }
        }

        s.lastSucceeded = s.writeDocument (*document, s.file);
    }
}

void GxLatestFileWriter::flush()
{
    // Writing here rather than waiting for the job also covers a pool that drops queued jobs while it shuts down.
    // The job, when it runs later, finds nothing waiting.
    const juce::ScopedLock writing (state->writeLock);

    std::unique_ptr<juce::XmlElement> document;
    {
        const juce::ScopedLock sl (state->queueLock);
        document = std::move (state->waiting);
    }

    if (document != nullptr)
        state->lastSucceeded = state->writeDocument (*document, state->file);
}

bool GxLatestFileWriter::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}
