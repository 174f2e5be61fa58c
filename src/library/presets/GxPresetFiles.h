#pragma once

#include "core/GxPopupController.h"
#include "core/GxSmartPresetSource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

/** The preset files of the factory and user folders: which file an identifier names, what a preset file holds of
    the library's (its tags, its format, its samples), and the rules a name must meet before a preset's file is
    written or a user preset's file moved. It checks names against the library's listings of the two folders, which
    the library (GxPresetManager) keeps. Message thread, unless said otherwise. */
class GxPresetFiles final
{
public:
    using PresetSet = GxSmartPresetSource::PresetSet;
    /** The three tags of a preset: positions in GxGlobal::presetTags, 0 for no tag. */
    using Tags = std::array<juce::uint8, 3>;

    /** Prefix of the identifiers of factory presets. */
    static constexpr juce::juce_wchar factoryPrefix = 'F';
    /** Prefix the library gives the identifiers of user presets. */
    static constexpr juce::juce_wchar userPrefix = 'U';

    /** The listings are the library's and outlive this. */
    GxPresetFiles (const juce::File& factoryFolder, const juce::File& userFolder, const PresetSet& factoryPresets,
                   const PresetSet& userPresets);

    /** True when the first character of the identifier selects the factory folder. Any thread. */
    static bool isFactoryPreset (const juce::String& identifier) noexcept;
    /** The name part of an identifier: everything after its first character. Any thread. */
    static juce::String getPresetName (const juce::String& identifier);
    /** True when a factory preset has the name (as typed, without the folder's prefix). */
    bool isFactoryName (const juce::String& name) const;

    /** The file the identifier names in one of the two folders; invalid for a name that is no plain file name.
        Any thread. */
    static juce::File fileIn (const juce::File& factoryFolder, const juce::File& userFolder,
                              const juce::String& identifier);
    /** fileIn for this library's folders. Any thread. */
    juce::File fileOf (const juce::String& identifier) const;

    /** Reads a preset file: the root element only when outerOnly is set. Null for anything that is not a preset. */
    std::unique_ptr<juce::XmlElement> read (const juce::String& identifier, bool outerOnly) const;

    /** Writes a preset, whose content fillRoot adds, with the tags as the identifier's file. False, leaving any old
        file alone and without calling fillRoot, for an unusable name, a user name taken by a factory preset and a
        name that differs from a listed preset of its folder only in letter case; false too for a failed write. */
    [[nodiscard]] bool write (const juce::String& identifier, const Tags& tags,
                              const std::function<void (juce::XmlElement& root)>& fillRoot) const;

    /** Rewrites the tags a preset file stores; false when the file is no preset or the write failed. */
    [[nodiscard]] bool rewriteTags (const juce::String& identifier, const Tags& tags) const;

    /** Moves a user preset's file to the new name. Gives the popup that refuses it (PresetNameExists for a taken
        name, PresetSaveFailed for an unsafe name or a failed move), nothing once the file carries the new name. */
    [[nodiscard]] std::optional<GxPopupType> moveUserPreset (const juce::String& oldIdentifier,
                                                             const juce::String& newIdentifier) const;

    /** Deletes a user preset's file; false for a factory identifier, an unsafe name or a failed delete. */
    [[nodiscard]] bool removeUserPreset (const juce::String& identifier) const;

    /** "Preset " + k for the smallest k whose name no factory or user preset and no file of the user folder holds. */
    juce::String freeUserName() const;

    /** The tags a preset's root element stores; a value past the tag list is read as no tag. */
    static Tags readTags (const juce::XmlElement& root);
    /** Full paths of the samples a preset's root element stores, one per track, empty for none. */
    static std::array<juce::String, 8> samplesOf (const juce::XmlElement& root);
    /** True for a preset of a format newer than the engine reads. */
    static bool isNewerFormat (const juce::XmlElement& root);
    /** True for a preset of the first format, the one old format whose patterns the engine reads. */
    static bool isFirstFormat (const juce::XmlElement& root);

private:
    static void writeTags (juce::XmlElement& root, const Tags& tags);

    const juce::File factoryFolder;
    const juce::File userFolder;
    const PresetSet& factoryPresets;
    const PresetSet& userPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetFiles)
};
