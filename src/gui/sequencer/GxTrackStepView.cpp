/*
 * Draws one step cell as a square dot: a plain circle in Steps mode, or the step's value with a
 * plate and two arrows in the other modes. The paint method works out the dot and the opacities
 * once and hands them to one of two painters, so both share the same geometry. The step and the
 * public fields are read at paint time, so a change shows only after a repaint. Sizes scale with
 * the cell, and a sequence length above 16 selects a second set of proportions.
 */
#include "gui/sequencer/GxTrackStepView.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
// Moves each side in by k; a negative k grows the rectangle instead. Width and height stop at
// zero, so too large an inset gives an empty rectangle: 10 wide with k = 6 becomes 0 wide, not -2.
juce::Rectangle<float> shrink (juce::Rectangle<float> r, float k)
{
    return { r.getX() + k, r.getY() + k, std::max (0.0f, r.getWidth() - 2.0f * k),
             std::max (0.0f, r.getHeight() - 2.0f * k) };
}

// Multiplies the colour's own alpha instead of replacing it, so a translucent colour stays
// proportionally fainter: 255 at 0.4 becomes 102. The cap keeps a factor above 1 from wrapping in
// the cast.
juce::Colour scaledAlpha (juce::Colour colour, float factor)
{
    return colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (colour.getAlpha() * factor)));
}

void drawWithin (juce::Graphics& g, const juce::Drawable* picture, juce::Rectangle<float> area,
                 juce::RectanglePlacement placement, float opacity)
{
    if (picture != nullptr && ! area.isEmpty())
        picture->drawWithin (g, area, placement, opacity);
}
} // namespace

GxTrackStepView::GxTrackStepView (const GxTrackBase::Step& stepToShow, juce::uint8 stepIndex)
    : step (stepToShow), index (stepIndex)
{
    setInterceptsMouseClicks (false, false);
}

juce::String GxTrackStepView::getValueText (const GxTrackBase::Step& s, GxSequencerMode mode)
{
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    switch (mode)
    {
        case GxSequencerMode::Density:
            // Densities above 5 show the entry at index 5.
            return juce::String (GxGlobal::densityValues[(size_t) std::min<int> (s.density, 5)]);
        case GxSequencerMode::Pitch:
            // Twelve notes to the octave, counted from C-2: 60 gives 60 % 12 = 0 and 60 / 12 - 2 =
            // 3, shown as C3, and 127 shows as G8.
            return juce::String (noteNames[s.pitch % 12]) + juce::String (s.pitch / 12 - 2);
        case GxSequencerMode::Flam:
            return juce::String (s.flam);
        case GxSequencerMode::Volume:
            return juce::String (s.volume);
        case GxSequencerMode::Pan:
            // The letter replaces the sign: -50 reads L50, 50 reads R50 and 0 reads C.
            if (s.pan < 0)
                return "L" + juce::String (-(int) s.pan);
            return s.pan == 0 ? juce::String ("C") : "R" + juce::String ((int) s.pan);
        case GxSequencerMode::Steps:
            break;
    }
    return {};
}

void GxTrackStepView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto p = GxLookMetrics::exactPercentOf (w, 5.0f);
    const auto sw = std::max (0.0f, w - 2.0f * p);
    const auto sh = std::max (0.0f, h - 2.0f * p);
    // The shorter side decides, so the dot stays square and centred whatever the cell's shape; r
    // then takes 7.2% of the cell's height off each side of it.
    const auto side = std::min (sw, sh);
    const auto r = h * 7.2f * 0.01f;
    const auto dot = shrink ({ p + (sw - side) / 2.0f, p + (sh - side) / 2.0f, side, side }, r);

    // Steps outside the loop, or on a track with nothing to play, fade back. The MIDI edition plays notes, never
    // samples, so only the loop counts there.
    const auto audible = inRange && sampleLoaded;
    const auto alpha = (GxGlobal::isMidiEdition ? inRange : audible) ? 1.0f : 0.4f;
    const auto lockAlpha = audible ? 0.5f : 0.1f;
    const auto lockColour = GxColours::orangeControl.withAlpha ((juce::uint8) juce::roundToInt (lockAlpha * 255.0f));

    if (mode == GxSequencerMode::Steps)
        paintSteps (g, dot, alpha, lockColour);
    else
        paintValue (g, dot, alpha, lockColour);
}

