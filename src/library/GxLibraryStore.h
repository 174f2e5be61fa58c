#pragma once

#include "library/GxStoreWorker.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** The one owner of a shared library index ("library.gxx", "slibrary.gxx"): every read, setting aside, merge and
    write of it goes through here, under the lock that every copy of the program takes on the index's folder.

    Reading the store: this face queues work and answers questions about it; its steps run on a thread of its own
    (GxStoreWorker), shared by the stores of the process and apart from the pool, so a hung folder listing never
    holds up a save. A write merges, in order, the changes other copies kept beside the index (GxKeptChanges) and
    this copy's change since its base into the file as it is then, and writes the result within the bound
    (GxBoundedIndexWrite). While another copy holds the lock, the thread tries again after growing pauses, and meanwhile
    runs other work. A read needs no lock: writers replace the file in one rename.

    No lock of the store is held across file work where a caller's thread takes it: documents are handed over under
    a short queue lock. At destruction, whatever this copy handed in and is not written is written if the lock comes
    within Settings::quitWaitMs, or else kept beside the index for the next locked write of any copy; the wait is
    bounded whatever another copy or the store's thread is doing. */
class GxLibraryStore final
{
    struct State;

public:
    /** theirs with the changes from base to mine made; base null counts as an empty index, theirs null as no file
        (what this copy holds is then written whole). Runs on the store's thread, one call at a time. */
    using Merge = std::function<std::unique_ptr<juce::XmlElement> (
        const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement* theirs)>;

    /** How long a plug-in host's thread building the engine may wait for another copy to tell a damaged index. */
    static constexpr int hostThreadLockWaitMs = 2000;
    /** How long a read or check on the store's thread waits for another copy before it tries again later. */
    static constexpr int poolLockWaitMs = 500;

    struct Settings
    {
        juce::File file;
        /** The index's root tag, compared without regard to case. */
        juce::String rootTag;
        Merge merge;
        /** The most destruction waits, for the store's thread and for the lock, before it keeps the change beside
            the index. */
        int quitWaitMs = 2000;
        /** The most a written index may take: GxXmlValues::maxIndexBytes, the most a read takes. */
        size_t maxBytes = 0;
        /** Drops entries of a merged index that would not fit, oldest first, freeing about the bytes given; false
            when nothing can go. Runs on the store's thread. Without it, an index that does not fit is not written. */
        std::function<bool (juce::XmlElement& merged, size_t bytesToFree)> makeRoom {};
    };

    /** What a write, the merging of changes kept beside the index, or the setting aside of one did. */
    struct Outcome
    {
        /** False when the merged index could not be written; the file is then as it was. */
        bool written = true;
        /** Where an index, or a kept change, found unreadable is kept: the file it was set aside as, or the file
            itself when it could not be moved. File() when there was none. */
        juce::File unreadableKeptAs;
        /** Changes a copy could not write when it quit are in the index now. */
        bool keptChangesMerged = false;
        /** The index was written without some of its oldest entries (Settings::makeRoom), to fit. */
        bool entriesDropped = false;
        /** Why the write failed (an errno), 0 when it did not; completions find it in errno as well. */
        int errorNumber = 0;
    };

    /** Called on the store's thread (or on the destroying thread) after each write and after changes kept at a
        quit were merged or set aside, until stopReports(); it must not call the store. */
    using Report = std::function<void (const Outcome&)>;

    /** Looks for changes kept beside the index, on the store's thread, and merges them in once it has the lock. */
    GxLibraryStore (Settings settings, Report report);

    /** Writes or keeps what is not written yet, within Settings::quitWaitMs; later work is dropped. A step still
        running then ends on its own, and reports nothing. */
    ~GxLibraryStore();

    /** No report runs once this returns (one running now ends first). The owner calls it as it starts going away,
        before what a report touches goes. Any thread. */
    void stopReports();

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

    /** The store's reading face for work that may outlive the store (a task running when it goes): it holds only
        what the store shares with its thread. Copyable; any thread but the audio thread. */
    class Reader
    {
    public:
        /** As GxLibraryStore::read. */
        [[nodiscard]] ReadResult read (int lockWaitMs) const;

        /** As GxLibraryStore::lastWriteSucceeded. */
        [[nodiscard]] bool lastWriteSucceeded() const noexcept;

