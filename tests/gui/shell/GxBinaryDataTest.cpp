/*
 * Checks the pictures and typefaces embedded in the program, from the lookup by name to the pixels
 * that come out. The table gxPictureItems supplies the expected name, box and colour of each
 * picture, and the tests walk it in turn to fetch the bytes, parse them as SVG and draw them on a
 * fixed canvas. Two further tests cover names that must not match and pairs of pictures that must
 * share one shape. The drawing test also keeps its canvases and hands them to a helper that can
 * write them out as sheets.
 */
#include "gui/shell/GxFonts.h"

#include "GxPictureTestSupport.h"

#include <GxBinaryData.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace
{
const char* const typefaceItems[] = { "NexaBold_otf", "Wavehaus128Bold_otf", "Wavehaus95SemiBold_otf" };

/** The colour covering most fully opaque pixels, or transparent when none is opaque. */
juce::Colour dominantOpaqueColour (const juce::Image& image)
{
    // Keyed by the whole ARGB value, so shades that differ by one step are counted apart.
    // Antialiased edge pixels are below full alpha and never enter the count.
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
                ++counts[pixel.getARGB()];

    juce::uint32 best = 0;
    int bestCount = 0;
    // The map runs in ascending order and only a strictly larger count replaces the best, so on a
    // tie the smallest ARGB value wins. With an empty map best stays 0, which is transparent
    // black.
    for (const auto& [argb, count] : counts)
        if (count > bestCount)
            std::tie (best, bestCount) = std::tie (argb, count);

    return juce::Colour (best);
}

/** Where a picture lands on the check canvas: its box scaled to a longer side of 96 pixels, 16 pixels in. */
constexpr int canvasSide = 128, canvasMargin = 16, pictureSide = 96;

// One scale serves both sides, so proportions are kept. A box of 48 x 24 gets the scale 96 / 48 =
// 2 and lands at (16, 16) with a size of 96 x 48.
juce::Rectangle<float> placeOnCanvas (const GxPictureItem& item)
{
    const auto scale = (float) pictureSide / juce::jmax (item.boxWidth, item.boxHeight);
    return { (float) canvasMargin, (float) canvasMargin, item.boxWidth * scale, item.boxHeight * scale };
}

juce::Image drawOnCanvas (const juce::Drawable& drawable, const GxPictureItem& item)
{
    // The image starts out cleared, so any pixel with alpha above 0 was painted by the picture.
    // The software image type keeps the pixels in memory, where the tests read them one by one.
    juce::Image image (juce::Image::ARGB, canvasSide, canvasSide, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto area = placeOnCanvas (item);
    // Drawn by its own coordinates, not fitted to what it paints, so that artwork leaving its box shows up.
    drawable.draw (
        g, 1.0f, juce::AffineTransform::scale (area.getWidth() / item.boxWidth).translated (area.getX(), area.getY()));
    return image;
}

/** Lays every picture out on two backgrounds, for a person to look at: PNG sheets of 24 pictures each, written into
    the folder named by GX_ARTWORK_SHEETS only when it is set. */
void writeContactSheetsIfAsked (const std::vector<std::pair<juce::String, juce::Image>>& pictures)
{
    const auto* target = std::getenv ("GX_ARTWORK_SHEETS");
    if (target == nullptr || *target == 0)
        return;

    const juce::File folder (juce::String::fromUTF8 (target));
    // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
    // returning void. An existing folder counts as success.
    ASSERT_TRUE (folder.createDirectory());

    // A cell holds two canvases side by side plus 8 pixels, and 22 pixels below them for the name:
    // 264 x 150. Four columns and six rows make a sheet of 1056 x 900.
    constexpr int columns = 4, rows = 6, cellWidth = 2 * canvasSide + 8, cellHeight = canvasSide + 22;
    constexpr auto perSheet = (size_t) (columns * rows);

    // Steps by whole sheets, so the last one may be partly filled: 50 pictures start sheets at 0,
    // 24 and 48, the third with two pictures. An empty list writes nothing.
    for (size_t first = 0; first < pictures.size(); first += perSheet)
    {
        juce::Image sheet (juce::Image::RGB, columns * cellWidth, rows * cellHeight, true, juce::SoftwareImageType());
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff9a9aa8));
        g.setFont (GxFonts::nexaBold (13.0f, 0.0f));

        for (auto i = first; i < juce::jmin (pictures.size(), first + perSheet); ++i)
        {
            // The place counts from the sheet's first picture. Picture 30 on the sheet that starts
            // at 24 is number 6, so it goes to column 2, row 1, at x = 528 and y = 150.
            const auto x = (int) ((i - first) % columns) * cellWidth, y = (int) ((i - first) / columns) * cellHeight;
            // The darkest and the most common background of the interface.
            g.setColour (juce::Colour (0xff191a2d));
            g.fillRect (x, y, canvasSide, canvasSide);
            g.setColour (juce::Colour (0xff414367));
            g.fillRect (x + canvasSide, y, canvasSide, canvasSide);
            g.drawImageAt (pictures[i].second, x, y);
            g.drawImageAt (pictures[i].second, x + canvasSide, y);
            g.setColour (juce::Colours::black);
            g.drawText (pictures[i].first, x, y + canvasSide, cellWidth, 20, juce::Justification::centredLeft);
        }

        const auto file = folder.getChildFile ("artwork-" + juce::String (first / perSheet + 1) + ".png");
        // FileOutputStream appends to a file that already exists, so a sheet from an earlier run
        // has to go first or the new PNG would be written behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
}
} // namespace

