/*
 * Synthesizes a drum kit as one-shot sounds and writes them as mono WAV files. Small parameter
 * structs hold the recipes, renderers turn a recipe into a buffer of floats, and the catalogue
 * stores a folder, a name and a closure that will render. Finishing runs that closure, then
 * cleans, trims and levels the buffer, and the result goes to the file writer as a separate step.
 * Oscillator phases, filter memories and noise streams live inside one render call and start from
 * fixed seeds, so rendering a sound twice gives the same samples and the order of rendering does
 * not matter.
 */
#include "GxKitSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <map>

namespace GxKitSynth
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Rounds to the nearest sample instead of cutting off, so a product that lands a hair under a
// whole number does not lose one: at 48 kHz, 0.0003 s is 14.4 and gives 14 samples, 0.006 s gives
// 288.
int samplesFor (double seconds)
{
    return (int) std::lround (seconds * sampleRate);
}

// The inverse of samplesFor. It needs sampleRate to be a floating-point constant: with an integer
// the division would give 0 for the whole first second and freeze the envelopes.
double timeOf (int index)
{
    return index / sampleRate;
}

/** xorshift32: the same stream on every machine, unlike the standard library's distributions. */
class Noise
{
public:
    // The shifts and xors in next() turn a state of 0 into 0 again, so a zero seed would give a
    // constant instead of noise; it is swapped for a fixed non-zero value.
    explicit Noise (juce::uint32 seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    double next() noexcept
    {
        // These three shifts walk through all non-zero 32-bit states before repeating. Changing
        // them, or the order of the steps, changes the noise in the sounds built on this class.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 4294967295, so the result runs from just above -1 to exactly 1:
        // 4294967295 / 2147483647.5 is 2, less 1.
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

    // Works out the coefficients only and leaves the memories ic1 and ic2 alone, so it may be
    // called in the middle of a sound, as sweep() does per sample. The cutoff is held between 10
    // Hz and 0.45 of the sample rate because the tangent runs off to infinity at half the rate. q
    // must not be 0, since it is divided by.
    void set (double cutoff, double q) noexcept
    {
        g = std::tan (juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.45 * sampleRate, cutoff) / sampleRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Advances the filter by one sample, so call it once per sample and take the outputs needed
    // from that one result. The three outputs satisfy low + k * band + high = input. The band
    // output is not levelled: at its centre it passes the input multiplied by q, so raising a
    // recipe's q also makes that part louder against the others.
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
    // Until set() has run, the zero coefficients keep low and band silent while high passes the
    // input unchanged, so a forgotten set() raises no error.
    double g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0, ic1 = 0, ic2 = 0;
};

// An exponential fall from 1 at t = 0: 0.37 after one tau, 60 dB down after about 6.9. A tau of 0
// gives 0 / 0 at the first sample, and a negative t gives more than 1, so callers test for both
// where they can occur.
double decay (double t, double tau) noexcept
{
    return std::exp (-t / tau);
}

// Dividing by tanh (drive) keeps an input of 1 at 1, so more drive thickens the quieter parts
// without raising full scale: with drive 2, 0.5 becomes 0.762 / 0.964, about 0.79. A drive of 1 or
// less passes the sample unchanged, with no limit on its height.
double saturate (double x, double drive) noexcept
{
    return drive <= 1.0 ? x : std::tanh (drive * x) / std::tanh (drive);
}

/** Keeps every hold-th sample and rounds to the given number of bits: the grit of early samplers. */
void crush (std::vector<float>& samples, int hold, int bits)
{
    // One bit goes to the sign: 8 bits give 128 steps on either side of zero. hold must be at
    // least 1 because of the modulo below; the renderers skip the call when their crushHold is 0.
    const auto steps = (double) (1 << (bits - 1));
    float held = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (i % (size_t) hold == 0)
            held = (float) (std::round (samples[i] * steps) / steps);
        samples[i] = held;
    }
}

/** Six square waves at unrelated pitches: the metallic source of hats, cymbals and cowbells. */
class SquareBank
{
public:
    // Frequencies become fractions of a cycle per sample. A frequency of 0 leaves its phase at 0,
    // where next() reads a constant +1, so a bank left at zeros yields 1 and no sound; metal()
    // checks for that before using its second bank.
    explicit SquareBank (std::array<double, 6> frequencies)
    {
        for (size_t i = 0; i < increments.size(); ++i)
            increments[i] = frequencies[i] / sampleRate;
    }

    double next() noexcept
    {
        double sum = 0;
        for (size_t i = 0; i < phases.size(); ++i)
        {
            // Only the fraction of a cycle is kept, so the phase stays exact however long the
            // sound runs. The first half of the cycle counts +1, the second -1, and the sum over
            // six moves between -1 and 1 in steps of a third.
            phases[i] += increments[i];
            phases[i] -= std::floor (phases[i]);
            sum += phases[i] < 0.5 ? 1.0 : -1.0;
        }
        return sum / 6.0;
    }

private:
    std::array<double, 6> phases {}, increments {};
};

/** Six inharmonic pitches of a sound's own, spread over about two octaves above the lowest: no two hats or cymbals
    share a set, so they ring differently and not merely higher or lower. */
std::array<double, 6> partialSet (double lowestHz, juce::uint32 seed)
{
    // The multiplication wraps around at 32 bits and spreads neighbouring seeds such as 31 and 32
    // far apart; small seeds fed in directly would start their streams with similar values.
    Noise noise (seed * 2654435761u);
    std::array<double, 6> set {};
    auto ratio = 1.0;
    for (auto& hz : set)
    {
        // The first partial is lowestHz itself. Each further one lies 1.12 to 1.52 times above its
        // predecessor, as the noise runs from -1 to 1. Five steps at the middle value of 1.32 make
        // 4.0, the two octaves; the extremes would be 1.76 and 8.1.
        hz = lowestHz * ratio;
        ratio *= 1.12 + 0.2 * (noise.next() + 1.0);
    }
    return set;
}

//==============================================================================
struct Kick
{
    // Recipes fill these fields by position, so a field moved or inserted here shifts the numbers
    // in the recipes without an error, as they are all doubles. Times are in seconds. hold is the
    // time at full level before ampTau takes over.
    double startHz, endHz, pitchTau, ampTau, hold, click, drive, seconds;
    // How many samples crush() repeats; 0 leaves it out. It comes last so that recipes which do
    // not want it can simply stop earlier.
    int crushHold = 0;
};

// A sine whose pitch falls from startHz to endHz, with a burst of high-passed noise as the beater.
// The noise seed is fixed, so kicks differ by their recipe and not by their click's noise.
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
        // The phase is summed step by step because the pitch changes per sample; a sine taken from
        // pitch times t would bend wrongly. Kick 01 starts at 150 Hz and after its 0.045 s has
        // reached 46 + 104 * 0.37, about 84 Hz.
        phase += twoPi * (p.endHz + (p.startHz - p.endHz) * decay (t, p.pitchTau)) / sampleRate;
        const auto amp = t < p.hold ? 1.0 : decay (t - p.hold, p.ampTau);
        const auto body = std::sin (phase) * amp;
        // With a fall of 1.5 ms the click is down to about a thousandth after 10 ms. It joins the
        // body before saturate(), so the drive squeezes the two together.
        const auto click = clickFilter.process (noise.next()).high * decay (t, 0.0015) * p.click;
        out[i] = (float) saturate (body + click, p.drive);
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 8);
    return out;
}

