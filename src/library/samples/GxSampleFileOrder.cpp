#include "library/samples/GxSampleFileOrder.h"

bool GxSampleFileOrder::inOrder (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB,
                                 const juce::String& pathB)
{
    if (const auto natural = nameA.compareNatural (nameB); natural != 0)
        return natural < 0;
    if (const auto exact = nameA.compare (nameB); exact != 0)
        return exact < 0;

    // Kits often hold files of one name ("Kick 01.wav" in every kit): those are told apart, and listed, by folder.
    // With the names one, the whole paths are compared, which orders by folder without building a text; a folder
    // may come after a longer sibling ("Kit 2/kick.wav" before "Kit/kick.wav", a space sorting before "/").
    const auto natural = pathA.compareNatural (pathB);
    return natural != 0 ? natural < 0 : pathA.compare (pathB) < 0;
}
