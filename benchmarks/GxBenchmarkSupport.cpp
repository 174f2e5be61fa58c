/*
 * Makes the test data the audio benchmarks share and holds the main() that runs them. The noise
 * and the drum kit come from fixed seeds and the sample index from plain counting, so runs can be
 * compared with each other. Cases register themselves before main() starts, through static
 * initialisers. main() then writes the kit and leaves, or moves HOME to a temporary folder and
 * either prints the fingerprints or runs the benchmarks. The calls kept for the end run after
 * that, while JUCE is up and the folder still exists.
 */
#include "GxBenchmarkSupport.h"

#include "core/GxGlobal.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

juce::File gxWriteNoiseSampleFile (double sampleRate)
{
    const auto file = juce::File::createTempFile (".wav");
    juce::AudioBuffer<float> noise (2, (int) sampleRate);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()))
        return {};
    // The writer is destroyed on leaving, which completes the WAV header and closes the stream
    // before the caller opens the file.
    return file;
}

std::unique_ptr<juce::XmlElement> gxSampleIndexOf (int entries)
{
    // Spreads the entries over 300 folders by remainder: entry 650 becomes "Kit 50/Hit 650.wav".
    const auto samplePath = [] (int i) {
        return "/home/producer/Music/Sample Library/Kit " + juce::String (i % 300) + "/Hit " + juce::String (i)
               + ".wav";
    };

    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);
    const auto addList = [&] (const char* listTag, const char* itemTag, int from, int to, bool isFolder)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        items.reserve ((size_t) (to - from));
        for (int i = from; i < to; ++i)
        {
            items.push_back (std::make_unique<juce::XmlElement> (itemTag));
            items.back()->setAttribute ("fs", 0);
            items.back()->addTextElement (isFolder ? "/home/producer/Music/Added " + juce::String (i) : samplePath (i));
        }
        // Handed over in one go, because juce::XmlElement::addChildElement walks to the end of the
        // sibling list on each call, which would take quadratic time for a large index.
        GxXmlValues::appendChildren (*root->createNewChildElement (listTag), std::move (items));
    };
    // The ranges exclude their end: 1000000 entries give users 0 to 499999, favourites 500000 to
    // 999979 and 20 folders. The count must be at least 39, or the favourites' range would end
    // before it starts and reserve() would be asked for a huge size.
    addList ("User", "U", 0, entries / 2, false);
    addList ("Favorite", "F", entries / 2, entries - 20, false);
    addList ("Directories", "D", 0, 20, true);
    root->createNewChildElement ("FileSystems")->createNewChildElement ("S")->addTextElement ("/home ext4 /dev/sda2");
    return root;
}

std::array<GxSampleBase::AudioPtr, 8> gxMakeDrumKit (int channels)
{
    struct Voice
    {
        double seconds, startHz, endHz, noise, decay;
    };

    // Tone sweeping from startHz to endHz, mixed with noise, under an exponential decay (per second).
    const Voice voices[] = {
        { 0.50, 150.0, 45.0, 0.02, 9.0 },   // kick
        { 0.30, 220.0, 180.0, 0.70, 14.0 }, // snare
        { 0.06, 0.0, 0.0, 1.00, 60.0 },     // closed hat
        { 0.45, 0.0, 0.0, 1.00, 8.0 },      // open hat
        { 0.25, 0.0, 0.0, 0.90, 18.0 },     // clap
        { 0.45, 110.0, 80.0, 0.05, 8.0 },   // low tom
        { 0.35, 190.0, 150.0, 0.05, 10.0 }, // high tom
        { 0.08, 800.0, 700.0, 0.30, 45.0 }, // rim
    };

    std::array<GxSampleBase::AudioPtr, 8> kit;
    // One generator runs through all voices and channels, so the two sides get different noise,
    // and changing a voice's length or place changes the noise of every voice after it.
    juce::Random random (42);

    for (size_t v = 0; v < kit.size(); ++v)
    {
        const auto& voice = voices[v];
        auto audio = std::make_shared<GxSampleBase::Audio>();
        const auto length = (int) (voice.seconds * gxDrumKitRate);
        audio->buffer.setSize (channels, length);
        audio->sampleRate = gxDrumKitRate;
        audio->fileChannels = channels;

        for (int c = 0; c < channels; ++c)
        {
            auto phase = 0.0;
            auto* out = audio->buffer.getWritePointer (c);

            for (int i = 0; i < length; ++i)
            {
                const auto t = i / gxDrumKitRate;
                const auto hz = voice.startHz + (voice.endHz - voice.startHz) * t / voice.seconds;
                // The phase is summed sample by sample because the pitch moves: the kick falls
                // from 150 Hz to 97.5 Hz halfway and 45 Hz at its end. The sum keeps the wave
                // continuous throughout.
                phase += juce::MathConstants<double>::twoPi * hz / gxDrumKitRate;
                const auto tone = std::sin (phase + 0.3 * c);
                const auto noise = random.nextDouble() * 2.0 - 1.0;
                // Fades in over the first 32 samples (sample 16 has half the gain), so that the
                // sound starts from zero without a click.
                const auto attack = juce::jmin (1.0, i / 32.0);
                // The weights of tone and noise add up to 1, so no sample exceeds 0.8 in size.
                out[i] = (float) (0.8 * attack * std::exp (-voice.decay * t)
                                  * ((1.0 - voice.noise) * tone + voice.noise * noise));
            }
        }

        kit[v] = std::move (audio);
    }

    return kit;
}