/** A tuned drum head (up to three modes, the higher ones dying sooner) under a burst of band-limited noise, the
    wires, which ends before the head does. */
struct Snare
{
    // A mode of 0 Hz never moves its phase off 0 and its sine stays 0, which is how a recipe such
    // as { 198, 238, 0 } gets a head of only two modes.
    std::array<double, 3> modesHz;
    double toneTau, bend, noiseLowCut, noiseHighCut, noiseTau, noiseHold, tone, noise, drive, seconds;
    juce::uint32 seed;
    int crushHold = 0;
};

// Builds the head from decaying sines and the wires from filtered noise, each with an envelope of
// its own, then saturates their sum so that a high drive glues them together.
std::vector<float> snare (const Snare& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed);
    Filter low, high;
    // The high-pass takes the low cut and the low-pass the high cut, so in series they leave the
    // band between the two. Swapping the two values would leave next to nothing of the wires.
    high.set (p.noiseLowCut, 0.7);
    low.set (p.noiseHighCut, 0.7);
    std::array<double, 3> phases {};
    constexpr std::array<double, 3> modeLevels { 1.0, 0.55, 0.3 };

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // The bend multiplies all modes alike, so their ratios hold while the head settles. With
        // 1.25, a mode of 185 Hz starts at about 231 Hz and falls back with a time constant of 10
        // ms; 1.0 means no bend.
        const auto bend = 1.0 + (p.bend - 1.0) * decay (t, 0.01);
        double head = 0;
        for (size_t m = 0; m < phases.size(); ++m)
        {
            phases[m] += twoPi * p.modesHz[m] * bend / sampleRate;
            // Higher modes get a shorter fall: a toneTau of 0.06 s gives 0.060, 0.044 and 0.035 s
            // for the three.
            head += modeLevels[m] * std::sin (phases[m]) * decay (t, p.toneTau / (1.0 + 0.35 * (double) m));
        }
        // With a noiseHold above 0 the wires stay at full level and then drop by noiseTau. The
        // gated snare holds for 0.09 s and falls with 0.012 s, which makes the abrupt end.
        const auto noiseEnvelope = t < p.noiseHold ? 1.0 : decay (t - p.noiseHold, p.noiseTau);
        const auto wires = low.process (high.process (noise.next()).high).low * noiseEnvelope * p.noise;
        out[i] = (float) saturate (head * p.tone + wires, p.drive);
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 10);
    return out;
}

/** Hands landing a few milliseconds apart, each burst over before the next, then a short room: the room is its own
    noise at its own colour, so it does not simply extend the last burst. */
struct Clap
{
    int bursts;
    double spacing, centreHz, q, burstTau, roomTau, roomHz, seconds;
    juce::uint32 seed;
    // A short sine under the clap, left out at 0. As recipes are positional, one that wants
    // crushHold has to write this 0 as well.
    double toneHz = 0;
    int crushHold = 0;
};

// Runs two noise streams through two filters: one shaped by the bursts, the other by the room's
// envelope. The offset of 1000 on the second seed keeps the streams apart.
std::vector<float> clap (const Clap& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    Noise noise (p.seed), roomNoise (p.seed + 1000);
    Filter band, room;
    band.set (p.centreHz, p.q);
    room.set (p.roomHz, 0.9);
    const auto lastBurst = (p.bursts - 1) * p.spacing;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // Each hand lands a little later and a little softer, and the spacing wanders as real hands do.
        double envelope = 0;
        // The loudest burst counts, not the sum, so overlapping tails cannot lift the envelope
        // above 1. Odd bursts come 15 % late: for 4 bursts at 9 ms the starts are 0, 10.35, 18 and
        // 31.05 ms, with levels 1, 0.92, 0.84 and 0.76.
        for (int b = 0; b < p.bursts; ++b)
        {
            const auto start = b * p.spacing * (1.0 + 0.15 * (b % 2));
            if (t >= start)
                envelope = std::max (envelope, (1.0 - 0.08 * b) * decay (t - start, p.burstTau));
        }
        // With a single burst lastBurst is 0, so the room sets in together with the hit.
        const auto roomLevel = t >= lastBurst ? 0.5 * decay (t - lastBurst, p.roomTau) : 0.0;

        auto sample = band.process (noise.next()).band * envelope + room.process (roomNoise.next()).band * roomLevel;
        if (p.toneHz > 0)
            sample += 0.4 * std::sin (twoPi * p.toneHz * t) * decay (t, 0.008);
        out[i] = (float) sample;
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 9);
    return out;
}

/** Hats and cymbals: a bank of square waves (two banks ring-modulated for cymbals, whose sum and difference tones
    fill the mids), some noise, a band-pass and a low cut of the sound's own. Above splitHz the sound dies in a
    fraction of its time, so it darkens as it decays. */
struct Metal
{
    // The table below fills this struct by field name. C++ wants those names in the order of
    // declaration, so a field moved here has to move in the recipes too; fields left out keep the
    // defaults given here.
    std::array<double, 6> partials;
    // A first entry of 0 means there is no second bank and no ring modulation.
    std::array<double, 6> ringPartials {};
    double noise = 0.1;
    double bandHz = 9000, q = 1.0;
    double peakHz = 0, peakQ = 6.0, peakLevel = 0; // a resonance of the sound's own besides the band
    double air = 0.3;                              // the unfiltered share: how wide the band sounds
    double lowCut = 5000;
    // tau2 adds a second, usually longer fall for the body of the sound; 0 means tau alone.
    double tau = 0.04, tau2 = 0;
    double splitHz = 8000, highShare = 0.5;
    double seconds = 0.4;
    juce::uint32 seed = 1;
    int crushHold = 0;
};

