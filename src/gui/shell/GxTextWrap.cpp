#include "gui/shell/GxTextWrap.h"

namespace
{
/** The pieces a paragraph may break between, each with the separator it ends with: a path after each "/", other
    text after each space. */
juce::StringArray piecesOf (const juce::String& paragraph)
{
    const auto separator = paragraph.startsWithChar ('/') ? (juce::juce_wchar) '/' : (juce::juce_wchar) ' ';
    juce::StringArray pieces;
    juce::String piece;

    for (auto p = paragraph.getCharPointer(); ! p.isEmpty(); ++p)
    {
        piece << *p;
        if (*p == separator)
        {
            pieces.add (piece);
            piece.clear();
        }
    }

    if (piece.isNotEmpty())
        pieces.add (piece);

    return pieces;
}

float widthOf (const juce::String& text, const juce::Font& font)
{
    return font.getStringWidthFloat (text.trimEnd());
}

/** Adds the lines of one paragraph. */
void addParagraph (juce::StringArray& lines, const juce::String& paragraph, const juce::Font& font, float width)
{
    juce::String line;

    for (auto piece : piecesOf (paragraph))
    {
        if (line.isNotEmpty() && widthOf (line + piece, font) > width)
        {
            lines.add (line.trimEnd());
            line.clear();
        }

        // A piece wider than the whole line is cut where it must be, as few times as it must.
        while (line.isEmpty() && widthOf (piece, font) > width && piece.length() > 1)
        {
            auto fits = 1;
            while (fits < piece.length() && widthOf (piece.substring (0, fits + 1), font) <= width)
                ++fits;

            lines.add (piece.substring (0, fits));
            piece = piece.substring (fits);
        }

        line << piece;
    }

    lines.add (line.trimEnd());
}
} // namespace

juce::StringArray GxTextWrap::lines (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    for (const auto& paragraph : juce::StringArray::fromLines (text))
        addParagraph (lines, paragraph, font, width);
    return lines;
}
