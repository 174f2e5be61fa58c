/*
 * Checks a single step cell on its own, with no engine or panel: first the text it gives for a
 * step's value in each mode, then what it paints. The painting tests change the step or the cell's
 * public flags, draw the cell into a fresh image with paintCell() and read pixels back. Colours
 * and opacity thus stand for the state the user would see.
 */
#include "gui/sequencer/GxTrackStepView.h"

#include "core/GxColours.h"
#include "support/GxSyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
// The image starts fully transparent, so the alpha read from it is the cell's own. It keeps at
// least one pixel a side, because JUCE images cannot be empty, even when the cell has no size.
juce::Image paintCell (GxTrackStepView& cell, int w = 40, int h = 40)
{
    cell.setSize (w, h);
    juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true);
    juce::Graphics g (image);
    cell.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (GxTrackStepView, ValueTextsOfEveryMode)
{
    struct Case
    {
        GxSequencerMode mode;
        int value;
        const char* text;
    };

    // Density values are indices, not counts: 4 shows as 6 and 5 as 8. Pitch names start at C-2,
    // so 60 is 60 / 12 - 2 = octave 3, and 127 is ten octaves and 7 semitones up, G8.
    const Case cases[] = {
        { GxSequencerMode::Density, 0, "1" },  { GxSequencerMode::Density, 4, "6" },
        { GxSequencerMode::Density, 5, "8" },  { GxSequencerMode::Pitch, 60, "C3" },
        { GxSequencerMode::Pitch, 0, "C-2" },  { GxSequencerMode::Pitch, 127, "G8" },
        { GxSequencerMode::Pitch, 61, "C#3" }, { GxSequencerMode::Flam, 120, "120" },
        { GxSequencerMode::Volume, 0, "0" },   { GxSequencerMode::Pan, 0, "C" },
        { GxSequencerMode::Pan, -1, "L1" },    { GxSequencerMode::Pan, -50, "L50" },
        { GxSequencerMode::Pan, 50, "R50" },   { GxSequencerMode::Steps, 1, "" },
    };

    for (const auto& c : cases)
    {
        GxTrackBase::Step step;
        step.density = (juce::uint8) (c.mode == GxSequencerMode::Density ? c.value : 0);
        step.pitch = (juce::uint8) (c.mode == GxSequencerMode::Pitch ? c.value : 60);
        step.flam = (juce::uint8) (c.mode == GxSequencerMode::Flam ? c.value : 0);
        step.volume = (juce::uint8) (c.mode == GxSequencerMode::Volume ? c.value : 100);
        step.pan = (juce::int8) (c.mode == GxSequencerMode::Pan ? c.value : 0);
        EXPECT_EQ (GxTrackStepView::getValueText (step, c.mode), juce::String (c.text))
            << (int) c.mode << " " << c.value;
    }
}

TEST (GxTrackStepView, DotColourTellsActiveAudibleLockedAndPlaying)
{
    GxTrackBase::Step step;
    // The cell shows later changes to this step at its next paint, so the step has to outlive the
    // cell.
    GxTrackStepView cell (step, 0);
    cell.sampleLoaded = true;

    // The centre pixel lies inside every dot, however it is shrunk.
    const auto centre = [&cell] { return paintCell (cell).getPixelAt (20, 20); };

    step.active = true;
    EXPECT_TRUE (gxColoursNear (centre(), GxColours::gradientLeft));

    // Outside the range, or without a sample, the step fades to 40 %. The MIDI edition never has a sample, so
    // there only the range fades it.
    cell.inRange = false;
    // 40 % of 255 is 102; the tolerance allows for rounding in the blend.
    EXPECT_NEAR (centre().getAlpha(), 102, 3);
    cell.inRange = true;
    cell.sampleLoaded = false;
    EXPECT_NEAR (centre().getAlpha(), GxGlobal::isMidiEdition ? 255 : 102, 3);
    cell.sampleLoaded = true;

    // The playing mark outranks lock and active.
    step.lock = true;
    cell.playing = true;
    // Left of the lock picture, still inside the dot.
    EXPECT_TRUE (gxColoursNear (paintCell (cell).getPixelAt (9, 20), GxColours::timeDotSelected));

    cell.playing = false;
    step.active = false;
    const auto locked = paintCell (cell);
    // The lock-coloured dot shows around the lock picture.
    EXPECT_GT (gxCountPixelsNear (locked, { 0, 0, 40, 40 }, GxColours::orangeControl, 40)
                   + gxCountPixelsNear (locked, { 0, 0, 40, 40 }, GxColours::orangeControl.withAlpha (0.5f), 40),
               0);

    step.lock = false;
    const auto inactive = paintCell (cell).getPixelAt (20, 20);
    EXPECT_EQ (inactive.getAlpha(), 0x80);
}

TEST (GxTrackStepView, ValueModeShowsTheValueAndAZeroSizedCellDrawsNothing)
{
    GxTrackBase::Step step;
    step.active = true;
    GxTrackStepView cell (step, 0);
    cell.sampleLoaded = true;
    cell.mode = GxSequencerMode::Pitch;

    const auto image = paintCell (cell, 60, 60);
    // Looks at the middle of the cell with a wide tolerance, since the edges of text are blended
    // with the dot behind them.
    EXPECT_GT (gxCountPixelsNear (image, { 10, 10, 40, 40 }, GxColours::whiteText, 30), 5);

    const auto empty = paintCell (cell, 0, 0);
    EXPECT_EQ (empty.getPixelAt (0, 0).getAlpha(), 0);
}
