#pragma once

#include <juce_graphics/juce_graphics.h>

/** Breaks the text of a popup into lines that fit a width, so that the popup can grow to hold them all and nothing
    breaks where the reader would lose a name.

    Each line of the text (a paragraph) is broken on its own. A paragraph that is a path (it starts with "/") breaks
    only after its separators, so a folder or file name stays whole, spaces and all ("Trommix 3"); any other breaks at
    spaces. A single name or word wider than the whole width is cut where it must be. Empty paragraphs stay as empty
    lines. Any thread. */
class GxTextWrap final
{
public:
    GxTextWrap() = delete;

    /** The lines of text, each no wider than width in font. */
    [[nodiscard]] static juce::StringArray lines (const juce::String& text, const juce::Font& font, float width);
};