// Mixes squares and noise into one source, colours it, cuts the lows, then splits the result in
// two so that each part can fade at its own speed.
std::vector<float> metal (const Metal& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    SquareBank bank (p.partials), ringBank (p.ringPartials);
    const auto ringed = p.ringPartials[0] > 0;
    Noise noise (p.seed);
    Filter band, peak, cutA, cutB, split;
    band.set (p.bandHz, p.q);
    // The filter runs even for recipes without a resonance, whose peakHz is 0; there peakLevel is
    // 0 too and nothing of it is heard. The floor just gives it a usable frequency.
    peak.set (std::max (p.peakHz, 100.0), p.peakQ);
    cutA.set (p.lowCut, 0.7);
    cutB.set (p.lowCut, 0.7);
    split.set (p.splitHz, 0.7);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        auto source = bank.next();
        if (ringed)
            source = 0.3 * source + 1.6 * source * ringBank.next();
        // A crossfade, not an addition: noise of 0.9 leaves a tenth of the metallic source, and 0
        // leaves out the noise altogether.
        source = source * (1.0 - p.noise) + noise.next() * p.noise;

        const auto coloured = band.process (source).band + p.peakLevel * peak.process (source).band + p.air * source;
        // Two cuts in series double the slope to 24 dB per octave, which keeps the low square-wave
        // fundamentals from sounding as notes under a hat.
        const auto shaped = cutB.process (cutA.process (coloured).high).high;
        const auto parts = split.process (shaped);
        // The test for tau2 is needed: a decay with tau 0 would give 0 / 0 at the first sample,
        // and the resulting NaN would spread through the finishing steps to the whole sound.
        const auto lows = p.tau2 > 0 ? 0.6 * decay (t, p.tau) + 0.4 * decay (t, p.tau2) : decay (t, p.tau);
        const auto highs = decay (t, p.tau * p.highShare);
        // The upper part is what remains after taking away the low output, not the filter's high
        // output, which lacks the share around the split. This way the two parts add up to the
        // shaped signal exactly at the start, before their envelopes diverge.
        out[i] = (float) (parts.low * lows + (shaped - parts.low) * highs);
    }

    if (p.crushHold > 0)
        crush (out, p.crushHold, 12);
    return out;
}

// A kick-like falling sine with a recipe by position again: start and end pitch, the two falls,
// the level of the skin noise, the length and the noise seed.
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
    // The skin noise follows the drum's tuning, two octaves above the pitch it settles on: a floor
    // tom ending at 65 Hz gets its noise around 260 Hz.
    band.set (p.endHz * 4.0, 1.0);
    double phase = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        phase += twoPi * (p.endHz + (p.startHz - p.endHz) * decay (t, p.pitchTau)) / sampleRate;
        // The second sine at twice the phase adds a little octave that stays locked to the falling
        // pitch. The mild saturation below then rounds off the sum.
        const auto body = (std::sin (phase) + 0.15 * std::sin (2.0 * phase)) * decay (t, p.ampTau);
        const auto skin = band.process (noise.next()).band * decay (t, 0.03) * p.noise;
        out[i] = (float) saturate (body + skin, 1.3);
    }
    return out;
}

/** Frequency modulation: a carrier with a modulator whose depth falls away, for bells, tines and wood. */
struct Fm
{
    // ratio is the modulator's pitch against the carrier's, and index its depth in radians. Whole
    // ratios give harmonic tones, others such as 2.76 give the clang of wood and metal.
    double carrierHz, ratio, index, indexTau, ampTau, seconds;
    // The factor by which the pitch starts off its resting value; 1 means a steady pitch.
    double bend = 1.0;
};

std::vector<float> fm (const Fm& p)
{
    std::vector<float> out ((size_t) samplesFor (p.seconds));
    double carrier = 0, modulator = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // Carrier and modulator both take this bent pitch, so their ratio, and with it the timbre,
        // survives the glide. The zap has 120 Hz and a bend of 25: it starts at 3000 Hz and is at
        // about 1180 Hz after 12 ms.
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
        // The band moves per sample, which the filter's form allows. The sweep from 9000 to 300 Hz
        // with 0.25 s passes about 3500 Hz after that quarter of a second.
        band.set (p.toHz + (p.fromHz - p.toHz) * decay (t, p.sweepTau), p.q);
        out[i] = (float) (band.process (noise.next()).band * decay (t, p.ampTau));
    }
    return out;
}

//==============================================================================
std::vector<float> cowbell (double lowHz, double highHz, double tau)
{
    // Nine time constants leave the slow part of the envelope nearly 90 dB down, so the buffer's
    // end cuts off nothing that trimTail() would have kept.
    std::vector<float> out ((size_t) samplesFor (tau * 9.0));
    // The bank takes six pitches, so the pair is given three times; the copies run in step and the
    // result is the plain average of two squares.
    SquareBank bank ({ lowHz, highHz, lowHz, highHz, lowHz, highHz });
    Filter band;
    band.set ((lowHz + highHz) * 1.1, 2.5);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        // Most of the level drops within some 12 ms as the stroke, and the remaining 30 % rings on
        // with the sound's own tau.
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
        // These pitches never move, so the phase can come straight from the time, without a
        // running sum as in kick().
        const auto tone = std::sin (twoPi * 1700.0 * t) * 0.5 + std::sin (twoPi * 460.0 * t) * 0.6;
        // The stick's crack dies at once; the shell under it rings a little longer.
        out[i] = (float) (band.process (noise.next()).band * 2.0 * decay (t, 0.01)
                          + tone * (0.6 * decay (t, 0.012) + 0.4 * decay (t, 0.035)));
    }
    return out;
}

/** A shaker or tambourine: short grains of bright noise, each hit from its own seed. */
std::vector<float> shaker (double lowCut, double tau, int grains, double spacing, double jingle, juce::uint32 seed)
{
    // Room for the grains plus eight time constants of the last one: two grains 25 ms apart with a
    // tau of 0.03 s make 0.29 s.
    std::vector<float> out ((size_t) samplesFor (grains * spacing + tau * 8.0));
    Noise noise (seed);
    Filter cut, cut2;
    cut.set (lowCut, 0.7);
    cut2.set (lowCut, 0.7);
    SquareBank bells ({ 5100.0, 6300.0, 7450.0, 8200.0, 9150.0, 10300.0 });

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = timeOf ((int) i);
        double envelope = 0;
        // As in clap(), the strongest grain sets the level. Each starts a quarter lower than the
        // one before (1, 0.75, 0.5), so a fifth grain would add nothing.
        for (int g = 0; g < grains; ++g)
            if (t >= g * spacing)
                envelope = std::max (envelope, (1.0 - 0.25 * g) * decay (t - g * spacing, tau));
        // With jingle at 0 this is pure noise, a shaker; the tambourine mixes in the bells. Both
        // pass the same two low cuts and share one envelope.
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
        // The second partial is an exact octave, the third, at 2.82 times the first, is not, which
        // gives the metallic ring. At 1.3 s the sound is only about 32 dB down, so it relies on
        // the fade in trimTail() for a quiet end.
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
        // The length of 0.45 s holds 15 slots, so the row of six notes plays two and a half times.
        // The phase runs on across the changes, so a new note picks up where the last one stopped.
        const double notes[] = { 880.0, 1320.0, 440.0, 1760.0, 660.0, 990.0 };
        phase += twoPi * notes[slot % 6] / sampleRate;
        // Noise is drawn only when a new value is taken, so changing the 12 changes both the grit
        // and which noise values are heard.
        if (i % 12 == 0)
            held = (std::sin (phase) > 0 ? 0.6 : -0.6) + 0.4 * noise.next();
        out[i] = (float) (held * decay (t, 0.12));
    }
    return out;
}