        /** As GxLibraryStore::underLock, waiting for the lock for up to lockWaitMs: a task on the store's thread
            passes 0, so that the thread tries again later and runs other work meanwhile. */
        [[nodiscard]] bool underLock (int lockWaitMs,
                                      const std::function<void (const juce::XmlElement* index)>& work) const;

        /** The index file. */
        [[nodiscard]] const juce::File& file() const noexcept;

    private:
        friend class GxLibraryStore;
        explicit Reader (std::shared_ptr<State> sharedState) : state (std::move (sharedState)) {}

        std::shared_ptr<State> state;
    };

    /** A reader that stays usable after the store is gone. Any thread. */
    [[nodiscard]] Reader reader() const;

    /** Reads the index (GxXmlValues::parseIndexFile). A regular file there that does not parse as the index is
        read again under the lock, waited for up to lockWaitMs; still unreadable, it is set aside
        (GxSafeFile::readIndexOrSetAside). Any thread but the audio thread; waits on another process for at most
        lockWaitMs, so the message thread passes 0. */
    [[nodiscard]] ReadResult read (int lockWaitMs);

    /** The index as this copy last read it, which its next write merges from. Null (nothing could be read) keeps the
        last one: the lists it was read into stay as well. Any thread; never waits on the store's work. */
    void setBase (std::unique_ptr<juce::XmlElement> index);

    /** Tells whether the document it was handed with reached the file, or was kept beside it: true once that
        document, or a later one that replaced it while it waited, was; false when that failed. It runs on the thread
        that wrote (the store's, or the one calling writeWaitingNow()). */
    using Completion = std::function<void (bool written)>;

    /** Queues this copy's whole index for writing and returns at once; whenWritten, when given, hears of the write
        that carries it. Any thread. */
    void write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten = {});

    /** Writes at once, on the calling thread, under the lock waited for up to lockWaitMs, after a step of the
        store's thread that is running; written false when the lock did not come or the write failed. For threads
        that may wait: tests and benchmarks. Not on the message thread. */
    [[nodiscard]] Outcome writeNow (const juce::XmlElement& mine, int lockWaitMs);

    /** Writes what this copy handed in and is not written yet, on the calling thread, when the store's thread and the
        lock come in time, or keeps it beside the index. At a quit: this and the destruction wait Settings::quitWaitMs
        together, counted from the first. */
    void writeWaitingNow();

    /** Runs the task on the store's thread once every write queued so far has run (written or failed). A task that
        returns false (another copy holds the lock, say) is run again after a pause; tasks run in their order. Dropped
        at destruction. Any thread. */
    void afterWrites (std::function<bool()> task);

    /** Takes the lock, waited for up to lockWaitMs, and hands work the index as the file holds it then (null when
        there is none or it cannot be read), the lock held until work returns. False, work not called, when the lock
        did not come. For decisions that another copy's write must not overtake. Not on the message thread. A task on
        the store's thread tries once: returning false, it is run again after a pause. */
    [[nodiscard]] bool underLock (int lockWaitMs, const std::function<void (const juce::XmlElement* index)>& work);

    /** True while a write or a task is queued or running: the merge of other copies' kept changes among them, from
        the start until it is written. */
    [[nodiscard]] bool isBusy() const noexcept;

    /** True while a write is queued or running. */
    [[nodiscard]] bool isWriting() const noexcept;

    /** The result of the most recent write that ran, a change kept beside the index counting as written. */
    [[nodiscard]] bool lastWriteSucceeded() const noexcept;

    /** Reads the index without the lock and sets nothing aside, for a check that only looks: the index, or null when
        there is none or it cannot be read. Any thread but the audio thread. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> peek (const juce::File& file, const juce::String& rootTag);

    /** The changes that copies could not write when they quit, kept beside the index and not merged yet (each
        reduced to what it changed). */
    [[nodiscard]] static std::vector<std::unique_ptr<juce::XmlElement>> keptChanges (const juce::File& file,
                                                                                     const juce::String& rootTag);

    /** The file this store last kept a change in, File() when it kept none. */
    [[nodiscard]] juce::File keptChangesFile() const;

    /** Called after a read found the file unreadable without the lock, before it takes the lock. Tests only. */
    std::function<void()> afterUnlockedReadFailed;

    const juce::File file;

private:
    std::shared_ptr<State> state;
    juce::SharedResourcePointer<GxStoreWorker> worker;

    void settle (bool isClosing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryStore)
};
