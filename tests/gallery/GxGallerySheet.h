#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A contact sheet: a grid of captioned tiles written to one PNG file, for looking at what the interface draws. */
class GxGallerySheet final
{
public:
    GxGallerySheet (juce::String title, int columns);

    /** Adds a tile showing an image under a caption. */
    void add (const juce::String& caption, const juce::Image& image);

    /** Adds a tile showing a component painted with its look at its current size. */
    void addComponent (const juce::String& caption, juce::Component& component);

    int size() const noexcept { return tiles.size(); }

    /** Writes the sheet; false when the file could not be written. */
    bool write (const juce::File& file) const;

    /** The component painted into an image of its own size, on the editor's background colour. */
    static juce::Image paint (juce::Component& component);

    /** The painter's output on an image of the given size, on the editor's background colour. */
    static juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter);

private:
    struct Tile
    {
        juce::String caption;
        juce::Image image;
    };

    juce::String title;
    int columns;
    juce::Array<Tile> tiles;
};
