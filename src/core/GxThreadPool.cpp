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
