/*
 * Drives the audio player with fake devices and a processor that records what reaches it. A device
 * start should prepare the processor with that device's rate and block size, each block should
 * pass through processBlock, and a stop should release it. The tests also cover the cases where no
 * processing may happen, and how late MIDI is fitted into a block. Devices are run by hand, so a
 * block happens exactly when a test asks for one.
 */
#include "standalone/GxStandaloneAudioProcessorPlayer.h"

#include "support/GxFakeAudioDevice.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Records what the player does to the processor. */
class GxRecordingProcessor final : public GxTestProcessor
{
public:
    const juce::String getName() const override { return "Recorder"; }
    void prepareToPlay (double rate, int block) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override { ++releaseCount; }

    using juce::AudioProcessor::processBlock;
    // Reads the first sample before overwriting the buffer, so a test sees what the player passed
    // in. The 0.5 written afterwards shows whether the output reached the device. The buffer needs
    // at least one channel and one sample.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++blockCount;
        // Stays true once set, so a play head given in any block is noticed.
        sawPlayHead = sawPlayHead || getPlayHead() != nullptr;
        channelsSeen = buffer.getNumChannels();
        firstValueSeen = buffer.getSample (0, 0);
        // Keeps the events of the latest block only.
        midiSeen.clear();
        for (const auto event : midi)
            midiSeen.emplace_back (event.samplePosition, event.getMessage().getNoteNumber());
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, buffer.getNumSamples());
    }

    bool producesMidi() const override { return false; }

    int prepareCount = 0, releaseCount = 0, blockCount = 0, channelsSeen = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    bool sawPlayHead = false;
    // Starts at a value no test expects, so reading 0 proves that a block ran and was silent on
    // entry.
    float firstValueSeen = -1.0f;
    std::vector<std::pair<int, int>> midiSeen;
};

class GxStandaloneAudioProcessorPlayerTest : public testing::Test
{
protected:
    // The device stops first, so that no callback is under way when the processor is detached.
    ~GxStandaloneAudioProcessorPlayerTest() override
    {
        device.stop();
        player.setProcessor (nullptr);
    }

    // Declared first and so destroyed last: the player and the device go before the processor they
    // work with.
    GxRecordingProcessor processor;
    GxStandaloneAudioProcessorPlayer player;
    GxFakeAudioDevice device { "Fake One", 48000.0, 256 };
};
} // namespace

TEST_F (GxStandaloneAudioProcessorPlayerTest, ProcessorIsPreparedOnlyOnceADeviceRuns)
{
    // No device has started, so there is no rate or block size to prepare with yet.
    player.setProcessor (&processor);
    EXPECT_EQ (processor.prepareCount, 0);
    EXPECT_FALSE (player.isProcessorPrepared());

    device.start (&player);
    EXPECT_EQ (processor.prepareCount, 1);
    EXPECT_EQ (processor.preparedRate, 48000.0);
    EXPECT_EQ (processor.preparedBlock, 256);
    EXPECT_TRUE (player.isProcessorPrepared());

    device.stop();
    EXPECT_EQ (processor.releaseCount, 1);
    EXPECT_FALSE (player.isProcessorPrepared());

    // Detaching after the stop must not release a second time what is no longer prepared.
    player.setProcessor (nullptr);
    EXPECT_EQ (processor.releaseCount, 1);
}

TEST_F (GxStandaloneAudioProcessorPlayerTest, NothingRunsWithoutAPreparedProcessor)
{
    // A block from a device whose start the player never saw, with a processor set: silence, no processBlock.
    player.setProcessor (&processor);
    // The call brings no channels, only a length of 64, so the block count is what shows that the
    // processor was left alone.
    player.audioDeviceIOCallbackWithContext (nullptr, 0, nullptr, 0, 64, {});
    EXPECT_EQ (processor.blockCount, 0);

    device.start (&player);
    device.runBlock (256, 0.25f);
    EXPECT_EQ (processor.blockCount, 1);
}

