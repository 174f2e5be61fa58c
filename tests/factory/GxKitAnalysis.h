#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Measurements of one mono sound, for the kit's quality checks and its listening sheet. */
namespace GxKitAnalysis
{
/** The first channel of an audio file as floats, and its rate; empty when the file cannot be read. */
struct Audio
{
    std::vector<float> samples;
    double sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
};

Audio read (const juce::File& file);

float peak (const std::vector<float>& samples);

/** Mean sample value: the DC offset as a fraction of full scale. */
double mean (const std::vector<float>& samples);

/** Index of the first sample within 20 dB of the peak. */
int onset (const std::vector<float>& samples);

/** Largest magnitude over the last count samples. */
float tailPeak (const std::vector<float>& samples, int count);

/** Power spectrum of the whole sound (zero-padded to a power of two); bin i lies at i * rate / (2 * (size - 1)). */
std::vector<double> powerSpectrum (const std::vector<float>& samples);

/** Share 0..1 of the sound's energy between the two frequencies. */
double energyShare (const std::vector<float>& samples, double rate, double fromHz, double toHz);

/** A coarse description that two different-sounding files do not share: energy in 24 bands spaced evenly on a
    logarithmic scale from 20 Hz up (in 3 dB steps), and the length in 50 ms steps. */
std::vector<int> fingerprint (const std::vector<float>& samples, double rate);
} // namespace GxKitAnalysis
