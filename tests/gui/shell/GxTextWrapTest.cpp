#include "gui/shell/GxTextWrap.h"

#include <gtest/gtest.h>

// A font whose widths the test can count on: every line of each case is measured with it, not assumed.
TEST (GxTextWrap, LinesFitAndBreakOnlyBetweenNames)
{
    const juce::Font font (14.0f);
    const auto widthOf = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };

    struct Case
    {
        const char* what;
        juce::String text;
        float width;
        juce::StringArray lines;
    };

    const juce::String path ("/home/someone/.config/Quellafonic/Trommix 3/Presets/library.gxx");
    const Case cases[] = {
        { "a path breaks after a separator, keeping a folder name with a space whole",
          path,
          widthOf ("/home/someone/.config/Quellafonic/Trommix 3"),
          { "/home/someone/.config/Quellafonic/", "Trommix 3/Presets/library.gxx" } },
        { "prose breaks at spaces",
          "Saving is tried again later",
          widthOf ("Saving is tried"),
          { "Saving is tried", "again later" } },
        { "blank lines stay", "Failed:\r\n\r\nKit", 1000.0f, { "Failed:", "", "Kit" } },
        // Where exactly depends on the font's widths: only that every piece fits and nothing is lost is checked.
        { "a name wider than the line is cut where it must be", "/abcdefghijkl", widthOf ("/abcd"), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto lines = GxTextWrap::lines (c.text, font, c.width);
        if (! c.lines.isEmpty())
        {
            EXPECT_EQ (lines, c.lines) << lines.joinIntoString ("|");
        }
        EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), c.text.removeCharacters (" \r\n"));
        EXPECT_GT (lines.size(), c.lines.isEmpty() ? 2 : 0);
        for (const auto& line : lines)
            EXPECT_LE (widthOf (line), c.width) << line;
    }
}
