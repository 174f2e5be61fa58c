#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class GxThreadPool;

/** The one owner of a shared library index ("library.gxx", "slibrary.gxx"): every read, setting aside, merge and
    write of it goes through here, under the lock that every copy of the program takes on the index's folder.

    A read parses without the lock (writers replace the file in one rename) and repeats a failed parse under the lock
    before it sets anything aside, so an index another copy has just written is never taken for a damaged one.

    Writes run on the pool, one at a time, the last document handed in replacing one still waiting. Each merges this
    copy's changes since its base (the index it last read or wrote) into the file as it is then. The lock is only
    tried for a short while: a pool job that cannot take it gives its thread back and tries again later, so no thread
    waits long on another copy and the message thread never does.

    At destruction a waiting change is written if the lock comes within a few seconds; otherwise it is kept beside the
    index in a file naming this process, with the base it was made from, and the next store of that index merges it
    in under the lock and removes that very file. */
class GxLibraryStore final
{
public:
    /** theirs with the changes from base to mine made; base null counts as an empty index, theirs null as no file
        (what this copy holds is then written whole). Runs on the pool, one call at a time. */
    using Merge = std::function<std::unique_ptr<juce::XmlElement> (
        const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement* theirs)>;

    /** How long a plug-in host's thread building the engine may wait for another copy to tell a damaged index. */
    static constexpr int hostThreadLockWaitMs = 2000;
    /** How long a read or check on the pool waits for another copy before it gives its thread back. */
    static constexpr int poolLockWaitMs = 500;

    struct Settings
    {
        juce::File file;
        /** The index's root tag, compared without regard to case. */
        juce::String rootTag;
        Merge merge;
        /** How long a job tries the lock before it gives its thread back. */
        int lockTryMs = 100;
        /** How long destruction waits for the lock before it keeps the change beside the index. */
        int quitWaitMs = 2000;
        /** The most a written index may take: GxXmlValues::maxIndexBytes, the most a read takes. */
        size_t maxBytes = 0;
        /** Drops entries of a merged index that would not fit, oldest first, freeing about the bytes given; false
            when nothing can go. Runs on the pool. Without it, an index that does not fit is not written. */
        std::function<bool (juce::XmlElement& merged, size_t bytesToFree)> makeRoom {};
    };

    /** What a write or the merging of changes kept at an earlier quit did. */
    struct Outcome
    {
        /** False when the merged index could not be written; the file is then as it was. */
        bool written = true;
        /** Where an index found unreadable in the file's place is kept: the file it was set aside as, or the file
            itself when it could not be moved. File() when there was none. */
        juce::File unreadableKeptAs;
        /** Changes a copy could not write when it quit are in the index now. */
        bool keptChangesMerged = false;
        /** The index was written without some of its oldest entries (Settings::makeRoom), to fit. */
        bool entriesDropped = false;
    };

    /** Called on the pool (or on the destroying thread) after each write and after changes kept at a quit were
        merged; it must not call the store. */
    using Report = std::function<void (const Outcome&)>;

    /** Queues the merging of changes kept beside the index by copies that quit before they could write them. */
    GxLibraryStore (GxThreadPool& pool, Settings settings, Report report);

    /** finish(). */
    ~GxLibraryStore();

    /** What a read found. */
    struct ReadResult
    {
        /** The index; null when there is none, when it cannot be read, or when the check under the lock waits. */
        std::unique_ptr<juce::XmlElement> index;
        /** As in Outcome. */
        juce::File unreadableKeptAs;
        /** The file could not be parsed and the lock did not come within the time given: nothing was set aside,
            and a later read tells. */
        bool isDeferred = false;
    };

    /** Reads the index (GxXmlValues::parseIndexFile). A regular file there that does not parse as the index is
        read again under the lock, waited for up to lockWaitMs; still unreadable, it is set aside
        (GxSafeFile::readIndexOrSetAside). Any thread but the audio thread; waits on another process for at most
        lockWaitMs, so the message thread passes 0. */
    [[nodiscard]] ReadResult read (int lockWaitMs);

    /** The index as this copy last read it, null when there was none. Any thread. */
    void setBase (std::unique_ptr<juce::XmlElement> index);

    /** Tells whether the document it was handed with reached the file, or was kept beside it for the next start:
        true once that document, or a later one that replaced it while it waited, was; false when that failed. It runs
        on the thread that wrote (the pool, or the one calling writeWaitingNow()). */
    using Completion = std::function<void (bool written)>;

    /** Queues this copy's whole index for writing and returns at once; whenWritten, when given, hears of the write
        that carries it. Any thread. */
    void write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten = {});

    /** Writes at once, on the calling thread, under the lock waited for up to lockWaitMs; false when the lock did
        not come (nothing was written) or the write failed. For threads that may wait: a plug-in host's, tests and
        benchmarks. Not on the message thread. */
    [[nodiscard]] Outcome writeNow (const juce::XmlElement& mine, int lockWaitMs);

    /** Writes a change still waiting, on the calling thread, when the lock comes within Settings::quitWaitMs, or keeps
        it beside the index; waits for a running job's current try first. At a quit: not from the pool. */
    void writeWaitingNow();

    /** Runs the task on the pool once every write queued so far has run (written or failed). A task that returns
        false (another copy holds the lock, say) is run again later, the pool's thread given back meanwhile; tasks
        run in their order. Dropped at finish(). Any thread. */
    void afterWrites (std::function<bool()> task);

    /** Takes the lock, waited for up to lockWaitMs, and hands work the index as the file holds it then (null when
        there is none or it cannot be read), the lock held until work returns. False, work not called, when the lock
        did not come. For decisions that another copy's write must not overtake. Not on the message thread. */
    [[nodiscard]] bool underLock (int lockWaitMs, const std::function<void (const juce::XmlElement* index)>& work);

    /** True while a write or a task is queued or running. */
    [[nodiscard]] bool isBusy() const noexcept;

    /** True while a write is queued or running. */
    [[nodiscard]] bool isWriting() const noexcept;

    /** The result of the most recent write that ran. */
    [[nodiscard]] bool lastWriteSucceeded() const noexcept;

    /** writeWaitingNow(), after which later writes and tasks are dropped. Called by the destructor; not from the
        pool. */
    void finish();

    /** Reads the index without the lock and sets nothing aside, for a check that only looks: the index, or null when
        there is none or it cannot be read. Any thread but the audio thread. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> peek (const juce::File& file, const juce::String& rootTag);

    /** The changes that copies could not write when they quit, kept beside the index and not merged yet. */
    [[nodiscard]] static std::vector<std::unique_ptr<juce::XmlElement>> keptChanges (const juce::File& file,
                                                                                     const juce::String& rootTag);

    /** The file a change is kept in at a quit: hidden, beside the index, naming the process and the store. */
    [[nodiscard]] juce::File keptChangesFile() const;

    /** Called after a read found the file unreadable without the lock, before it takes the lock. Tests only. */
    std::function<void()> afterUnlockedReadFailed;

    const juce::File file;

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryStore)
};
