// Draws every sound of the factory kit, one PNG sheet per folder: its waveform (with the -60 dBFS line the tail must
// end under) and its spectrum on a logarithmic frequency scale, with level, length and the low and high energy shares
// printed beside it, and prints each folder's medians. Usage: gx_kit_sheet <output folder>; fails when a sheet cannot
// be written. "gx_kit_sheet --measure <folder>" prints the same medians for another kit laid out in category folders
// (mono WAV files of one rate), to compare the two by one code.

#include "GxKitSynth.h"
#include "factory/GxKitAnalysis.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
// Each row is inset by 6 pixels on all sides, leaving 1588 across: 300 for the label, 680 for the
// waveform and the remaining 608 for the spectrum.
constexpr int width = 1600, rowHeight = 170, labelWidth = 300, waveWidth = 680;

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
        // Multiplying before dividing spreads the samples over the columns without gaps or
        // leftovers: each column ends where the next begins, and the last ends at the final
        // sample.
        const auto from = s.size() * (size_t) x / (size_t) columns, to = s.size() * (size_t) (x + 1) / (size_t) columns;
        float low = 0, high = 0;
        // With fewer samples than columns, from and to can be equal; reading at least one sample
        // then avoids empty columns inside the waveform.
        for (auto i = from; i < std::max (to, from + 1) && i < s.size(); ++i)
        {
            low = std::min (low, s[i]);
            high = std::max (high, s[i]);
        }
        // Screen y grows downwards, so the positive peak is subtracted. Both extremes start at 0,
        // which ties each bar to the centre line, and the extra pixel keeps silence visible.
        g.drawVerticalLine ((int) area.getX() + x, area.getCentreY() - high * area.getHeight() * 0.5f,
                            area.getCentreY() - low * area.getHeight() * 0.5f + 1.0f);
    }
}

void drawSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& s)
{
    g.setColour (juce::Colour (0xff20223a));
    g.fillRect (area);

    const auto power = GxKitAnalysis::powerSpectrum (s);
    // Takes the samples to be at 48000 Hz, with the last bin at 24000 Hz; a sound at another rate
    // would be drawn at the wrong frequencies.
    const auto binHz = 24000.0 / (double) (power.size() - 1);
    // The left edge is 20 Hz and the right edge 20 * 1200 = 24000 Hz. On a plot 600 pixels wide,
    // 1000 Hz lands at log(50) / log(1200), or 0.55 of the way, about pixel 331. hzOf below is the
    // inverse and must keep the same constants.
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
        // Rounding the start up and the end down selects the bins that lie inside the column. If
        // none does, from is one more than to: with bins 11.7 Hz apart, the first column of 600
        // spans 20 to 20.2 Hz, giving from 2 and to 1, and the nearest bin, 2, is shown.
        const auto from = (size_t) std::ceil (hzOf ((double) x) / binHz), to = (size_t) (hzOf ((double) x + 1) / binHz);
        double sum = 0;
        for (auto i = from; i <= to && i < power.size(); ++i)
            sum += power[i];
        const auto nearest = std::min (power.size() - 1, (size_t) std::lround (hzOf ((double) x + 0.5) / binHz));
        bands[x] = to >= from ? sum / (double) (to - from + 1) : power[nearest];
    }
    // The loudest column becomes 0 dB, so the curve shows the shape of a spectrum and not its
    // level. The plot must be at least one pixel wide for there to be a maximum.
    const auto top = 10.0 * std::log10 (*std::max_element (bands.begin(), bands.end()) + 1.0e-20);
    juce::Path curve;
    for (size_t x = 0; x < bands.size(); ++x)
    {
        // Anything more than 90 dB below the loudest column is drawn on the bottom edge.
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

/** What the sheet prints beside each sound, and what the summary gives per folder. */
struct KitMeasures
{
    // The two peaks are in dB relative to full scale, loudness in LUFS, body and mids in dB
    // against the loudest band of equal width, decay in milliseconds, darkening a ratio and
    // bestMatch from 0 to 1.
    double peak, truePeak, loudness, body, mids, decay, darkening, bestMatch = 0;
    juce::String closest;
};

KitMeasures measureSound (const std::vector<float>& s, double rate)
{
    const auto decibels = [] (float gain) { return (double) juce::Decibels::gainToDecibels (gain, -200.0f); };
    // The values are matched to the fields by position, and nearly all are doubles, so reordering
    // either list alone would still compile and mix up the measures. The last two stay blank until
    // findClosest has every sound of the folder.
    return { decibels (GxKitAnalysis::peak (s)),
             decibels (GxKitAnalysis::truePeak (s)),
             GxKitAnalysis::hitLoudness (s, rate),
             GxKitAnalysis::bandVersusLoudest (s, rate, 60.0, 200.0),
             GxKitAnalysis::bandVersusLoudest (s, rate, 200.0, 1000.0),
             1000.0 * GxKitAnalysis::decayTime (s, rate),
             GxKitAnalysis::darkening (s, rate),
             0.0,
             {} };
}

/** Fills in each sound's closest match among the others of its folder. */
void findClosest (std::vector<KitMeasures>& measures, const std::vector<std::vector<double>>& profiles,
                  const juce::StringArray& names)
{
    // The three lists run in parallel: entry i of each belongs to the same sound.
    for (size_t i = 0; i < measures.size(); ++i)
        for (size_t j = 0; j < measures.size(); ++j)
        {
            // A sound is left out of its own comparison, as it would otherwise match itself almost
            // perfectly. The strict test below keeps the first of equal matches, and a sound alone
            // in its folder stays at 0 with no name.
            const auto match = i != j ? GxKitAnalysis::similarity (profiles[i], profiles[j]) : 0.0;
            if (match > measures[i].bestMatch)
            {
                measures[i].bestMatch = match;
                measures[i].closest = names[(int) j];
            }
        }
}

juce::String describe (const std::vector<float>& s, const KitMeasures& m)
{
    // The shares, the length (48 samples per millisecond) and the end level (the last 48 samples,
    // 1 ms) all take 48000 Hz as given, so only sounds at that rate may be described here.
    const auto percent = [&] (double from, double to)
    { return juce::String (juce::roundToInt (100.0 * GxKitAnalysis::energyShare (s, 48000.0, from, to))) + " %"; };
    const auto decibels = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 2); };

    return "peak " + juce::String (m.peak, 2) + " dBFS, true " + juce::String (m.truePeak, 2) + "\n"
           + juce::String (juce::roundToInt (s.size() / 48.0)) + " ms, -20 dB at "
           + juce::String (juce::roundToInt (m.decay)) + " ms\nloudness " + juce::String (m.loudness, 1)
           + " LUFS\nbelow 150 Hz " + percent (0, 150) + ", above 4 kHz " + percent (4000, 24000) + "\n60-200 Hz "
           + juce::String (m.body, 1) + " dB, 0.2-1 kHz " + juce::String (m.mids, 1) + " dB\ndarkens to "
           + juce::String (m.darkening, 2) + "\nclosest " + juce::String (m.bestMatch, 2) + " " + m.closest + "\nend "
           + decibels (GxKitAnalysis::tailPeak (s, 48)) + " dBFS, DC "
           + juce::String (100.0 * GxKitAnalysis::mean (s), 4) + " %";
}

