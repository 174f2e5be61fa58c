#pragma once

#include <juce_core/juce_core.h>

#include <set>

class GxManager;

/** The preset library: which preset files exist in the factory and user folders, and the sets the rest of the
    system picks presets from.

    A preset is named by an identifier: a one-character origin prefix, "F" for a factory preset and anything else
    for a user preset, followed by the preset's name, which is its file name without ".gxp". The user sees the name
    only.

    One instance, owned by the manager and built after its tracks. Its members belong to the message thread. */
class GxPresetManager final
{
public:
    /** Orders identifiers as the library lists them: juce::String::compareNatural, which ignores letter case and
        compares runs of digits by value. Identifiers that differ only in case are one member of a set. */
    struct CompareNamesNatural
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return a.compareNatural (b) < 0;
        }
    };

    /** A set of preset identifiers in natural name order. */
    using PresetSet = std::set<juce::String, CompareNamesNatural>;

    /** Prefix of the identifiers of factory presets. */
    static constexpr juce::juce_wchar factoryPrefix = 'F';
    /** Prefix the library gives the identifiers of user presets. */
    static constexpr juce::juce_wchar userPrefix = 'U';

    /** Creates the "Factory", "User" and "ImageCache" folders below the presets folder (stopping at the first
        one that cannot be made) and lists the preset files of the factory and user folders. Never throws; a folder
        that cannot be made leaves the sets as far as they could be filled. Message thread. */
    explicit GxPresetManager (GxManager& manager);

    /** Writes nothing. */
    ~GxPresetManager();

    /** Lists the user folder again: every "*.gxp" file directly inside it becomes "U" + its name. */
    void updateUserPresets();

    /** The file an identifier names, in the factory folder when its first character is "F", otherwise in the user
        folder; the file need not exist. A name that is not a plain file name (empty, "." or "..", starting with
        ".", holding a slash, a backslash or a control character) would point outside the folder: it gives an
        invalid juce::File instead. */
    juce::File getPresetFile (const juce::String& identifier) const;

    /** Ends a running audition when the identifier is empty; otherwise auditions that preset. Message thread. */
    void previewPreset (const juce::String& identifier);

    /** Makes the identifier the loaded preset when its file is a preset; otherwise changes nothing. Message
        thread. */
    void setLoadedPreset (const juce::String& identifier);

    /** True when the first character of the identifier selects the factory folder. */
    static bool isFactoryPreset (const juce::String& identifier) noexcept;

    /** The name part of an identifier: everything after its first character. */
    static juce::String getPresetName (const juce::String& identifier);

    //==============================================================================
    /** Identifiers of the preset files found in the factory folder when the library was built. */
    PresetSet factoryPresets;
    /** Identifiers of the preset files found in the user folder by the last updateUserPresets(). */
    PresetSet userPresets;
    /** The presets the smart dice mode takes its patterns from. */
    PresetSet smartPresets;

    GxManager& manager;

    /** Identifier of the loaded preset. */
    juce::String loadedPreset { "FZero State" };

    const juce::File factoryFolder;
    const juce::File userFolder;
    /** Pack images. */
    const juce::File imageCacheFolder;
    /** The library index. */
    const juce::File libraryFile;

private:
    static void scanFolder (const juce::File& folder, juce::juce_wchar prefix, PresetSet& presets);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetManager)
};
