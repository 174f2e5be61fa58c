#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Writes the documents a quit leaves behind on a thread of its own, so that a drive that stops answering holds that
    thread and never the quit.

    The documents are whole copies, made by the caller before (on the message thread); the thread holds only them and
    a state it shares with this object, so it may outlive this object, the engine and the window. A write stuck in
    the kernel cannot be cancelled: the program then ends without it, and the old file stays, as a file is only ever
    replaced by a whole new one. */
class GxQuitWriter final
{
public:
    /** One file to write; its name says what it holds, as the user is told it ("the settings"). */
    struct Document
    {
        juce::String name;
        std::unique_ptr<juce::XmlElement> content;
        juce::File target;
    };

    /** Where a document's write stands. */
    enum class Result
    {
        pending, // still being written: its drive has not answered yet
        written,
        failed // the old file, if any, is as it was
    };

    /** Starts writing at once, one document after the other, each in its folder (made when missing). */
    explicit GxQuitWriter (std::vector<Document> documents);

    /** Never waits for the writes: those still running go on without this object. */
    ~GxQuitWriter();

    /** A document's name and target, and where its write stood when asked. */
    struct Outcome
    {
        juce::String name;
        juce::File target;
        Result result = Result::pending;
        /** Whether a file was at the target when its write began; unknown while its drive has not answered that. A
            write that failed leaves that file as it was. */
        std::optional<bool> hadVersionBefore;
    };

    /** Waits until every write has ended or until the deadline, whichever comes first; then each document's outcome,
        in the order given. Any thread. */
    std::vector<Outcome> waitUntil (std::chrono::steady_clock::time_point deadline) const;

    /** How a document is written: makes its folder, then writes it whole through a temporary sibling. False, with the
        old file kept, on failure. */
    using Write = std::function<bool (const juce::XmlElement& content, const juce::File& target)>;

    /** For tests only: writers made from now on write through this instead, on their own thread, even after the test
        that set it has ended; empty restores the real write. Message thread. */
    static void useWriteForTesting (Write write);

    /** Set in the environment, this makes every write at quit wait for ever, as on a mount that stopped answering:
        for process tests, which cannot hang a real drive. */
    static constexpr const char* holdWritesVariable = "GX_HOLD_QUIT_WRITES";

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuitWriter)
};
