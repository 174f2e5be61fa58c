#include "library/presets/GxLibraryIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxStringHash.h"
#include "core/GxXmlValues.h"
#include "library/store/GxLibraryStore.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace
{
const juce::String slotPrefix { "fp-" };

juce::StringArray slotNames (std::initializer_list<const juce::XmlElement*> documents)
{
    juce::StringArray names;
    for (const auto* document : documents)
        if (document != nullptr)
            for (int i = 0; i < document->getNumAttributes(); ++i)
                if (document->getAttributeName (i).startsWith (slotPrefix))
                    names.addIfNotAlreadyThere (document->getAttributeName (i));
    return names;
}

// The texts of a list's items, each once, in their order.
std::vector<juce::String> listTexts (const juce::XmlElement* document, const juce::String& tag)
{
    std::vector<juce::String> texts;
    GxStringSet seen;
    if (const auto* list = document != nullptr ? GxXmlValues::firstChild (*document, tag) : nullptr)
        for (const auto* item : list->getChildIterator())
            if (auto text = GxXmlValues::itemText (*item); text.isNotEmpty() && seen.insert (text).second)
                texts.push_back (std::move (text));
    return texts;
}

const juce::XmlElement* listOf (const juce::XmlElement* document, const juce::String& tag)
{
    return document != nullptr ? GxXmlValues::firstChild (*document, tag) : nullptr;
}

bool sameText (const juce::XmlElement& a, const juce::XmlElement& b)
{
    // Items as written hold one run of text each; comparing those in place spares a copy of every text.
    const auto* onlyA = a.getFirstChildElement();
    const auto* onlyB = b.getFirstChildElement();
    if (onlyA != nullptr && onlyB != nullptr && onlyA->isTextElement() && onlyB->isTextElement()
        && onlyA->getNextElement() == nullptr && onlyB->getNextElement() == nullptr)
        return onlyA->getText() == onlyB->getText();

    return GxXmlValues::itemText (a) == GxXmlValues::itemText (b);
}

// Whether two lists hold the same texts in the same order; a missing list holds none.
bool sameTexts (const juce::XmlElement* a, const juce::XmlElement* b)
{
    const auto size = [] (const juce::XmlElement* list) { return list != nullptr ? list->getNumChildElements() : 0; };
    if (size (a) != size (b))
        return false;
    if (size (a) == 0)
        return true;

    for (auto *x = a->getFirstChildElement(), *y = b->getFirstChildElement(); x != nullptr && y != nullptr;
         x = x->getNextElement(), y = y->getNextElement())
        if (! sameText (*x, *y))
            return false;
    return true;
}

// A list already in the form a merge writes: plain items of one run of text each, in strict natural order, so
// each text once. Such a list is taken as it is.
bool isInWrittenForm (const juce::XmlElement& list, const juce::String& itemTag)
{
    const juce::String* previous = nullptr;
    for (const auto* item : list.getChildIterator())
    {
        const auto* only = item->getFirstChildElement();
        if (item->getTagName() != itemTag || item->getNumAttributes() != 0 || only == nullptr || ! only->isTextElement()
            || only->getNextElement() != nullptr)
            return false;

        const auto& text = only->getText();
        if (text.isEmpty() || (previous != nullptr && previous->compareNatural (text) >= 0))
            return false;
        previous = &text;
    }
    return true;
}

// The general case: theirs without what this copy took out, then what it added that is not there yet. Lists hold
// up to a user's whole library, so nothing here is quadratic.
std::vector<juce::String> mergedTexts (const juce::XmlElement* base, const juce::XmlElement& mine,
                                       const juce::XmlElement& theirs, const juce::String& tag)
{
    const auto before = listTexts (base, tag);
    const auto now = listTexts (&mine, tag);
    const GxStringSet beforeSet (before.begin(), before.end());
    const GxStringSet nowSet (now.begin(), now.end());

    auto ordered = listTexts (&theirs, tag);
    GxStringSet kept (ordered.begin(), ordered.end());
    ordered.erase (std::remove_if (ordered.begin(), ordered.end(),
                                   [&] (const auto& text)
                                   { return beforeSet.count (text) > 0 && nowSet.count (text) == 0; }),
                   ordered.end());
    const auto theirsEnd = (std::ptrdiff_t) ordered.size();

    for (const auto& text : now)
        if (beforeSet.count (text) == 0 && kept.insert (text).second)
            ordered.push_back (text);

    // These lists are sets kept in natural name order in memory; the file keeps that order whoever added last.
    // Both parts are in that order already when every copy wrote it, and then joining them is linear.
    const auto isNaturallyBefore = [] (const auto& a, const auto& b) { return a.compareNatural (b) < 0; };
    const auto middle = ordered.begin() + theirsEnd;
    if (std::is_sorted (ordered.begin(), middle, isNaturallyBefore)
        && std::is_sorted (middle, ordered.end(), isNaturallyBefore))
        std::inplace_merge (ordered.begin(), middle, ordered.end(), isNaturallyBefore);
    else
        std::sort (ordered.begin(), ordered.end(), isNaturallyBefore);

    return ordered;
}

std::unique_ptr<juce::XmlElement> listOfTexts (const std::vector<juce::String>& texts, const juce::String& tag,
                                               const juce::String& itemTag)
{
    auto list = std::make_unique<juce::XmlElement> (tag);
    GxXmlValues::appendTextItems (*list, texts, itemTag);
    return list;
}

// A set kept as a list of items: what this copy added joins theirs, what it took out leaves it. Most saves find
// that only one side changed the list since the base, and then that side's list is the result as it stands.
void mergeList (const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement& theirs,
                juce::XmlElement& result, const juce::String& tag, const juce::String& itemTag)
{
    const auto* baseList = listOf (base, tag);
    const auto* mineList = listOf (&mine, tag);
    const auto* theirsList = listOf (&theirs, tag);

    std::unique_ptr<juce::XmlElement> list;
    if (const auto* onlyChanged = base == nullptr                    ? nullptr
                                  : sameTexts (baseList, theirsList) ? mineList
                                  : sameTexts (baseList, mineList)   ? theirsList
                                                                     : nullptr;
        onlyChanged != nullptr && isInWrittenForm (*onlyChanged, itemTag))
    {
        list = std::make_unique<juce::XmlElement> (*onlyChanged);
        list->setTagName (tag);
    }
    else
    {
        list = listOfTexts (mergedTexts (base, mine, theirs, tag), tag, itemTag);
    }

    if (auto* old = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (result, tag)))
        result.replaceChildElement (old, list.release());
    else
        result.addChildElement (list.release());
}