TEST (GxBinaryDataTest, EveryItemIsFoundByItsExactNameWithItsOwnBytes)
{
    // Holds addresses, not text: std::set compares the pointers, so an insertion fails when two
    // names lead to the same stored bytes. Typefaces are added to the same set further down.
    std::set<const char*> seen;
    for (const auto& item : gxPictureItems)
    {
        SCOPED_TRACE (item.name);
        // Starts at a value no successful lookup gives, so a call that left the size untouched
        // would fail the check for more than 0.
        int size = -1;
        const auto* data = GxBinaryData::getNamedResource (item.name, size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 0);
        EXPECT_TRUE (seen.insert (data).second) << "shares its bytes with another item";

        // The size ends the document exactly: the generator places a terminating 0 right behind the bytes.
        const auto text = juce::String::fromUTF8 (data, size);
        EXPECT_TRUE (text.trimEnd().endsWith ("</svg>"));
        EXPECT_EQ (data[size], 0);
        // The item name is the file name with its dot turned into an underscore. Cutting at the
        // last "_svg" keeps earlier underscores: library_presets_on_svg comes from
        // library_presets_on.svg.
        EXPECT_EQ (juce::String (GxBinaryData::getNamedResourceOriginalFilename (item.name)),
                   juce::String (item.name).upToLastOccurrenceOf ("_svg", false, false) + ".svg");
    }

    for (const auto* name : typefaceItems)
    {
        SCOPED_TRACE (name);
        int size = -1;
        const auto* data = GxBinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_TRUE (seen.insert (data).second);
        EXPECT_GT (size, 10000);
    }

    // Nothing else is embedded.
    EXPECT_EQ (GxBinaryData::namedResourceListSize, (int) seen.size());
    EXPECT_EQ (seen.size(), (size_t) 117);
}

