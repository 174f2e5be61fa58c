#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The threads on which the library's stores read, merge and write their indexes, apart from the shared pool:
    folder listings that hang on a drive that stopped answering never hold up a save.

    Two lanes, each a thread of its own and serial: one step of one client at a time. The records lane makes this
    copy's records and runs the stores' tasks; the checkpoints lane folds journals into indexes, which at a million
    entries takes seconds, so that no record ever waits behind a checkpoint, this store's or the other's. A step on
    the records lane that is about to read a whole index leaves the lane first (leaveRecordLane()): a fresh thread
    takes the lane up, and the step ends on its own thread. A step for the whole worker (Lane::whole, as clients that
    know no lanes are run) waits until no step runs anywhere in the worker, and holds both lanes while it runs.

    A client that cannot go on (another copy holds the index's lock) asks to be run again after a while; the lane
    sleeps meanwhile and is woken at once by new work. The stores of one process share the worker; hold it through
    juce::SharedResourcePointer<GxStoreWorker>.

    When the last holder lets go, the threads are asked to end and waited for a short while only: a step still
    running then ends on its own, so a quit never waits for a long merge. */
class GxStoreWorker final
{
    struct Shared;

public:
    enum class Lane
    {
        /** This copy's records and the stores' tasks. */
        records,
        /** Checkpoints. */
        checkpoints,
        /** The whole worker: the step waits for every other to end, and none starts until it ends. */
        whole
    };

    /** Work run on the threads, one step per call. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Runs one step: the delay in milliseconds after which the client wants its next step, or a negative
            value when it has nothing left to do until run() is called again. */
        virtual int runStep() = 0;

        /** Runs one step of the lane given; runStep() unless the client tells its lanes apart. */
        virtual int runStepOn (Lane) { return runStep(); }
    };

    /** Reaches the worker without holding it, for clients that hand themselves work from their own steps. */
    class Handle
    {
    public:
        /** As GxStoreWorker::run; nothing once the worker has gone. */
        void run (std::shared_ptr<Client> client, int delayMs, Lane lane) const;

    private:
        friend class GxStoreWorker;
        std::weak_ptr<GxStoreWorker::Shared> shared;
    };

    GxStoreWorker();
    ~GxStoreWorker();

    /** Has the client's next step on the lane run after delayMs (0: as soon as the lane is free). A client already
        waiting there is moved earlier, never later. The worker holds the client until that step has run. Any
        thread. */
    void run (std::shared_ptr<Client> client, int delayMs = 0, Lane lane = Lane::whole);

    /** Drops the client's waiting steps on every lane, if any; a step running now runs to its end. Any thread. */
    void forget (const Client& client);

    [[nodiscard]] Handle handle() const;

    /** Called by a step of the records lane before work that may take long (a whole index read): another thread
        takes the lane up, and this one ends once its step is done. Does nothing on any other thread. */
    static void leaveRecordLane();

    /** True while a step runs on the thread of any worker of the process, one whose worker has gone included: the
        end of a program must not tear down what such a step uses (the names documents share) beside it. Any
        thread. */
    [[nodiscard]] static bool isAnyStepRunning() noexcept;

    /** The processor time steps of that lane have taken in this process, in milliseconds (whole steps count as
        records). For measurements. */
    [[nodiscard]] static double cpuMsSpent (Lane lane) noexcept;

    /** True on one of the worker's own threads, one that left the records lane included. */
    [[nodiscard]] bool isWorkerThread() const noexcept;

private:
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStoreWorker)
};
