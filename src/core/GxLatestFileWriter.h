#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class GxThreadPool;

/** Keeps one file (an index) written from the pool: one write at a time, and a document handed in while an older one
    still waits replaces it, so the file ends with the last change. Each write is safe (GxSafeFile). Documents are
    built by the caller; the pool only writes them.

    Destroying the writer writes any document still waiting on the calling thread, so closing the program never
    loses the last change. */
class GxLatestFileWriter final
{
public:
    /** How one document reaches the file; true on success. It runs on the pool or in flush(), one at a time. */
    using WriteFunction = std::function<bool (const juce::XmlElement& document, const juce::File& target)>;

    /** Without a write function, each document is written as it stands through GxSafeFile::writeXml. */
    GxLatestFileWriter (GxThreadPool& pool, const juce::File& target, WriteFunction writeFunction = {});
    ~GxLatestFileWriter();

    /** Tells whether the document it was handed with reached the file: true once that document, or a later one
        that replaced it while it waited, was written; false when that write failed. It runs on the thread that
        wrote (the pool, or the one calling flush() or destroying the writer), after the write. */
    using Completion = std::function<void (bool written)>;

    /** Queues the document for writing and returns at once. Any thread. */
    void write (std::unique_ptr<juce::XmlElement> document);

    /** Queues the document like write() and calls whenWritten with the result of the write that carries it. */
    void write (std::unique_ptr<juce::XmlElement> document, Completion whenWritten);

    /** Blocks until every document handed in so far has been written (or has failed). Not from the pool. */
    void flush();

    /** The result of the most recent write that ran. */
    bool lastWriteSucceeded() const noexcept;

    const juce::File target;

private:
    struct State;
    std::shared_ptr<State> state;
    GxThreadPool& pool;

    static void writeWaiting (State&);
    static void writeOne (State&, const juce::XmlElement& document, const std::vector<Completion>& completions);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLatestFileWriter)
};
