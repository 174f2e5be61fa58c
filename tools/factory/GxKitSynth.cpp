#include "GxKitSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>

namespace GxKitSynth
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

int samplesFor (double seconds)
{
    return (int) std::lround (seconds * sampleRate);
}

double timeOf (int index)
{
    return index / sampleRate;
}

/** xorshift32: the same stream on every machine, unlike the standard library's distributions. */
class Noise
{
public:
    explicit Noise (juce::uint32 seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    double next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483647.5 - 1.0;
    }

private:
    juce::uint32 state;
};

/** Trapezoidal state-variable filter: stays stable while its cutoff moves every sample. */
class Filter
{
public:
    struct Out
    {
        double low, band, high;
    };

    void set (double cutoff, double q) noexcept
    {
        g = std::tan (juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.45 * sampleRate, cutoff) / sampleRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Out process (double input) noexcept
    {
        const auto v3 = input - ic2;
        const auto v1 = a1 * ic1 + a2 * v3;
        const auto v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return { v2, v1, input - k * v1 - v2 };
    }

private:
    double g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0, ic1 = 0, ic2 = 0;
};

double decay (double t, double tau) noexcept
{
    return std::exp (-t / tau);
}

double saturate (double x, double drive) noexcept
{
    return drive <= 1.0 ? x : std::tanh (drive * x) / std::tanh (drive);
}

/** Keeps every hold-th sample and rounds to the given number of bits: the grit of early samplers. */
void crush (std::vector<float>& samples, int hold, int bits)
{
    const auto steps = (double) (1 << (bits - 1));
    float held = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (i % (size_t) hold == 0)
            held = (float) (std::round (samples[i] * steps) / steps);
        samples[i] = held;
    }
}

/** Six square waves at unrelated pitches: the metallic source of hats and cymbals. */
class SquareBank
{
public:
    SquareBank (std::array<double, 6> frequencies, double scale)
    {
        for (size_t i = 0; i < increments.size(); ++i)
            increments[i] = frequencies[i] * scale / sampleRate;
    }

    double next() noexcept
    {
        double sum = 0;
        for (size_t i = 0; i < phases.size(); ++i)
        {
            phases[i] += increments[i];
            phases[i] -= std::floor (phases[i]);
            sum += phases[i] < 0.5 ? 1.0 : -1.0;
        }
        return sum / 6.0;
    }

private:
    std::array<double, 6> phases {}, increments {};
};

constexpr std::array<double, 6> hatPitches { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
constexpr std::array<double, 6> cymbalPitches { 263.0, 341.0, 431.5, 587.3, 631.9, 1003.7 };

//==============================================================================
struct Kick
{
    double startHz, endHz, pitchTau, ampTau, hold, click, drive, seconds;
    int crushHold = 0;
};

std::vector<float> kick (const Kick& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (17);
    Filter clickFilter;
    clickFilter.set (3000.0, 0.7);
    double phase = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        phase += twoPi * (p.endHz + (p.startHz - p.endHz) * decay (t, p.pitchTau)) / sampleRate;
        const auto amp = t < p.hold ? 1.0 : decay (t - p.hold, p.ampTau);
        const auto body = std::sin (phase) * amp;
        const auto click = clickFilter.process (noise.next()).high * decay (t, 0.0015) * p.click;
        out[i] = (float) saturate (body + click, p.drive);
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 8);
    return out;
}

struct Snare
{
    double lowHz, highHz, toneTau, bend, noiseLowCut, noiseHighCut, noiseTau, noiseHold, tone, noise, drive, seconds;
    juce::uint32 seed;
    int crushHold = 0;
};

std::vector<float> snare (const Snare& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed);
    Filter low, high;
    high.set (p.noiseLowCut, 0.7);
    low.set (p.noiseHighCut, 0.7);
    double phaseA = 0, phaseB = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        const auto bend = 1.0 + (p.bend - 1.0) * decay (t, 0.01);
        phaseA += twoPi * p.lowHz * bend / sampleRate;
        phaseB += twoPi * p.highHz * bend / sampleRate;
        const auto tone = (std::sin (phaseA) + 0.6 * std::sin (phaseB)) * decay (t, p.toneTau) * p.tone;
        const auto noiseEnvelope = t < p.noiseHold ? 1.0 : decay (t - p.noiseHold, p.noiseTau);
        const auto hiss = low.process (high.process (noise.next()).high).low * noiseEnvelope * p.noise;
        out[i] = (float) saturate (tone + hiss, p.drive);
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 10);
    return out;
}

