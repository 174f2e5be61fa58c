// Draws every sound of the factory kit, one PNG sheet per folder: its waveform (with the -60 dBFS line the tail must
// end under) and its spectrum on a logarithmic frequency scale, with level, length and the low and high energy shares
// printed beside it. Usage: gx_kit_sheet <output folder>. Fails when a sheet cannot be written.

#include "GxKitSynth.h"
#include "factory/GxKitAnalysis.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int width = 1600, rowHeight = 150, labelWidth = 260, waveWidth = 700;

void drawWave (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& s)
{
    g.setColour (juce::Colour (0xff20223a));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff5a5d8c));
    g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());

    const auto columns = (int) area.getWidth();
    g.setColour (juce::Colour (0xfff87d61));
    for (int x = 0; x < columns; ++x)
    {
        const auto from = s.size() * (size_t) x / (size_t) columns, to = s.size() * (size_t) (x + 1) / (size_t) columns;
        float low = 0, high = 0;
        for (auto i = from; i < std::max (to, from + 1) && i < s.size(); ++i)
        {
            low = std::min (low, s[i]);
            high = std::max (high, s[i]);
        }
        g.drawVerticalLine ((int) area.getX() + x, area.getCentreY() - high * area.getHeight() * 0.5f,
                            area.getCentreY() - low * area.getHeight() * 0.5f + 1.0f);
    }
}

void drawSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& s)
{
    g.setColour (juce::Colour (0xff20223a));
    g.fillRect (area);

    const auto power = GxKitAnalysis::powerSpectrum (s);
    const auto binHz = 24000.0 / (double) (power.size() - 1);
    const auto xOf = [&] (double hz)
    { return area.getX() + (float) (std::log (hz / 20.0) / std::log (1200.0)) * area.getWidth(); };

    g.setColour (juce::Colour (0xff5a5d8c));
    for (const auto hz : { 100.0, 150.0, 1000.0, 4000.0, 10000.0 })
        g.drawVerticalLine ((int) xOf (hz), area.getY(), area.getBottom());

    // Each column shows the mean power of the bins under it; low columns, narrower than a bin, take the nearest one.
    std::vector<double> bands ((size_t) area.getWidth());
    const auto hzOf = [&] (double x) { return 20.0 * std::pow (1200.0, x / area.getWidth()); };
    for (size_t x = 0; x < bands.size(); ++x)
    {
        const auto from = (size_t) std::ceil (hzOf ((double) x) / binHz), to = (size_t) (hzOf ((double) x + 1) / binHz);
        double sum = 0;
        for (auto i = from; i <= to && i < power.size(); ++i)
            sum += power[i];
        const auto nearest = std::min (power.size() - 1, (size_t) std::lround (hzOf ((double) x + 0.5) / binHz));
        bands[x] = to >= from ? sum / (double) (to - from + 1) : power[nearest];
    }
    const auto top = 10.0 * std::log10 (*std::max_element (bands.begin(), bands.end()) + 1.0e-20);
    juce::Path curve;
    for (size_t x = 0; x < bands.size(); ++x)
    {
        const auto db = juce::jlimit (-90.0, 0.0, 10.0 * std::log10 (bands[x] + 1.0e-20) - top);
        const auto y = area.getY() + (float) (-db / 90.0) * area.getHeight();
        if (x == 0)
            curve.startNewSubPath (area.getX(), y);
        else
            curve.lineTo (area.getX() + (float) x, y);
    }
    g.setColour (juce::Colour (0xff8381bd));
    g.strokePath (curve, juce::PathStrokeType (1.2f));
}

juce::String describe (const std::vector<float>& s)
{
    const auto percent = [&] (double from, double to)
    { return juce::String (juce::roundToInt (100.0 * GxKitAnalysis::energyShare (s, 48000.0, from, to))) + " %"; };
    const auto decibels = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 2); };

    return "peak " + decibels (GxKitAnalysis::peak (s)) + " dBFS, " + juce::String (juce::roundToInt (s.size() / 48.0))
           + " ms\nbelow 150 Hz " + percent (0, 150) + "\nabove 4 kHz " + percent (4000, 24000) + "\nend "
           + decibels (GxKitAnalysis::tailPeak (s, 48)) + " dBFS, DC "
           + juce::String (100.0 * GxKitAnalysis::mean (s), 4) + " %";
}

bool drawFolder (const juce::String& folder, const juce::File& output)
{
    std::vector<const GxKitSynth::Sound*> sounds;
    for (const auto& sound : GxKitSynth::catalogue())
        if (sound.folder == folder)
            sounds.push_back (&sound);

    juce::Image sheet (juce::Image::RGB, width, rowHeight * (int) sounds.size(), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff141423));

    for (size_t row = 0; row < sounds.size(); ++row)
    {
        const auto samples = GxKitSynth::renderFinished (*sounds[row]);
        auto area = juce::Rectangle<int> (0, (int) row * rowHeight, width, rowHeight).reduced (6).toFloat();

        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        auto label = area.removeFromLeft ((float) labelWidth);
        g.drawText (sounds[row]->name, label.removeFromTop (22.0f), juce::Justification::topLeft);
        g.setColour (juce::Colour (0xffb0b0c8));
        g.setFont (13.0f);
        g.drawMultiLineText (describe (samples), (int) label.getX(), (int) label.getY() + 14, labelWidth - 10);

        drawWave (g, area.removeFromLeft ((float) waveWidth).reduced (4.0f, 0.0f), samples);
        drawSpectrum (g, area.reduced (4.0f, 0.0f), samples);
    }

    const auto file = output.getChildFile (folder + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (sheet, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: gx_kit_sheet <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! output.createDirectory())
        return 1;

    bool allWritten = true;
    for (const auto& folder : GxKitSynth::folders())
        allWritten = drawFolder (folder, output) && allWritten;

    return allWritten ? 0 : 1;
}