// Takes its own copy, as sorting would otherwise reorder the caller's values. An even count
// averages the middle two: 1, 2, 10, 20 gives 6.
double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

/** One line of medians per folder, so two kits measured by the same code can be set side by side. */
void printSummary (const juce::String& folder, const std::vector<KitMeasures>& measures)
{
    // A pointer to member picks the field, so one lambda serves all the columns.
    const auto median = [&] (double KitMeasures::*field)
    {
        std::vector<double> values;
        for (const auto& m : measures)
            values.push_back (m.*field);
        return medianOf (values);
    };
    // The maximum is given here because a single sound over full scale would disappear in a
    // median. The start value equals the floor measureSound uses for silence.
    double highest = -200.0;
    for (const auto& m : measures)
        highest = std::max (highest, m.truePeak);

    std::cout << folder.paddedRight (' ', 12) << " n " << juce::String ((int) measures.size()).paddedLeft (' ', 2)
              << "  60-200 " << juce::String (median (&KitMeasures::body), 1).paddedLeft (' ', 6) << "  0.2-1k "
              << juce::String (median (&KitMeasures::mids), 1).paddedLeft (' ', 6) << "  -20dB ms "
              << juce::String (juce::roundToInt (median (&KitMeasures::decay))).paddedLeft (' ', 5) << "  match "
              << juce::String (median (&KitMeasures::bestMatch), 2) << "  darken "
              << juce::String (median (&KitMeasures::darkening), 2) << "  LUFS "
              << juce::String (median (&KitMeasures::loudness), 1) << "  max dBTP " << juce::String (highest, 2)
              << "\n";
}

std::vector<KitMeasures> measureAll (const std::vector<std::vector<float>>& sounds, const juce::StringArray& names,
                                     double rate)
{
    std::vector<KitMeasures> measures;
    std::vector<std::vector<double>> profiles;
    for (const auto& s : sounds)
    {
        measures.push_back (measureSound (s, rate));
        profiles.push_back (GxKitAnalysis::semitoneProfile (s, rate));
    }
    // Has to wait until the loop is done, since each sound is compared with the profiles of all
    // the others. The results keep the order of the sounds, which the callers rely on to pair them
    // with names and rows.
    findClosest (measures, profiles, names);
    return measures;
}

