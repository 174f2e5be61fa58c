#pragma once

#include "library/presets/GxPackPictures.h"
#include "library/presets/GxPresetIndexLists.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

/** The user's edits of the library's packs: adding a pack, removing one (with its presets or without), and setting
    or clearing a pack's picture. The browser's pack follows each edit, and a picture no pack shows any more leaves
    the image cache. The library (GxPresetManager) keeps the packs and the browser's pack, writes the index and tells
    its listeners; this asks it through Library. Message thread. */
class GxPresetPacks final
{
public:
    using Pack = GxPresetIndexLists::Pack;
    using PackImage = GxPackPictures::PackImage;
    using Packs = std::vector<std::unique_ptr<Pack>>;

    /** What an edit needs of the library. */
    struct Library
    {
        /** Writes the whole index. */
        std::function<void()> saveContent;
        /** Deletes a member's user preset and its other references; the packs are left to the caller. */
        std::function<void (const juce::String& identifier)> removeMember;
        /** Tells the listeners that the browser's folder or its content changed. */
        std::function<void()> folderChanged;
        /** Tells the listeners that a pack's picture changed (-1: the one of a pack being created). */
        std::function<void (juce::int16 packIndex)> imageUpdated;
        /** Queues the job that scales and stores a picture for the target, as request. */
        std::function<void (juce::int16 packIndex, const juce::File& file, const juce::Image& image, PackImage* target,
                            juce::uint64 request)>
            makeImage;
    };

    /** All given are the library's and outlive this. */
    GxPresetPacks (Packs& packs, juce::int16& browserPackIndex, GxPackPictures& pictures, Library library);

    /** Takes the pack over, appends it, makes it the browser's and writes the index; true. False, leaving the
        pointer alone, for none or when a pack has exactly that name already. */
    [[nodiscard]] bool add (std::unique_ptr<Pack>& pack);

    /** Removes the pack at the index, with deletePresets its user presets first; the browser keeps the pack it
        showed, or none when that was the removed one. Tells folderChanged and writes the index. An index that names
        no pack does nothing. */
    void remove (juce::int16 packIndex, bool deletePresets);

    /** Sets (from an existing file or a valid image, by a job) or clears (at once) the picture of the target, or of
        the pack at packIndex when the target is null. See GxPresetManager::setPackImage. */
    void setImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image, PackImage* target);

    /** True when a pack shows the cached picture of that name. */
    bool isShown (const juce::String& imageName) const;

private:
    Packs& packs;
    juce::int16& browserPackIndex;
    GxPackPictures& pictures;
    const Library library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetPacks)
};
