#pragma once

#include <juce_core/juce_core.h>

#include <set>

/** The presets the smart dice mode draws its patterns from. The preset library implements it; the pattern
    generator reads it on the message thread. */
class GxSmartPresetSource
{
public:
    /** Orders identifiers as the library lists them: juce::String::compareNatural, which ignores letter case and
        compares runs of digits by value. Identifiers that differ only in case are one member of a set. */
    struct CompareNamesNatural
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return a.compareNatural (b) < 0;
        }
    };

    /** A set of preset identifiers in natural name order. */
    using PresetSet = std::set<juce::String, CompareNamesNatural>;

    virtual ~GxSmartPresetSource() = default;

    /** The file of a preset identifier; an invalid juce::File when the identifier's name would point outside its
        folder. The file need not exist. */
    virtual juce::File getPresetFile (const juce::String& identifier) const = 0;

    /** The identifiers of the presets tagged for the smart dice mode. */
    PresetSet smartPresets;
};