TEST (GxBinaryDataTest, NamesAreMatchedByTheirExactBytes)
{
    // Each entry is close to a real item or degenerate: other capitals, a dot for the underscore,
    // no suffix, a trailing space, an empty name and a null pointer.
    const char* const misses[] = { nullptr,
                                   "",
                                   "Dice_svg",
                                   "DICE_SVG",
                                   "dice.svg",
                                   "dice",
                                   "dice_svg ",
                                   "folderselected_svg",
                                   "Toggleoff_svg",
                                   "dice_SVG",
                                   "midilearnClicked_svg",
                                   "smallDiceRed_svg" };

    for (const auto* name : misses)
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // Starts at -1 so that the 0 expected below has to be written by the failed lookup itself.
        int size = -1;
        EXPECT_EQ (GxBinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 0;
    // The same names in their exact spelling are found. Capitals follow the item:
    // FolderSelected_svg has them and midilearnclicked_svg does not, so neither form can be
    // normalised.
    EXPECT_NE (GxBinaryData::getNamedResource ("dice_svg", size), nullptr);
    EXPECT_NE (GxBinaryData::getNamedResource ("FolderSelected_svg", size), nullptr);
    EXPECT_NE (GxBinaryData::getNamedResource ("midilearnclicked_svg", size), nullptr);
}

TEST (GxBinaryDataTest, EveryPictureParsesIntoItsBox)
{
    for (const auto& item : gxPictureItems)
    {
        SCOPED_TRACE (item.name);
        int size = 0;
        const auto* data = GxBinaryData::getNamedResource (item.name, size);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
        EXPECT_FLOAT_EQ (bounds.getY(), 0.0f);
        // The parser reads the box in single precision.
        EXPECT_NEAR (bounds.getWidth(), item.boxWidth, item.boxWidth * 1.0e-4f);
        EXPECT_NEAR (bounds.getHeight(), item.boxHeight, item.boxHeight * 1.0e-4f);
    }
}

TEST (GxBinaryDataTest, EveryPictureIsDrawnInsideItsBoxInItsColour)
{
    // Collected during the loop and written after it. A picture that does not parse ends the test
    // at the ASSERT, before any sheet is written.
    std::vector<std::pair<juce::String, juce::Image>> sheet;

    for (const auto& item : gxPictureItems)
    {
        SCOPED_TRACE (item.name);
        const auto drawable = gxParseItem (item.name);
        ASSERT_NE (drawable, nullptr);
        const auto image = drawOnCanvas (*drawable, item);
        sheet.emplace_back (item.name, image);

        // Antialiasing may reach one pixel past the box; anything further out is artwork the box cuts off.
        const auto box = placeOnCanvas (item).expanded (2.0f);
        // Every painted pixel is judged by its centre, hence the half pixel. For a picture 96 wide
        // the widened box runs from 14 to 114 across a canvas of 128, which leaves a strip of 14
        // pixels on either side where stray artwork is counted as outside.
        int inside = 0, outside = 0;
        for (int y = 0; y < canvasSide; ++y)
            for (int x = 0; x < canvasSide; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(box.contains ((float) x + 0.5f, (float) y + 0.5f) ? inside : outside);

        EXPECT_EQ (outside, 0);
        EXPECT_GT (inside, 150) << "hardly anything is drawn";

        // A colour of 0 in the table means that no single colour is expected, so only the position
        // and the amount of paint are checked.
        if (item.colour != 0)
        {
            EXPECT_EQ (dominantOpaqueColour (image), juce::Colour (item.colour));
        }
    }

    writeContactSheetsIfAsked (sheet);
}

TEST (GxBinaryDataTest, PicturesOfAPairDifferOnlyInColour)
{
    // Some pictures appear in several pairs, which ties more than two together: undoon_svg must
    // match both undooff_svg and resetLockOff_svg.
    const std::pair<const char*, const char*> pairs[] = {
        { "editactive_svg", "editinactive_svg" },
        { "exportactive_svg", "exportinactive_svg" },
        { "loveactive_svg", "loveinactive_svg" },
        { "plus_svg", "plusdown_svg" },
        { "playactive_svg", "playinactive_svg" },
        { "backspace_svg", "backspacedown_svg" },
        { "dice_svg", "dicedown_svg" },
        { "lockactive_svg", "lockinactive_svg" },
        { "lockdiceactive_svg", "lockdiceinactive_svg" },
        { "locateactive_svg", "locateinactive_svg" },
        { "dice3red_svg", "dice3white_svg" },
        { "dice3red_svg", "dice3inactive_svg" },
        { "remixactive_svg", "remixinactive_svg" },
        { "randomactive_svg", "randominactive_svg" },
        { "smartbuttonactive_svg", "smartbuttoninactive_svg" },
        { "smartpresetactive_svg", "smartbuttonactive_svg" },
        { "smartpresetactive_svg", "smartpresetinactive_svg" },
        { "midilearn_svg", "midilearnclicked_svg" },
        { "array1_svg", "array2clicked_svg" },
        { "FolderNotSelected_svg", "FolderSelected_svg" },
        { "email_svg", "emailhover_svg" },
        { "forum_svg", "forumhover_svg" },
        { "info_svg", "infoactive_svg" },
        { "manual_svg", "manualhover_svg" },
        { "support_svg", "supporthover_svg" },
        { "website_svg", "websitehover_svg" },
        { "youtube_svg", "youtubehover_svg" },
        { "library_presets_on_svg", "library_presets_off_svg" },
        { "library_samples_on_svg", "library_samples_off_svg" },
        { "decarrowactive_svg", "decarrowinactive_svg" },
        { "incarrowactive_svg", "incarrowinactive_svg" },
        { "infinityactive_svg", "infinityinactive_svg" },
        { "resetdice_svg", "resetdicedown_svg" },
        { "settings_svg", "settingsdown_svg" },
        { "collapseactive_svg", "collapseinactive_svg" },
        { "sampleplay_svg", "sampleplaydown_svg" },
        { "undooff_svg", "undoon_svg" },
        { "resetLockOff_svg", "undoon_svg" },
        { "redooff_svg", "redoon_svg" },
        { "arrowExportOff_svg", "redoon_svg" },
        { "dragmidiactive_svg", "dragmidiinactive_svg" },
        { "dragaudioactive_svg", "dragaudioinactive_svg" },
        { "disintegrationon_svg", "disintegrationoff_svg" },
        { "mixinactive_svg", "mixactive_svg" },
        { "toggleOFFRed_svg", "toggleoff_svg" },
        { "sampleinactive_svg", "pulse_svg" },
        { "erase_svg", "eraseinactive_svg" },
    };

    for (const auto& [first, second] : pairs)
    {
        SCOPED_TRACE (juce::String (first) + " / " + second);
        const auto a = gxRenderPicture (*gxParseItem (first), 96);
        const auto b = gxRenderPicture (*gxParseItem (second), 96);

        // Boxes of different sizes (youtube) round their edges a little differently.
        int differentCoverage = 0;
        // Only alpha is compared, so the colours are free to differ. A pixel counts when its alpha
        // differs by more than 48 of 255: 200 against 152 passes, 200 against 151 does not.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (std::abs (a.getPixelAt (x, y).getAlpha() - b.getPixelAt (x, y).getAlpha()) > 48)
                    ++differentCoverage;

        EXPECT_EQ (differentCoverage, 0);
    }
}
