/*
 * Reads WAV files into float channels and measures a sound held as a vector of samples: level,
 * spectrum, decay, loudness and likeness to another sound. Band measures and profiles sum the bins
 * of powerSpectrum through bandEnergy, decay and darkening start from kitEnvelope, and both
 * loudness functions filter with kWeightedSquares and convert with lufsOf. No state is kept
 * between calls, so the functions can be called in any order. The rate passed in must be that of
 * the samples, because bin frequencies, window lengths and filter coefficients are derived from
 * it.
 */
#include "factory/GxKitAnalysis.h"

#include <array>
#include <cmath>
#include <complex>
#include <numeric>

namespace GxKitAnalysis
{
Audio read (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream; the true flag has the stream deleted as
    // well when it holds no WAV data and no reader comes back.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    Audio audio;
    if (reader == nullptr)
        return audio;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.channelData.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    if (! audio.channelData.empty())
        audio.samples = audio.channelData.front();
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.channels = (int) reader->numChannels;
    return audio;
}

float peak (const std::vector<float>& samples)
{
    float result = 0;
    for (auto s : samples)
        result = std::max (result, std::abs (s));
    return result;
}

double mean (const std::vector<float>& samples)
{
    double sum = 0;
    for (auto s : samples)
        sum += s;
    return samples.empty() ? 0.0 : sum / (double) samples.size();
}

int onset (const std::vector<float>& samples)
{
    // A factor of 0.1 in amplitude is 20 dB. Silence gives a threshold of 0, which the first
    // sample already meets, so the result is 0 and not the length.
    const auto threshold = peak (samples) * 0.1f;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs (samples[i]) >= threshold)
            return (int) i;
    return (int) samples.size();
}

float tailPeak (const std::vector<float>& samples, int count)
{
    // Tested before subtracting because the sizes are unsigned: a count longer than the sound
    // would wrap around instead of selecting the whole sound.
    const auto from = samples.size() > (size_t) count ? samples.size() - (size_t) count : 0;
    return peak (std::vector<float> (samples.begin() + (std::ptrdiff_t) from, samples.end()));
}

std::vector<double> powerSpectrum (const std::vector<float>& samples)
{
    // The transform halves its spans down to 2, so the length must be a power of two: 3000 samples
    // are padded with zeros to 4096 and give 2049 bins. An empty sound leaves size at 1 and gives
    // a single bin of zero.
    size_t size = 1;
    while (size < samples.size())
        size <<= 1;

    std::vector<std::complex<double>> x (size);
    for (size_t i = 0; i < samples.size(); ++i)
        x[i] = samples[i];

    // Iterative radix-2 transform: bit-reversed order, then butterflies of growing span.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        // Adds one to j with the carry running from the top bit down, so j stays the bit reversal
        // of i. With size 8, i = 1 gives j = 4 and i = 3 gives j = 6.
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair comes up twice, once from either side; swapping only when i is the smaller
        // keeps the second visit from undoing the first.
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t span = 2; span <= size; span <<= 1)
    {
        const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi / (double) span);
        for (size_t start = 0; start < size; start += span)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < span / 2; ++k, w *= step)
            {
                const auto a = x[start + k];
                const auto b = x[start + k + span / 2] * w;
                x[start + k] = a + b;
                x[start + k + span / 2] = a - b;
            }
        }
    }

    // The input is real, so the upper half of the transform mirrors the lower and only bins 0 to
    // size / 2 are kept. The power is not scaled by length: a longer or louder sound gives larger
    // values, so compare ratios, not raw sums, between sounds.
    std::vector<double> power (size / 2 + 1);
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = std::norm (x[i]);
    return power;
}

namespace
{
double binHz (size_t bins, double rate)
{
    // The last bin lies at half the rate: 2049 bins at 48000 Hz are 48000 / 4096, about 11.7 Hz
    // apart.
    return rate / (2.0 * (double) (bins - 1));
}

double bandEnergy (const std::vector<double>& power, double rate, double fromHz, double toHz)
{
    const auto width = binHz (power.size(), rate);
    // The lower edge is included and the upper one excluded, so adjoining bands never count a bin
    // twice. A band narrower than a bin can hold none and then sums to 0.
    const auto first = (size_t) std::max (0.0, std::ceil (fromHz / width));
    double sum = 0;
    for (auto i = first; i < power.size() && (double) i * width < toHz; ++i)
        sum += power[i];
    return sum;
}
} // namespace

