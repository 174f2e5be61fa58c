#pragma once

#include <juce_core/juce_core.h>

/** The entries of a sample index kept hidden because their place is absent (as on a drive not plugged in): the first
    to go when the index would grow past what may be written, so that the user's newest change is saved.

    The index keeps no dates. Its folder list keeps the order in which folders were added, so an absent folder listed
    earlier is older: its hidden entries go before those of a later one, the folder itself with them. Hidden entries
    below no listed folder are the oldest of all, in the order the index holds them. */
class GxHiddenEntries final
{
public:
    GxHiddenEntries() = delete;

    /** Drops hidden entries from the sample index, oldest first, until about bytesToFree bytes of its written form are
        freed. False when there was nothing hidden to drop. Asks the disk once per folder; pool thread. */
    [[nodiscard]] static bool dropOldest (juce::XmlElement& index, size_t bytesToFree);
};