const juce::XmlElement* findPackElement (const juce::XmlElement* packs, const juce::String& name)
{
    if (packs != nullptr)
        for (const auto* pack : packs->getChildIterator())
            if (pack->getStringAttribute ("name") == name)
                return pack;
    return nullptr;
}

// Packs by name: one this copy made or changed replaces theirs or joins the end, one it removed leaves.
// Two packs of one name holding the same presets are one pack (its picture or words changed); other members make it
// another copy's pack.
bool sameMembers (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getNumChildElements() != b.getNumChildElements())
        return false;
    for (auto *x = a.getFirstChildElement(), *y = b.getFirstChildElement(); x != nullptr && y != nullptr;
         x = x->getNextElement(), y = y->getNextElement())
        if (! x->isEquivalentTo (y, true))
            return false;
    return true;
}

void mergePacks (const juce::XmlElement* base, const juce::XmlElement& mine, juce::XmlElement& result)
{
    const auto* basePacks = base != nullptr ? GxXmlValues::firstChild (*base, "Packs") : nullptr;
    const auto* minePacks = GxXmlValues::firstChild (mine, "Packs");
    auto* packs = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (result, "Packs"));
    if (packs == nullptr)
        packs = result.createNewChildElement ("Packs");

    if (basePacks != nullptr)
        for (const auto* pack : basePacks->getChildIterator())
            if (const auto name = pack->getStringAttribute ("name"); findPackElement (minePacks, name) == nullptr)
                if (auto* gone = const_cast<juce::XmlElement*> (findPackElement (packs, name)))
                    packs->removeChildElement (gone, true);

    if (minePacks == nullptr)
        return;

    for (const auto* pack : minePacks->getChildIterator())
    {
        const auto name = pack->getStringAttribute ("name");
        const auto* before = findPackElement (basePacks, name);
        if (before != nullptr && before->isEquivalentTo (pack, false))
            continue;

        auto* copy = new juce::XmlElement (*pack);
        auto* theirs = const_cast<juce::XmlElement*> (findPackElement (packs, name));
        // A pack this copy added while another copy added one of the same name: the one applied first keeps the
        // name, and this one takes the first free numbered name, the same in every copy that applies the two.
        if (theirs != nullptr && before == nullptr && ! sameMembers (*theirs, *pack))
        {
            // Made once already under the name it took then (a change applied again): that pack it stays.
            const juce::XmlElement* same = nullptr;
            for (const auto* other : packs->getChildIterator())
                if (sameMembers (*other, *pack))
                    same = other;
            if (same != nullptr)
            {
                copy->setAttribute ("name", same->getStringAttribute ("name"));
                packs->replaceChildElement (const_cast<juce::XmlElement*> (same), copy);
                continue;
            }

            for (int number = 2;; ++number)
                if (const auto free = name + "(" + juce::String (number) + ")";
                    findPackElement (packs, free) == nullptr)
                {
                    copy->setAttribute ("name", free);
                    break;
                }
            theirs = nullptr;
        }

        if (theirs != nullptr)
            packs->replaceChildElement (theirs, copy);
        else
            packs->addChildElement (copy);
    }
}