struct Clap
{
    int bursts;
    double spacing, centreHz, q, burstTau, tailTau, seconds;
    juce::uint32 seed;
    double toneHz = 0;
    int crushHold = 0;
};

std::vector<float> clap (const Clap& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed);
    Filter band;
    band.set (p.centreHz, p.q);
    const auto lastBurst = (p.bursts - 1) * p.spacing;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // Each hand lands a little later and a little softer; the room's tail follows the last one.
        double envelope = 0;
        for (int b = 0; b < p.bursts; ++b)
        {
            const auto start = b * p.spacing;
            if (t >= start)
                envelope = std::max (envelope, (1.0 - 0.08 * b) * decay (t - start, p.burstTau));
        }
        if (t >= lastBurst)
            envelope = std::max (envelope, 0.55 * decay (t - lastBurst, p.tailTau));

        auto sample = band.process (noise.next()).band * envelope;
        if (p.toneHz > 0)
            sample += 0.4 * std::sin (twoPi * p.toneHz * t) * decay (t, 0.008);
        out[i] = (float) sample;
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 9);
    return out;
}

struct Metal
{
    const std::array<double, 6>* pitches;
    double scale, bandHz, lowCut, tau, noise, seconds;
    juce::uint32 seed;
    double ring = 0, tau2 = 0, crushHold = 0;
};

/** Hats and cymbals: the square bank, a band of bright noise, and two high-pass stages that keep the body out. */
std::vector<float> metal (const Metal& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    SquareBank bank (*p.pitches, p.scale);
    SquareBank ringBank (*p.pitches, p.scale * 1.37);
    Noise noise (p.seed);
    Filter band, cutA, cutB;
    band.set (p.bandHz, 1.2);
    cutA.set (p.lowCut, 0.7);
    cutB.set (p.lowCut, 0.7);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        auto source = bank.next() * (1.0 - p.noise) + noise.next() * p.noise;
        if (p.ring > 0)
            source = source * (1.0 - p.ring) + source * ringBank.next() * p.ring;
        const auto envelope = p.tau2 > 0 ? 0.6 * decay (t, p.tau) + 0.4 * decay (t, p.tau2) : decay (t, p.tau);
        const auto shaped = band.process (source).band + 0.5 * source;
        out[i] = (float) (cutB.process (cutA.process (shaped).high).high * envelope);
    }

    if (p.crushHold > 0)
        crush (out, (int) p.crushHold, 12);
    return out;
}

struct Tom
{
    double startHz, endHz, pitchTau, ampTau, noise, seconds;
    juce::uint32 seed;
};

std::vector<float> tom (const Tom& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed);
    Filter band;
    band.set (p.endHz * 4.0, 1.0);
    double phase = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        phase += twoPi * (p.endHz + (p.startHz - p.endHz) * decay (t, p.pitchTau)) / sampleRate;
        const auto body = (std::sin (phase) + 0.15 * std::sin (2.0 * phase)) * decay (t, p.ampTau);
        const auto skin = band.process (noise.next()).band * decay (t, 0.03) * p.noise;
        out[i] = (float) saturate (body + skin, 1.3);
    }
    return out;
}

/** Frequency modulation: a carrier with a modulator whose depth falls away, for bells, tines and wood. */
struct Fm
{
    double carrierHz, ratio, index, indexTau, ampTau, seconds;
    double bend = 1.0;
};

std::vector<float> fm (const Fm& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    double carrier = 0, modulator = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        const auto hz = p.carrierHz * (1.0 + (p.bend - 1.0) * decay (t, 0.012));
        carrier += twoPi * hz / sampleRate;
        modulator += twoPi * hz * p.ratio / sampleRate;
        const auto depth = p.index * decay (t, p.indexTau);
        out[i] = (float) (std::sin (carrier + depth * std::sin (modulator)) * decay (t, p.ampTau));
    }
    return out;
}

