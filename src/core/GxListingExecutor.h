#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Runs folder listings, and whatever else may hang on a drive that stops answering, on a few threads of their own,
    apart from the shared pool: hung listings never hold up sample loads, overviews or library writes.

    Tasks carry a key (the folder they read). Tasks of one key never run side by side: a later one waits until the
    one running ends, so a folder on a hung drive holds one thread however often it is asked for, and the other
    threads go on serving other folders. Threads start as work comes, at most maxThreads of them busy with tasks
    that run normally; a task running longer than stalledAfterMs counts as stuck in a hung drive and leaves its place
    to a new thread, so that folders on a drive that answers are never kept waiting behind hung ones. No more than
    maxThreadsEver threads are ever started.

    The threads hold only state shared with their tasks, never the executor: destroying the executor drops the queued
    tasks, asks the running ones to stop, waits for them at most stopWaitMs and returns. A task stuck in a hung drive
    finishes on its own later; it must then touch nothing but what it holds (weak references, shared state), and post
    its answer through GxLatePost. Its code stays where it is: a plug-in library unloaded meanwhile is a limit this
    cannot lift.

    One instance per process is shared through juce::SharedResourcePointer<GxListingExecutor>; tests may make their
    own. Any thread but the audio thread. */
class GxListingExecutor final
{
public:
    /** Tells a running task to stop early: its owner cancelled it or the executor is going. */
    using ShouldStop = std::function<bool()>;
    using Task = std::function<void (const ShouldStop&)>;

    static constexpr int maxThreads = 6;
    static constexpr int stalledAfterMs = 1000;
    static constexpr int maxThreadsEver = 64;
    static constexpr int stopWaitMs = 1000;

    GxListingExecutor();
    ~GxListingExecutor();

    /** Queues the task; owner, only compared, lets cancel() find it. The task, and everything it holds, is destroyed
        on the thread that ran it, or in cancel() or the destructor when it never ran. */
    void add (const juce::String& key, const void* owner, Task task);

    /** Drops the owner's queued tasks and asks its running ones to stop. Never waits. */
    void cancel (const void* owner);

    /** True while a task of the key is queued or running: one added now waits for it. */
    bool isBusyWith (const juce::String& key) const;

    /** Tasks queued or running. */
    int getNumTasks() const;

    /** Threads started and not yet ended. */
    int getNumThreads() const;

private:
    struct State;
    static void work (const std::shared_ptr<State>& state);
    /** Starts threads past the ones stuck in hung drives while tasks wait for one. */
    static void watch (const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxListingExecutor)
};