std::vector<float> impact()
{
    // A slow, heavily driven kick serves as the body. The rumble is added after its saturation and
    // therefore stays undistorted.
    auto out = kick ({ 180.0, 36.0, 0.09, 0.6, 0.0, 0.8, 3.0, 1.8 });
    Noise noise (77);
    Filter low;
    low.set (900.0, 0.7);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += (float) (low.process (noise.next()).low * 0.8 * decay (timeOf ((int) i), 0.35));
    return out;
}

//==============================================================================
void addSound (std::vector<Sound>& sounds, const char* folder, const char* name,
               std::function<std::vector<float>()> render)
{
    // Only the closure is stored here; no samples exist until someone calls it, so listing the kit
    // stays cheap.
    sounds.push_back ({ folder, name, std::move (render) });
}

void addKicks (std::vector<Sound>& sounds)
{
    // Kicks: start Hz, end Hz, pitch fall, level fall (s), hold, click, drive, length; the names promise the tails.
    addSound (sounds, "Kicks", "Kick 01 Deep", [] { return kick ({ 150, 46, 0.045, 0.09, 0.02, 0.25, 1.2, 0.9 }); });
    addSound (sounds, "Kicks", "Kick 02 Punchy", [] { return kick ({ 230, 55, 0.025, 0.045, 0.0, 0.5, 2.0, 0.5 }); });
    addSound (sounds, "Kicks", "Kick 03 Long Boom", [] { return kick ({ 110, 42, 0.06, 0.3, 0.05, 0.1, 1.0, 1.8 }); });
    addSound (sounds, "Kicks", "Kick 04 Tight", [] { return kick ({ 280, 65, 0.012, 0.03, 0.0, 0.6, 1.5, 0.3 }); });
    addSound (sounds, "Kicks", "Kick 05 Hard", [] { return kick ({ 300, 52, 0.03, 0.05, 0.01, 0.4, 5.0, 0.5 }); });
    addSound (sounds, "Kicks", "Kick 06 Round", [] { return kick ({ 130, 58, 0.04, 0.065, 0.01, 0.05, 1.0, 0.6 }); });
    addSound (sounds, "Kicks", "Kick 07 Clicky", [] { return kick ({ 400, 60, 0.008, 0.035, 0.0, 0.8, 2.0, 0.35 }); });
    addSound (sounds, "Kicks", "Kick 08 Sub", [] { return kick ({ 90, 38, 0.08, 0.2, 0.03, 0.0, 1.0, 1.3 }); });
    addSound (sounds, "Kicks", "Kick 09 Gritty", [] { return kick ({ 200, 50, 0.035, 0.05, 0.0, 0.3, 8.0, 0.6 }); });
    // The extra last number is crushHold: each fourth sample is kept and repeated, after
    // saturation, at 8 bits.
    addSound (sounds, "Kicks", "Kick 10 Lo-Fi", [] { return kick ({ 170, 52, 0.04, 0.07, 0.0, 0.2, 1.5, 0.6, 4 }); });
}

void addSnares (std::vector<Sound>& sounds)
{
    // Snares: the head's modes, their fall, the bend, the wires' band, fall and hold, head and wire levels, drive.
    addSound (sounds, "Snares", "Snare 01 Classic",
              [] {
                  // The numbers after the drive are the length in seconds and the noise seed; each
                  // snare has a seed of its own, so their wires differ.
                  return snare ({ { 185, 232, 247 }, 0.06, 1.25, 1500, 9000, 0.04, 0.0, 1.0, 1.12, 1.2, 0.5, 11 });
              });
    addSound (sounds, "Snares", "Snare 02 Tight",
              [] {
                  return snare ({ { 198, 238, 0 }, 0.04, 1.2, 2200, 10000, 0.028, 0.0, 1.0, 1.12, 1.4, 0.35, 12 });
              });
    addSound (sounds, "Snares", "Snare 03 Fat",
              [] {
                  return snare ({ { 160, 196, 236 }, 0.085, 1.4, 900, 7000, 0.055, 0.0, 1.0, 1.0, 2.0, 0.6, 13 });
              });
    addSound (sounds, "Snares", "Snare 04 Bright",
              [] {
                  return snare ({ { 195, 249, 0 }, 0.045, 1.15, 4000, 15000, 0.05, 0.0, 0.8, 1.75, 1.0, 0.5, 14 });
              });
    addSound (sounds, "Snares", "Snare 05 Noisy",
              [] {
                  return snare ({ { 175, 221, 0 }, 0.04, 1.0, 1200, 12000, 0.06, 0.0, 0.7, 2.0, 1.0, 0.6, 15 });
              });
    addSound (sounds, "Snares", "Snare 06 Piccolo",
              [] {
                  return snare ({ { 199, 241, 250 }, 0.045, 1.1, 3000, 14000, 0.035, 0.0, 1.0, 1.25, 1.3, 0.4, 16 });
              });
    addSound (sounds, "Snares", "Snare 07 Trap",
              [] {
                  return snare ({ { 170, 214, 243 }, 0.07, 1.6, 1800, 11000, 0.05, 0.0, 1.0, 1.38, 1.6, 0.6, 17 });
              });
    addSound (sounds, "Snares", "Snare 08 Lo-Fi",
              [] {
                  return snare ({ { 182, 226, 0 }, 0.06, 1.3, 1200, 6000, 0.045, 0.0, 1.0, 1.12, 1.8, 0.5, 18, 3 });
              });
    addSound (sounds, "Snares", "Snare 09 Soft",
              [] {
                  return snare ({ { 165, 207, 238 }, 0.05, 1.0, 800, 5000, 0.06, 0.0, 0.9, 1.0, 1.0, 0.6, 19 });
              });
    addSound (sounds, "Snares", "Snare 10 Gated",
              [] {
                  return snare ({ { 178, 219, 0 }, 0.07, 1.4, 1000, 9000, 0.012, 0.09, 1.0, 1.25, 1.5, 0.4, 20 });
              });
}

