/*
 * Draws the closed box as a translucent fill with an arrow, and places the label's text over it.
 * The constructor hands the colours and sizes of the menu to GxMenuComboLAF, while the two
 * overrides deal with the box itself. Whether the menu is open is asked of the box at each paint,
 * so no state is kept here.
 */
#include "gui/shell/looks/GxQuantizationComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxQuantizationComboLAF::GxQuantizationComboLAF()
    : GxMenuComboLAF ({ GxColours::sequencerBackground, GxColours::controlButtonBackground, GxColours::whiteText, 40,
                        22.0f, false, GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80) })
{}

void GxQuantizationComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto width = box.getWidth();
    const auto height = box.getHeight();

    g.setColour (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (box.getLocalBounds().toFloat(), percent (height, 13.7));

    auto& images = GxImages::images();
    const auto isMenuOpen = box.isPopupActive();
    // A larger margin makes a smaller arrow: the area keeps 20 % of the height while the menu is
    // open and 31.4 % while it is closed.
    const auto margin = isMenuOpen ? percent (height, 40) : percent (height, 34.3);
    // The margin comes off both ends before the area is moved right by a fifth of the width. A
    // closed box of 100 by 30 has a margin of about 10.3, so the area starts near x = 30.7 and is
    // 9.4 high.
    const juce::Rectangle<float> arrowArea { margin + percent (width, 20.4), margin,
                                             std::max (0.0f, (float) width - 2.0f * margin),
                                             std::max (0.0f, (float) height - 2.0f * margin) };
    GxLookMetrics::drawPicture (g, isMenuOpen ? images.downActive.get() : images.incArrowInactive.get(), arrowArea);
}

void GxQuantizationComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto width = box.getWidth();
    const auto span = textSpan (width, 16, 40.0f);

    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 32.6), 0.1f));
    // Truncated toward zero: labels under 67 pixels are not raised at all.
    label.setBounds ((int) (span.left + percent (width, 14.8)), (int) -percent (label.getHeight(), 1.5),
                     (int) span.width, box.getHeight());
}