double energyShare (const std::vector<float>& samples, double rate, double fromHz, double toHz)
{
    const auto power = powerSpectrum (samples);
    // Bins end at half the rate, so an upper limit of the full rate takes in all of them, the last
    // included.
    const auto total = bandEnergy (power, rate, 0.0, rate);
    return total > 0 ? bandEnergy (power, rate, fromHz, toHz) / total : 0.0;
}

std::vector<int> fingerprint (const std::vector<float>& samples, double rate)
{
    const auto power = powerSpectrum (samples);
    std::vector<int> print;
    for (int band = 0; band < 24; ++band)
    {
        const auto from = 20.0 * std::pow (1000.0, band / 24.0);
        const auto to = 20.0 * std::pow (1000.0, (band + 1) / 24.0);
        // The small addend keeps the logarithm finite for an empty band, which comes out at about
        // -120 dB before the division into 3 dB steps.
        print.push_back ((int) std::floor (10.0 * std::log10 (bandEnergy (power, rate, from, to) + 1.0e-12) / 3.0));
    }
    // At 48000 Hz a step is 2400 samples, so 12000 samples give 5. The rate must be at least 20,
    // or the divisor truncates to zero.
    print.push_back ((int) (samples.size() / (size_t) (rate * 0.05)));
    return print;
}

namespace
{
/** Windowed-sinc interpolation to four times the rate; 16 taps either side of each new sample keep the
    interpolation error far below the 0.1 dB that matters at the peak. */
constexpr int truePeakFactor = 4, truePeakTaps = 16;

double interpolationTap (double x)
{
    // The sinc is 0 / 0 at its centre, where its limit is 1.
    if (std::abs (x) < 1.0e-9)
        return 1.0;
    const auto pi = juce::MathConstants<double>::pi;
    // The Hann window would reach zero at 17, one past the furthest tap at 16, so no tap is wasted
    // on a zero weight.
    const auto window = 0.5 + 0.5 * std::cos (pi * x / (truePeakTaps + 1));
    return std::sin (pi * x) / (pi * x) * window;
}
} // namespace

float truePeak (const std::vector<float>& samples)
{
    std::array<std::array<double, 2 * truePeakTaps>, truePeakFactor> taps {};
    for (int phase = 0; phase < truePeakFactor; ++phase)
        for (int k = 0; k < 2 * truePeakTaps; ++k)
            taps[(size_t) phase][(size_t) k] =
                interpolationTap ((k - truePeakTaps + 1) - phase / (double) truePeakFactor);

    // Starts from the plain peak, which covers the samples themselves; the loop can therefore skip
    // phase 0, and the result is never below peak().
    auto result = peak (samples);
    const auto count = (std::ptrdiff_t) samples.size();
    for (std::ptrdiff_t i = 0; i < count; ++i)
        for (int phase = 1; phase < truePeakFactor; ++phase)
        {
            // The point phase / 4 past sample i, from the samples around it.
            double sum = 0;
            for (int k = 0; k < 2 * truePeakTaps; ++k)
            {
                const auto j = i - (truePeakTaps - 1) + k;
                // Neighbours beyond either end count as silence, so a sound that starts or stops
                // abruptly is interpolated against zeros.
                if (j >= 0 && j < count)
                    sum += samples[(size_t) j] * taps[(size_t) phase][(size_t) (2 * truePeakTaps - 1 - k)];
            }
            result = std::max (result, (float) std::abs (sum));
        }
    return result;
}

double bandVersusLoudest (const std::vector<float>& samples, double rate, double fromHz, double toHz)
{
    const auto power = powerSpectrum (samples);
    const auto band = bandEnergy (power, rate, fromHz, toHz);
    const auto ratio = toHz / fromHz;

    // Every band of that width whose lower edge lies a sixth of an octave after the last, up to 20 kHz.
    double loudest = band;
    // The slight tolerance on 20 kHz keeps rounding in the repeated multiplication from dropping a
    // band that ends right there. Since low is multiplied by the ratio, fromHz must be above 0.
    for (auto low = 20.0; low * ratio <= 20000.0 * 1.0001; low *= std::pow (2.0, 1.0 / 6.0))
        loudest = std::max (loudest, bandEnergy (power, rate, low, low * ratio));
    return 10.0 * std::log10 ((band + 1.0e-20) / (loudest + 1.0e-20));
}

