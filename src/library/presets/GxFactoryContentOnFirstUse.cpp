#include "library/presets/GxFactoryContentOnFirstUse.h"

#include "core/GxThreadPool.h"
#include "library/packs/GxFactoryContent.h"
#include "library/GxLibraryHost.h"
#include "library/presets/GxPresetManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <vector>

namespace
{
std::atomic<const void*> archive { nullptr };
std::atomic<size_t> archiveBytes { 0 };
std::atomic<bool> installQueued { false };

// The libraries alive now. Hosts may build and destroy instances off the message thread, so the list has a lock.
struct LiveLibraries
{
    juce::CriticalSection lock;
    std::vector<GxPresetManager*> libraries;
};

LiveLibraries& liveLibraries()
{
    static LiveLibraries live;
    return live;
}

void relistFactoryPresets();

/** Owned by the installation itself, which no engine is: an engine that goes while it waits in the pool cancels its
    own jobs and those of no owner, and would otherwise take the installation of every instance with it. */
class InstallJob final : public GxThreadPool::Job
{
public:
    InstallJob() : Job ("install-factory-content", &archive) {}

    JobStatus runJob() override
    {
        std::ignore = GxFactoryContent::installMissing (archive.load(), archiveBytes.load());
        juce::MessageManager::callAsync (relistFactoryPresets);
        return jobHasFinished;
    }
};

// Runs on the message thread: a library still in the list has not been destroyed, and its destructor, which takes
// the lock to leave the list, waits for this to finish.
void relistFactoryPresets()
{
    auto& live = liveLibraries();
    const juce::ScopedLock sl (live.lock);

    for (auto* library : live.libraries)
        library->updateFactoryPresetsInBackground();
}
} // namespace

void GxFactoryContentOnFirstUse::setArchive (const void* archiveData, size_t archiveSize) noexcept
{
    archiveBytes = archiveSize;
    archive = archiveData;
}

bool GxFactoryContentOnFirstUse::hasArchive() noexcept
{
    return archive.load() != nullptr;
}

void GxFactoryContentOnFirstUse::install (GxPresetManager& library)
{
    if (! hasArchive() || installQueued.exchange (true))
        return;

    // The job reads nothing of the engine: one that outlives it has nothing to touch. Instances built before it is
    // done listed a factory folder that was still filling up; the libraries alive at the end list it again, each
    // only as far as it still exists.
    library.manager.threadPool->addJob (new InstallJob(), true);
}

void GxFactoryContentOnFirstUse::addLibrary (GxPresetManager& library)
{
    auto& live = liveLibraries();
    const juce::ScopedLock sl (live.lock);
    live.libraries.push_back (&library);
}

void GxFactoryContentOnFirstUse::removeLibrary (GxPresetManager& library)
{
    auto& live = liveLibraries();
    const juce::ScopedLock sl (live.lock);
    live.libraries.erase (std::remove (live.libraries.begin(), live.libraries.end(), &library), live.libraries.end());
}
