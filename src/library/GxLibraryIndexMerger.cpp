#include "library/GxLibraryIndexMerger.h"

#include "core/GxFolderLock.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
const juce::String slotPrefix { "fp-" };

// The same lock as every other index of the program takes on its folder.
using FolderLock = GxFolderLock;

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

juce::StringArray listTexts (const juce::XmlElement* document, const juce::String& tag)
{
    juce::StringArray texts;
    if (const auto* list = document != nullptr ? GxXmlValues::firstChild (*document, tag) : nullptr)
        for (const auto* item : list->getChildIterator())
            if (const auto text = item->getAllSubText(); text.isNotEmpty())
                texts.addIfNotAlreadyThere (text);
    return texts;
}

// A set kept as a list of items: what this copy added joins theirs, what it took out leaves it.
void mergeList (const juce::XmlElement* base, const juce::XmlElement& mine, juce::XmlElement& result,
                const juce::String& tag, const juce::String& itemTag)
{
    const auto before = listTexts (base, tag);
    const auto now = listTexts (&mine, tag);
    auto merged = listTexts (&result, tag);

    for (const auto& text : now)
        if (! before.contains (text))
            merged.addIfNotAlreadyThere (text);
    for (const auto& text : before)
        if (! now.contains (text))
            merged.removeString (text);
    // These lists are sets kept in natural name order in memory; the file keeps that order whoever added last.
    std::sort (merged.begin(), merged.end(), [] (const auto& a, const auto& b) { return a.compareNatural (b) < 0; });

    auto* list = new juce::XmlElement (tag);
    for (const auto& text : merged)
        list->createNewChildElement (itemTag)->addTextElement (text);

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
std::unique_ptr<juce::XmlElement> inTheOrderOf (const juce::XmlElement& mine, const juce::XmlElement& merged)
{
    auto ordered = std::make_unique<juce::XmlElement> (mine.getTagName());

    for (int i = 0; i < mine.getNumAttributes(); ++i)
        ordered->setAttribute (mine.getAttributeName (i), merged.getStringAttribute (mine.getAttributeName (i)));
    for (int i = 0; i < merged.getNumAttributes(); ++i)
        if (! ordered->hasAttribute (merged.getAttributeName (i)))
            ordered->setAttribute (merged.getAttributeName (i), merged.getAttributeValue (i));

    juce::Array<const juce::XmlElement*> taken;
    for (const auto* child : mine.getChildIterator())
        if (const auto* match = GxXmlValues::firstChild (merged, child->getTagName());
            match != nullptr && ! taken.contains (match))
        {
            ordered->addChildElement (new juce::XmlElement (*match));
            taken.add (match);
        }
    for (const auto* child : merged.getChildIterator())
        if (! taken.contains (child))
            ordered->addChildElement (new juce::XmlElement (*child));

    return ordered;
}
} // namespace

void GxLibraryIndexMerger::setBase (const juce::XmlElement* index)
{
    const std::lock_guard<std::mutex> guard (baseLock);
    base = index != nullptr ? std::make_unique<juce::XmlElement> (*index) : nullptr;
}

bool GxLibraryIndexMerger::write (const juce::XmlElement& mine, const juce::File& file)
{
    const FolderLock folderLock (file.getParentDirectory());

    auto theirs = GxXmlValues::parseFile (file);
    if (theirs == nullptr || ! theirs->getTagName().equalsIgnoreCase (mine.getTagName()))
        theirs = std::make_unique<juce::XmlElement> (mine.getTagName());

    const std::lock_guard<std::mutex> guard (baseLock);
    const auto merged = merge (base.get(), mine, *theirs);
    if (! GxSafeFile::writeXml (*merged, file))
        return false;

    base = std::make_unique<juce::XmlElement> (mine);
    return true;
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
