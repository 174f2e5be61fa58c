/*
 * Draws JUCE's standard widgets in the program's colours and fonts, working out most sizes from
 * the component's own. The constructor only adjusts inherited colours; the rest runs when the
 * framework measures, lays out or paints a component. Measuring and drawing share helpers:
 * buttonFontFor serves both a button's fitted width and its text, and getAlertIconArea both places
 * the icon and decides where the alert's text begins. Changing such a helper therefore moves both
 * sides together.
 */
#include "gui/shell/looks/GxDefaultLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFocusCaret.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
// The framework's alert window keeps 80 px left of its text for an icon and starts its text block 40 px down (less
// the title's line); the icon and the text sit inside those.
constexpr float alertEdge = 20.0f;
constexpr float alertTop = 24.0f;
constexpr float alertIconSize = 56.0f;
constexpr float alertTextGap = 20.0f;

juce::Font buttonFontFor (float buttonHeight)
{
    return GxFonts::nexaBold (GxLookMetrics::exactPercentOf (buttonHeight, 45.0f), 0.1f);
}

/** A warning triangle, or a disc for information and questions, with its sign cut out. */
void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    // Shape and sign are collected in one path, so that a single fill can leave the sign open.
    juce::Path icon;
    juce::String sign;

    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                          area.getBottom());
        // The corners are rounded before the sign is added, or the sign would be rounded with
        // them.
        icon = icon.createPathWithRoundedCorners (GxLookMetrics::exactPercentOf (area.getHeight(), 8.0f));
        sign = "!";
        g.setColour (GxColours::orangeControl);
    }
    else
    {
        icon.addEllipse (area);
        // Any type other than warning and information gets the question mark; drawAlertBox does
        // not call this for NoIcon.
        sign = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        g.setColour (GxColours::controllerActive);
    }

    // The sign sits in the triangle's lower part, where it is widest.
    juce::GlyphArrangement glyphs;
    // The sign is centred in a box from 20 % to 95 % of the icon's height, for the disc as well.
    glyphs.addFittedText (GxFonts::bold (GxLookMetrics::exactPercentOf (area.getHeight(), 60.0f), 0.0f), sign,
                          area.getX(), area.getY() + GxLookMetrics::exactPercentOf (area.getHeight(), 20.0f),
                          area.getWidth(), GxLookMetrics::exactPercentOf (area.getHeight(), 75.0f),
                          juce::Justification::centred, 1);
    glyphs.createPath (icon);
    // With the even-odd rule the sign, lying inside the shape, counts as covered twice and becomes
    // a hole that shows the window's background.
    icon.setUsingNonZeroWinding (false);
    g.fillPath (icon);
}

juce::Path topRoundedRectangle (float width, float height, float corner)
{
    juce::Path path;
    // The four flags round the top left and top right corners and leave both bottom ones square.
    path.addRoundedRectangle (0.0f, 0.0f, width, height, corner, corner, true, true, false, false);
    return path;
}
} // namespace

GxDefaultLAF::GxDefaultLAF()
{
    // After the base class has set up its scheme, so only code reading the scheme from now on sees it.
    getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::UIColour::widgetBackground,
                                          GxColours::editorBackground);

    setColour (juce::AlertWindow::backgroundColourId, GxColours::popupBackground);
    setColour (juce::AlertWindow::textColourId, GxColours::whiteText);
    setColour (juce::AlertWindow::outlineColourId, GxColours::controllerInactive);
}

void GxDefaultLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(),
                            GxLookMetrics::exactPercentOf (button.getHeight(), 50.0f));
}

juce::Font GxDefaultLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return buttonFontFor ((float) button.getHeight());
}

int GxDefaultLAF::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    const auto font = buttonFontFor ((float) buttonHeight);
    // Rounded up so the last fraction of a pixel is not lost: a text 50.2 wide on a button 30 high
    // gives 51 + 30 = 81.
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + buttonHeight;
}

void GxDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (shouldDrawButtonAsDown || button.getToggleState() ? GxColours::orangeControl
                                                                   : GxColours::inactiveText);
    // The last argument turns the ellipsis off, so a text too long for its button is not shortened
    // with dots.
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