bool drawFolder (const juce::String& folder, const juce::File& output)
{
    std::vector<std::vector<float>> sounds;
    juce::StringArray names;
    // Sounds and names are added together, so one index serves for both, for the measures and for
    // the row on the sheet.
    for (const auto& sound : GxKitSynth::catalogue())
        if (sound.folder == folder)
        {
            sounds.push_back (GxKitSynth::renderFinished (sound));
            names.add (sound.name);
        }
    const auto measures = measureAll (sounds, names, GxKitSynth::sampleRate);
    printSummary (folder, measures);

    juce::Image sheet (juce::Image::RGB, width, rowHeight * (int) sounds.size(), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff141423));

    for (size_t row = 0; row < sounds.size(); ++row)
    {
        const auto& samples = sounds[row];
        auto area = juce::Rectangle<int> (0, (int) row * rowHeight, width, rowHeight).reduced (6).toFloat();

        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        // Each removeFromLeft cuts its strip off area, so label, waveform and spectrum must be
        // taken in this order; the spectrum gets what is left.
        auto label = area.removeFromLeft ((float) labelWidth);
        g.drawText (names[(int) row], label.removeFromTop (18.0f), juce::Justification::topLeft);
        g.setColour (juce::Colour (0xffb0b0c8));
        g.setFont (12.0f);
        // The y given is the baseline of the first line, not its top, hence the 10 pixels added.
        g.drawMultiLineText (describe (samples, measures[row]), (int) label.getX(), (int) label.getY() + 10,
                             labelWidth - 10);

        drawWave (g, area.removeFromLeft ((float) waveWidth).reduced (4.0f, 0.0f), samples);
        drawSpectrum (g, area.reduced (4.0f, 0.0f), samples);
    }

    const auto file = output.getChildFile (folder + ".png");
    // A FileOutputStream on an existing file writes after its present contents, so an old sheet
    // has to go first or the new image would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (sheet, out);
}

/** Measures another kit by the same code: every WAV file below each sub-folder, the sub-folder as its category. */
bool measureFolders (const juce::File& root)
{
    // Only direct sub-folders count as categories, while the WAV search inside each one is
    // recursive. Both lists are sorted because the file system promises no order, and the order
    // decides the printed lines and which of two equal matches is kept.
    auto folders = root.findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
    {
        std::vector<std::vector<float>> sounds;
        juce::StringArray names;
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.wav");
        files.sort();
        // Zero means no file has been read yet. It is reset for each folder, so the rate must
        // agree within a folder but may differ between folders.
        double rate = 0;
        for (const auto& file : files)
        {
            auto audio = GxKitAnalysis::read (file);
            // One unreadable, empty or differently sampled file ends the whole run with a failure;
            // the lines of folders already finished have been printed by then.
            if (audio.samples.empty() || (rate > 0 && audio.sampleRate != rate))
                return false;
            rate = audio.sampleRate;
            sounds.push_back (std::move (audio.samples));
            names.add (file.getFileNameWithoutExtension());
        }
        // A folder without WAV files is passed over without a line and does not count as a
        // failure.
        if (! sounds.empty())
            printSummary (folder.getFileName(), measureAll (sounds, names, rate));
    }
    return true;
}

constexpr const char* usage = "Usage: gx_kit_sheet <output folder>\n"
                              "       gx_kit_sheet --measure <folder of category folders>\n"
                              "Draws a PNG sheet of each factory kit folder into the output folder, or prints the\n"
                              "medians of another kit laid out in category folders.\n";
} // namespace

int main (int argc, char** argv)
{
    const auto first = juce::String (argc > 1 ? argv[1] : "");
    if (argc == 2 && (first == "--help" || first == "-h"))
    {
        std::cout << usage;
        return 0;
    }

    // An option it does not know is refused rather than taken for the name of the folder to write into.
    const auto measuring = argc == 3 && first == "--measure";
    // Exit code 2 stands for wrong usage and 1 for a failed run. An output folder whose name
    // starts with a dash can still be given as ./-name.
    if (! measuring && (argc != 2 || first.startsWithChar ('-')))
    {
        std::cerr << usage;
        return 2;
    }

    // Must stay alive until the last sheet is drawn, as JUCE's fonts and images depend on it.
    const juce::ScopedJuceInitialiser_GUI juce;
    // The folder is the last argument in both modes. getChildFile resolves a relative path against
    // the working directory and takes an absolute one as it is.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]);
    if (measuring)
        return measureFolders (output) ? 0 : 1;
    if (! output.createDirectory())
        return 1;

    bool allWritten = true;
    // drawFolder stands on the left of && so that it runs for the remaining folders even after one
    // has failed; the other way round, the first failure would skip them.
    for (const auto& folder : GxKitSynth::folders())
        allWritten = drawFolder (folder, output) && allWritten;

    return allWritten ? 0 : 1;
}
