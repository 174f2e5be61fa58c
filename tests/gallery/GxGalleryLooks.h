#pragma once

#include "GxGallerySheet.h"

#include <memory>
#include <vector>

/** One contact sheet of looks and the short name its file carries. */
struct GxGalleryNamedSheet
{
    juce::String name;
    GxGallerySheet sheet;
};

/** Every look-and-feel class on the controls it draws, in each state; component sizes multiplied by scale. */
std::vector<GxGalleryNamedSheet> gxGalleryLookSheets (float scale);

/** A look attached to one control of the size it has in a 1024 × 768 editor, in its busiest state: what the
    painting benchmark times. The control is destroyed before its look. */
struct GxLookSpecimen
{
    juce::String name;
    std::unique_ptr<juce::LookAndFeel> look;
    std::unique_ptr<juce::Component> component;

    GxLookSpecimen (juce::String n, std::unique_ptr<juce::LookAndFeel> l, std::unique_ptr<juce::Component> c);
    GxLookSpecimen (GxLookSpecimen&&) = default;
    GxLookSpecimen& operator= (GxLookSpecimen&&) = default;
    ~GxLookSpecimen();
};

/** How many specimens gxLookSpecimens() makes; known before JUCE starts, so benchmarks can be registered. */
inline constexpr int gxNumLookSpecimens = 26;

/** One specimen per look-and-feel class. */
std::vector<GxLookSpecimen> gxLookSpecimens();
