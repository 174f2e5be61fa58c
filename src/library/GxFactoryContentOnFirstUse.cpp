#include "library/GxFactoryContentOnFirstUse.h"

#include "core/GxPopupController.h"
#include "library/GxFactoryContent.h"
#include "library/GxLibraryHost.h"
#include "library/GxPresetManager.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
std::atomic<const void*> archive { nullptr };
std::atomic<size_t> archiveBytes { 0 };
std::atomic<bool> installQueued { false };

const juce::String factoryPresetsEntry { "Data/Presets/Factory/" };
const juce::String presetExtension { ".gxp" };

/** The identifiers of the archive's factory presets whose files are in the library's factory folder. */
juce::StringArray factoryPresetsInPlace (const GxPresetManager& library)
{
    juce::MemoryInputStream stream (archive.load(), archiveBytes.load(), false);
    juce::ZipFile zip (stream);
    juce::StringArray identifiers;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& name = zip.getEntry (i)->filename;
        if (! name.startsWith (factoryPresetsEntry) || ! name.endsWithIgnoreCase (presetExtension))
            continue;

        const auto fileName = name.substring (factoryPresetsEntry.length());
        if (! fileName.containsChar ('/') && library.factoryFolder.getChildFile (fileName).existsAsFile())
            identifiers.add (juce::String::charToString (GxPresetManager::factoryPrefix)
                             + fileName.dropLastCharacters (presetExtension.length()));
    }

    return identifiers;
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

    // The popup queue lives as long as the engine, and engines go on the message thread, where the listing runs: a
    // queue still there means the library is too.
    library.manager.threadPool->addJob (
        [&library, popups = juce::WeakReference<GxPopupController> (&library.manager.getPopupController())]
        {
            std::ignore = GxFactoryContent::installMissing (archive.load(), archiveBytes.load());

            juce::MessageManager::callAsync (
                [&library, popups]
                {
                    if (popups.get() == nullptr)
                        return;

                    // The library listed its folders when it was built, before these files were there.
                    for (const auto& identifier : factoryPresetsInPlace (library))
                        library.factoryPresets.insert (identifier);
                });
        });
}
