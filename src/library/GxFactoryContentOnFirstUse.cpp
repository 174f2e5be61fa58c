#include "library/GxFactoryContentOnFirstUse.h"

#include "library/GxFactoryContent.h"
#include "library/GxLibraryHost.h"
#include "library/GxPresetManager.h"

#include <atomic>
#include <tuple>

namespace
{
std::atomic<const void*> archive { nullptr };
std::atomic<size_t> archiveBytes { 0 };
std::atomic<bool> installQueued { false };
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

    // The job reads nothing of the engine: one that outlives it (the manager waits for its pool's jobs anyway) has
    // nothing to touch. The library lists the folders again when the plug-in is next loaded.
    library.manager.threadPool->addJob (
        [] { std::ignore = GxFactoryContent::installMissing (archive.load(), archiveBytes.load()); });
}
