/*
 * Turns the library index from XML into quick slots, marked sets and packs, and turns those lists
 * back into XML. A read goes through find, which packs the document, empties it into a Found and
 * adds a StoreLists copy; documentOf builds the same shape again from such a copy. Single edits
 * travel as a Change, a pair of small documents with the index's root tag, which isMarksOnly
 * classifies and markAll applies to the sets. The functions are static and share no state, so the
 * tag and attribute names must agree between those that write them and those that read them.
 */
#include "library/presets/GxPresetIndexLists.h"

#include "core/GxFileNames.h"
#include "core/GxGlobal.h"
#include "core/GxPngDecoder.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/store/GxPackedDocument.h"

#include <algorithm>

// Slots are written and read here by number, as "fp-" attributes, and merged elsewhere: a
// differing count stops the build.
static_assert (GxQuickSlots::numSlots == GxLibraryIndexMerger::numSlots);

// Identifiers are kept as text: the file need not exist, and GxPresetManager::getPresetFile refuses names that lead
// elsewhere. An empty one names no preset at all.

template <typename Accept>
void GxPresetIndexLists::readIdentifiers (const juce::XmlElement* parent, PresetSet& presets, Accept&& accept)
{
    // A debug check only. The hint at the end below suits a set that this list alone fills.
    jassert (presets.empty());
    if (parent == nullptr)
        return;

    for (const auto* child : parent->getChildIterator())
        if (const auto identifier = GxXmlValues::itemText (*child); identifier.isNotEmpty() && accept (identifier))
            // The index lists the set in the set's own order: the hint saves the search.
            presets.insert (presets.end(), identifier);
}

// Reads the list into an empty set, taking each item out once read: a large index's elements go while its set is
// built, so the two are never held whole at once.
void GxPresetIndexLists::takeIdentifiers (juce::XmlElement* parent, PresetSet& presets)
{
    if (parent == nullptr)
        return;

    // Each pass removes the child it read, even one with an empty identifier: a child left in
    // place would be met again for ever.
    while (auto* child = parent->getFirstChildElement())
    {
        // Copied out before the removal, which deletes the element.
        const auto identifier = GxXmlValues::itemText (*child);
        parent->removeChildElement (child, true);
        // The index lists the set in the set's own order: the hint saves the search.
        if (identifier.isNotEmpty())
            presets.insert (presets.end(), identifier);
    }
}

// Without a document the bookkeeping still comes back, with empty lists and with index and copy
// null. The packed index is made before packs lose members whose files are gone, so it may name
// presets that packs and copy do not.
std::shared_ptr<GxPresetIndexLists::Found> GxPresetIndexLists::find (GxLibraryStore::ReadResult& read,
                                                                     const PackFiles& files)
{
    auto found = std::make_shared<Found>();
    found->unreadableKeptAs = read.unreadableKeptAs;
    found->isDeferred = read.isDeferred;
    found->covers = std::move (read.covers);
    found->indexStamp = std::move (read.indexStamp);
    found->clock = read.clock;

    if (auto* root = read.index.get())
    {
        // Packed first: the lists are then built as the elements go.
        found->index = GxPackedDocument::pack (*root);
        // A missing attribute reads as an empty string, which is an empty slot.
        for (size_t slot = 0; slot < found->fastPresets.size(); ++slot)
            found->fastPresets[slot] = root->getStringAttribute ("fp-" + juce::String (slot));

        takeIdentifiers (GxXmlValues::firstChild (*root, "Favorite"), found->favorites);
        takeIdentifiers (GxXmlValues::firstChild (*root, "Smart"), found->smart);

        // The order of the elements becomes the order of the vector, and packs are addressed by
        // their position in it.
        if (const auto* packsElement = GxXmlValues::firstChild (*root, "Packs"))
            for (const auto* packElement : packsElement->getChildIterator())
                found->packs.push_back (readPack (*packElement, files));

        // Frees what is left of the document before the second copy of the lists is made. root
        // dangles from here on.
        read.index.reset();
        found->copy =
            std::make_shared<StoreLists> (listsOf (found->fastPresets, found->favorites, found->smart, found->packs));
    }

    return found;
}

GxPresetIndexLists::StoreLists GxPresetIndexLists::listsOf (const Slots& fastPresets, const PresetSet& favorites,
                                                            const PresetSet& smart,
                                                            const std::vector<std::unique_ptr<Pack>>& packs)
{
    StoreLists lists { fastPresets, favorites, smart, {} };
    lists.packs.reserve (packs.size());
    // Entries must not be null. Only the picture's name (image.first) is taken, never its pixels.
    for (const auto& pack : packs)
        lists.packs.push_back ({ pack->name, pack->author, pack->description, pack->image.first, pack->presets });
    return lists;
}

std::unique_ptr<juce::XmlElement> GxPresetIndexLists::documentOf (const StoreLists& lists)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);

    // Empty slots are written too, as empty attributes, so the document names every slot.
    for (size_t slot = 0; slot < lists.fastPresets.size(); ++slot)
        root->setAttribute ("fp-" + juce::String (slot), lists.fastPresets[slot]);

    // The tags must stay those that isMarksOnly checks and that callers pass to listChange. An
    // empty set still gets its list element.
    GxXmlValues::appendTextItems (*root->createNewChildElement ("Favorite"), lists.favorites, "F");
    GxXmlValues::appendTextItems (*root->createNewChildElement ("Smart"), lists.smart, "S");

    auto* packsElement = root->createNewChildElement ("Packs");

    for (const auto& pack : lists.packs)
    {
        auto* packElement = packsElement->createNewChildElement ("Pack");
        packElement->setAttribute ("name", pack.name);
        packElement->setAttribute ("author", pack.author);
        packElement->setAttribute ("description", pack.description);
        packElement->setAttribute ("image", pack.image);
        GxXmlValues::appendTextItems (*packElement, pack.presets, "P");
    }

    return root;
}

