#pragma once

#include <juce_core/juce_core.h>

/** The process-wide pool for slow work: sample loading, waveform overviews, the preview player's loading and the
    content library's jobs. One thread per logical processor, at least one and at most four.

    One instance exists per process; hold it through juce::SharedResourcePointer<GxThreadPool>: the first holder
    creates it and the last one to let go deletes it, after its running jobs have stopped.

    Jobs carry names and are cancelled by name: a running job that ignores shouldExit() is waited for. Add jobs with
    the pool deleting them when they have run. */
class GxThreadPool final : public juce::ThreadPool
{
public:
    /** A job that names the engine it works for, so that one engine's cancellations spare the jobs of another in
        the same process (two plug-in instances share the pool). */
    class Job : public juce::ThreadPoolJob
    {
    public:
        Job (const juce::String& nameOfJob, const void* ownerOfJob)
            : juce::ThreadPoolJob (nameOfJob), jobOwner (ownerOfJob)
        {}

        /** The engine the job works for; only compared, never used. */
        const void* const jobOwner;
    };

    /** Picks the jobs whose name equals the given one, case-sensitively; with an owner, only those of the owner
        among the jobs that name theirs. */
    class JobSelectorByName final : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName (const juce::String& jobName, const void* ownerOfJobs = nullptr)
            : name (jobName), owner (ownerOfJobs)
        {}

        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            return job != nullptr && job->getJobName() == name && belongsToOwner (job, owner);
        }

    private:
        const juce::String name;
        const void* const owner;

        JUCE_DECLARE_NON_COPYABLE (JobSelectorByName)
    };

    /** True when owner is null, or the job does not name its owner, or names this one. */
    static bool belongsToOwner (juce::ThreadPoolJob* job, const void* owner) noexcept;

    GxThreadPool();
    ~GxThreadPool();

    /** The number of threads for this machine: the logical processors, limited to 1..4. */
    static int getDefaultNumThreads() noexcept;

    /** Removes every job of that name (of that owner, see JobSelectorByName): queued ones at once; running ones
        are asked to stop (shouldExit()) and waited for, again and again until none is left. Does nothing when the
        pool holds no job. Blocks the calling thread while a running job finishes; never call it from a job of the
        same name. */
    void cancelJobsNamed (const juce::String& jobName, const void* owner = nullptr);

    /** Removes and stops the jobs of an engine that is about to go, waiting for the running ones: those that name
        it as their owner and those that name no owner (they may point at it). */
    void cancelJobsOwnedBy (const void* owner);

    /** Removes and stops every job, waiting for the running ones. */
    void removeAllJobsAndWait();

private:
    /** Ends every thread of the pool and waits for them, however long they take; the pool holds no job. */
    void retireThreads();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxThreadPool)
};