void addClaps (std::vector<Sound>& sounds)
{
    // Claps: bursts, spacing, band centre and Q, burst fall, room fall and colour, length.
    addSound (sounds, "Claps", "Clap 01 Classic",
              [] {
                  return clap ({ 4, 0.009, 1100, 1.5, 0.0035, 0.03, 1600, 0.4, 21 });
              });
    addSound (sounds, "Claps", "Clap 02 Tight",
              [] {
                  return clap ({ 3, 0.006, 1500, 2.5, 0.003, 0.02, 2500, 0.3, 22 });
              });
    addSound (sounds, "Claps", "Clap 03 Big Room",
              [] {
                  return clap ({ 5, 0.011, 900, 1.0, 0.004, 0.06, 700, 0.6, 23 });
              });
    addSound (sounds, "Claps", "Clap 04 Bright",
              [] {
                  return clap ({ 4, 0.008, 2600, 3.0, 0.0035, 0.025, 5000, 0.35, 24 });
              });
    addSound (sounds, "Claps", "Clap 05 Snap",
              [] {
                  // A single burst needs no spacing. The last number is toneHz, a brief 1800 Hz
                  // tone that gives the finger snap its pitch.
                  return clap ({ 1, 0.0, 3200, 4.0, 0.006, 0.02, 6000, 0.3, 25, 1800 });
              });
    addSound (sounds, "Claps", "Clap 06 Lo-Fi",
              [] {
                  return clap ({ 4, 0.010, 800, 0.8, 0.004, 0.035, 1200, 0.4, 26, 0, 3 });
              });
}

/** A hat or cymbal of the kit. */
struct MetalSound
{
    const char* folder;
    const char* name;
    // Holds the finished recipe, as partialSet() runs while the program's globals are being set
    // up. For that reason catalogue() must not be called from the set-up of another file's
    // globals, when this table may still be blank.
    Metal recipe;
};

// Hats: partials of their own, a band and a resonance, a low cut, and highs that die sooner than the rest. Cymbals
// ring-modulate two banks of their own, with wide bands and low cuts that keep the mids.
const MetalSound metalSounds[] = {
    { "Closed Hats",
      "Closed Hat 01 Classic",
      { .partials = partialSet (330, 31),
        .noise = 0.15,
        .bandHz = 10000,
        .q = 1.2,
        .peakHz = 4200,
        .peakLevel = 0.6,
        .lowCut = 3500,
        .tau = 0.04,
        .splitHz = 9000,
        .seconds = 0.35,
        .seed = 31 } },
    { "Closed Hats",
      "Closed Hat 02 Tight",
      { .partials = partialSet (520, 32),
        .noise = 0.1,
        .bandHz = 12500,
        .q = 4.0,
        .air = 0.05,
        .lowCut = 8000,
        .tau = 0.018,
        .splitHz = 11000,
        .highShare = 0.6,
        .seconds = 0.2,
        .seed = 32 } },
    { "Closed Hats",
      "Closed Hat 03 Bright",
      { .partials = partialSet (610, 33),
        .noise = 0.3,
        .bandHz = 15000,
        .q = 0.7,
        .air = 0.6,
        .lowCut = 6000,
        .tau = 0.035,
        .splitHz = 12000,
        .highShare = 0.7,
        .seconds = 0.3,
        .seed = 33 } },
    { "Closed Hats",
      "Closed Hat 04 Dark",
      { .partials = partialSet (240, 34),
        .noise = 0.1,
        .bandHz = 7000,
        .q = 2.0,
        .peakHz = 4600,
        .peakQ = 8.0,
        .peakLevel = 0.8,
        .lowCut = 3200,
        .tau = 0.05,
        .splitHz = 6000,
        .highShare = 0.4,
        .seconds = 0.4,
        .seed = 34 } },
    { "Closed Hats",
      "Closed Hat 05 Noise",
      { .partials = partialSet (400, 35),
        .noise = 0.9,
        .bandHz = 7000,
        .q = 0.5,
        .air = 0.8,
        .lowCut = 2500,
        .tau = 0.03,
        .splitHz = 9000,
        .seconds = 0.3,
        .seed = 35 } },
    { "Closed Hats",
      "Closed Hat 06 Metallic",
      { .partials = partialSet (450, 36),
        .noise = 0.0,
        .bandHz = 7500,
        .q = 6.0,
        .peakHz = 11500,
        .peakQ = 10.0,
        .peakLevel = 0.7,
        .air = 0.05,
        .lowCut = 3500,
        .tau = 0.045,
        .seconds = 0.4,
        .seed = 36 } },
    { "Closed Hats",
      "Closed Hat 07 Crisp",
      { .partials = partialSet (700, 37),
        .noise = 0.5,
        .bandHz = 9000,
        .q = 1.6,
        .peakHz = 16000,
        .peakQ = 3.0,
        .peakLevel = 0.8,
        .air = 0.1,
        .lowCut = 6000,
        .tau = 0.028,
        .splitHz = 10000,
        .highShare = 0.4,
        .seconds = 0.3,
        .seed = 37 } },
    { "Closed Hats",
      "Closed Hat 08 Lo-Fi",
      { .partials = partialSet (300, 38),
        .noise = 0.2,
        .bandHz = 6500,
        .q = 1.0,
        .lowCut = 3000,
        .tau = 0.04,
        .splitHz = 7000,
        .seconds = 0.4,
        .seed = 38,
        .crushHold = 2 } },
    { "Open Hats",
      "Open Hat 01 Classic",
      { .partials = partialSet (350, 41),
        .noise = 0.15,
        .bandHz = 9000,
        .q = 1.4,
        .peakHz = 5200,
        .peakLevel = 0.5,
        .lowCut = 4000,
        .tau = 0.22,
        .splitHz = 9000,
        .seconds = 1.5,
        .seed = 41 } },
    { "Open Hats",
      "Open Hat 02 Long",
      { .partials = partialSet (260, 42),
        .noise = 0.05,
        .bandHz = 4500,
        .q = 3.0,
        .peakHz = 12500,
        .peakQ = 4.0,
        .peakLevel = 0.6,
        .air = 0.1,
        .lowCut = 1500,
        .tau = 0.35,
        .splitHz = 7000,
        .highShare = 0.35,
        .seconds = 2.0,
        .seed = 42 } },
    { "Open Hats",
      "Open Hat 03 Short",
      { .partials = partialSet (480, 43),
        .noise = 0.2,
        .bandHz = 8000,
        .q = 4.0,
        .peakHz = 13000,
        .peakQ = 6.0,
        .peakLevel = 0.7,
        .air = 0.05,
        .lowCut = 5000,
        .tau = 0.1,
        .splitHz = 10000,
        .seconds = 0.8,
        .seed = 43 } },
    { "Open Hats",
      "Open Hat 04 Bright",
      { .partials = partialSet (650, 44),
        .noise = 0.1,
        .bandHz = 15000,
        .q = 0.7,
        .air = 0.3,
        .lowCut = 8500,
        .tau = 0.2,
        .splitHz = 12000,
        .highShare = 0.6,
        .seconds = 1.4,
        .seed = 44 } },
    { "Open Hats",
      "Open Hat 05 Noise",
      { .partials = partialSet (400, 45),
        .noise = 0.95,
        .bandHz = 6500,
        .q = 0.5,
        .air = 0.8,
        .lowCut = 2500,
        .tau = 0.18,
        .splitHz = 9000,
        .highShare = 0.45,
        .seconds = 1.3,
        .seed = 45 } },
    { "Open Hats",
      "Open Hat 06 Sizzle",
      { .partials = partialSet (560, 46),
        .ringPartials = partialSet (780, 146),
        .noise = 0.4,
        .bandHz = 10500,
        .q = 2.0,
        .peakHz = 3300,
        .peakQ = 5.0,
        .peakLevel = 0.4,
        .lowCut = 2800,
        .tau = 0.06,
        .tau2 = 0.35,
        .splitHz = 9000,
        .highShare = 0.3,
        .seconds = 1.8,
        .seed = 46 } },
    { "Cymbals",
      "Crash 01 Bright",
      { .partials = partialSet (410, 71),
        .ringPartials = partialSet (290, 171),
        .noise = 0.45,
        .bandHz = 7000,
        .q = 0.6,
        .lowCut = 450,
        .tau = 0.5,
        .tau2 = 0.9,
        .splitHz = 5000,
        .highShare = 0.35,
        .seconds = 2.8,
        .seed = 71 } },
    { "Cymbals",
      "Crash 02 Dark",
      { .partials = partialSet (230, 72),
        .ringPartials = partialSet (170, 172),
        .noise = 0.5,
        .bandHz = 3200,
        .q = 0.7,
        .peakHz = 900,
        .peakQ = 3.0,
        .peakLevel = 0.4,
        .lowCut = 300,
        .tau = 0.6,
        .tau2 = 1.0,
        .splitHz = 3500,
        .highShare = 0.3,
        .seconds = 2.8,
        .seed = 72 } },
    { "Cymbals",
      "Ride 01 Classic",
      { .partials = partialSet (520, 73),
        .ringPartials = partialSet (610, 173),
        .noise = 0.15,
        .bandHz = 5500,
        .q = 2.0,
        .peakHz = 2400,
        .peakQ = 8.0,
        .peakLevel = 0.7,
        .air = 0.15,
        .lowCut = 600,
        .tau = 0.25,
        .tau2 = 0.9,
        .splitHz = 6000,
        .highShare = 0.4,
        .seconds = 2.5,
        .seed = 73 } },
    { "Cymbals",
      "China 01",
      { .partials = partialSet (330, 75),
        .ringPartials = partialSet (455, 175),
        .noise = 0.35,
        .bandHz = 2600,
        .q = 1.5,
        .peakHz = 6500,
        .peakQ = 2.0,
        .peakLevel = 0.5,
        .lowCut = 400,
        .tau = 0.35,
        .tau2 = 0.6,
        .splitHz = 3000,
        .highShare = 0.3,
        .seconds = 2.5,
        .seed = 75 } },
    { "Cymbals",
      "Splash 01",
      { .partials = partialSet (700, 76),
        .ringPartials = partialSet (380, 176),
        .noise = 0.5,
        .bandHz = 9000,
        .q = 1.0,
        .air = 0.5,
        .lowCut = 1000,
        .tau = 0.2,
        .tau2 = 0.35,
        .splitHz = 7000,
        .highShare = 0.4,
        .seconds = 1.6,
        .seed = 76 } },
};

