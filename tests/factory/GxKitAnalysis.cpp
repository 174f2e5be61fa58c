#include "factory/GxKitAnalysis.h"

#include <cmath>
#include <complex>

namespace GxKitAnalysis
{
Audio read (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    Audio audio;
    if (reader == nullptr)
        return audio;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    audio.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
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
    const auto threshold = peak (samples) * 0.1f;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs (samples[i]) >= threshold)
            return (int) i;
    return (int) samples.size();
}

float tailPeak (const std::vector<float>& samples, int count)
{
    const auto from = samples.size() > (size_t) count ? samples.size() - (size_t) count : 0;
    return peak (std::vector<float> (samples.begin() + (std::ptrdiff_t) from, samples.end()));
}

std::vector<double> powerSpectrum (const std::vector<float>& samples)
{
    size_t size = 1;
    while (size < samples.size())
        size <<= 1;

    std::vector<std::complex<double>> x (size);
    for (size_t i = 0; i < samples.size(); ++i)
        x[i] = samples[i];

    // Iterative radix-2 transform: bit-reversed order, then butterflies of growing span.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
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

    std::vector<double> power (size / 2 + 1);
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = std::norm (x[i]);
    return power;
}

namespace
{
double binHz (size_t bins, double rate)
{
    return rate / (2.0 * (double) (bins - 1));
}

double bandEnergy (const std::vector<double>& power, double rate, double fromHz, double toHz)
{
    const auto width = binHz (power.size(), rate);
    double sum = 0;
    for (size_t i = 0; i < power.size(); ++i)
        if (i * width >= fromHz && i * width < toHz)
            sum += power[i];
    return sum;
}
} // namespace

double energyShare (const std::vector<float>& samples, double rate, double fromHz, double toHz)
{
    const auto power = powerSpectrum (samples);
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
        print.push_back ((int) std::floor (10.0 * std::log10 (bandEnergy (power, rate, from, to) + 1.0e-12) / 3.0));
    }
    print.push_back ((int) (samples.size() / (size_t) (rate * 0.05)));
    return print;
}
} // namespace GxKitAnalysis
