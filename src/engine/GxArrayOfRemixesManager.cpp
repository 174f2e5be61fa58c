/*
 * Moves whole patterns between the bank, the tracks and the state document. fillArray() copies the
 * tracks into slot 0, derives the other slots from it and ends in loadSlot (0), so bank and tracks
 * agree afterwards. Patterns are written and read by position, with the step count taken from the
 * manager's sequence length at that moment, so the length has to be restored before the bank is
 * read. A complete read fills the slots first and tells the listeners last.
 */
#include "engine/GxArrayOfRemixesManager.h"

#include "core/GxDocumentLock.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::String elementTag { "ArrayOfRemixes" };

// The slot number indexes the bank, so a damaged or foreign document must not push it past the sixteen slots.
juce::uint8 slotAttribute (const juce::XmlElement& element)
{
    // The limit comes before the cast, since a double outside the byte's range has no defined
    // conversion: 99 gives 15, -3 gives 0 and 7.9 gives 7. NaN would pass the limit unchanged,
    // hence the finite check first.
    const auto value = element.getDoubleAttribute ("activeSlot", 0.0);
    if (! std::isfinite (value))
        return 0;

    return (juce::uint8) juce::jlimit (0.0, (double) (GxArrayOfRemixesManager::numSlots - 1), value);
}

// Child elements are looked up ignoring case; JUCE's own lookup asserts when only the case differs.
const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

bool isEmptyPattern (const GxTrackBase::Pattern& pattern)
{
    return std::none_of (pattern.begin(), pattern.end(), [] (const GxTrackBase::Step& s) { return s.active; });
}
} // namespace

GxArrayOfRemixesManager::GxArrayOfRemixesManager (GxManager& managerToUse) : manager (managerToUse)
{}

void GxArrayOfRemixesManager::notifyArrayUpdated()
{
    listeners.call ([] (Listener& l) { l.arrayUpdated(); });
}

void GxArrayOfRemixesManager::notifyLoadSlotChanged()
{
    listeners.call ([this] (Listener& l) { l.loadSlotChanged (currentSlot.load()); });
}

void GxArrayOfRemixesManager::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active.load())
        return;

    active = shouldBeActive;
    listeners.call ([this] (Listener& l) { l.arrayActiveChanged (active.load()); });
}

void GxArrayOfRemixesManager::loadSlot (juce::uint8 slot)
{
    if (slot >= numSlots)
        return;

    // The tracks are loaded before the slot becomes current, so a listener that reads them on the
    // slot change finds the new patterns.
    for (int t = 0; t < numTracks; ++t)
        manager.getTrack (t).loadPattern (slots[slot][(size_t) t]);

    currentSlot = slot;
    notifyLoadSlotChanged();
}

void GxArrayOfRemixesManager::clearArray()
{
    empty = true;
    notifyArrayUpdated();
}

void GxArrayOfRemixesManager::fillArray()
{
    // Each track is copied under its own lock, which is let go before the document lock is taken,
    // so the two are not held together here. All copies come first because fresh patterns depend
    // on every track being empty: one active step in one track is enough to keep the others as
    // they are.
    std::array<GxTrackBase::Pattern, numTracks> current;
    bool allTracksEmpty = true;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        const juce::ScopedLock sl (track.criticalSection);
        current[(size_t) t] = track.steps;
        allTracksEmpty = allTracksEmpty && isEmptyPattern (track.steps);
    }

    // The state document holds the slots; a host may read it on its own thread.
    const juce::ScopedLock document (GxDocumentLock::get());

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        auto& first = slots[0][(size_t) t];
        first = current[(size_t) t];

        // With nothing to vary, the unlocked tracks get a fresh pattern first; a locked track keeps its own.
        if (allTracksEmpty && ! track.lockTrack.load())
            track.randomizePattern (first);

        // Each slot varies slot 0, not the slot before it, so the variations do not drift further and further.
        for (size_t s = 1; s < (size_t) numSlots; ++s)
        {
            slots[s][(size_t) t] = first;
            track.remixPattern (slots[s][(size_t) t]);
        }
    }

    // The flag falls before the load, so listeners of the slot change already see a filled bank.
    // Until this load only the bank was written; the fresh or copied patterns of slot 0 reach the
    // tracks here.
    empty = false;
    loadSlot (0);
    notifyArrayUpdated();
}

void GxArrayOfRemixesManager::setEmpty (bool shouldBeEmpty)
{
    if (shouldBeEmpty == empty.load())
        return;

    empty = shouldBeEmpty;
    notifyArrayUpdated();
}

void GxArrayOfRemixesManager::setCurrentSlotLoaded (juce::uint8 slot)
{
    if (slot >= numSlots || slot == currentSlot.load())
        return;

    currentSlot = slot;
    notifyLoadSlotChanged();
}

//==============================================================================
void GxArrayOfRemixesManager::saveToXml (juce::XmlElement& parent) const
{
    auto* element = parent.createNewChildElement (elementTag);

    // The element is already appended at this point, so an empty bank leaves one without children;
    // loadFromXml_V2() finds 0 children instead of 16 and marks the bank empty again.
    if (empty.load())
        return;

    element->setAttribute ("activeSlot", (int) currentSlot.load());
    const auto length = manager.sequenceLength.load();

    for (int s = 0; s < numSlots; ++s)
    {
        auto* slotElement = element->createNewChildElement ("Slot" + juce::String (s));

        for (const auto& pattern : slots[(size_t) s])
            GxTrackBase::serializePattern_V2 (pattern, slotElement->createNewChildElement ("T"), length);
    }
}

void GxArrayOfRemixesManager::loadFromXml_V2 (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    if (element->getNumChildElements() != numSlots)
    {
        clearArray();
        return;
    }

    currentSlot = slotAttribute (*element);
    const auto length = manager.sequenceLength.load();

    // Slots and tracks are taken by position; their tag names are not read.
    size_t s = 0;
    for (const auto* slotElement : element->getChildIterator())
    {
        size_t t = 0;
        for (const auto* trackElement : slotElement->getChildIterator())
        {
            // A ninth child would write past the slot's eight patterns. The slot index needs no
            // such test, as the child count was checked above.
            if (t == (size_t) numTracks)
                break;

            GxTrackBase::deserializePattern_V2 (slots[s][t++], trackElement, length);
        }

        ++s;
    }

    empty = false;
    notifyArrayUpdated();
    notifyLoadSlotChanged();
}

void GxArrayOfRemixesManager::loadFromXml_V1 (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // A missing attribute counts as empty, so slots are read only when the document says outright
    // that there are some.
    empty = element->getBoolAttribute ("arrayIsEmpty", true);
    currentSlot = slotAttribute (*element);

    if (empty.load())
    {
        clearArray();
        return;
    }

    const auto length = manager.sequenceLength.load();

    for (int s = 0; s < numSlots; ++s)
    {
        const auto* slotElement = element->getChildElement (s);
        // A shorter document ends the loop; the remaining slots keep the patterns they had and the
        // bank still counts as filled.
        if (slotElement == nullptr)
            break;

        for (int t = 0; t < numTracks; ++t)
            if (const auto* trackElement = slotElement->getChildElement (t))
                GxTrackBase::deserializePattern_V1 (slots[(size_t) s][(size_t) t],
                                                    childIgnoringCase (*trackElement, "Steps"), length);
    }

    empty = false;
    notifyArrayUpdated();
    notifyLoadSlotChanged();
}