juce::Rectangle<float> GxDefaultLAF::getAlertIconArea()
{
    return { alertEdge, alertTop, alertIconSize, alertIconSize };
}

void GxDefaultLAF::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                 juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    // Asked of the window, so colours set on a single alert win over those from the constructor.
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 2.0f);

    // Without an icon the window lays its text out centred over its whole width.
    auto textArea = bounds.withTrimmedTop (alertTop);
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        drawAlertIcon (g, alert.getAlertType(), getAlertIconArea());
        // The icon ends at 20 + 56 = 76, so the text starts 96 pixels from the left edge.
        textArea = textArea.withTrimmedLeft (getAlertIconArea().getRight() + alertTextGap);
    }

    textLayout.draw (g, textArea);
}

juce::Font GxDefaultLAF::getAlertWindowTitleFont()
{
    return GxFonts::semibold (18.0f, 0.05f);
}

juce::Font GxDefaultLAF::getAlertWindowMessageFont()
{
    return GxFonts::semibold (15.0f, 0.05f);
}

juce::Font GxDefaultLAF::getAlertWindowFont()
{
    return GxFonts::semibold (13.0f, 0.05f);
}

void GxDefaultLAF::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int, int, double progress,
                                    const juce::String&)
{
    const auto width = (float) bar.getWidth();
    const auto height = (float) bar.getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, width, height, GxLookMetrics::exactPercentOf (bar.getHeight(), 8.0f));

    // Brings the old clip region back on return, so the rounded clip does not reach what is
    // painted afterwards.
    juce::Graphics::ScopedSaveState state (g);
    // The fill below is a plain rectangle; this clip gives it the bar's rounded corners.
    g.reduceClipRegion (outline);

    g.setColour (GxColours::sliderInactive);
    g.fillPath (outline);

    // The gradient spans the whole bar, not the filled part, so a point keeps its colour while the
    // progress grows.
    g.setGradientFill (
        juce::ColourGradient (GxColours::gradientLeft, 0.0f, 0.0f, GxColours::gradientRight, width, 0.0f, false));
    // At 0.25 a bar 200 wide is filled to 50; -1 would give -200 and is raised to 0. The clip cuts
    // off anything above 1.
    g.fillRect (0.0f, 0.0f, juce::jmax ((float) progress * width, 0.0f), height);
}

void GxDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The corner follows the width, not the height: 1 % of an editor 300 wide is 3 pixels.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, GxLookMetrics::exactPercentOf (width, 1.0f));
}

juce::CaretComponent* GxDefaultLAF::createCaretComponent (juce::Component* keyFocusOwner)
{
    // Ownership passes to the caller, as the framework expects of this method.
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
    // Capped at the title space, which lets the shift to the left below end no further left than
    // titleSpaceX.
    const auto textWidth = juce::jmin (titleSpaceW, (int) std::ceil (font.getStringWidthFloat (window.getName())));

    // Centred in the whole bar rather than in the title space, but never starting before that
    // space.
    auto x = drawTitleTextOnLeft ? titleSpaceX : juce::jmax ((w - textWidth) / 2, titleSpaceX);

    // A centred name can run past the right end of its space. With w 400, a space from 10 to 310
    // and a text of 240, x is 80 and the text would end at 320, so x becomes 70.
    if (x + textWidth > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - textWidth;

    g.setFont (font);
    g.setColour (window.isActiveWindow() ? GxColours::whiteText : GxColours::greyText);
    g.drawText (window.getName(), x, 0, textWidth, h, juce::Justification::centredLeft, true);
}

int GxDefaultLAF::getTabButtonOverlap (int tabDepth)
{
    // The cast drops the fraction towards zero: a depth of 32 gives -6.4, so the tabs stand 6
    // pixels apart.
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

    // The front tab has the same colour as the editor's background, so it blends into a page of
    // that colour.
    g.setColour (button.isFrontTab() ? GxColours::editorBackground : GxColours::inactiveTab);
    g.fillPath (topRoundedRectangle (width, height, GxLookMetrics::exactPercentOf (button.getHeight(), 20.0f)));

    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (button.getHeight(), 50.0f), 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