// Continues from the current hash, so output added in several pieces gives the same result as in
// one, provided the order is the same. The product wraps at 64 bits, as FNV-1a intends.
void GxFingerprint::addBytes (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

void gxSetRateCounters (benchmark::State& state, double blockSeconds)
{
    const auto rendered = (double) state.iterations() * blockSeconds;
    state.counters["realTimeFactor"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
    // The rate divides by the measured time and the inversion then turns it over: 10 seconds of
    // audio in 0.5 seconds give 0.1 / 0.5 = 0.2, inverted to 5 percent.
    state.counters["corePercent"] =
        benchmark::Counter (rendered / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void GxBusyTracks::writePattern (GxManager& manager)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        for (juce::uint8 s = 0; s < 16; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.density = 5;
            manager.getTrack (t).setStep (s, step);
        }
    }
}

juce::MemoryBlock GxBusyTracks::stateChunk()
{
    GxProcessor processor;
    writePattern (processor.manager);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

namespace
{
// A static inside a function is built on first use, so registering works whichever file's static
// initialisers run first.
std::vector<std::pair<std::string, std::function<std::uint64_t()>>>& fingerprints()
{
    static std::vector<std::pair<std::string, std::function<std::uint64_t()>>> cases;
    return cases;
}
} // namespace

bool gxRegisterFingerprint (std::string name, std::function<std::uint64_t()> render)
{
    fingerprints().emplace_back (std::move (name), std::move (render));
    return true;
}

namespace
{
/** Writes the drum kit as eight 32-bit float WAV files into folder, for programs the benchmarks are compared with:
    the same samples to the bit. */
int writeDrumKit (const juce::File& folder, int channels)
{
    // Matched by index to the voices in gxMakeDrumKit(): both lists must keep the same order.
    const char* names[] = { "kick", "snare", "closed-hat", "open-hat", "clap", "low-tom", "high-tom", "rim" };
    const auto kit = gxMakeDrumKit (channels);

    if (! folder.createDirectory())
        return 1;

    for (size_t v = 0; v < kit.size(); ++v)
    {
        const auto file = folder.getChildFile (juce::String (v + 1) + "-" + names[v] + ".wav");
        // juce::FileOutputStream appends to an existing file, so an old one has to go first.
        file.deleteFile();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), gxDrumKitRate, (unsigned) channels, 32, {}, 0));

        if (writer == nullptr
            || ! writer->writeFromAudioSampleBuffer (kit[v]->buffer, 0, kit[v]->buffer.getNumSamples()))
            return 1;
    }

    return 0;
}
} // namespace

namespace
{
std::vector<std::function<void()>>& callsAtTheEnd()
{
    static std::vector<std::function<void()>> calls;
    return calls;
}
} // namespace

void gxAtTheEnd (std::function<void()> call)
{
    callsAtTheEnd().push_back (std::move (call));
}

int main (int argc, char** argv)
{
    // "--write-kit FOLDER CHANNELS": only writes the kit (benchmarks/export-vs-hydrogen uses it).
    if (argc == 4 && juce::String (argv[1]) == "--write-kit")
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        // A channel count of 0 or one that is no number becomes 1, and anything above 2 becomes 2.
        return writeDrumKit (juce::File (juce::String (argv[2])),
                             juce::jlimit (1, 2, juce::String (argv[3]).getIntValue()));
    }

    // The engine creates its library folders under HOME: a benchmark run must not touch the user's.
    const auto home = juce::File::createTempFile ("gx-benchmark-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // Where these are set they take precedence over HOME, and would lead back to the user's own
    // folders.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    // The inner scope shuts JUCE down before the temporary home is deleted.
    auto result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        // Takes the library's own flags out of argc and argv, so the checks below see only what is
        // left.
        benchmark::Initialize (&argc, argv);

        if (argc == 2 && juce::String (argv[1]) == "--fingerprint")
        {
            for (const auto& [name, render] : fingerprints())
                std::printf ("%s %016llx\n", name.c_str(), (unsigned long long) render());
        }
        else if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        // A call must not register another one here, as growing the list would invalidate this
        // loop.
        for (const auto& call : callsAtTheEnd())
            call();
        // Destroys what the calls captured now, rather than with the static list after JUCE has
        // gone.
        callsAtTheEnd().clear();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}

// Only the difference between two readings on the same thread is a duration. 2 s and 500000000 ns
// read as 2500 ms.
double gxThreadCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}
