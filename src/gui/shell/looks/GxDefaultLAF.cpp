#include "gui/shell/looks/GxDefaultLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFocusCaret.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
juce::Path topRoundedRectangle (float width, float height, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (0.0f, 0.0f, width, height, corner, corner, true, true, false, false);
    return path;
}
} // namespace

GxDefaultLAF::GxDefaultLAF()
{
    // After the base class has set up its scheme, so only code reading the scheme from now on sees it.
    getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::UIColour::widgetBackground,
                                          GxColours::editorBackground);
}

void GxDefaultLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(),
                            GxLookMetrics::exactPercentOf (button.getHeight(), 50.0f));
}

juce::Font GxDefaultLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (GxLookMetrics::exactPercentOf (button.getHeight(), 45.0f), 0.1f);
}

void GxDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (shouldDrawButtonAsDown || button.getToggleState() ? GxColours::orangeControl
                                                                   : GxColours::inactiveText);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void GxDefaultLAF::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int, int, double progress,
                                    const juce::String&)
{
    const auto width = (float) bar.getWidth();
    const auto height = (float) bar.getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, width, height, GxLookMetrics::exactPercentOf (bar.getHeight(), 8.0f));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    g.setColour (GxColours::sliderInactive);
    g.fillPath (outline);

    g.setGradientFill (
        juce::ColourGradient (GxColours::gradientLeft, 0.0f, 0.0f, GxColours::gradientRight, width, 0.0f, false));
    g.fillRect (0.0f, 0.0f, juce::jmax ((float) progress * width, 0.0f), height);
}

void GxDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, GxLookMetrics::exactPercentOf (width, 1.0f));
}

juce::CaretComponent* GxDefaultLAF::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new GxFocusCaret (keyFocusOwner);
}

void GxDefaultLAF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                               int titleSpaceX, int titleSpaceW, const juce::Image*,
                                               bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    g.fillAll (GxColours::editorBackground);

    const auto font = GxFonts::nexaBold (0.6f * (float) h, 0.1f);
    const auto textWidth = juce::jmin (titleSpaceW, (int) std::ceil (font.getStringWidthFloat (window.getName())));

    auto x = drawTitleTextOnLeft ? titleSpaceX : juce::jmax ((w - textWidth) / 2, titleSpaceX);

    if (x + textWidth > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - textWidth;

    g.setFont (font);
    g.setColour (window.isActiveWindow() ? GxColours::whiteText : GxColours::greyText);
    g.drawText (window.getName(), x, 0, textWidth, h, juce::Justification::centredLeft, true);
}

int GxDefaultLAF::getTabButtonOverlap (int tabDepth)
{
    return (int) ((float) tabDepth * -0.2f);
}

int GxDefaultLAF::getTabButtonBestWidth (juce::TabBarButton&, int tabDepth)
{
    return 3 * tabDepth;
}

void GxDefaultLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    g.setColour (button.isFrontTab() ? GxColours::editorBackground : GxColours::inactiveTab);
    g.fillPath (topRoundedRectangle (width, height, GxLookMetrics::exactPercentOf (button.getHeight(), 20.0f)));

    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (button.getHeight(), 50.0f), 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
