#pragma once

#include "core/GxSampleBase.h"

class GxManager;

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/** Runs the call once every benchmark has run, while JUCE still runs and before the benchmark's home is removed: what
    a benchmark keeps for later ones (a library with its folder watch and its store's thread) goes there, and never
    beside the end of the process. */
void gxAtTheEnd (std::function<void()> call);

/** The calling thread's processor time so far, in ms: a step's own work, without the time others took the core. */
double gxThreadCpuMs();

/** A one-second stereo noise file at the given rate, in a fresh temporary file; an empty File when it can't be
    written. The caller deletes it. */
juce::File gxWriteNoiseSampleFile (double sampleRate);

/** The sample index as the library writes it, of the entries given: half user samples, the rest favourites but for
    20 added folders, their paths in a few hundred kit folders of a music folder; every place remembers the file
    system it lies on. */
std::unique_ptr<juce::XmlElement> gxSampleIndexOf (int entries);

/** Rate of the synthesised drum kit: the common rate of sample libraries, played on 48 kHz devices. */
constexpr double gxDrumKitRate = 44100.0;

/** Eight drum-like sounds synthesised at gxDrumKitRate (kick, snare, closed and open hat, clap, low and high tom,
    rim), each between 60 and 500 ms long with a sharp attack and a decay, as a drum kit's samples are. Stereo kits
    differ a little between the sides, so nothing can take them for mono. Deterministic. */
std::array<GxSampleBase::AudioPtr, 8> gxMakeDrumKit (int channels);

/** A fingerprint of what a benchmarked case renders: 64-bit FNV-1a over its output, so that a change meant to make
    it faster can be shown to leave every bit of the output as it was. Run a benchmark program with "--fingerprint"
    to print each registered case's name and fingerprint instead of timing anything. */
struct GxFingerprint
{
    std::uint64_t hash = 14695981039346656037ull;

    void addBytes (const void* data, size_t numBytes) noexcept;
    void add (const float* samples, int numSamples) noexcept
    {
        addBytes (samples, sizeof (float) * (size_t) numSamples);
    }
};

/** Registers a case for "--fingerprint"; call it from a static initialiser. Returns true. */
bool gxRegisterFingerprint (std::string name, std::function<std::uint64_t()> render);

/** Adds the real-time counters of a block benchmark: seconds of audio per second of processing
    ("realTimeFactor"), and the share of one core a real-time stream takes ("corePercent"). */
void gxSetRateCounters (benchmark::State& state, double blockSeconds);

/** The busy block that the program's engine and the plug-in (hosted, and its engine bare) are timed on, so that their
    figures compare: eight tracks, every one of the first 16 steps playing eight hits, 1/16 at 120 BPM, in blocks of
    512 samples at 48 kHz. */
namespace GxBusyTracks
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double tempo = 120.0;
/** One 16-step loop: a sixteenth lasts 6000 samples at this tempo and rate. */
constexpr int blocksPerLoop = 16 * 6000 / blockSize;

/** Sets the first 16 steps of every track of the engine playing at density 5 (eight hits a step). */
void writePattern (GxManager& manager);

/** The state chunk of a fresh engine of the edition linked that holds the pattern, for an engine that can only be
    handed a state (a hosted plug-in). */
juce::MemoryBlock stateChunk();

/** Renders one loop, so that every voice has sounded and every buffer has reached its size; true when the blocks
    sent any note on. */
template <typename Render>
bool settle (Render&& render, const juce::MidiBuffer& midi)
{
    auto notes = 0;
    for (int i = 0; i < blocksPerLoop; ++i)
    {
        render();
        for (const auto metadata : midi)
            notes += metadata.getMessage().isNoteOn() ? 1 : 0;
    }
    return notes > 0;
}

/** The timed loop over render(), which fills buffer with one block; sets the rate counters. */
template <typename Render>
void timeBlocks (benchmark::State& state, Render&& render, const juce::AudioBuffer<float>& buffer)
{
    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    gxSetRateCounters (state, blockSize / sampleRate);
}
} // namespace GxBusyTracks