// Missing attributes read as empty strings. When the picture's file is not there, pack->image
// keeps neither name nor picture; when the file is there but does not decode, the name stays
// beside an invalid image.
std::unique_ptr<GxPresetIndexLists::Pack> GxPresetIndexLists::readPack (const juce::XmlElement& packElement,
                                                                        const PackFiles& files)
{
    auto pack = std::make_unique<Pack>();
    pack->name = packElement.getStringAttribute ("name");
    pack->author = packElement.getStringAttribute ("author");
    pack->description = packElement.getStringAttribute ("description");

    const auto imageName = packElement.getStringAttribute ("image");
    // The framework's PNG reader ends the process on a damaged file; the cache is filled with ours.
    if (const auto imageFile = GxFileNames::childInside (files.imageCache, imageName, ".png");
        GxSafeFile::isRegularFile (imageFile))
    {
        // Read afresh each time: a cache file replaced under the same name must not show its old picture.
        const auto image = GxPngDecoder::decodeFile (imageFile, maxPackImageSide, (int) files.imageSize);
        // The key is the hash of the file's path, the same one ImageCache::getFromFile looks up,
        // so a later request for this file can be met without the framework's reader.
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, imageFile.hashCode64());
        pack->image = { imageName, image };
    }

    // Members whose file is gone are dropped here, and so leave the index at its next write.
    readIdentifiers (&packElement, pack->presets, files.hasPresetFile);
    return pack;
}

// A child that is not "Favorite" counts as smart, so this is meant for sides that pass
// isMarksOnly. A null document changes nothing.
void GxPresetIndexLists::markAll (const juce::XmlElement* document, bool isPutIn, PresetSet& favorites,
                                  PresetSet& smart)
{
    if (document == nullptr)
        return;

    // No file is looked up, unlike for pack members: a mark is taken even when its preset is not
    // on the disk.
    const auto any = [] (const juce::String&) { return true; };
    for (const auto* list : document->getChildIterator())
    {
        // readIdentifiers wants an empty set, while the marked sets are usually filled already, so
        // each list is read by itself first.
        PresetSet named;
        readIdentifiers (list, named, any);
        auto& marked = list->hasTagName ("Favorite") ? favorites : smart;
        for (const auto& identifier : named)
        {
            // Repeating a mark is harmless: inserting a present identifier or erasing an absent
            // one leaves the set as it was.
            if (isPutIn)
                marked.insert (identifier);
            else
                marked.erase (identifier);
        }
    }
}

// Adding "FHouse Classic" to "Favorite" gives a bare root as takenOut and a root with Favorite/F
// holding that text as putIn. Removing it gives the same two documents the other way round.
GxPresetIndexLists::Change GxPresetIndexLists::listChange (const char* listTag, const char* itemTag,
                                                           const juce::String& identifier, bool isAdded)
{
    auto none = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    auto entry = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    entry->createNewChildElement (listTag)->createNewChildElement (itemTag)->addTextElement (identifier);
    if (! isAdded)
        std::swap (none, entry);
    return { std::move (none), std::move (entry) };
}

// Filling slot 3 from empty with "FHouse Classic" puts fp-3="" in takenOut and fp-3="FHouse
// Classic" in putIn. The empty value is written rather than left out, which tells an emptied slot
// from one that did not change.
GxPresetIndexLists::Change GxPresetIndexLists::slotsChange (const std::vector<GxQuickSlots::Change>& changed)
{
    Change change { std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag),
                    std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag) };
    for (const auto& slot : changed)
    {
        const auto name = "fp-" + juce::String (slot.slot);
        change.takenOut->setAttribute (name, slot.before);
        change.putIn->setAttribute (name, slot.now);
    }
    return change;
}

// takenOut stays a bare root, which isMarksOnly accepts, so the joining counts as marks only.
GxPresetIndexLists::Change GxPresetIndexLists::smartJoined (const std::vector<juce::String>& identifiers)
{
    Change change { std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag),
                    std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag) };
    auto* smart = change.putIn->createNewChildElement ("Smart");
    for (const auto& identifier : identifiers)
        smart->createNewChildElement ("S")->addTextElement (identifier);
    return change;
}

bool GxPresetIndexLists::isMarksOnly (const juce::XmlElement& side)
{
    // Quick slots are attributes of the root, so a side from slotsChange that names a slot fails
    // here.
    if (side.getNumAttributes() > 0)
        return false;
    for (const auto* list : side.getChildIterator())
    {
        // Each list allows just its own item tag: an "S" inside "Favorite" fails, and so does a
        // "Packs" list.
        const auto* item = list->hasTagName ("Favorite") ? "F" : list->hasTagName ("Smart") ? "S" : nullptr;
        if (item == nullptr || list->getNumAttributes() > 0)
            return false;
        for (const auto* entry : list->getChildIterator())
            if (! entry->hasTagName (item) || entry->getNumAttributes() > 0)
                return false;
    }
    // A bare root gets here as well. It has to pass, since one side of a single mark's change is
    // always bare.
    return true;
}

bool GxPresetIndexLists::samePacks (const std::vector<std::unique_ptr<Pack>>& a,
                                    const std::vector<std::unique_ptr<Pack>>& b)
{
    // The form of std::equal with both ends also returns false when the lengths differ.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const std::unique_ptr<Pack>& x, const std::unique_ptr<Pack>& y)
                       {
                           // Pictures are compared by name alone: new pixels under an unchanged
                           // name still count as the same pack.
                           return x->name == y->name && x->author == y->author && x->description == y->description
                                  && x->image.first == y->image.first && x->presets == y->presets;
                       });
}
