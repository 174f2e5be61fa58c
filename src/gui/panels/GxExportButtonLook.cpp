/*
 * Paints an export button from back to front: background, progress fill, outline, icons and number
 * badge. The owner fills in the fields and calls paint() from its own painting. Positions and
 * sizes are fractions of bounds, so the drawing scales with the button.
 */
#include "gui/panels/GxExportButtonLook.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"

void GxExportButtonLook::paint (juce::Graphics& g) const
{
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    if (fillsBackground)
    {
        g.setColour (GxColours::controllerBackground);
        g.fillRect (bounds);
    }

    const auto pill = bounds.reduced (w * 0.054f, h * 0.067f);
    const auto radius = pill.getHeight() * 0.5f;

    if (progress.has_value())
    {
        // Restores the clip region at the end of the block; otherwise the outline and icons would
        // be cut to the pill as well.
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path shape;
        shape.addRoundedRectangle (pill, radius);
        g.reduceClipRegion (shape);
        // The gradient spans the whole pill rather than the filled part, so the colours stay in
        // place as the fill grows.
        g.setGradientFill (juce::ColourGradient (GxColours::gradientLeft, pill.getX(), 0.0f, GxColours::gradientRight,
                                                 pill.getRight(), 0.0f, false));
        // At 0.25 a pill 200 wide is filled for its left 50; values outside 0..1 are clamped.
        g.fillRect (pill.withWidth (pill.getWidth() * juce::jlimit (0.0f, 1.0f, *progress)));
    }

    g.setColour (isActive ? GxColours::whiteText : GxColours::headerTextButton);
    g.drawRoundedRectangle (pill, radius, h * 0.026f);

    const auto corner =
        juce::Rectangle<float> (bounds.getX() + w * 0.917f, bounds.getY() + h * 0.096f, h * 0.32f, h * 0.32f);
    // A background-coloured disc slightly larger than the corner icon makes a gap in the outline
    // around it.
    g.setColour (GxColours::controllerBackground);
    g.fillEllipse (corner.expanded (h * 0.017f));

    if (mainIcon != nullptr)
        mainIcon->drawWithin (g, bounds.withSizeKeepingCentre (w * 0.6f, h * 0.6f).withCentre (pill.getCentre()),
                              juce::RectanglePlacement::centred, 1.0f);
    if (cornerIcon != nullptr)
        cornerIcon->drawWithin (g, corner, juce::RectanglePlacement::centred, 1.0f);

    if (track <= 0)
        return;

    const auto inset = h * 0.147f;
    // For bounds of 300 by 100 the pill is 86.6 high and the inset 14.7, which leaves a badge of
    // 57.2. Very small bounds would give a negative size, hence the floor of zero.
    const auto diameter = std::max (0.0f, std::min (pill.getHeight(), pill.getWidth()) - 2.0f * inset);
    const auto badge = juce::Rectangle<float> (pill.getX() + inset, pill.getY() + inset, diameter, diameter);
    g.setColour (GxColours::exportNumberEllipse);
    g.fillEllipse (badge);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (h * 0.3f, 0.1f));
    const auto textBox = badge.translated (diameter * 0.03f, diameter * 0.036f);
    if (fitNumber)
        g.drawFittedText (juce::String (track), textBox.toNearestInt(), juce::Justification::centred, 1);
    else
        g.drawText (juce::String (track), textBox, juce::Justification::centred, false);
}
