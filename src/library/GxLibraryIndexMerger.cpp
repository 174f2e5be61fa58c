#include "library/GxLibraryIndexMerger.h"

#include "core/GxXmlValues.h"

#include <algorithm>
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

// An item's text: an item holding one run of text, as written, shares it instead of joining a copy.
juce::String itemText (const juce::XmlElement& item)
{
    if (const auto* only = item.getFirstChildElement();
        only != nullptr && only->isTextElement() && only->getNextElement() == nullptr)
        return only->getText();

    return item.getAllSubText();
}

// The texts of a list's items, each once, in their order.
std::vector<juce::String> listTexts (const juce::XmlElement* document, const juce::String& tag)
{
    std::vector<juce::String> texts;
    std::unordered_set<juce::String> seen;
    if (const auto* list = document != nullptr ? GxXmlValues::firstChild (*document, tag) : nullptr)
        for (const auto* item : list->getChildIterator())
            if (auto text = itemText (*item); text.isNotEmpty() && seen.insert (text).second)
                texts.push_back (std::move (text));
    return texts;
}

// A set kept as a list of items: what this copy added joins theirs, what it took out leaves it. Lists hold up to
// a user's whole library, so nothing here is quadratic.
void mergeList (const juce::XmlElement* base, const juce::XmlElement& mine, juce::XmlElement& result,
                const juce::String& tag, const juce::String& itemTag)
{
    const auto before = listTexts (base, tag);
    const auto now = listTexts (&mine, tag);
    const std::unordered_set<juce::String> beforeSet (before.begin(), before.end());
    const std::unordered_set<juce::String> nowSet (now.begin(), now.end());

    // Theirs without what this copy took out, then what it added that is not there yet.
    auto ordered = listTexts (&result, tag);
    std::unordered_set<juce::String> kept (ordered.begin(), ordered.end());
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

    std::vector<std::unique_ptr<juce::XmlElement>> items;
    items.reserve (ordered.size());
    for (const auto& text : ordered)
    {
        items.push_back (std::make_unique<juce::XmlElement> (itemTag));
        items.back()->addTextElement (text);
    }

    auto* list = new juce::XmlElement (tag);
    GxXmlValues::appendChildren (*list, std::move (items));

    if (auto* old = GxXmlValues::firstChild (result, tag))
        result.replaceChildElement (const_cast<juce::XmlElement*> (old), list);
    else
        result.addChildElement (list);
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
        if (auto* theirs = const_cast<juce::XmlElement*> (findPackElement (packs, name)))
            packs->replaceChildElement (theirs, copy);
        else
            packs->addChildElement (copy);
    }
}

// The merged document laid out as this copy writes its own, every slot named, so the file keeps its usual form
// whoever wrote last; whatever only the other copy knows follows.
std::unique_ptr<juce::XmlElement> inTheOrderOf (const juce::XmlElement& mine, juce::XmlElement& merged)
{
    auto ordered = std::make_unique<juce::XmlElement> (mine.getTagName());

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
    auto result = std::make_unique<juce::XmlElement> (theirs);
    result->setTagName (mine.getTagName());

    // A slot this copy left as it found it may have been filled or emptied by another copy meanwhile.
    for (const auto& slot : slotNames ({ base, &mine, &theirs }))
    {
        const auto before = base != nullptr ? base->getStringAttribute (slot) : juce::String();
        if (const auto now = mine.getStringAttribute (slot); now != before)
            result->setAttribute (slot, now);
    }

    mergeList (base, mine, *result, "Favorite", "F");
    mergeList (base, mine, *result, "Smart", "S");
    mergePacks (base, mine, *result);
    return inTheOrderOf (mine, *result);
}
