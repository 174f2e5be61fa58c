/*
 * Builds, lays out and paints the information page and its link cards. The constructor turns each
 * row of the table below into a child button, resized() spreads those buttons in one row across
 * the middle of the page, and paintButton() draws the texts and the logo in bands above and below
 * that row. Positions are shares of the current width or height, so nothing is remembered between
 * layouts. Bounds are cut to whole pixels, while most painting uses the exact fractions. A card
 * paints itself and hands its address to the desktop when clicked.
 */
#include "gui/shell/GxInfoPanel.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
// One row of the link table. It holds plain pointers to literals so that the table can be
// constexpr; strings and URLs are made from them in the constructor.
struct LinkDescription
{
    const char* caption;
    const char* url;
    // Both picture names must be keys of the image set, because GxImages::get throws for any other
    // name and the page could then not be built.
    const char* normalImage;
    const char* hoverImage;
};

// "Manual" and "Support" lead to the same help centre on purpose.
constexpr LinkDescription linkDescriptions[GxInfoPanel::numLinks] = {
    { "Manual", "https://trommix.example/help", "manual_svg", "manualhover_svg" },
    { "Videos", "https://trommix.example/videos", "youtube_svg", "youtubehover_svg" },
    { "Support", "https://trommix.example/help", "support_svg", "supporthover_svg" },
    { "Website", "https://trommix.example/", "website_svg", "websitehover_svg" },
    { "Forum", "https://trommix.example/forum", "forum_svg", "forumhover_svg" },
    { "Join Us", "https://trommix.example/newsletter", "email_svg", "emailhover_svg" },
};

const juce::String productName { "Trommix" };
const juce::String productVersion { "3.2.0" };

// Multiplies in int before converting to float, then cuts the fraction off: 5 percent of 333 is
// 1665 * 0.01 = 16.65, which gives 16.
int truncatedPercentOf (int length, int p) noexcept
{
    return (int) ((float) (length * p) * 0.01f);
}

/** The band of the page from a to b percent of its height, over the whole width. */
juce::Rectangle<float> band (float width, float height, float fromPercent, float toPercent)
{
    // With a height of 1000, the band from 3 to 10 percent starts at 30 and is 70 high. Bands that
    // share a percentage therefore meet without a gap.
    const auto top = GxLookMetrics::exactPercentOf (height, fromPercent);
    return { 0.0f, top, width, GxLookMetrics::exactPercentOf (height, toPercent) - top };
}

// The four flags stand for top left, top right, bottom left and bottom right, so only the upper
// corners are curved.
juce::Path topRoundedArea (juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner, true, true,
                              false, false);
    return path;
}
} // namespace

//==============================================================================
GxInfoPanel::GxHyperlinkButton::GxHyperlinkButton (const juce::String& captionToShow, const juce::URL& urlToOpen,
                                                   const juce::Drawable* normal, const juce::Drawable* hover)
    : juce::Button ({}), caption (captionToShow), url (urlToOpen), normalImage (normal), hoverImage (hover)
{}

void GxInfoPanel::GxHyperlinkButton::clicked()
{
    // Passing true keeps the address's query parameters, which would otherwise be dropped.
    const auto address = url.toString (true);

    // The desktop's answer is not ours to report: a browser that does not open shows nothing either way.
    if (address.isNotEmpty())
        (void) GxDesktopLauncher::open (address);
}

void GxInfoPanel::GxHyperlinkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto corner = GxLookMetrics::exactPercentOf (height, 1.0f);
    // The card splits 80 to 20: at a height of 200 the icon's part takes 160 and the caption's
    // strip 40.
    const auto topHeight = GxLookMetrics::exactPercentOf (height, 80.0f);

    g.setColour (GxColours::controlButtonBackground);
    g.fillPath (topRoundedArea ({ 0.0f, 0.0f, width, topHeight }, corner));

    g.setColour (GxColours::controlBackground);
    g.fillPath (topRoundedArea ({ 0.0f, topHeight, width, GxLookMetrics::exactPercentOf (height, 20.0f) }, corner));

    // A null picture skips the icon only; the backgrounds and the caption are still drawn.
    if (const auto* icon = shouldDrawButtonAsHighlighted ? hoverImage : normalImage)
    {
        // The inset is taken from the card's height on all four sides. At a height of 200 it is
        // 42, which leaves 76 of the 160 pixels for the icon; a card no wider than 84 would leave
        // an empty area and show no icon.
        const auto inset = GxLookMetrics::exactPercentOf (height, 21.0f);
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, width, juce::jmin (height, topHeight)).reduced (inset);

        if (! area.isEmpty())
            icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

    // Cut to whole pixels and measured up from the bottom edge, so the text stays inside the lower
    // strip: a height of 199 gives 39 pixels, starting at 160.
    const auto captionHeight = juce::jmin (getHeight(), truncatedPercentOf (getHeight(), 20));
    g.setColour (shouldDrawButtonAsHighlighted ? GxColours::orangeControl : GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (height, 7.0f), 0.1f));
    g.drawText (caption, 0, getHeight() - captionHeight, getWidth(), captionHeight, juce::Justification::centred, true);
}

