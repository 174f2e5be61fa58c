/*
 * Draws the tabs of a tab bar flat and edge to edge, leaving the bar's background and the area
 * behind the front tab unpainted. A tab's width follows from the bar's depth and from whether the
 * program runs standalone. Each tab fills its shape first, then shows either a picture chosen by
 * its title or the title itself, so renaming a tab can change how it is drawn.
 */
#include "gui/shell/looks/GxMidiDevicesTabsLAF.h"

#include "core/GxColours.h"
#include "core/GxHosting.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

namespace
{
// Finds the button by address, searching from the last tab down. The result is -1 when the bar
// does not hold it, and drawTabButton then gives it square corners like any later tab.
int indexOfTab (const juce::TabBarButton& button)
{
    const auto& bar = button.getTabbedButtonBar();
    for (auto index = bar.getNumTabs(); --index >= 0;)
        if (bar.getTabButton (index) == &button)
            return index;

    return -1;
}

void drawTabPicture (juce::Graphics& g, const juce::TabBarButton& button, const char* name, int marginPercent,
                     double leftPercent)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto margin = (int) percent (height, marginPercent);
    const juce::Rectangle<int> area { (int) percent (width, leftPercent), margin, std::max (0, width - 2 * margin),
                                      std::max (0, height - 2 * margin) };
    GxLookMetrics::drawPicture (g, GxImages::get (name), area.toFloat());
}
} // namespace

int GxMidiDevicesTabsLAF::getTabButtonOverlap (int)
{
    return 0;
}

int GxMidiDevicesTabsLAF::getTabButtonBestWidth (juce::TabBarButton&, int tabDepth)
{
    // The cast drops the fraction: a depth of 50 gives 157 pixels standalone and 200 otherwise.
    return (int) (tabDepth * (gxIsStandaloneProgram() ? 3.15 : 4.0));
}

void GxMidiDevicesTabsLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    // Tabs behind the front one run through the same fill, but the transparent colour leaves
    // nothing visible.
    g.setColour (button.isFrontTab() ? GxColours::controlButtonBackground : juce::Colours::transparentBlack);
    if (indexOfTab (button) == 0)
    {
        // Capped at half of each side so that the corner fits a narrow tab: one 10 wide and 60
        // high gets 5 instead of 12.
        const auto corner = std::min ({ percent (button.getHeight(), 20), width * 0.5f, height * 0.5f });
        juce::Path shape;
        shape.addRoundedRectangle (0.0f, 0.0f, width, height, corner, corner, true, false, false, false);
        g.fillPath (shape);
    }
    else
    {
        g.fillRect (button.getLocalBounds());
    }

    // Titles are matched by substring and case, so words around either phrase still lead to the
    // picture.
    const auto& text = button.getButtonText();
    if (text.contains ("Fixed Notes Outputs"))
    {
        drawTabPicture (g, button, "Plug_svg", 35, 6.3);
    }
    else if (text.contains ("Fixed Notes Inputs"))
    {
        drawTabPicture (g, button, "keyboard_svg", 31, 9.9);
    }
    else
    {
        g.setColour (GxColours::whiteText);
        g.setFont (GxFonts::nexaBold (percent (button.getHeight(), 41), 0.1f));
        g.drawText (text, button.getLocalBounds(), juce::Justification::centred, true);
    }
}

juce::Font GxMidiDevicesTabsLAF::getTabButtonFont (juce::TabBarButton&, float height)
{
    return GxFonts::nexaBold (height * 25.0f * 0.01f, 0.1f);
}

void GxMidiDevicesTabsLAF::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&)
{}

void GxMidiDevicesTabsLAF::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int)
{}