// The slot number of an attribute name, -1 for one that names none.
int slotNumberOf (const juce::String& name)
{
    const auto digits = name.substring (slotPrefix.length());
    return name.startsWith (slotPrefix) && digits.isNotEmpty() && digits.containsOnly ("0123456789")
               ? digits.getIntValue()
               : -1;
}

// The next slot after the one given, going round, that result leaves empty and this change does not fill.
juce::String nextFreeSlot (const juce::String& taken, const juce::StringArray& slots, const juce::XmlElement& result,
                           const std::set<juce::String>& filledHere)
{
    const auto from = slotNumberOf (taken);
    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& slot : slots)
    {
        const auto number = slotNumberOf (slot);
        if (number < 0 || slot == taken || result.getStringAttribute (slot).isNotEmpty() || filledHere.count (slot) > 0)
            continue;
        const auto distance = number > from ? number - from : number - from + 1000;
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = slot;
        }
    }
    return best;
}

// A slot this copy left as it found it may have been filled or emptied by another copy meanwhile. A slot this copy
// filled from empty that another copy filled with something else meanwhile stays theirs: the change takes the next
// free slot, or none when all are taken, so that no copy's quick preset goes without a word.
void mergeSlots (const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement& theirs,
                 juce::XmlElement& result)
{
    // Every slot the index keeps can take a displaced store, named in the documents or not: a change told by itself
    // names only the slots it changed.
    auto slots = slotNames ({ base, &mine, &theirs });
    for (int slot = 0; slot < GxLibraryIndexMerger::numSlots; ++slot)
        slots.addIfNotAlreadyThere (slotPrefix + juce::String (slot));
    std::set<juce::String> filledHere;
    std::vector<std::pair<juce::String, juce::String>> displaced;
    for (const auto& slot : slots)
    {
        const auto before = base != nullptr ? base->getStringAttribute (slot) : juce::String();
        const auto now = mine.getStringAttribute (slot);
        if (now == before)
            continue;

        // Only a slot this copy saw empty counts as taken meanwhile; without a base, all of mine is its own.
        const auto current = theirs.getStringAttribute (slot);
        const auto sawEmpty = base != nullptr && before.isEmpty();
        if (sawEmpty && now.isNotEmpty() && current.isNotEmpty() && current != now)
        {
            displaced.emplace_back (slot, now);
            continue;
        }
        result.setAttribute (slot, now);
        if (now.isNotEmpty())
            filledHere.insert (slot);
    }

    for (const auto& [slot, identifier] : displaced)
        if (const auto free = nextFreeSlot (slot, slots, result, filledHere); free.isNotEmpty())
        {
            result.setAttribute (free, identifier);
            filledHere.insert (free);
        }
}

