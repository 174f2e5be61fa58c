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
    /** Every channel, the first being samples. */
    std::vector<std::vector<float>> channelData;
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

/** Largest magnitude of the waveform between the samples as well as on them, found 4x oversampled: what a
    converter or a lossy encoder reproduces, and what clips when it exceeds full scale. */
float truePeak (const std::vector<float>& samples);

/** Energy between the two frequencies against the loudest band of the same width (on a logarithmic scale) anywhere
    from 20 Hz to 20 kHz, in dB: 0 when that band is the loudest, -20 when it holds a hundredth of the loudest's. */
double bandVersusLoudest (const std::vector<float>& samples, double rate, double fromHz, double toHz);

/** Seconds from the loudest 10 ms of the sound to the last 10 ms that are still within the given dB of them. */
double decayTime (const std::vector<float>& samples, double rate, double decibels = 20.0);

/** Ratio of the spectral centroid of the sound's end (from half its -20 dB time on) to that of its first 20 ms:
    under 1 when it darkens as it decays. */
double darkening (const std::vector<float>& samples, double rate);

/** The loudest 400 ms of a sound, K-weighted, in LUFS: how loud a hit seems, whatever its length. */
double hitLoudness (const std::vector<float>& samples, double rate);

/** K-weighted loudness of the whole of a (loop) recording, every channel counted, in LUFS; no gating, as a loop
    holds no silence worth leaving out. */
double loudness (const std::vector<std::vector<float>>& channels, double rate);

/** Amplitude per semitone from 40 Hz to 20 kHz: the spectral shape compared by similarity(). */
std::vector<double> semitoneProfile (const std::vector<float>& samples, double rate);

/** Cosine similarity 0..1 of two profiles at the best transposition within the given semitones either way: how
    alike two sounds are when one may be played at another pitch. */
double similarity (const std::vector<double>& a, const std::vector<double>& b, int semitones = 24);
} // namespace GxKitAnalysis
