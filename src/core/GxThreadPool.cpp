#include "core/GxThreadPool.h"

namespace
{
// Each attempt waits this long for running jobs to notice the stop request before it tries again.
constexpr int removalTimeoutMs = 1000;
} // namespace

GxThreadPool::GxThreadPool() : juce::ThreadPool (getDefaultNumThreads())
{}

GxThreadPool::~GxThreadPool()
{
    removeAllJobsAndWait();
    retireThreads();
}

void GxThreadPool::retireThreads()
{
    // The base class gives each thread half a second to end and then kills it, and a killed thread aborts the
    // process. On a loaded machine a thread can wait that long for a processor, so each thread is made to end
    // itself here (a job that asks its own thread to stop) and is waited for without a time limit.
    struct Retirement
    {
        juce::CriticalSection lock;
        juce::Array<juce::Thread*> threads;
        juce::WaitableEvent oneMore;
    } retirement;

    class RetireJob final : public juce::ThreadPoolJob
    {
    public:
        explicit RetireJob (Retirement& r) : juce::ThreadPoolJob ("retire-pool-thread"), retirement (r) {}

        JobStatus runJob() override
        {
            // Pool thread: once this returns, the thread leaves its loop and takes no other job.
            auto* thread = juce::Thread::getCurrentThread();
            thread->signalThreadShouldExit();
            {
                const juce::ScopedLock sl (retirement.lock);
                retirement.threads.add (thread);
            }
            retirement.oneMore.signal();
            return jobHasFinished;
        }

    private:
        Retirement& retirement;
    };

    const auto count = getNumThreads();
    for (int i = 0; i < count; ++i)
        addJob (new RetireJob (retirement), true);

    for (;;)
    {
        {
            const juce::ScopedLock sl (retirement.lock);
            if (retirement.threads.size() >= count)
                break;
        }
        retirement.oneMore.wait (100);
    }

    for (auto* thread : retirement.threads)
        thread->waitForThreadToExit (-1);
}

int GxThreadPool::getDefaultNumThreads() noexcept
{
    return juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
}

bool GxThreadPool::belongsToOwner (juce::ThreadPoolJob* job, const void* owner) noexcept
{
    if (owner == nullptr)
        return true;

    const auto* ownedJob = dynamic_cast<Job*> (job);
    return ownedJob == nullptr || ownedJob->jobOwner == owner;
}

void GxThreadPool::cancelJobsNamed (const juce::String& jobName, const void* owner)
{
    if (getNumJobs() <= 0)
        return;

    JobSelectorByName selector (jobName, owner);

    // A job that does not poll shouldExit() keeps running past the time-out: keep waiting for it, because the
    // caller is about to touch what the job writes.
    while (! removeAllJobs (true, removalTimeoutMs, &selector))
    {}
}

void GxThreadPool::cancelJobsOwnedBy (const void* owner)
{
    struct OwnerSelector final : public juce::ThreadPool::JobSelector
    {
        explicit OwnerSelector (const void* o) : ownerToMatch (o) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override { return belongsToOwner (job, ownerToMatch); }
        const void* const ownerToMatch;
    };

    OwnerSelector selector (owner);

    while (! removeAllJobs (true, removalTimeoutMs, &selector))
    {}
}

void GxThreadPool::removeAllJobsAndWait()
{
    while (! removeAllJobs (true, removalTimeoutMs))
    {}
}