// The merged document laid out as this copy writes its own, every slot named, so the file keeps its usual form
// whoever wrote last; whatever only the other copy knows follows.
std::unique_ptr<juce::XmlElement> inTheOrderOf (const juce::XmlElement& mine, juce::XmlElement& merged)
{
    auto ordered = std::make_unique<juce::XmlElement> (mine.getTagName());

    // A change told by itself names only the slots it changed: the file keeps its own order then.
    const auto namesEverySlot = [&mine, &merged]
    {
        for (int i = 0; i < merged.getNumAttributes(); ++i)
            if (const auto& name = merged.getAttributeName (i);
                name.startsWith (slotPrefix) && ! mine.hasAttribute (name))
                return false;
        return true;
    };
    if (namesEverySlot())
        for (int i = 0; i < mine.getNumAttributes(); ++i)
            ordered->setAttribute (mine.getAttributeName (i), merged.getStringAttribute (mine.getAttributeName (i)));
    for (int i = 0; i < merged.getNumAttributes(); ++i)
        if (! ordered->hasAttribute (merged.getAttributeName (i)))
            ordered->setAttribute (merged.getAttributeName (i), merged.getAttributeValue (i));

    // The lists are moved over, not copied: they can hold a whole library.
    for (const auto* child : mine.getChildIterator())
        if (auto* match = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (merged, child->getTagName())))
        {
            merged.removeChildElement (match, false);
            ordered->addChildElement (match);
        }

    std::vector<std::unique_ptr<juce::XmlElement>> rest;
    while (auto* first = merged.getFirstChildElement())
    {
        merged.removeChildElement (first, false);
        rest.emplace_back (first);
    }
    GxXmlValues::appendChildren (*ordered, std::move (rest));

    return ordered;
}

// A change's quick slots made on the index in place, as a whole merge makes them: a quick slot stored among a
// session's marks must not cost a merge of the whole library. The slots are judged against the index as it stood
// before this change.
void makeSlotChanges (const juce::XmlElement* takenOut, const juce::XmlElement& putIn, juce::XmlElement& index)
{
    if (putIn.getNumAttributes() == 0 && (takenOut == nullptr || takenOut->getNumAttributes() == 0))
        return;

    juce::XmlElement before (index.getTagName());
    for (int i = 0; i < index.getNumAttributes(); ++i)
        before.setAttribute (index.getAttributeName (i), index.getAttributeValue (i));
    mergeSlots (takenOut, putIn, before, index);
}

//==============================================================================
struct GxNaturallyBefore
{
    bool operator() (const juce::String& a, const juce::String& b) const { return a.compareNatural (b) < 0; }
};

// A change a run can take alone: one that adds or removes favourites and smart presets, or stores quick slots, and
// nothing else. Whatever else it holds (another attribute, a pack, a list with attributes of its own, which a merge
// may or may not carry over) is left to the whole merge.
bool changesOnlySlotsAndListTexts (const juce::XmlElement* document)
{
    if (document == nullptr)
        return true;
    for (int i = 0; i < document->getNumAttributes(); ++i)
        if (slotNumberOf (document->getAttributeName (i)) < 0)
            return false;

    const auto* favorites = listOf (document, "Favorite");
    const auto* smart = listOf (document, "Smart");
    for (const auto* child : document->getChildIterator())
        if (child == favorites || child == smart ? child->getNumAttributes() != 0 : child->getNumChildElements() != 0)
            return false;
    return true;
}

