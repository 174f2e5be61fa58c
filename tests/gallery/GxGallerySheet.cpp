/*
 * Collects captioned images and writes them as one grid to a PNG file. Components and painter
 * callbacks both end in the sized paint(), which renders them at once, so a tile shows a component
 * as it looked when it was added. Tiles keep the order they were added in, and write() fills the
 * grid from it row by row. It measures every tile first, then creates the sheet and draws, since
 * the sheet's size depends on all of them.
 */
#include "GxGallerySheet.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"

namespace
{
constexpr int padding = 12;
constexpr int captionHeight = 16;
constexpr int titleHeight = 34;
} // namespace

// At least one column is kept, because write() divides by the column count.
GxGallerySheet::GxGallerySheet (juce::String sheetTitle, int numColumns)
    : title (std::move (sheetTitle)), columns (juce::jmax (1, numColumns))
{}

void GxGallerySheet::add (const juce::String& caption, const juce::Image& image)
{
    // A juce::Image shares its pixels when copied, so drawing into the caller's image afterwards
    // changes the tile too.
    tiles.add ({ caption, image });
}

void GxGallerySheet::addComponent (const juce::String& caption, juce::Component& component)
{
    add (caption + " " + juce::String (component.getWidth()) + "x" + juce::String (component.getHeight()),
         paint (component));
}

juce::Image GxGallerySheet::paint (juce::Component& component)
{
    // The true makes the painting ignore the component's own alpha level.
    return paint (component.getWidth(), component.getHeight(),
                  [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

juce::Image GxGallerySheet::paint (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    // A component without a size still gives a 1 x 1 image that can be drawn on.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (GxColours::editorBackground);
    painter (g);
    return image;
}

bool GxGallerySheet::write (const juce::File& file) const
{
    // Rows are as high as their highest tile, columns as wide as their widest.
    juce::Array<int> columnWidths, rowHeights;
    columnWidths.insertMultiple (0, 0, columns);
    // Rounds up, so a part-filled row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and
    // no tiles give 0.
    const int rows = (tiles.size() + columns - 1) / columns;
    rowHeights.insertMultiple (0, 0, rows);

    for (int i = 0; i < tiles.size(); ++i)
    {
        const auto& tile = tiles.getReference (i);
        // The cast drops the fraction of the text's width; the 4 extra pixels make up for it.
        const auto captionWidth = (int) GxFonts::semibold (12.0f, 0.0f).getStringWidthFloat (tile.caption) + 4;
        columnWidths.set (i % columns, juce::jmax (columnWidths[i % columns], tile.image.getWidth(), captionWidth));
        rowHeights.set (i / columns, juce::jmax (rowHeights[i / columns], tile.image.getHeight()));
    }

    // Each column brings its own gap: columns of 100 and 50 give 12 + 112 + 62 = 186.
    int width = padding, height = titleHeight + padding;
    for (auto w : columnWidths)
        width += w + padding;
    for (auto h : rowHeights)
        height += h + captionHeight + padding;

    // Whatever lies beyond 16000 pixels is clipped.
    juce::Image sheet (juce::Image::RGB, juce::jmin (width, 16000), juce::jmin (height, 16000), true);
    {
        // The inner block ends this Graphics before the sheet is encoded, so all drawing has
        // reached the pixels.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff101018));
        g.setColour (juce::Colours::white);
        g.setFont (GxFonts::semibold (18.0f, 0.0f));
        g.drawText (title, padding, 0, width - 2 * padding, titleHeight, juce::Justification::centredLeft, true);

        int y = titleHeight;
        for (int row = 0; row < rows; ++row)
        {
            int x = padding;
            for (int column = 0; column < columns; ++column)
            {
                const int index = row * columns + column;
                // The last row may be only partly filled.
                if (index >= tiles.size())
                    break;

                const auto& tile = tiles.getReference (index);
                // A thin frame shows where the component's bounds end.
                g.setColour (juce::Colour (0xff5a5a70));
                g.drawRect (x - 1, y - 1, tile.image.getWidth() + 2, tile.image.getHeight() + 2);
                g.drawImageAt (tile.image, x, y);

                g.setColour (juce::Colour (0xffc8c8d0));
                g.setFont (GxFonts::semibold (12.0f, 0.0f));
                g.drawText (tile.caption, x, y + rowHeights[row] + 1, columnWidths[column], captionHeight,
                            juce::Justification::centredLeft, true);
                x += columnWidths[column] + padding;
            }
            y += rowHeights[row] + captionHeight + padding;
        }
    }

    file.getParentDirectory().createDirectory();
    // A FileOutputStream appends to a file that exists, so the old one has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (sheet, stream);
}
