#pragma once

#include "core/GxSmartPresetSource.h"
#include "library/presets/GxPackPictures.h"
#include "library/presets/GxQuickSlots.h"
#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class GxPackedDocument;

/** The library index (GxGlobal::presetLibraryXmlTag) as the preset library's lists, and those lists as the index:
    the sixteen quick slots ("fp-0" to "fp-15"), the favourite ("Favorite" of "F" items) and smart ("Smart" of "S"
    items) sets, and the packs ("Packs" of "Pack" elements, each of "P" items). The library (GxPresetManager) keeps the
    lists; this only turns them from and into the index's form. Any thread: nothing here touches the library. */
class GxPresetIndexLists final
{
public:
    using PresetSet = GxSmartPresetSource::PresetSet;
    using PackImage = GxPackPictures::PackImage;
    using Slots = GxQuickSlots::Slots;

    /** A preset pack as the library index holds it. */
    struct Pack
    {
        juce::String name;
        juce::String author;
        juce::String description;
        PackImage image;
        PresetSet presets;
    };

    /** What the library index holds, without the pictures: the store's copy of the library, from which it builds
        the index. */
    struct StoreLists
    {
        struct PackEntry
        {
            juce::String name, author, description, image;
            PresetSet presets;
        };

        Slots fastPresets;
        PresetSet favorites, smart;
        std::vector<PackEntry> packs;
    };

    /** Where the packs of an index are looked up: their pictures in the image cache (scaled to fit imageSize both
        ways), and whether a member's preset file exists. Copied to the thread that reads. */
    struct PackFiles
    {
        juce::File imageCache;
        float imageSize;
        std::function<bool (const juce::String& identifier)> hasPresetFile;
    };

    /** What a read of the index holds, sorted out where it was read. */
    struct Found
    {
        Slots fastPresets;
        PresetSet favorites, smart;
        std::vector<std::unique_ptr<Pack>> packs;
        /** The index as read, packed where it was read: the store's base once taken. Null when there was none or it
            could not be read. */
        std::shared_ptr<const GxPackedDocument> index;
        /** How far the journals' records are in index, the file it was read from, and the largest clock read. */
        std::map<juce::String, juce::int64> covers;
        std::optional<juce::String> indexStamp;
        juce::uint64 clock = 0;
        juce::File unreadableKeptAs;
        bool isDeferred = false;
        /** A copy for the store's thread, made where the index was read. */
        std::shared_ptr<StoreLists> copy;
    };

    /** Sorts out a read of the index, taking its document (read.index is null afterwards) and its bookkeeping; the
        packs' pictures are decoded and their members' files looked up here. Not the message thread: it reads the
        disk. */
    static std::shared_ptr<Found> find (GxLibraryStore::ReadResult& read, const PackFiles& files);

    /** The lists as the store keeps them: the packs without their images, but for the images' names. */
    static StoreLists listsOf (const Slots& fastPresets, const PresetSet& favorites, const PresetSet& smart,
                               const std::vector<std::unique_ptr<Pack>>& packs);

    /** The index document of the lists. */
    static std::unique_ptr<juce::XmlElement> documentOf (const StoreLists& lists);

    /** One pack of the index, with its picture from the image cache and only the members whose file exists. Reads
        the disk. */
    static std::unique_ptr<Pack> readPack (const juce::XmlElement& packElement, const PackFiles& files);

    /** Marks or unmarks every identifier a record's side lists in the favourite and smart sets. */
    static void markAll (const juce::XmlElement* document, bool isPutIn, PresetSet& favorites, PresetSet& smart);

    /** A change of the index in its own form, as a record holds it: what it took out and what it put in, each a
        document of the index's root tag with only what changed. */
    struct Change
    {
        std::unique_ptr<juce::XmlElement> takenOut, putIn;
    };

    /** An identifier joining (isAdded) or leaving one list of the index ("Favorite" of "F" items, "Smart" of "S"). */
    static Change listChange (const char* listTag, const char* itemTag, const juce::String& identifier, bool isAdded);
    /** The quick slots that changed, each as it was and as it is. */
    static Change slotsChange (const std::vector<GxQuickSlots::Change>& changed);
    /** Identifiers joining the smart set, nothing leaving it. */
    static Change smartJoined (const std::vector<juce::String>& identifiers);

    /** True when a record's side holds identifiers joining or leaving the favourite and smart sets, and nothing
        else. */
    static bool isMarksOnly (const juce::XmlElement& side);

    /** True when both hold the same packs, in the same order, with the same pictures and members. */
    static bool samePacks (const std::vector<std::unique_ptr<Pack>>& a, const std::vector<std::unique_ptr<Pack>>& b);

private:
    // Pack images are stored at 200 pixels; a cache file far larger is none of ours.
    static constexpr int maxPackImageSide = 4096;

    /** Adds the list's identifiers that accept takes to presets, which is empty. */
    template <typename Accept>
    static void readIdentifiers (const juce::XmlElement* parent, PresetSet& presets, Accept&& accept);
    static void takeIdentifiers (juce::XmlElement* parent, PresetSet& presets);

    GxPresetIndexLists() = delete;
};