namespace
{
/** Mean square over 10 ms windows, one per millisecond. */
std::vector<double> kitEnvelope (const std::vector<float>& samples, double rate)
{
    const auto window = (size_t) std::max (1.0, rate * 0.01), hop = (size_t) std::max (1.0, rate * 0.001);
    std::vector<double> envelope;
    for (size_t start = 0; start < samples.size(); start += hop)
    {
        double sum = 0;
        const auto end = std::min (samples.size(), start + window);
        for (auto i = start; i < end; ++i)
            sum += (double) samples[i] * samples[i];
        // Divides by the full window even where the sound ends inside it, so the missing part
        // counts as silence and the envelope falls off at the end.
        envelope.push_back (sum / (double) window);
    }
    return envelope;
}

double centroidHz (const std::vector<float>& samples, double rate, size_t from, size_t to)
{
    if (to <= from + 16 || from >= samples.size())
        return 0.0;
    std::vector<float> part (samples.begin() + (std::ptrdiff_t) from,
                             samples.begin() + (std::ptrdiff_t) std::min (to, samples.size()));
    const auto power = powerSpectrum (part);
    const auto width = binHz (power.size(), rate);
    double weighted = 0, total = 0;
    for (size_t i = 0; i < power.size(); ++i)
    {
        weighted += power[i] * (double) i * width;
        total += power[i];
    }
    return total > 0 ? weighted / total : 0.0;
}

/** Both stages of the K-weighting: a shelf that lifts what the head lifts, then a high-pass under the bass. */
struct KitBiquad
{
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;