// The index's list of that tag when it is the only one and in written form, null when there is none; nullopt for
// anything a merge would rewrite (a second list, another case, attributes), which the merge itself has to do first.
std::optional<juce::XmlElement*> writtenListOf (juce::XmlElement& index, const juce::String& tag,
                                                const juce::String& itemTag)
{
    juce::XmlElement* found = nullptr;
    for (auto* child : index.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
        {
            if (found != nullptr || child->getTagName() != tag || child->getNumAttributes() != 0
                || ! isInWrittenForm (*child, itemTag))
                return std::nullopt;
            found = child;
        }
    return found;
}

/** One list of the index through a run of changes: which texts the run has made present or absent so far, over the
    list as the index holds it (in written form: strict natural order). No two present texts are ever equal in the
    natural order, so that the list after any number of changes has exactly one order, the one every merge gives. */
class GxTextsThroughRun final
{
public:
    /** One flip of a text, to be undone when the change it belongs to cannot be taken whole. */
    struct Flip
    {
        GxTextsThroughRun* list;
        juce::String text;
        std::optional<bool> presenceBefore;
    };

    explicit GxTextsThroughRun (const juce::XmlElement* list)
    {
        if (list != nullptr)
        {
            listed.reserve ((size_t) list->getNumChildElements());
            for (const auto* item : list->getChildIterator())
                listed.push_back (&item->getFirstChildElement()->getText());
        }
    }

    /** What merging a change's list into this one does: texts it held before and not after leave, texts it holds
        after and not before join. False, with nothing changed beyond flips, when a joining text is naturally equal
        to another present one. */
    bool take (const std::vector<juce::String>& before, const std::vector<juce::String>& after,
               std::vector<Flip>& flips)
    {
        const GxStringSet beforeSet (before.begin(), before.end());
        const GxStringSet afterSet (after.begin(), after.end());

        for (const auto& text : before)
            if (afterSet.count (text) == 0 && isPresent (text))
                flip (text, flips);

        for (const auto& text : after)
            if (beforeSet.count (text) == 0 && ! isPresent (text))
            {
                if (added.count (text) > 0)
                    return false;
                if (const auto at = positionLike (text); at < listed.size() && *listed[at] != text
                                                         && listed[at]->compareNatural (text) == 0
                                                         && isPresent (*listed[at]))
                    return false;
                flip (text, flips);
            }
        return true;
    }

    void undo (const Flip& done)
    {
        if (! isListed (done.text))
        {
            if (added.count (done.text) > 0)
                added.erase (done.text);
            else
                added.insert (done.text);
        }

        if (done.presenceBefore.has_value())
            presence[done.text] = *done.presenceBefore;
        else
            presence.erase (done.text);
    }

    /** Writes the run's outcome into the index's list, made where the index has none, as a merge would. */
    void writeInto (juce::XmlElement& index, const juce::String& tag, const juce::String& itemTag) const
    {
        auto* list = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (index, tag));
        if (list == nullptr)
            list = index.createNewChildElement (tag);

        std::vector<bool> leaves (listed.size());
        auto anyLeaves = false;
        for (const auto& [text, isNowPresent] : presence)
            if (const auto at = positionLike (text); ! isNowPresent && at < listed.size() && *listed[at] == text)
                leaves[at] = anyLeaves = true;
        if (added.empty() && ! anyLeaves)
            return;

        // The list may hold a whole library: its items are moved, and only joining ones made.
        std::vector<std::unique_ptr<juce::XmlElement>> existing;
        existing.reserve (listed.size());
        while (auto* first = list->getFirstChildElement())
        {
            list->removeChildElement (first, false);
            existing.emplace_back (first);
        }

        std::vector<std::pair<size_t, const juce::String*>> joining;
        for (const auto& text : added)
            joining.emplace_back (positionLike (text), &text);

        std::vector<std::unique_ptr<juce::XmlElement>> items;
        items.reserve (existing.size() + added.size());
        auto next = joining.begin();
        const auto joinUpTo = [&] (size_t at)
        {
            for (; next != joining.end() && next->first == at; ++next)
            {
                items.push_back (std::make_unique<juce::XmlElement> (itemTag));
                items.back()->addTextElement (*next->second);
            }
        };
        for (size_t at = 0; at < existing.size(); ++at)
        {
            joinUpTo (at);
            if (! leaves[at])
                items.push_back (std::move (existing[at]));
        }
        joinUpTo (existing.size());
        GxXmlValues::appendChildren (*list, std::move (items));
    }

private:
    // Where the text is or would be among the listed ones, by the natural order.
    size_t positionLike (const juce::String& text) const
    {
        return (size_t) (std::lower_bound (listed.begin(), listed.end(), text,
                                           [] (const juce::String* item, const juce::String& other)
                                           { return item->compareNatural (other) < 0; })
                         - listed.begin());
    }

    bool isListed (const juce::String& text) const
    {
        const auto at = positionLike (text);
        return at < listed.size() && *listed[at] == text;
    }

    bool isPresent (const juce::String& text) const
    {
        const auto found = presence.find (text);
        return found != presence.end() ? found->second : isListed (text);
    }

    void flip (const juce::String& text, std::vector<Flip>& flips)
    {
        const auto found = presence.find (text);
        flips.push_back ({ this, text, found != presence.end() ? std::optional<bool> (found->second) : std::nullopt });

        const auto isNowPresent = ! isPresent (text);
        presence[text] = isNowPresent;
        if (! isListed (text))
        {
            if (isNowPresent)
                added.insert (text);
            else
                added.erase (text);
        }
    }

    std::vector<const juce::String*> listed;
    GxStringMap<bool> presence;
    // The present texts the index does not list, in the natural order.
    std::set<juce::String, GxNaturallyBefore> added;
};
} // namespace

