#include "gui/shell/looks/GxQuantizationComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxQuantizationComboLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (GxColours::sequencerBackground);
    g.fillAll (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
}

void GxQuantizationComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                                bool isActive, bool isHighlighted, bool isTicked, bool,
                                                const juce::String& text, const juce::String&, const juce::Drawable*,
                                                const juce::Colour*)
{
    const auto inner = GxLookMetrics::innerItemArea (area);
    GxLookMetrics::drawMenuItem (g, inner, isHighlighted && isActive, GxColours::controlButtonBackground,
                                 isTicked ? GxColours::orangeControl : GxColours::whiteText,
                                 getPopupMenuFont().withHeight (percent (inner.getHeight(), 40)),
                                 (int) std::min (percent (inner.getWidth(), 5), 5.0f), text,
                                 juce::Justification::centred);
}

juce::Font GxQuantizationComboLAF::getPopupMenuFont()
{
    return GxFonts::nexaBold (22.0f, 0.1f);
}

void GxQuantizationComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    GxLookMetrics::idealPopupMenuItemSize (getPopupMenuFont(), text, standardMenuItemHeight, idealWidth, idealHeight);
}

void GxQuantizationComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto width = box.getWidth();
    const auto height = box.getHeight();

    g.setColour (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (box.getLocalBounds().toFloat(), percent (height, 13.7));

    auto& images = GxImages::images();
    const auto isMenuOpen = box.isPopupActive();
    const auto margin = isMenuOpen ? percent (height, 40) : percent (height, 34.3);
    const juce::Rectangle<float> arrowArea { margin + percent (width, 20.4), margin,
                                             std::max (0.0f, (float) width - 2.0f * margin),
                                             std::max (0.0f, (float) height - 2.0f * margin) };
    GxLookMetrics::drawPicture (g, isMenuOpen ? images.downActive.get() : images.incArrowInactive.get(), arrowArea);
}

void GxQuantizationComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto width = box.getWidth();
    const auto left = std::min ((float) width, percent (width, 16));
    const auto rest = (float) width - left;
    const auto right = rest * 40.0f * 0.01f;

    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 32.6), 0.1f));
    // Truncated toward zero: labels under 67 pixels are not raised at all.
    label.setBounds ((int) (left + percent (width, 14.8)), (int) -percent (label.getHeight(), 1.5),
                     (int) std::max (0.0f, rest - right), box.getHeight());
}
