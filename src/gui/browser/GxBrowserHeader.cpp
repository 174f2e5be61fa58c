/*
 * Draws a section header as a filled bar with an icon and a centred caption, and passes double
 * clicks to a callback if one is set. The toggle state picks the background and the lit or unlit
 * icon; the flag fixed at construction picks the caption and the icon's placement.
 */
#include "gui/browser/GxBrowserHeader.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxLibraryPanel::BrowserHeader::BrowserHeader (bool sampleHeader) : juce::Button ({}), isSampleHeader (sampleHeader)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void GxLibraryPanel::BrowserHeader::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void GxLibraryPanel::BrowserHeader::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (on ? GxColours::controllerActive : GxColours::controllerInactive);

    const auto key = isSampleHeader ? (on ? "library_samples_on_svg" : "library_samples_off_svg")
                                    : (on ? "library_presets_on_svg" : "library_presets_off_svg");
    // The icon's area outgrows the header and is then shifted, in proportion to its size: at h =
    // 40 the presets icon gains 44 pixels per side, the samples icon 4.84. What falls outside the
    // header is clipped.
    const auto grow = isSampleHeader ? 0.121f * h : 1.10f * h;
    const auto dx = isSampleHeader ? -0.0135f * w : -0.103f * w;
    const auto dy = isSampleHeader ? -0.062f * h : 0.024f * h;
    const auto area = getLocalBounds().toFloat().expanded (grow).translated (dx, dy);
    if (auto* icon = GxImages::get (key))
        icon->drawWithin (g, area, juce::RectanglePlacement::xLeft, 1.0f);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::bold (0.22f * h, 0.1f));
    g.drawText (isSampleHeader ? "Samples" : "Presets & Packs", getLocalBounds(), juce::Justification::centred, true);
}