/** Noise through a band-pass that sweeps from one frequency to another. */
struct Sweep
{
    double fromHz, toHz, sweepTau, q, ampTau, seconds;
    juce::uint32 seed;
};

std::vector<float> sweep (const Sweep& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed);
    Filter band;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        band.set (p.toHz + (p.fromHz - p.toHz) * decay (t, p.sweepTau), p.q);
        out[i] = (float) (band.process (noise.next()).band * decay (t, p.ampTau));
    }
    return out;
}

//==============================================================================
std::vector<float> cowbell (double lowHz, double highHz, double tau)
{
    std::vector<float> out ((size_t) samplesFor (tau * 9.0));
    SquareBank bank ({ lowHz, highHz, lowHz, highHz, lowHz, highHz }, 1.0);
    Filter band;
    band.set ((lowHz + highHz) * 1.1, 2.5);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        const auto envelope = 0.7 * decay (t, 0.012) + 0.3 * decay (t, tau);
        out[i] = (float) (band.process (bank.next()).band * envelope);
    }
    return out;
}

std::vector<float> rimShot()
{
    std::vector<float> out ((size_t) samplesFor (0.12));
    Noise noise (5);
    Filter band;
    band.set (1700.0, 3.0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        const auto tone = std::sin (twoPi * 1700.0 * t) * 0.5 + std::sin (twoPi * 460.0 * t) * 0.6;
        out[i] = (float) ((tone + band.process (noise.next()).band * 2.0) * decay (t, 0.012));
    }
    return out;
}

/** A shaker or tambourine: short grains of bright noise, each hit from its own seed. */
std::vector<float> shaker (double lowCut, double tau, int grains, double spacing, double jingle, juce::uint32 seed)
{
    std::vector<float> out ((size_t) samplesFor (grains * spacing + tau * 8.0));
    Noise noise (seed);
    Filter cut, cut2;
    cut.set (lowCut, 0.7);
    cut2.set (lowCut, 0.7);
    SquareBank bells ({ 5100.0, 6300.0, 7450.0, 8200.0, 9150.0, 10300.0 }, 1.0);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        double envelope = 0;
        for (int g = 0; g < grains; ++g)
            if (t >= g * spacing)
                envelope = std::max (envelope, (1.0 - 0.25 * g) * decay (t - g * spacing, tau));
        const auto source = noise.next() + jingle * bells.next();
        out[i] = (float) (cut2.process (cut.process (source).high).high * envelope);
    }
    return out;
}

std::vector<float> triangleBell()
{
    std::vector<float> out ((size_t) samplesFor (1.3));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        const auto partials = std::sin (twoPi * 2637.0 * t) + 0.5 * std::sin (twoPi * 5274.0 * t + 0.3)
                              + 0.3 * std::sin (twoPi * 7447.0 * t + 1.1);
        out[i] = (float) (partials * decay (t, 0.35));
    }
    return out;
}

std::vector<float> glitch()
{
    std::vector<float> out ((size_t) samplesFor (0.45));
    Noise noise (41);
    double phase = 0, held = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // The pitch jumps every 30 ms between a few fixed notes; every 12th sample is held.
        const auto slot = (int) (t / 0.03);
        const double notes[] = { 880.0, 1320.0, 440.0, 1760.0, 660.0, 990.0 };
        phase += twoPi * notes[slot % 6] / sampleRate;
        if (i % 12 == 0)
            held = (std::sin (phase) > 0 ? 0.6 : -0.6) + 0.4 * noise.next();
        out[i] = (float) (held * decay (t, 0.12));
    }
    return out;
}

std::vector<float> impact()
{
    auto out = kick ({ 180.0, 36.0, 0.09, 0.6, 0.0, 0.8, 3.0, 1.8 });
    Noise noise (77);
    Filter low;
    low.set (900.0, 0.7);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += (float) (low.process (noise.next()).low * 0.8 * decay (timeOf ((int) i), 0.35));
    return out;
}