// Adds the table's sounds of one folder in table order; a folder name that matches none adds
// nothing. Capturing the recipe by reference is sound because the table lives as long as the
// program. A recipe held in a local variable would have to be copied into the closure instead.
void addMetal (std::vector<Sound>& sounds, const char* folder)
{
    for (const auto& sound : metalSounds)
        if (juce::String (sound.folder) == folder)
            addSound (sounds, sound.folder, sound.name, [&recipe = sound.recipe] { return metal (recipe); });
}

void addToms (std::vector<Sound>& sounds)
{
    addSound (sounds, "Toms", "Tom 01 Floor", [] { return tom ({ 110, 65, 0.06, 0.3, 0.3, 1.2, 51 }); });
    addSound (sounds, "Toms", "Tom 02 Low", [] { return tom ({ 130, 82, 0.05, 0.26, 0.3, 1.1, 52 }); });
    addSound (sounds, "Toms", "Tom 03 Mid", [] { return tom ({ 180, 120, 0.05, 0.22, 0.3, 0.9, 53 }); });
    addSound (sounds, "Toms", "Tom 04 High", [] { return tom ({ 260, 175, 0.04, 0.18, 0.3, 0.8, 54 }); });
    addSound (sounds, "Toms", "Tom 05 Electronic", [] { return tom ({ 420, 110, 0.08, 0.28, 0.05, 1.2, 55 }); });
    addSound (sounds, "Toms", "Tom 06 Tight", [] { return tom ({ 300, 220, 0.02, 0.1, 0.4, 0.5, 56 }); });
    addSound (sounds, "Toms", "Tom 07 Deep Synth", [] { return tom ({ 200, 70, 0.12, 0.35, 0.05, 1.4, 57 }); });
}

void addPercussion (std::vector<Sound>& sounds)
{
    addSound (sounds, "Percussion", "Rim 01 Shot", [] { return rimShot(); });
    addSound (sounds, "Percussion", "Cowbell 01 Classic", [] { return cowbell (540.0, 800.0, 0.09); });
    addSound (sounds, "Percussion", "Cowbell 02 High", [] { return cowbell (720.0, 1070.0, 0.06); });
    addSound (sounds, "Percussion", "Clave 01 Wood", [] { return fm ({ 2500, 1.0, 0.5, 0.01, 0.025, 0.25 }); });
    addSound (sounds, "Percussion", "Shaker 01 Short", [] { return shaker (5000.0, 0.03, 2, 0.025, 0.0, 61); });
    addSound (sounds, "Percussion", "Tambourine 01", [] { return shaker (4000.0, 0.06, 3, 0.02, 0.8, 62); });
    // The seventh number is the bend: the skin starts at 330 * 1.25, about 413 Hz, and settles at
    // 330 Hz, like a struck drum head relaxing.
    addSound (sounds, "Percussion", "Conga 01 High", [] { return fm ({ 330, 1.5, 1.2, 0.008, 0.12, 0.9, 1.25 }); });
    addSound (sounds, "Percussion", "Conga 02 Low", [] { return fm ({ 220, 1.5, 1.2, 0.008, 0.16, 1.2, 1.25 }); });
    addSound (sounds, "Percussion", "Bongo 01", [] { return fm ({ 480, 1.41, 1.5, 0.006, 0.08, 0.6, 1.15 }); });
    addSound (sounds, "Percussion", "Woodblock 01", [] { return fm ({ 1100, 2.76, 1.8, 0.004, 0.035, 0.3 }); });
    addSound (sounds, "Percussion", "Triangle 01", [] { return triangleBell(); });
    addSound (sounds, "Percussion", "Bell 01 FM", [] { return fm ({ 880, 3.5, 4.0, 0.15, 0.4, 2.2 }); });
}