//==============================================================================
GxInfoPanel::GxInfoPanel() : juce::Button ({})
{
    // JUCE skips painting what lies behind an opaque component, so paintButton() has to cover the
    // whole page; its first fill does that.
    setOpaque (true);

    // The array and the table both have numLinks entries, so one index serves both, and the
    // table's order becomes the order from left to right.
    for (size_t i = 0; i < links.size(); ++i)
    {
        const auto& d = linkDescriptions[i];
        links[i] = std::make_unique<GxHyperlinkButton> (d.caption, juce::URL (d.url), GxImages::get (d.normalImage),
                                                        GxImages::get (d.hoverImage));
        addAndMakeVisible (*links[i]);
    }
}

GxInfoPanel::~GxInfoPanel()
{
    // In reverse order of creation.
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        it->reset();
}

// Places the cards between 41 percent from the top and 41 percent from the bottom. For a page of
// 1010 by 505 the margins are 50 and 207, the row is 910 by 91, each cell is 151 wide and 4 pixels
// stay free at the right.
void GxInfoPanel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    const auto marginX = truncatedPercentOf (width, 5);
    const auto marginY = truncatedPercentOf (height, 41);
    // The gap comes off both sides of a cell, so neighbouring cards stand two gaps apart. At a
    // width of 1010 it is 2, making a card 147 wide; below 500 it is cut to 0.
    const auto gap = (int) ((float) width * 0.2f * 0.01f);

    auto row = juce::Rectangle<int> (marginX, marginY, juce::jmax (0, width - 2 * marginX),
                                     juce::jmax (0, height - 2 * marginY));

    // Equal cells: the remainder of the division stays empty at the right end of the row.
    const auto cellWidth = (int) ((float) row.getWidth() / (float) numLinks);

    for (auto& link : links)
    {
        // Each pass takes its cell off the left of the row, which changes the row's position and
        // width but not its height, so the height can still be read from it below.
        const auto cell = row.removeFromLeft (juce::jmin (cellWidth, row.getWidth()));
        link->setBounds (cell.getX() + gap, marginY, juce::jmax (0, cell.getWidth() - 2 * gap), row.getHeight());
    }
}

void GxInfoPanel::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.fillAll (GxColours::controllerBackground);

    const auto titleFont = GxFonts::nexaBold (GxLookMetrics::exactPercentOf (height, 1.8f), 0.1f);
    // An attributed string lets the name and the version have different colours while being
    // centred as one line.
    juce::AttributedString title;
    title.setJustification (juce::Justification::centred);
    title.setWordWrap (juce::AttributedString::byWord);
    title.append (productName.toUpperCase() + (GxGlobal::isMidiEdition ? " MIDI: " : ": "), titleFont,
                  GxColours::inactiveText);
    title.append ("VERSION " + productVersion, titleFont, GxColours::orangeControl);
    title.draw (g, band (width, height, 3.0f, 10.0f));

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (height, 1.5f), 0.1f));
    g.drawText ("Want to learn how to make the most out of our software?", band (width, height, 27.0f, 32.0f),
                juce::Justification::centred, true);

    g.setColour (GxColours::inactiveText);
    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (height, 1.3f), 0.1f));
    // This band starts at 32 percent, where the question's band ends. The line break in the text
    // splits it into its two lines.
    g.drawFittedText ("Below you will find links to user manuals, video tutorials, guides, access to our support,"
                          + juce::String::repeatedString (" ", 26) + "\r\n"
                          + "or you can connect with our team and other users to suggest new features on our "
                            "community forum.",
                      band (width, height, 32.0f, 37.0f).toNearestInt(), juce::Justification::centred, 2, 1.0f);

    // The colour set for the help text is still in force, so the thanks line shares it; a colour
    // change added in between would show here.
    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (height, 1.2f), 0.1f));
    g.drawText ("Special thanks to all Beta testers!", band (width, height, 83.5f, 85.0f), juce::Justification::centred,
                true);

    if (const auto* logo = GxImages::get ("QuellafonicLogoLicense_svg"))
    {
        // At a height of 1000 the band is 50 high and the inset about 6 on each side, leaving
        // about 38 for the logo.
        const auto inset = (float) ((double) height * 0.6 * (double) 0.01f);
        const auto area = band (width, height, 88.0f, 93.0f).reduced (inset);

        if (! area.isEmpty())
            logo->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}
