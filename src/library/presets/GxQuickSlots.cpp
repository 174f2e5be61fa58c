#include "library/presets/GxQuickSlots.h"

juce::int8 GxQuickSlots::find (const Slots& slots, const juce::String& identifier) noexcept
{
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot] == identifier)
            return (juce::int8) slot;

    return -1;
}

std::vector<GxQuickSlots::Change> GxQuickSlots::changesBetween (const Slots& before, const Slots& now)
{
    std::vector<Change> changes;
    for (size_t slot = 0; slot < now.size(); ++slot)
        if (now[slot] != before[slot])
            changes.push_back ({ slot, before[slot], now[slot] });
    return changes;
}

void GxQuickSlots::apply (Slots& slots, const std::vector<Change>& changes)
{
    for (const auto& [slot, before, now] : changes)
    {
        if (slots[slot] == now)
            continue;

        // A slot that holds what this copy saw, or that it saw filled (the latest store wins), takes the click. A
        // slot it saw empty that another copy filled meanwhile stays theirs, and the click takes the next free slot
        // going round, as the index's merge does with its record.
        if (slots[slot] == before || before.isNotEmpty())
        {
            slots[slot] = now;
            continue;
        }
        for (size_t step = 1; step < slots.size(); ++step)
            if (auto& next = slots[(slot + step) % slots.size()]; next.isEmpty())
            {
                next = now;
                break;
            }
    }
}