void addEffects (std::vector<Sound>& sounds)
{
    addSound (sounds, "Effects", "FX 01 Zap", [] { return fm ({ 120, 1.0, 2.0, 0.05, 0.12, 0.9, 25.0 }); });
    addSound (sounds, "Effects", "FX 02 Laser Down", [] { return fm ({ 300, 0.5, 3.0, 0.2, 0.25, 1.6, 8.0 }); });
    addSound (sounds, "Effects", "FX 03 Noise Sweep", [] { return sweep ({ 9000, 300, 0.25, 3.0, 0.3, 1.8, 81 }); });
    addSound (sounds, "Effects", "FX 04 Impact", [] { return impact(); });
    addSound (sounds, "Effects", "FX 05 Glitch", [] { return glitch(); });
    addSound (sounds, "Effects", "FX 06 Blip", [] { return fm ({ 1760, 2.0, 1.0, 0.02, 0.04, 0.35 }); });
}

// Sets the order of the kit, which follows that of folders(). The metal table is read three times
// so that toms and percussion can stand between hats and cymbals. Ride 02 comes from the FM
// renderer and is therefore added by hand after the table's cymbals.
std::vector<Sound> buildCatalogue()
{
    std::vector<Sound> sounds;
    addKicks (sounds);
    addSnares (sounds);
    addClaps (sounds);
    addMetal (sounds, "Closed Hats");
    addMetal (sounds, "Open Hats");
    addToms (sounds);
    addPercussion (sounds);
    addMetal (sounds, "Cymbals");
    addSound (sounds, "Cymbals", "Ride 02 Bell", [] { return fm ({ 1480, 2.41, 3.0, 0.3, 0.45, 2.2 }); });
    addEffects (sounds);
    return sounds;
}

/** Removes the offset an asymmetric wave builds up; the corner sits far below any drum's fundamental. */
void blockDc (std::vector<float>& samples)
{
    // The feedback of a one-pole high-pass with its corner at 5 Hz, about 0.99935 at 48 kHz. The
    // closer it is to 1, the lower the corner and the longer the filter takes to settle.
    const auto r = 1.0 - twoPi * 5.0 / sampleRate;
    double previousIn = 0, previousOut = 0;
    for (auto& s : samples)
    {
        // The running values stay in double precision, and only the stored sample is rounded to
        // float, so rounding errors do not circulate in the feedback.
        const auto out = s - previousIn + r * previousOut;
        previousIn = s;
        previousOut = out;
        s = (float) out;
    }
}

// The highest magnitude among the samples themselves, 0 for an empty buffer.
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
    // 66 dB is a factor of about 0.0005. In a fully silent buffer the threshold is 0 and no sample
    // lies below it, so nothing is trimmed; otherwise the loop stops at the latest with one sample
    // left.
    const auto threshold = peakOf (samples) * std::pow (10.0f, -66.0f / 20.0f);
    auto last = samples.size();
    while (last > 1 && std::abs (samples[last - 1]) < threshold)
        --last;

    // Keeps 3 ms past the last audible sample, but never more than there is.
    const auto length = std::min (samples.size(), last + (size_t) samplesFor (0.003));
    samples.resize (length);

    // A sound still ringing when its time is up fades over its last fifth; one that died away barely notices it.
    const auto fade = std::max (length / 5, std::min (length / 4, (size_t) samplesFor (0.006)));
    // At 48 kHz, 48000 samples fade over 9600, the fifth. A tiny sound of 1000 takes the other
    // branch: the smaller of 250 and 288, so 250. In the last step x is 1 and the cosine -1, which
    // makes the final sample 0.
    for (size_t i = 0; i < fade; ++i)
    {
        const auto x = (double) (i + 1) / (double) fade;
        samples[length - fade + i] *= (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x));
    }
}

/** A fraction of a millisecond of fade-in, so a hit starting on a high sample does not step out of silence. */
void softenOnset (std::vector<float>& samples)
{
    // At 48 kHz this is 14 samples: the first becomes 0, the next 1/14 of itself and so on, too
    // short to dull the attack.
    const auto length = std::min (samples.size(), (size_t) samplesFor (0.0003));
    for (size_t i = 0; i < length; ++i)
        samples[i] *= (float) i / (float) length;
}

// blockDc() comes before the fades, and those shift the average again, so the remainder is taken
// out here without another filter, which would leave a new tail behind.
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
    // Catches silent and empty buffers. For an empty one the mean above is 0 / 0, and returning
    // here keeps that value from being used.
    if (weightSum <= 0)
        return;
    // Scaled so that the corrections add up to the sum of the samples. For { 0.5, -0.1 } the sum
    // is 0.4 and the weight 0.6, so perLevel is 0.667; the samples become 0.167 and -0.167, which
    // cancel. Samples at 0, such as the faded ends, stay at 0.
    const auto perLevel = mean * (double) samples.size() / weightSum;
    for (auto& s : samples)
        s = (float) (s - perLevel * std::abs (s));
}

/** The highest magnitude of the band-limited wave the samples stand for, looked for at three points between each
    pair of samples (Lanczos interpolation, 12 lobes); the sample peak understates it by up to 3 dB. */
double interSamplePeak (const std::vector<float>& samples)
{
    constexpr int lobes = 12;
    const auto lanczos = [] (double x)
    {
        const auto pi = juce::MathConstants<double>::pi;
        return std::abs (x) < 1.0e-12 ? 1.0 : lobes * std::sin (pi * x) * std::sin (pi * x / lobes) / (pi * pi * x * x);
    };
    // One row per position, at 1/4, 1/2 and 3/4 of the way to the next sample, each with weights
    // for the 24 samples around it. The distances stay within 11.75, inside the window's 12, so
    // the formula needs no cut-off of its own.
    std::array<std::array<double, 2 * lobes>, 3> weights {};
    for (size_t phase = 0; phase < weights.size(); ++phase)
        for (int k = 0; k < 2 * lobes; ++k)
            weights[phase][(size_t) k] = lanczos ((double) (phase + 1) / 4.0 + (double) (lobes - 1 - k));

    // Starting from the sample peak means the result can never be lower than peakOf().
    double top = peakOf (samples);
    const auto count = (int) samples.size();
    // Between two samples both under a quarter of the peak the wave would need 12 dB of overshoot to matter; no
    // drum comes near that, and skipping them saves most of the work on a decaying sound.
    const auto worthLooking = 0.25f * (float) top;
    for (int i = 0; i < count; ++i)
    {
        // The last sample has no right-hand neighbour and is judged alone.
        if (std::abs (samples[(size_t) i]) < worthLooking
            && (i + 1 >= count || std::abs (samples[(size_t) i + 1]) < worthLooking))
            continue;
        for (const auto& w : weights)
        {
            double sum = 0;
            // k = 0 stands for the sample 11 places before i. The bounds leave out places before
            // the start and after the end, which amounts to silence around the sound.
            for (int k = std::max (0, lobes - 1 - i); k < 2 * lobes && i - (lobes - 1) + k < count; ++k)
                sum += w[(size_t) k] * samples[(size_t) (i - (lobes - 1) + k)];
            top = std::max (top, std::abs (sum));
        }
    }
    return top;
}

