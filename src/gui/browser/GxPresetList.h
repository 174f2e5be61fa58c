#pragma once

#include "library/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The list of presets in the library browser. Until the browser shows its folders, the list holds every preset
    the library knows, the factory presets first, each set in the library's own order; it follows the library's
    changes from construction to destruction. Message thread only. */
class GxPresetList final : public juce::Component, private GxPresetManager::Listener
{
public:
    explicit GxPresetList (GxManager& manager);
    ~GxPresetList() override;

    /** Loads, in full, the listed preset step places (-1 or +1) from the loaded one, wrapping around the list. When
        the loaded preset is not listed it loads the first item; with an empty list, nothing. */
    void loadNextPreset (juce::int8 step);

    /** The identifiers listed, in list order. */
    const juce::StringArray& getItems();

private:
    void loadedPresetChanged (const juce::String&) override;
    void assignedFastPresetChanged (const juce::String&, int) override;
    void presetsFolderChanged() override;
    void packsUpdated() override;

    bool isKnown (const juce::String& identifier) const;

    /** The library's sets may have changed; the items are listed again when next read. */
    void markStale() noexcept { isStale = true; }

    GxPresetManager& presetManager;
    juce::StringArray items;
    bool isStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetList)
};
