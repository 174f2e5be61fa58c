#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The rules of the quick-preset slots, apart from where the library keeps them: finding a preset's slot, and
    making a click on the slots again on slots that another copy of the program may have changed since. Holds
    nothing; any thread. */
class GxQuickSlots final
{
public:
    /** Number of quick-preset slots. */
    static constexpr int numSlots = 16;
    /** The identifier in each slot, as the library index keeps them; empty for an empty slot. */
    using Slots = std::array<juce::String, numSlots>;

    /** One slot a click changed: what this copy saw in it, and what it put there. */
    struct Change
    {
        size_t slot;
        juce::String before, now;
    };

    /** The first slot holding exactly this identifier, -1 when none. The empty identifier finds the first empty
        slot. */
    static juce::int8 find (const Slots& slots, const juce::String& identifier) noexcept;

    /** Each slot that differs between before and now, in slot order. */
    static std::vector<Change> changesBetween (const Slots& before, const Slots& now);

    /** Makes the changes on slots: a slot another copy filled while this copy saw it empty keeps theirs, and the
        click takes the next free slot, as the index's merge of its record does. */
    static void apply (Slots& slots, const std::vector<Change>& changes);

    GxQuickSlots() = delete;
};
