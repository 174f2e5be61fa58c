#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's background gradient as it shows through one component, kept as an image of the component's size.
    An opaque component over plain background draws it first: a copy of the image where the gradient would cost a
    fill per pixel, and nothing below the component needs to paint again. The image is made again only when the
    component's size or its place in the window changes. Message thread only, inside paint calls. */
class GxBackgroundImage final
{
public:
    GxBackgroundImage() = default;

    /** Draws the gradient over the component's bounds. */
    void draw (juce::Graphics&, const juce::Component&);

    /** Forgets the image; the next draw makes it again. */
    void reset() { image = {}; }

private:
    juce::Image image;
    // The window's size and the component's place in it when the image was made.
    juce::Rectangle<int> place;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxBackgroundImage)
};
