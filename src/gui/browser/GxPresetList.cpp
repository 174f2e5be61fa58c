#include "gui/browser/GxPresetList.h"

#include "engine/GxManager.h"

GxPresetList::GxPresetList (GxManager& manager) : presetManager (manager.getPresetManager())
{
    presetManager.addListener (this);
}

GxPresetList::~GxPresetList()
{
    presetManager.removeListener (this);
}

const juce::StringArray& GxPresetList::getItems()
{
    const auto known = presetManager.factoryPresets.size() + presetManager.userPresets.size();

    // Listed on demand: a library of thousands of presets is not copied at every load that tells us about it. A
    // rescan of the user folder tells nobody, so a changed count lists them again too.
    if (isStale || (size_t) items.size() != known)
    {
        items.clearQuick();
        items.ensureStorageAllocated ((int) known);
        for (const auto* set : { &presetManager.factoryPresets, &presetManager.userPresets })
            for (const auto& identifier : *set)
                items.add (identifier);
        isStale = false;
    }

    return items;
}

bool GxPresetList::isKnown (const juce::String& identifier) const
{
    return presetManager.factoryPresets.count (identifier) > 0 || presetManager.userPresets.count (identifier) > 0;
}

void GxPresetList::loadNextPreset (juce::int8 step)
{
    auto target = [this, step]() -> juce::String
    {
        const auto& list = getItems();
        if (list.isEmpty())
            return {};

        const auto loaded = list.indexOf (presetManager.loadedPreset);
        const auto size = list.size();
        return list[loaded < 0 ? 0 : ((loaded + (int) step) % size + size) % size];
    };

    auto identifier = target();

    // A preset renamed while it was not loaded tells nobody; list again rather than load a name that is gone.
    if (identifier.isNotEmpty() && ! isKnown (identifier))
    {
        markStale();
        identifier = target();
    }

    if (identifier.isNotEmpty())
        presetManager.loadPreset (identifier, GxPresetManager::LoadingMode::full);
}

// Saving, renaming, removing and importing presets tell one of these; the sets may have changed with any of them.
void GxPresetList::loadedPresetChanged (const juce::String&)
{
    markStale();
}

void GxPresetList::assignedFastPresetChanged (const juce::String&, int)
{
    markStale();
}

void GxPresetList::presetsFolderChanged()
{
    markStale();
}

void GxPresetList::packsUpdated()
{
    markStale();
}
