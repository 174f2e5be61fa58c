#include "core/GxSampleBase.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation of this test program passes through here; those made on a thread while it is armed are counted.
namespace
{
thread_local bool countingArmed = false;
std::atomic<int> armedAllocations { 0 };

void* allocate (std::size_t size)
{
    if (countingArmed)
        ++armedAllocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}

void* operator new[] (std::size_t size)
{
    return allocate (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
/** Counts the notes without keeping them, so that the output itself allocates nothing. */
class GxCountingMidiOutput final : public GxTrackMidiOutput
{
public:
    int getTrackChannel (int track) const override { return track + 1; }
    void sendTrackMidi (int, const juce::MidiBuffer& events, double) override { count += events.getNumEvents(); }
    void sendTrackMessageNow (int, const juce::MidiMessage&) override {}
    bool takeAllNotesOffRequest() override { return false; }

    int count = 0;
};

class GxProcessorAllocationTest : public testing::TestWithParam<bool>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    GxProcessorAllocationTest() : runner (GetParam())
    {
        runner.processor->setTrackMidiOutput (&counter);
        armedAllocations = 0;
    }

    ~GxProcessorAllocationTest() override { runner.processor->setTrackMidiOutput (nullptr); }

    /** A one-second stereo noise file, so that the voice really resamples and mixes something. */
    void writeSample (const juce::File& file)
    {
        juce::AudioBuffer<float> noise (2, (int) rate);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    /** Renders blocks as a host does, with a note and a system-exclusive message coming in each block. */
    void renderBlocks (int numBlocks, bool armed)
    {
        juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };

        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
            midi.addEvent (sysex, (int) sizeof (sysex), 9);
            runner.host.set (hostPosition, 120.0);
            hostPosition += blockSize;

            const juce::ScopedLock sl (runner.processor->getCallbackLock());
            countingArmed = armed;
            runner.processor->processBlock (block, midi);
            countingArmed = false;
        }
    }

    GxTempFolder folder;
    GxProcessorRunner runner;
    GxCountingMidiOutput counter;
    juce::int64 hostPosition = 0;
};

TEST_P (GxProcessorAllocationTest, SteadyStateBlocksAllocateNothing)
{
    writeSample (folder / "noise.wav");
    auto audio = GxSampleBase::decodeFile (runner.processor->manager.formatManager, folder / "noise.wav");
    ASSERT_NE (audio, nullptr);

    for (int t = 0; t < 8; ++t)
    {
        auto& track = runner.track (t);
        track.sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
        runner.activateSteps (t, 16, 5, (juce::uint8) (10 * t), 100);
        for (juce::uint8 s = 0; s < 16; ++s)
        {
            track.setStepPitch (s, (juce::uint8) (48 + s));
            track.setStepPan (s, (juce::int8) (s * 6 - 45));
        }
        track.setShuffle (t * 12.0);
        track.setPan ((juce::int8) (t * 10 - 35));
    }
    runner.track (6).setMute (true);

    runner.prepare (rate, blockSize);
    runner.playhead().setPlaying (true);

    // Two loops to settle, then two loops counted, with a mute and solo ramp and a volume ramp inside them.
    const auto blocksPerLoop = 16 * 6000 / blockSize + 1;
    renderBlocks (2 * blocksPerLoop, false);
    const auto notesBefore = counter.count;

    renderBlocks (blocksPerLoop, true);
    runner.track (2).setSolo (true);
    runner.track (3).setVolume (0.4f);
    renderBlocks (blocksPerLoop, true);

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_GT (counter.count - notesBefore, 8 * 16 * 8); // the pattern really played
    EXPECT_GT (runner.processor->masterPeakLeft.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Modes, GxProcessorAllocationTest, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& mode)
                          { return mode.param ? "FreeRunning" : "SyncedToHost"; });
} // namespace