TEST_F (GxStandaloneAudioProcessorPlayerTest, StereoOutputsAreTheDeviceChannelsClearedFirstAndNoPlayHeadIsGiven)
{
    player.setProcessor (&processor);
    device.start (&player);
    // The 0.25 given to the device must not show up in the processor's buffer, which has to arrive
    // cleared.
    device.runBlock (256, 0.25f);

    EXPECT_EQ (processor.channelsSeen, 2);
    EXPECT_EQ (processor.firstValueSeen, 0.0f);
    EXPECT_FALSE (processor.sawPlayHead);
    // Index 255 is the last sample of the block, so the whole length has to reach the device.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (device.getOutput (channel)[255], 0.5f) << "channel " << channel;
}

TEST_F (GxStandaloneAudioProcessorPlayerTest, SuspendedProcessorGivesSilence)
{
    player.setProcessor (&processor);
    device.start (&player);
    processor.suspendProcessing (true);
    device.runBlock (256, 0.25f);

    // The processor would have written 0.5, so both the count and the zeros below show that it was
    // skipped.
    EXPECT_EQ (processor.blockCount, 0);
    for (int channel = 0; channel < 2; ++channel)
        for (const auto sample : device.getOutput (channel))
            ASSERT_EQ (sample, 0.0f);
}

TEST_F (GxStandaloneAudioProcessorPlayerTest, MidiFromALongGapIsSqueezedIntoTheBlockAndTheOldestDropped)
{
    // A million samples a second make 32 blocks of 64 samples last about 2 ms, so a short real gap is a long one.
    GxFakeAudioDevice fastDevice { "Fast", 1000000.0, 64 };
    player.setProcessor (&processor);
    fastDevice.start (&player);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Time stamps are in seconds while the counter gives milliseconds, hence the factor of 0.001.
    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, 1.0f).withTimeStamp (start * 0.001));

    // 40 ms are 40000 samples at this rate, far beyond the 32 blocks of 64, or 2048 samples, so
    // note 36 is too old to be kept.
    ASSERT_TRUE (gxPumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() > start + 40.0; }));
    const auto late = juce::Time::getMillisecondCounterHiRes();
    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 37, 1.0f).withTimeStamp (late * 0.001));
    // Half a millisecond is 500 samples: within the 2048 that are kept, but wider than the block
    // of 64, so the two notes have to be moved closer together.
    player.handleIncomingMidiMessage (nullptr,
                                      juce::MidiMessage::noteOn (1, 38, 1.0f).withTimeStamp (late * 0.001 + 0.0005));

    fastDevice.runBlock (64);
    // The fixture stops only its own device, so this local one must be stopped before it goes out
    // of scope.
    fastDevice.stop();

    ASSERT_EQ (processor.midiSeen.size(), 2u);
    EXPECT_EQ (processor.midiSeen[0].second, 37);
    EXPECT_EQ (processor.midiSeen[1].second, 38);
    for (const auto& [position, note] : processor.midiSeen)
    {
        EXPECT_GE (position, 0) << "note " << note;
        EXPECT_LT (position, 64) << "note " << note;
    }
    // Equal positions are allowed, since squeezing may put both notes on one sample; only their
    // order must hold.
    EXPECT_LE (processor.midiSeen[0].first, processor.midiSeen[1].first);
}

TEST_F (GxStandaloneAudioProcessorPlayerTest, DeviceRestartPreparesForTheNewDevice)
{
    player.setProcessor (&processor);
    device.start (&player);
    device.stop();

    // Rate and block size both differ from the first device's, so a value left over from it would
    // be noticed.
    GxFakeAudioDevice other { "Fake Two", 44100.0, 128 };
    other.start (&player);
    EXPECT_EQ (processor.prepareCount, 2);
    EXPECT_EQ (processor.preparedRate, 44100.0);
    EXPECT_EQ (processor.preparedBlock, 128);
    other.stop();
}
