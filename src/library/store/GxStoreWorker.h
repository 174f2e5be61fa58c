#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one thread on which the library's stores read, merge and write their indexes, apart from the shared pool:
    folder listings that hang on a drive that stopped answering never hold up a save.

    Serial: one step of one client at a time. A client that cannot go on (another copy holds the index's lock) asks
    to be run again after a while; the thread sleeps meanwhile and is woken at once by new work. The stores of one
    process share it; hold it through juce::SharedResourcePointer<GxStoreWorker>.

    When the last holder lets go, the thread is asked to end and waited for a short while only: a step still running
    then ends on its own, so a quit never waits for a long merge. */
class GxStoreWorker final
{
public:
    /** Work run on the thread, one step per call. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Runs one step: the delay in milliseconds after which the client wants its next step, or a negative
            value when it has nothing left to do until run() is called again. */
        virtual int runStep() = 0;
    };

    GxStoreWorker();
    ~GxStoreWorker();

    /** Has the client's next step run after delayMs (0: as soon as the thread is free). A client already waiting is
        moved earlier, never later. The worker holds the client until that step has run. Any thread. */
    void run (std::shared_ptr<Client> client, int delayMs = 0);

    /** Drops the client's waiting step, if any; a step running now runs to its end. Any thread. */
    void forget (const Client& client);

    /** True while a step runs on the thread of any worker of the process, one whose worker has gone included: the
        end of a program must not tear down what such a step uses (the names documents share) beside it. Any
        thread. */
    [[nodiscard]] static bool isAnyStepRunning() noexcept;

    /** True on the worker's own thread. */
    [[nodiscard]] bool isWorkerThread() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStoreWorker)
};
