#pragma once

#include "core/GxListenerList.h"
#include "core/GxTrackBase.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class GxManager;

/** The remix bank: sixteen slots, each holding a pattern for each of the eight tracks, plus the switch that makes
    the pads show the remix slots or the sample trigger pads.

    Filling the bank keeps the tracks' patterns (or, when every track is empty, new ones) in slot 0 and fifteen
    independent variations of them in slots 1 to 15; loading a slot copies its eight patterns into the tracks.
    Clearing only marks the bank empty: the slot contents stay in memory, so undoing a clear brings them back.

    Threads: the editing calls run on the message thread; the document readers run under the processor's callback
    lock held by the state reader, possibly on a host thread. The bank has no lock of its own: the tracks it loads
    guard themselves with their criticalSection. Listeners hear about changes on the message thread; a call raised
    on another thread is posted and reads the current slot or active flag when it is delivered. */
class GxArrayOfRemixesManager final
{
public:
    /** Observes the bank. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The slots or the empty flag changed. */
        virtual void arrayUpdated() {}
        /** A slot was loaded or the current slot changed. */
        virtual void loadSlotChanged (juce::uint8 /*slot*/) {}
        /** The pads switched between the remix slots (true) and the sample trigger pads (false). */
        virtual void arrayActiveChanged (bool /*active*/) {}
    };

    static constexpr int numSlots = 16;
    static constexpr int numTracks = 8;

    /** One slot: a whole pattern per track, by track index. */
    using Slot = std::array<GxTrackBase::Pattern, numTracks>;
    /** The whole bank, by slot. */
    using Slots = std::array<Slot, numSlots>;

    /** Starts active and empty, slot 0 current, default steps everywhere. Reads nothing of the manager yet: the
        tracks are built after the bank. */
    explicit GxArrayOfRemixesManager (GxManager& manager);

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Switches the pads between the remix slots and the sample trigger pads; tells arrayActiveChanged when the
        value changes. */
    void setActive (bool shouldBeActive);

    /** Copies the slot's eight patterns into the tracks (all 32 steps, whatever the tracks' locks), makes it the
        current slot and tells loadSlotChanged, also when it already was current. The empty and active flags are
        not consulted: callers refuse what they must. A slot above 15 is ignored. */
    void loadSlot (juce::uint8 slot);

    /** Marks the bank empty and tells arrayUpdated, also when it already was; slots and current slot stay. */
    void clearArray();

    /** Keeps the tracks' patterns in slot 0 (new patterns for the unlocked tracks when every track is empty) and an
        independent variation of them in each of slots 1 to 15, loads slot 0 into the tracks, and tells
        arrayUpdated. Locked tracks are not varied. */
    void fillArray();

    /** Stores the empty flag and tells arrayUpdated when it changes. */
    void setEmpty (bool shouldBeEmpty);

    /** Makes the slot current without loading it into the tracks; tells loadSlotChanged when it changes. A slot
        above 15 is ignored. */
    void setCurrentSlotLoaded (juce::uint8 slot);

    /** Appends the "ArrayOfRemixes" element to parent: empty when the bank is empty, otherwise the "activeSlot"
        attribute and sixteen "Slot<n>" children of eight "T" pattern blobs, each holding the steps in use. */
    void saveToXml (juce::XmlElement& parent) const;

    /** Reads the present "ArrayOfRemixes" element. Anything but sixteen children empties the bank. The current slot
        is clamped to 0..15 and the step values to their ranges; a missing or damaged track blob leaves that
        pattern as it was. The tracks are not loaded. A null element changes nothing. */
    void loadFromXml_V2 (const juce::XmlElement* element);

    /** Reads the older element with "arrayIsEmpty", "activeSlot" and per track a "Steps" child, with the same
        clamping as loadFromXml_V2. A null element changes nothing. */
    void loadFromXml_V1 (const juce::XmlElement* element);

    GxManager& manager;

    /** The pads show the remix slots. */
    std::atomic<bool> active { true };
    /** No filled slots are on offer; the slot contents may still be in memory. */
    std::atomic<bool> empty { true };
    /** The slot loaded last, 0..15. */
    std::atomic<juce::uint8> currentSlot { 0 };

    /** The slot patterns. Written by the bank's own calls and by the undo history, on the message thread or under
        the processor's callback lock. */
    Slots slots {};

private:
    void notifyArrayUpdated();
    void notifyLoadSlotChanged();

    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxArrayOfRemixesManager)
};
