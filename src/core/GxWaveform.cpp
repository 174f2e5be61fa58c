/*
 * Turns an audio file into a path of peak bars and keeps the zoom edges of the view that shows it.
 * A pool job calls build, which opens the file, then holds the lock while it reads one peak per
 * bar, and finally sets ready and calls onChange. Zoom changes are stored under the same lock and
 * announced through zoomChanged, first to onChange and then to the listeners.
 */
#include "core/GxWaveform.h"

#include "core/GxSafeFile.h"

#include <cmath>
#include <vector>

namespace
{
// Each bar is a rounded rectangle of a move, four lines, four curves and a close; room for the whole overview is
// made once, so building one never grows the path.
constexpr int pathFloatsPerBar = 48;

// A bar's share of the width is 1/128, or 8/1024. The inset takes 1/1024 and the bar 6/1024,
// leaving 1/1024 on the right, so neighbours stand 2/1024 apart.
constexpr float barInset = 1.0f / 1024.0f;
constexpr float barWidth = 3.0f / 512.0f;
constexpr float barCorner = 0.02f;
} // namespace

GxWaveform::CreateWaveformJob::CreateWaveformJob (GxWaveform& waveformToBuild, const juce::File& fileToRead,
                                                  const void* owner)
    : GxThreadPool::Job ("CreateWaveformJob" + juce::String ((int) waveformToBuild.trackIndex), owner),
      waveform (waveformToBuild),
      file (fileToRead)
{}

juce::ThreadPoolJob::JobStatus GxWaveform::CreateWaveformJob::runJob()
{
    // Pool thread.
    waveform.build (file, [this] { return shouldExit(); });
    // Returned after a stopped or failed build too, so the pool does not run the job again.
    return jobHasFinished;
}

//==============================================================================
GxWaveform::GxWaveform (juce::AudioFormatManager& formatManagerToUse, juce::uint8 trackIndexToUse)
    : formatManager (formatManagerToUse), trackIndex (trackIndexToUse)
{
    path.preallocateSpace (numBars * pathFloatsPerBar);
}

void GxWaveform::reset()
{
    {
        const juce::ScopedLock sl (lock);
        ready = false;
        zoomLeft = 0;
        zoomRight = 100;
    }

    zoomChanged();
}

void GxWaveform::setZoomLeft (juce::uint8 percent, bool notify)
{
    {
        const juce::ScopedLock sl (lock);
        zoomLeft = percent;
    }

    if (notify)
        zoomChanged();
}

void GxWaveform::setZoomRight (juce::uint8 percent)
{
    {
        const juce::ScopedLock sl (lock);
        zoomRight = percent;
    }

    zoomChanged();
}

void GxWaveform::resetZoom()
{
    {
        const juce::ScopedLock sl (lock);
        zoomLeft = 0;
        zoomRight = 100;
    }

    zoomChanged();
}

void GxWaveform::zoomChanged()
{
    {
        // Under the lock, so that whoever clears onChange under it knows no call is still running.
        const juce::ScopedLock sl (lock);
        if (onChange != nullptr)
            onChange();
    }

    // Called after the lock is released, with the index captured by value so that the call needs
    // nothing from this object.
    listeners.call ([index = trackIndex] (Listener& l) { l.zoomUpdated (index); });
}

void GxWaveform::build (const juce::File& file, const std::function<bool()>& shouldStop)
{
    if (! GxSafeFile::isRegularFile (file))
        return;

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return;

    // Taken only once the file is open, so a failed open leaves the old bars and ready untouched,
    // and views are not shut out during the opening.
    const juce::ScopedLock sl (lock);

    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    // At least one sample: a file of 100 samples would otherwise give 100 / 128 = 0.
    const auto barLength = juce::jmax ((juce::int64) 1, length / numBars);
    std::vector<juce::Range<float>> levels ((size_t) juce::jmax (channels, 1));

    path.clear();

    for (int i = 0; i < numBars; ++i)
    {
        // Asked once per bar, so a cancelled job ends after at most one more read.
        if (shouldStop != nullptr && shouldStop())
            return;

        // Computed from the fractional share so that rounding does not add up: with 1000 samples,
        // bar 127 starts at 992, not at 127 * 7 = 889.
        const auto start = (juce::int64) std::floor (i * ((double) length / numBars));
        auto peak = 0.0f;

        if (channels > 0)
        {
            reader->readMaxLevels (start, barLength, levels.data(), channels);

            // The loudest excursion of either sign in any channel counts: a range of -0.8 to 0.5
            // gives 0.8.
            for (int c = 0; c < channels; ++c)
                peak =
                    juce::jmax (peak, std::abs (levels[(size_t) c].getStart()), std::abs (levels[(size_t) c].getEnd()));
        }

        // y grows downwards, so a peak of 0.25 starts at 0.75 and is 0.25 high.
        path.addRoundedRectangle ((float) i / (float) numBars + barInset, 1.0f - peak, barWidth,
                                  juce::jmax (0.0f, peak), barCorner, barCorner, true, true, true, true);
    }

    // Set before onChange, so a view that repaints in response finds the overview ready.
    ready = true;

    if (onChange != nullptr)
        onChange();
}