std::unique_ptr<juce::XmlElement> GxLibraryIndexMerger::mergeIndexes (const juce::XmlElement* base,
                                                                      const juce::XmlElement& mine,
                                                                      const juce::XmlElement* theirs)
{
    // With no index to merge into (none, or one just set aside), whatever this copy holds is its own to write.
    return theirs != nullptr ? merge (base, mine, *theirs)
                             : merge (nullptr, mine, juce::XmlElement (mine.getTagName()));
}

std::unique_ptr<juce::XmlElement> GxLibraryIndexMerger::merge (const juce::XmlElement* base,
                                                               const juce::XmlElement& mine,
                                                               const juce::XmlElement& theirs)
{
    // Theirs without its lists, which the merge builds anew: copying them first would cost as much again.
    auto result = std::make_unique<juce::XmlElement> (mine.getTagName());
    for (int i = 0; i < theirs.getNumAttributes(); ++i)
        result->setAttribute (theirs.getAttributeName (i), theirs.getAttributeValue (i));
    for (const auto* child : theirs.getChildIterator())
        if (! child->hasTagName ("Favorite") && ! child->hasTagName ("Smart"))
            result->addChildElement (new juce::XmlElement (*child));

    mergeSlots (base, mine, theirs, *result);

    mergeList (base, mine, theirs, *result, "Favorite", "F");
    mergeList (base, mine, theirs, *result, "Smart", "S");
    mergePacks (base, mine, *result);
    return inTheOrderOf (mine, *result);
}

size_t GxLibraryIndexMerger::applyRun (std::unique_ptr<juce::XmlElement>& index, const std::vector<Change>& changes)
{
    jassert (index != nullptr);
    const auto favorites = writtenListOf (*index, "Favorite", "F");
    const auto smart = writtenListOf (*index, "Smart", "S");
    if (changes.empty() || ! favorites.has_value() || ! smart.has_value())
        return 0;

    struct Run
    {
        const char *tag, *itemTag;
        GxTextsThroughRun texts;
    };
    Run runs[] = { { "Favorite", "F", GxTextsThroughRun (*favorites) }, { "Smart", "S", GxTextsThroughRun (*smart) } };

    size_t applied = 0;
    for (const auto& [takenOut, putIn] : changes)
    {
        // A merge names its result after the change's document.
        if (putIn == nullptr || putIn->getTagName() != index->getTagName() || ! changesOnlySlotsAndListTexts (takenOut)
            || ! changesOnlySlotsAndListTexts (putIn))
            break;

        std::vector<GxTextsThroughRun::Flip> flips;
        auto isTaken = true;
        for (auto& run : runs)
            isTaken = isTaken && run.texts.take (listTexts (takenOut, run.tag), listTexts (putIn, run.tag), flips);
        if (! isTaken)
        {
            for (auto flip = flips.rbegin(); flip != flips.rend(); ++flip)
                flip->list->undo (*flip);
            break;
        }
        makeSlotChanges (takenOut, *putIn, *index);
        ++applied;
    }

    if (applied == 0)
        return 0;

    for (const auto& run : runs)
        run.texts.writeInto (*index, run.tag, run.itemTag);
    // Every merge leaves a packs list, empty or not.
    if (GxXmlValues::firstChild (*index, "Packs") == nullptr)
        index->createNewChildElement ("Packs");
    return applied;
}

namespace
{
// The store keeps indexes of any kind and learns this one's here, before anything reads it.
[[maybe_unused]] const bool isKnownToTheStore = GxLibraryStore::learnIndex (
    GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes, &GxLibraryIndexMerger::applyRun);
} // namespace