void GxTrackStepView::paintSteps (juce::Graphics& g, juce::Rectangle<float> dot, float alpha, juce::Colour lockColour)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The first match wins: playing hides the lock colour, and a lock hides the active colour. An
    // active step under a lock still shows by its larger circle.
    juce::Colour colour;
    if (playing)
        colour = GxColours::timeDotSelected;
    else if (step.lock)
        colour = lockColour;
    else if (step.active)
        colour = scaledAlpha (GxColours::gradientLeft, alpha);
    else
        colour = GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80);

    auto circle = shrink (dot, GxLookMetrics::exactPercentOf (w, step.active ? 1.0f : 10.0f));
    if (playing)
        circle = shrink (circle, -GxLookMetrics::exactPercentOf (w, 1.0f));

    g.setColour (colour);
    g.fillEllipse (circle);

    // The dice goes over the circle. At 16 steps or fewer it is inset by 28.2% of the cell's
    // height on each side, so a dot no wider than 56.4% of that height leaves no area and
    // drawWithin skips the picture.
    if (step.lock)
        drawWithin (g, GxImages::images().lockDiceActive.get(),
                    shrink (dot, h * (sequenceLength > 16 ? 9.0f : 28.2f) * 0.01f), juce::RectanglePlacement::centred,
                    1.0f);
}

void GxTrackStepView::paintValue (juce::Graphics& g, juce::Rectangle<float> dot, float alpha, juce::Colour lockColour)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto wide = sequenceLength > 16;

    // The layers build upwards: plate, lock tint, playing mark, text, arrows. Drawing the text any
    // earlier would let the mark cover the value.
    if (step.active)
        drawWithin (g, GxImages::get ("BackEditorEllipseSteps_svg"),
                    wide ? shrink (dot, -GxLookMetrics::exactPercentOf (w, 13.0f))
                         : shrink (dot, GxLookMetrics::exactPercentOf (h, 5.7f)),
                    juce::RectanglePlacement::centred, 1.0f);

    if (step.lock)
    {
        auto ellipse = shrink (dot, GxLookMetrics::exactPercentOf (w, step.active ? 1.0f : 3.0f));
        if (playing)
            ellipse = shrink (ellipse, -GxLookMetrics::exactPercentOf (w, 1.0f));
        ellipse = shrink (ellipse, w * (wide ? -6.8f : 10.8f) * 0.01f);
        g.setColour (lockColour);
        g.fillEllipse (ellipse);
    }

    if (playing)
    {
        // After both insets the mark of an active step reaches 2% of the width beyond the dot, and
        // that of an inactive one stays 9% inside it.
        const auto mark = shrink (shrink (dot, GxLookMetrics::exactPercentOf (w, step.active ? 1.0f : 12.0f)),
                                  -GxLookMetrics::exactPercentOf (w, 3.0f));
        g.setColour (GxColours::timeDotSelected);
        g.fillRoundedRectangle (mark, GxLookMetrics::exactPercentOf (dot.getWidth(), 50.0f));
    }

    g.setFont (GxFonts::nexaBold (
        std::min (GxLookMetrics::exactPercentOf (w, 38.0f), GxLookMetrics::exactPercentOf (h, 20.0f)), 0.1f));
    const auto inactiveColour =
        mode == GxSequencerMode::Pitch ? GxColours::sequencerTextPitch : GxColours::sequencerTextVolume;
    g.setColour (scaledAlpha (step.active ? GxColours::whiteText : inactiveColour, alpha));
    g.drawFittedText (getValueText (step, mode), dot.toNearestInt(), juce::Justification::centred, 1);

    paintSteppers (g, dot, alpha);
}

void GxTrackStepView::paintSteppers (juce::Graphics& g, juce::Rectangle<float> dot, float alpha)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x = dot.getX();
    const auto y = dot.getY();
    const auto s = dot.getWidth();
    auto& images = GxImages::images();

    if (sequenceLength > 16)
    {
        // The two strips mirror each other: the upper starts 11.7% of the height above the dot,
        // and the lower ends as far below it, because the 44% offset plus the strip adds up to s.
        // A dot narrower than that offset gets no arrows.
        const auto strip = std::max (0.0f, s - GxLookMetrics::exactPercentOf (w, 44.0f));
        drawWithin (g, images.stepperInc.get(), { x, y - GxLookMetrics::exactPercentOf (h, 11.7f), s, strip },
                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, alpha);
        drawWithin (
            g, images.stepperDec.get(),
            { x, y + GxLookMetrics::exactPercentOf (w, 44.0f) + GxLookMetrics::exactPercentOf (h, 11.7f), s, strip },
            juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom, alpha);
    }
    else
    {
        // The down arrow mirrors the up arrow's strip at the bottom of the dot.
        const auto strip = std::max (0.0f, s - GxLookMetrics::exactPercentOf (h, 62.8f));
        drawWithin (g, images.stepperInc.get(), { x, y, s, strip },
                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, alpha);
        drawWithin (g, images.stepperDec.get(), { x, y + s - strip, s, strip },
                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom, alpha);
    }
}