/** The loudest 400 ms, K-weighted (the ear's response: a shelf above 1.5 kHz, a cut under 40 Hz), in LUFS. */
double loudestWindow (const std::vector<float>& samples)
{
    // The two stages' coefficients at 48 kHz.
    const std::array<double, 5> shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                        0.73248077421585 };
    // Both sets belong to one sample rate. If sampleRate were changed they would have to be worked
    // out anew, or the weighting would move up or down in frequency and the folders' loudness with
    // it.
    const std::array<double, 5> highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    std::array<double, 4> stateA {}, stateB {};
    const auto run = [] (const std::array<double, 5>& c, std::array<double, 4>& z, double x)
    {
        // A second-order filter that remembers its last two inputs in z[0] and z[1] and its last
        // two outputs in z[2] and z[3]. The new memory is built completely before it is assigned,
        // so the old values shift correctly. Each stage needs its own state array.
        const auto y = c[0] * x + c[1] * z[0] + c[2] * z[1] - c[3] * z[2] - c[4] * z[3];
        z = { x, z[0], y, z[2] };
        return y;
    };

    const auto window = (size_t) samplesFor (0.4), hop = (size_t) samplesFor (0.01);
    std::vector<double> squares;
    for (auto s : samples)
    {
        const auto y = run (highPass, stateB, run (shelf, stateA, s));
        squares.push_back (y * y);
    }
    // Pads short sounds with silence to one full window, so the loop below runs at least once. A
    // hit of 0.2 s is thus averaged over 0.4 s and reads 3 dB lower than the same level held
    // throughout, and renderFinished() turns it up accordingly.
    squares.resize (std::max (squares.size(), window), 0.0);

    double loudest = 0;
    for (size_t start = 0; start + window <= squares.size(); start += hop)
    {
        double sum = 0;
        for (auto i = start; i < start + window; ++i)
            sum += squares[i];
        loudest = std::max (loudest, sum / (double) window);
    }
    // Converts the mean square to LUFS with the standard's offset: 0.1 gives -10.691. The tiny
    // addend keeps the logarithm finite, so silence reads about -200.
    return -0.691 + 10.0 * std::log10 (loudest + 1.0e-20);
}

void scaleBy (std::vector<float>& samples, double gain)
{
    for (auto& s : samples)
        s = (float) (s * gain);
}

/** How loud each folder's sounds are made, so that swapping one for another in a track keeps the mix. */
double loudnessTarget (const juce::String& folder)
{
    static const std::map<juce::String, double> targets { { "Kicks", -15.0 },      { "Snares", -16.0 },
                                                          { "Claps", -20.0 },      { "Closed Hats", -22.0 },
                                                          { "Open Hats", -19.0 },  { "Toms", -11.0 },
                                                          { "Percussion", -19.0 }, { "Cymbals", -16.0 },
                                                          { "Effects", -14.0 } };
    const auto found = targets.find (folder);
    // A folder missing from the table gets a middle value instead of failing, so a misspelt name
    // shows only as a sound at the wrong level.
    return found != targets.end() ? found->second : -18.0;
}
} // namespace

// Builds the list at the first call and returns the same one from then on, so references to its
// entries stay valid until the program ends.
const std::vector<Sound>& catalogue()
{
    static const auto sounds = buildCatalogue();
    return sounds;
}

const juce::StringArray& folders()
{
    // These names have to agree letter for letter with those given to addSound() and with the keys
    // in loudnessTarget().
    static const juce::StringArray names { "Kicks", "Snares",     "Claps",   "Closed Hats", "Open Hats",
                                           "Toms",  "Percussion", "Cymbals", "Effects" };
    return names;
}

// The order matters. An offset would hold the tail above the trimming threshold, so blockDc()
// comes first; the fades change the average, so removeMean() follows them; and loudness is
// measured last, on the sound as it will be heard.
std::vector<float> renderFinished (const Sound& sound)
{
    auto samples = sound.render();
    blockDc (samples);
    softenOnset (samples);
    trimTail (samples);
    removeMean (samples);

    // The folder's loudness. A sound whose peaks stand too far above its body for that gets them rounded off, a few
    // rounds at most; what still passes the ceiling then brings the whole sound down.
    const auto target = loudnessTarget (sound.folder);
    const auto ceiling = juce::Decibels::decibelsToGain (truePeakCeiling);
    // Rounding off peaks also costs loudness, so each round measures and scales again before it
    // checks the peaks. The tanh keeps the samples under the ceiling, taking one at the ceiling to
    // 0.76 of it, while quiet ones pass almost unchanged; the wave between samples may still go
    // over.
    for (int round = 0; round < 4; ++round)
    {
        scaleBy (samples, juce::Decibels::decibelsToGain (target - loudestWindow (samples)));
        if (interSamplePeak (samples) <= ceiling)
            break;
        for (auto& s : samples)
            s = (float) (ceiling * std::tanh (s / ceiling));
    }
    // The gain is capped at 1, so this step can only turn the sound down; a sound that needs it
    // ends below its loudness target. The small floor avoids a division by 0 for a silent sound.
    scaleBy (samples, std::min (1.0, ceiling / std::max (interSamplePeak (samples), 1.0e-9)));
    return samples;
}

bool writeWav (const std::vector<float>& samples, const juce::File& file)
{
    // An existing file has to go first because JUCE's file stream appends to what is already
    // there, which would leave the old audio in front.
    if (! file.getParentDirectory().createDirectory() || (file.exists() && ! file.deleteFile()))
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // Mono, 24 bit. The writer takes over the stream only when it is created successfully, so
    // until that is checked the stream stays with its own pointer and is freed on the early
    // return.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    // One pointer per channel, hence the array of one. The writer completes the WAV header when it
    // is destroyed on leaving this function, so the file is ready to read only after the return.
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace GxKitSynth
