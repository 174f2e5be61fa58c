#pragma once

#include "core/GxStringHash.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <unordered_map>

/** The file system each place of the sample library lies on, by full path, as the index remembers it.

    A library of a million samples holds a million places, but only as many folders: the files of one folder lie on
    its file system, save the odd link leading elsewhere. So each folder holds the file system of its places, and a
    place is kept by itself only where it differs; a map by full path held a million entries here and as many in the
    store's copy. A place with nothing remembered answers with its folder's file system where another place of that
    folder has one: what it was last seen on then, as its files lie on one file system. */
class GxPlaceFileSystems final
{
public:
    /** The file system remembered for the place; empty when none is. */
    juce::String find (const juce::String& path) const;

    /** Remembers the place's file system; an empty one changes nothing. */
    void set (const juce::String& path, const juce::String& fileSystem);

    /** set, where nothing is remembered for the place yet. */
    void setIfUnknown (const juce::String& path, const juce::String& fileSystem);

    /** How many entries are held apart from their folder's: for checks of the compact form. */
    size_t placesApart() const { return apart.size(); }

private:
    struct FolderHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view folder) const { return std::hash<std::string_view>() (folder); }
    };

    static std::string_view folderOf (const juce::String& path);

    std::unordered_map<std::string, juce::String, FolderHash, std::equal_to<>> folders;
    GxStringMap<juce::String> apart;
};