//==============================================================================
std::vector<Sound> buildCatalogue()
{
    std::vector<Sound> sounds;
    auto add = [&sounds] (const char* folder, const char* name, std::function<std::vector<float>()> render) {
        sounds.push_back ({ folder, name, std::move (render) });
    };

    add ("Kicks", "Kick 01 Deep", [] { return kick ({ 150, 48, 0.045, 0.3, 0.02, 0.25, 1.2, 1.3 }); });
    add ("Kicks", "Kick 02 Punchy", [] { return kick ({ 230, 55, 0.025, 0.22, 0.0, 0.5, 2.0, 0.8 }); });
    add ("Kicks", "Kick 03 Long Boom", [] { return kick ({ 110, 42, 0.06, 0.45, 0.05, 0.1, 1.0, 1.8 }); });
    add ("Kicks", "Kick 04 Tight", [] { return kick ({ 280, 65, 0.012, 0.1, 0.0, 0.6, 1.5, 0.45 }); });
    add ("Kicks", "Kick 05 Hard", [] { return kick ({ 300, 52, 0.03, 0.3, 0.0, 0.4, 5.0, 0.9 }); });
    add ("Kicks", "Kick 06 Round", [] { return kick ({ 130, 58, 0.04, 0.3, 0.01, 0.05, 1.0, 0.9 }); });
    add ("Kicks", "Kick 07 Clicky", [] { return kick ({ 400, 60, 0.008, 0.14, 0.0, 1.0, 2.0, 0.55 }); });
    add ("Kicks", "Kick 08 Sub", [] { return kick ({ 90, 38, 0.08, 0.36, 0.03, 0.0, 1.0, 1.5 }); });
    add ("Kicks", "Kick 09 Gritty", [] { return kick ({ 200, 50, 0.035, 0.35, 0.0, 0.3, 8.0, 1.0 }); });
    add ("Kicks", "Kick 10 Lo-Fi", [] { return kick ({ 170, 52, 0.04, 0.25, 0.0, 0.2, 1.5, 0.8, 4 }); });

    add ("Snares", "Snare 01 Classic",
         [] {
             return snare ({ 185, 330, 0.06, 1.3, 1500, 9000, 0.12, 0.0, 0.5, 0.7, 1.0, 0.6, 11 });
         });
    add ("Snares", "Snare 02 Tight",
         [] {
             return snare ({ 220, 400, 0.04, 1.2, 2000, 10000, 0.07, 0.0, 0.5, 0.7, 1.2, 0.4, 12 });
         });
    add ("Snares", "Snare 03 Fat",
         [] {
             return snare ({ 160, 290, 0.1, 1.5, 900, 7000, 0.2, 0.0, 0.6, 0.7, 2.0, 0.9, 13 });
         });
    add ("Snares", "Snare 04 Bright",
         [] {
             return snare ({ 250, 480, 0.03, 1.2, 4000, 15000, 0.15, 0.0, 0.3, 0.9, 1.0, 0.65, 14 });
         });
    add ("Snares", "Snare 05 Noisy",
         [] {
             return snare ({ 200, 350, 0.02, 1.0, 1200, 12000, 0.18, 0.0, 0.15, 1.0, 1.0, 0.8, 15 });
         });
    add ("Snares", "Snare 06 Piccolo",
         [] {
             return snare ({ 330, 620, 0.05, 1.1, 3000, 14000, 0.1, 0.0, 0.55, 0.6, 1.3, 0.5, 16 });
         });
    add ("Snares", "Snare 07 Trap",
         [] {
             return snare ({ 200, 360, 0.05, 1.6, 1800, 11000, 0.16, 0.0, 0.5, 0.8, 1.5, 0.7, 17 });
         });
    add ("Snares", "Snare 08 Lo-Fi",
         [] {
             return snare ({ 190, 340, 0.07, 1.3, 1200, 6000, 0.13, 0.0, 0.5, 0.7, 1.8, 0.6, 18, 3 });
         });
    add ("Snares", "Snare 09 Soft",
         [] {
             return snare ({ 175, 310, 0.05, 1.0, 800, 5000, 0.22, 0.0, 0.25, 0.6, 1.0, 0.9, 19 });
         });
    add ("Snares", "Snare 10 Gated",
         [] {
             return snare ({ 180, 320, 0.08, 1.4, 1000, 9000, 0.02, 0.12, 0.4, 0.8, 1.5, 0.4, 20 });
         });

    add ("Claps", "Clap 01 Classic", [] { return clap ({ 4, 0.009, 1100, 1.5, 0.004, 0.15, 0.9, 21 }); });
    add ("Claps", "Clap 02 Tight", [] { return clap ({ 3, 0.006, 1500, 1.4, 0.003, 0.08, 0.5, 22 }); });
    add ("Claps", "Clap 03 Big Room", [] { return clap ({ 5, 0.011, 900, 1.2, 0.005, 0.3, 1.3, 23 }); });
    add ("Claps", "Clap 04 Bright", [] { return clap ({ 4, 0.008, 2200, 1.6, 0.004, 0.12, 0.8, 24 }); });
    add ("Claps", "Clap 05 Snap", [] { return clap ({ 1, 0.0, 2600, 2.0, 0.006, 0.05, 0.4, 25, 1800 }); });
    add ("Claps", "Clap 06 Lo-Fi", [] { return clap ({ 4, 0.010, 1000, 1.3, 0.005, 0.18, 1.0, 26, 0, 3 }); });

    add ("Closed Hats", "Closed Hat 01 Classic",
         [] {
             return metal ({ &hatPitches, 1.0, 10000, 7000, 0.04, 0.1, 0.4, 31 });
         });
    add ("Closed Hats", "Closed Hat 02 Tight",
         [] {
             return metal ({ &hatPitches, 1.1, 11000, 7500, 0.018, 0.1, 0.25, 32 });
         });
    add ("Closed Hats", "Closed Hat 03 Bright",
         [] {
             return metal ({ &hatPitches, 1.3, 12500, 9000, 0.035, 0.2, 0.35, 33 });
         });
    add ("Closed Hats", "Closed Hat 04 Dark",
         [] {
             return metal ({ &hatPitches, 0.8, 7000, 5000, 0.05, 0.1, 0.45, 34 });
         });
    add ("Closed Hats", "Closed Hat 05 Noise",
         [] {
             return metal ({ &hatPitches, 1.0, 9000, 6500, 0.03, 1.0, 0.3, 35 });
         });
    add ("Closed Hats", "Closed Hat 06 Metallic",
         [] {
             return metal ({ &hatPitches, 1.2, 9500, 6500, 0.045, 0.0, 0.4, 36, 0.6 });
         });
    add ("Closed Hats", "Closed Hat 07 Crisp",
         [] {
             return metal ({ &hatPitches, 1.05, 11000, 7000, 0.028, 0.5, 0.3, 37 });
         });
    add ("Closed Hats", "Closed Hat 08 Lo-Fi",
         [] {
             return metal ({ &hatPitches, 0.95, 9000, 6000, 0.04, 0.2, 0.4, 38, 0, 0, 2 });
         });

    add ("Open Hats", "Open Hat 01 Classic",
         [] {
             return metal ({ &hatPitches, 1.0, 10000, 7000, 0.25, 0.1, 1.6, 41 });
         });
    add ("Open Hats", "Open Hat 02 Long", [] { return metal ({ &hatPitches, 1.0, 9500, 6500, 0.4, 0.15, 2.0, 42 }); });
    add ("Open Hats", "Open Hat 03 Short",
         [] {
             return metal ({ &hatPitches, 1.1, 10500, 7000, 0.12, 0.1, 0.9, 43 });
         });
    add ("Open Hats", "Open Hat 04 Bright",
         [] {
             return metal ({ &hatPitches, 1.3, 12500, 9000, 0.22, 0.25, 1.5, 44 });
         });
    add ("Open Hats", "Open Hat 05 Noise", [] { return metal ({ &hatPitches, 1.0, 9000, 6000, 0.2, 1.0, 1.4, 45 }); });
    add ("Open Hats", "Open Hat 06 Sizzle",
         [] {
             return metal ({ &hatPitches, 1.15, 11000, 7000, 0.06, 0.4, 1.8, 46, 0.3, 0.35 });
         });

    add ("Toms", "Tom 01 Floor", [] { return tom ({ 110, 65, 0.06, 0.3, 0.3, 1.2, 51 }); });
    add ("Toms", "Tom 02 Low", [] { return tom ({ 130, 82, 0.05, 0.26, 0.3, 1.1, 52 }); });
    add ("Toms", "Tom 03 Mid", [] { return tom ({ 180, 120, 0.05, 0.22, 0.3, 0.9, 53 }); });
    add ("Toms", "Tom 04 High", [] { return tom ({ 260, 175, 0.04, 0.18, 0.3, 0.8, 54 }); });
    add ("Toms", "Tom 05 Electronic", [] { return tom ({ 420, 110, 0.08, 0.28, 0.05, 1.2, 55 }); });
    add ("Toms", "Tom 06 Tight", [] { return tom ({ 300, 220, 0.02, 0.1, 0.4, 0.5, 56 }); });
    add ("Toms", "Tom 07 Deep Synth", [] { return tom ({ 200, 70, 0.12, 0.35, 0.05, 1.4, 57 }); });

    add ("Percussion", "Rim 01 Shot", [] { return rimShot(); });
    add ("Percussion", "Cowbell 01 Classic", [] { return cowbell (540.0, 800.0, 0.09); });
    add ("Percussion", "Cowbell 02 High", [] { return cowbell (720.0, 1070.0, 0.06); });
    add ("Percussion", "Clave 01 Wood", [] { return fm ({ 2500, 1.0, 0.5, 0.01, 0.025, 0.25 }); });
    add ("Percussion", "Shaker 01 Short", [] { return shaker (5000.0, 0.03, 2, 0.025, 0.0, 61); });
    add ("Percussion", "Tambourine 01", [] { return shaker (4000.0, 0.06, 3, 0.02, 0.8, 62); });
    add ("Percussion", "Conga 01 High", [] { return fm ({ 330, 1.5, 1.2, 0.008, 0.12, 0.9, 1.25 }); });
    add ("Percussion", "Conga 02 Low", [] { return fm ({ 220, 1.5, 1.2, 0.008, 0.16, 1.2, 1.25 }); });
    add ("Percussion", "Bongo 01", [] { return fm ({ 480, 1.41, 1.5, 0.006, 0.08, 0.6, 1.15 }); });
    add ("Percussion", "Woodblock 01", [] { return fm ({ 1100, 2.76, 1.8, 0.004, 0.035, 0.3 }); });
    add ("Percussion", "Triangle 01", [] { return triangleBell(); });
    add ("Percussion", "Bell 01 FM", [] { return fm ({ 880, 3.5, 4.0, 0.15, 0.4, 2.2 }); });

    add ("Cymbals", "Crash 01 Bright",
         [] {
             return metal ({ &cymbalPitches, 1.0, 8000, 4500, 0.25, 0.5, 2.8, 71, 0.0, 0.7 });
         });
    add ("Cymbals", "Crash 02 Dark",
         [] {
             return metal ({ &cymbalPitches, 0.7, 4200, 1800, 0.3, 0.6, 2.8, 72, 0.0, 0.75 });
         });
    add ("Cymbals", "Ride 01 Classic",
         [] {
             return metal ({ &cymbalPitches, 1.2, 9000, 5000, 0.08, 0.2, 2.5, 73, 0.2, 0.6 });
         });
    add ("Cymbals", "Ride 02 Bell", [] { return fm ({ 1480, 2.41, 3.0, 0.3, 0.45, 2.2 }); });
    add ("Cymbals", "China 01",
         [] {
             return metal ({ &cymbalPitches, 0.9, 5000, 2500, 0.2, 0.4, 2.5, 75, 0.8, 0.55 });
         });
    add ("Cymbals", "Splash 01",
         [] {
             return metal ({ &cymbalPitches, 1.3, 10000, 6000, 0.12, 0.5, 2.0, 76, 0.0, 0.35 });
         });

    add ("Effects", "FX 01 Zap", [] { return fm ({ 120, 1.0, 2.0, 0.05, 0.12, 0.9, 25.0 }); });
    add ("Effects", "FX 02 Laser Down", [] { return fm ({ 300, 0.5, 3.0, 0.2, 0.25, 1.6, 8.0 }); });
    add ("Effects", "FX 03 Noise Sweep", [] { return sweep ({ 9000, 300, 0.25, 3.0, 0.3, 1.8, 81 }); });
    add ("Effects", "FX 04 Impact", [] { return impact(); });
    add ("Effects", "FX 05 Glitch", [] { return glitch(); });
    add ("Effects", "FX 06 Blip", [] { return fm ({ 1760, 2.0, 1.0, 0.02, 0.04, 0.35 }); });

    return sounds;
}

