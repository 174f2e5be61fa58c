/*
 * Checks the audition player by writing WAV files that hold one constant level, playing them and
 * comparing the rendered samples with that level. The tests call play(), wait with gxPumpUntil
 * until isPlaying() turns true, and then pull blocks through renderNextBlock as an audio callback
 * would. Because the input is flat, a gain error, a gap or a fade shows up directly as a departure
 * from the number written. The fixture prepares the player, which belongs to the test engine's
 * manager, before a test body runs and releases it afterwards.
 */
#include "core/GxSamplePlayer.h"

#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Files written at this rate give one output sample per file sample, so their lengths and
// positions compare directly.
constexpr double playerDeviceRate = 44100.0;
constexpr int playerBlockSize = 256;

/** A mono file holding one value throughout. */
juce::File writeLevel (const juce::File& file, float level, int length, double rate)
{
    juce::AudioBuffer<float> audio (1, length);
    for (int n = 0; n < length; ++n)
        audio.setSample (0, n, level);

    // FileOutputStream appends to an existing file, so a name written twice, like level.wav below,
    // would otherwise keep its old bytes in front.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits the WAV writer stores floats, so a level such as 0.7f is not rounded. The
    // writer's destructor completes the file before the caller gets it back.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
    {
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, length));
    }
    return file;
}
} // namespace

class GxSamplePlayerTest : public testing::Test
{
protected:
    GxSamplePlayerTest() { player.prepareToPlay (playerBlockSize, playerDeviceRate); }
    // The destructor body runs before the members go, so the engine behind player still exists
    // here.
    ~GxSamplePlayerTest() override { player.releaseResources(); }

    /** Renders n blocks into a fresh buffer, block by block as the processor does. */
    juce::AudioBuffer<float> render (int numBlocks)
    {
        // A new AudioBuffer holds undefined samples; once cleared, whatever the player leaves
        // unwritten reads as zero.
        juce::AudioBuffer<float> out (2, numBlocks * playerBlockSize);
        out.clear();
        for (int b = 0; b < numBlocks; ++b)
            player.renderNextBlock (out, b * playerBlockSize, playerBlockSize);
        return out;
    }

    // Construction follows this order and destruction reverses it: player refers into engine, so
    // engine comes first, and the folder outlasts the engine that reads from it.
    GxTempFolder folder;
    GxTestEngine engine;
    GxSamplePlayer& player = engine.manager.samplePlayer;
};

TEST_F (GxSamplePlayerTest, PlaysAFileAtTheDeviceRateOnBothSidesThenStops)
{
    // Half a second at 22.05 kHz: 22050 samples of output at 44.1 kHz.
    player.play (writeLevel (folder / "half.wav", 0.5f, 11025, 22050.0));
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));
    // The length counts output samples, not the 11025 frames in the file.
    EXPECT_EQ (player.getTotalLength(), 22050);

    const auto out = render (100);
    EXPECT_FLOAT_EQ (out.getSample (0, 1000), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 1000), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 20000), 0.5f);
    // 100 blocks make 25600 samples, which runs past the end at 22050. The check starts 50 samples
    // later, leaving the resampler room to run out.
    EXPECT_LT (out.getMagnitude (22100, 100 * playerBlockSize - 22100), 1.0e-3f);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (player.hasStreamFinished());
}

TEST_F (GxSamplePlayerTest, RendersOnlyTheRangeItIsGiven)
{
    player.play (writeLevel (folder / "a.wav", 0.25f, 4410, playerDeviceRate));
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));

    // The test levels stay far below 9, so any 9 still in the block is a sample the player left
    // untouched. The request covers samples 100 to 149.
    juce::AudioBuffer<float> block (2, playerBlockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 9.0f, playerBlockSize);

    player.renderNextBlock (block, 100, 50);

    EXPECT_EQ (block.getSample (0, 99), 9.0f);
    EXPECT_FLOAT_EQ (block.getSample (0, 100), 0.25f);
    EXPECT_FLOAT_EQ (block.getSample (1, 149), 0.25f);
    EXPECT_EQ (block.getSample (1, 150), 9.0f);
}

TEST_F (GxSamplePlayerTest, OfTwoQuickPlaysTheSecondFileSounds)
{
    const auto first = writeLevel (folder / "first.wav", 0.1f, 1000, playerDeviceRate);
    const auto second = writeLevel (folder / "second.wav", 0.7f, 3000, playerDeviceRate);

    player.play (first);
    player.play (second);
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying() && player.getTotalLength() == 3000; }));
    // Draining the pool gives the first load its chance to finish late; the checks below must
    // still find the second file.
    gxPumpUntil ([&] { return engine.manager.threadPool->getNumJobs() == 0; });

    EXPECT_EQ (player.getTotalLength(), 3000);
    EXPECT_FLOAT_EQ (render (2).getSample (0, 300), 0.7f);
}