    double process (double x) noexcept
    {
        // Transposed direct form II with a0 already divided out. The order matters: y needs the
        // old z1, and z1 needs the old z2. The state carries over from sample to sample, so each
        // signal needs its own filter.
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

std::vector<double> kWeightedSquares (const std::vector<float>& samples, double rate)
{
    const auto pi = juce::MathConstants<double>::pi;
    // The coefficients are worked out from the rate, which keeps the corner frequencies in place
    // at 44100 as well as 48000 Hz. The shelf copies its values before k, q and a0 are reused for
    // the high-pass.
    auto k = std::tan (pi * 1681.974450955533 / rate);
    auto q = 0.7071752369554196;
    const auto vh = std::pow (10.0, 3.999843853973347 / 20.0), vb = std::pow (vh, 0.4996667741545416);
    auto a0 = 1.0 + k / q + k * k;
    KitBiquad shelf { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    k = std::tan (pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    KitBiquad highPass { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

    std::vector<double> squares (samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto y = highPass.process (shelf.process (samples[i]));
        squares[i] = y * y;
    }
    return squares;
}

double lufsOf (double meanSquare)
{
    // The addend keeps silence finite, at about -200.7.
    return -0.691 + 10.0 * std::log10 (meanSquare + 1.0e-20);
}
} // namespace

double decayTime (const std::vector<float>& samples, double rate, double decibels)
{
    const auto envelope = kitEnvelope (samples, rate);
    if (envelope.empty())
        return 0.0;
    const auto loudest = (size_t) std::distance (envelope.begin(), std::max_element (envelope.begin(), envelope.end()));
    // The envelope holds power, so decibels are divided by 10: 20 dB below the loudest window is a
    // hundredth of it.
    const auto threshold = envelope[loudest] * std::pow (10.0, -decibels / 10.0);
    auto last = loudest;
    // Runs to the end instead of stopping at the first quiet window, so a sound that dips and
    // swells again is timed to its last loud window. Loudest window 3 and last window 153 give
    // 0.15 s.
    for (auto i = loudest; i < envelope.size(); ++i)
        if (envelope[i] >= threshold)
            last = i;
    return (double) (last - loudest) * 0.001;
}

double darkening (const std::vector<float>& samples, double rate)
{
    const auto envelope = kitEnvelope (samples, rate);
    if (envelope.empty())
        return 1.0;
    const auto start = (size_t) std::distance (envelope.begin(), std::max_element (envelope.begin(), envelope.end()));
    const auto hop = rate * 0.001;
    const auto from = (size_t) (start * hop);
    // Half the -20 dB time after the loudest window: a decay of 0.2 s at 48000 Hz starts the late
    // part 4800 samples on.
    const auto late = from + (size_t) (decayTime (samples, rate) * rate * 0.5);
    const auto early = centroidHz (samples, rate, from, from + (size_t) (rate * 0.02));
    // The late part starts no earlier than the end of the 20 ms early part, so the two never
    // overlap on very short sounds. If either centroid comes back as 0, the result is 1, meaning
    // no change.
    const auto end = centroidHz (samples, rate, std::max (late, from + (size_t) (rate * 0.02)), samples.size());
    return early > 0 && end > 0 ? end / early : 1.0;
}

double hitLoudness (const std::vector<float>& samples, double rate)
{
    const auto squares = kWeightedSquares (samples, rate);
    const auto window = (size_t) (rate * 0.4), hop = (size_t) (rate * 0.01);

    // A hit shorter than the window counts as silence after it, as it is heard.
    double loudest = 0;
    // The first window is measured however short the sound is; later ones only while more than
    // half a window remains. A hit of 4800 samples at 48000 Hz is averaged over 19200, which reads
    // 6 dB lower than over its own length.
    for (size_t start = 0; start == 0 || start + window / 2 < squares.size(); start += hop)
    {
        const auto end = std::min (squares.size(), start + window);
        loudest = std::max (loudest, std::accumulate (squares.begin() + (std::ptrdiff_t) start,
                                                      squares.begin() + (std::ptrdiff_t) end, 0.0)
                                         / (double) window);
    }
    return lufsOf (loudest);
}

double loudness (const std::vector<std::vector<float>>& channels, double rate)
{
    double sum = 0;
    for (const auto& channel : channels)
    {
        const auto squares = kWeightedSquares (channel, rate);
        // Channel powers are added, not averaged: two identical channels read 3 dB louder than
        // one.
        sum += squares.empty() ? 0.0 : std::accumulate (squares.begin(), squares.end(), 0.0) / (double) squares.size();
    }
    return lufsOf (sum);
}

std::vector<double> semitoneProfile (const std::vector<float>& samples, double rate)
{
    const auto power = powerSpectrum (samples);
    std::vector<double> profile;
    // Gives 108 bands for any sound, so entry i is the same pitch in each profile and a shift by
    // one entry is one semitone. The square root turns energy into amplitude.
    for (auto low = 40.0; low < 20000.0; low *= std::pow (2.0, 1.0 / 12.0))
        profile.push_back (std::sqrt (bandEnergy (power, rate, low, low * std::pow (2.0, 1.0 / 12.0))));
    return profile;
}

double similarity (const std::vector<double>& a, const std::vector<double>& b, int semitones)
{
    // Pearson correlation over the overlap: the shape of two spectra, not the level they share everywhere.
    double best = 0;
    const auto size = (int) std::min (a.size(), b.size());
    for (int shift = -semitones; shift <= semitones; ++shift)
    {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
        // The bounds keep both indices inside the profiles. A shift of 12 compares each entry of a
        // with the one an octave higher in b.
        for (int i = std::max (0, -shift); i < size && i + shift < size; ++i)
        {
            const auto x = a[(size_t) i], y = b[(size_t) (i + shift)];
            sa += x;
            sb += y;
            saa += x * x;
            sbb += y * y;
            sab += x * y;
            n += 1;
        }
        const auto va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        // Skips flat stretches, which have no variance to divide by, and shifts without overlap,
        // where n is 0 and the variances are not numbers. As best starts at 0, opposite shapes
        // give 0 and not a negative value.
        if (va > 0 && vb > 0)
            best = std::max (best, (sab - sa * sb / n) / std::sqrt (va * vb));
    }
    return best;
}
} // namespace GxKitAnalysis