/** Removes the offset an asymmetric wave builds up; the corner sits far below any drum's fundamental. */
void blockDc (std::vector<float>& samples)
{
    const auto r = 1.0 - twoPi * 5.0 / sampleRate;
    double previousIn = 0, previousOut = 0;
    for (auto& s : samples)
    {
        const auto out = s - previousIn + r * previousOut;
        previousIn = s;
        previousOut = out;
        s = (float) out;
    }
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0;
    for (auto s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

/** Ends the sound where it has fallen 66 dB below its peak, with a short fade so the last sample is silent. */
void trimTail (std::vector<float>& samples)
{
    const auto threshold = peakOf (samples) * std::pow (10.0f, -66.0f / 20.0f);
    auto last = samples.size();
    while (last > 1 && std::abs (samples[last - 1]) < threshold)
        --last;

    const auto length = std::min (samples.size(), last + (size_t) samplesFor (0.003));
    samples.resize (length);

    // A sound still ringing when its time is up fades over its last fifth; one that died away barely notices it.
    const auto fade = std::max (length / 5, std::min (length / 4, (size_t) samplesFor (0.006)));
    for (size_t i = 0; i < fade; ++i)
    {
        const auto x = (double) (i + 1) / (double) fade;
        samples[length - fade + i] *= (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x));
    }
}

/** A fraction of a millisecond of fade-in, so a hit starting on a high sample does not step out of silence. */
void softenOnset (std::vector<float>& samples)
{
    const auto length = std::min (samples.size(), (size_t) samplesFor (0.0003));
    for (size_t i = 0; i < length; ++i)
        samples[i] *= (float) i / (float) length;
}

void removeMean (std::vector<float>& samples)
{
    double sum = 0;
    for (auto s : samples)
        sum += s;
    const auto mean = sum / (double) samples.size();

    // Weighted by the sound's own level, so the silent tail stays silent.
    double weightSum = 0;
    for (auto s : samples)
        weightSum += std::abs (s);
    if (weightSum <= 0)
        return;
    const auto perLevel = mean * (double) samples.size() / weightSum;
    for (auto& s : samples)
        s = (float) (s - perLevel * std::abs (s));
}
} // namespace

const std::vector<Sound>& catalogue()
{
    static const auto sounds = buildCatalogue();
    return sounds;
}

const juce::StringArray& folders()
{
    static const juce::StringArray names { "Kicks", "Snares",     "Claps",   "Closed Hats", "Open Hats",
                                           "Toms",  "Percussion", "Cymbals", "Effects" };
    return names;
}

std::vector<float> renderFinished (const Sound& sound)
{
    auto samples = sound.render();
    blockDc (samples);
    softenOnset (samples);
    trimTail (samples);
    removeMean (samples);

    const auto gain = (float) juce::Decibels::decibelsToGain (peakDecibels) / std::max (peakOf (samples), 1.0e-9f);
    for (auto& s : samples)
        s *= gain;
    return samples;
}

bool writeWav (const std::vector<float>& samples, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory() || (file.exists() && ! file.deleteFile()))
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace GxKitSynth