TEST_F (GxSamplePlayerTest, AFileThatDoesNotOpenLeavesTheAuditionAlone)
{
    player.play (writeLevel (folder / "a.wav", 0.3f, 40000, playerDeviceRate));
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));
    // These 512 samples put the audition in mid-file, so the block rendered after the failed plays
    // must carry on at the same level.
    render (2);

    (folder / "notes.wav").replaceWithText ("no audio here");
    player.play (folder / "notes.wav");
    player.play (folder / "missing.wav");
    ASSERT_TRUE (gxPumpUntil ([&] { return engine.manager.threadPool->getNumJobs() == 0; }));

    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getTotalLength(), 40000);
    EXPECT_FLOAT_EQ (render (1).getSample (0, 10), 0.3f);
    EXPECT_EQ (engine.manager.getPopupController().getNumPopups(), 0);
}

TEST_F (GxSamplePlayerTest, APlayBeforePreparationSoundsOncePrepared)
{
    // Here the file arrives while the player is unprepared, so prepareToPlay has to set up a file
    // that is already waiting.
    player.releaseResources();
    player.play (writeLevel (folder / "a.wav", 0.4f, 4410, playerDeviceRate));
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));

    player.prepareToPlay (playerBlockSize, playerDeviceRate);
    EXPECT_FLOAT_EQ (render (1).getSample (1, 100), 0.4f);
}

TEST_F (GxSamplePlayerTest, AStopRequestFadesTheNextBlockOutAndEndsTheAudition)
{
    player.play (writeLevel (folder / "a.wav", 0.5f, 40000, playerDeviceRate));
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));
    render (1);

    player.stopAudition();
    // The stop is a request: the player counts as playing until a rendered block has carried out
    // the fade.
    EXPECT_TRUE (player.isPlaying());

    const auto out = render (2);
    // The fade starts from full gain, so its first sample still has the whole level.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    // Faded out, never louder than it was, and silent from the end of the fade on.
    for (int n = 1; n < 2 * playerBlockSize; ++n)
        ASSERT_LE (out.getSample (1, n), out.getSample (1, n - 1)) << "sample " << n;
    EXPECT_LT (out.getSample (1, 64), 0.5f);
    EXPECT_EQ (out.getMagnitude (playerBlockSize, playerBlockSize), 0.0f);
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (GxSamplePlayerTest, AStopFadesOverItsOwnLengthInOutputSamplesAtAnyBlockSizeThenEnds)
{
    // outputLength is the file's length at the device rate; about 1024 samples sound before the stop.
    struct Case
    {
        int block;
        double fileRate;
        int outputLength, fadeLength;
    };
    const Case cases[] = {
        { 1, playerDeviceRate, 20000, 256 },
        { 64, playerDeviceRate, 20000, 256 },
        { 512, playerDeviceRate, 20000, 256 },
        { 64, 22050.0, 20000, 256 },
        { 512, 96000.0, 20000, 256 },
        { 100, 48000.0, 20000, 256 },
        { 64, playerDeviceRate, 1024 + 100, 100 }, // less is left than a whole fade: it fades over what is left
    };
    constexpr float level = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.block << ", file at " << c.fileRate);
        // Rounds 1024 up to whole blocks: a block of 100 gives 1123 / 100 * 100 = 1100, while 64
        // and 512 stay at 1024.
        const auto preRoll = (1024 + c.block - 1) / c.block * c.block;
        // Converts the output length back to file frames: 20000 at 22050 Hz is 10000 frames.
        const auto fileLength = (int) std::lround (c.outputLength * c.fileRate / playerDeviceRate);
        player.prepareToPlay (c.block, playerDeviceRate);
        player.play (writeLevel (folder / "level.wav", level, fileLength, c.fileRate));
        ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));

        // Leaves room for the fade and some silence after it: blocks of 100 give (2 + 4) * 100 =
        // 600 samples, blocks of 512 give 2048.
        const auto total = preRoll + (c.fadeLength / c.block + 4) * c.block;
        juce::AudioBuffer<float> out (2, total);
        out.clear();
        int rendered = 0;
        for (; rendered < preRoll; rendered += c.block)
            player.renderNextBlock (out, rendered, c.block);

        player.stopAudition();
        for (; rendered < total; rendered += c.block)
        {
            player.renderNextBlock (out, rendered, c.block);
            // Ends with the block that finishes the fade, and not before.
            ASSERT_EQ (player.isPlaying(), rendered + c.block - preRoll < c.fadeLength) << "at " << rendered;
            // A second stop (a click after a release) does not start the fade again.
            player.stopAudition();
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* fade = out.getReadPointer (channel, preRoll);
            for (int n = 0; n < c.fadeLength; ++n)
            {
                // The gain reaches zero one sample past the fade: with 256 samples the last one is
                // 0.5 / 256, about 0.002, so each sample can be strictly below the one before.
                ASSERT_NEAR (fade[n], level * (1.0f - (float) n / (float) c.fadeLength), 1.0e-4f) << "sample " << n;
                if (n > 0)
                {
                    ASSERT_LT (fade[n], fade[n - 1]) << "sample " << n;
                }
            }
            EXPECT_EQ (out.getMagnitude (channel, preRoll + c.fadeLength, total - preRoll - c.fadeLength), 0.0f);
        }
    }
}
