/*
 * Plays hits on sample audio made in memory and compares the track's output with values worked out
 * from the pitch, level, pan and fade rules. The fixture links one sample slot to one track; a
 * test loads audio, sets up step 0, then either calls play, which renders a run of blocks through
 * renderFrom, or starts a hit directly in a single block. In a run, the voice already playing is
 * rendered first, then the rest of a fading tail, then a new hit. Track and slot keep their state
 * between the hits of a test, so several tests clear the tail or stop the voice between cases.
 */
#include "core/GxAudioSource.h"

#include "core/GxSampleBase.h"
#include "core/GxTrackBase.h"
#include "support/GxTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
constexpr double sourceDeviceRate = 44100.0;
constexpr int sourceBlockSize = 512;

using Fill = std::function<float (int channel, int n)>;

GxSampleBase::AudioPtr makeAudio (int channels, int length, double rate, const Fill& fill)
{
    // Setting the buffer's size leaves its content undefined, so the loop below writes every
    // sample. The rate given here is the file's own: against the device's 44.1 kHz it decides how
    // fast the voice reads.
    auto audio = std::make_shared<GxSampleBase::Audio>();
    audio->buffer.setSize (channels, length);
    audio->sampleRate = rate;
    audio->fileChannels = channels;

    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            audio->buffer.setSample (c, n, fill (c, n));

    return audio;
}

// With a constant signal of 1 the output is the applied gain itself, so levels, pans and fades can
// be read straight from a sample.
float dc (int, int)
{
    return 1.0f;
}
} // namespace

/** A track base with its own slot, prepared at 44.1 kHz for blocks of 512, as the processor prepares a track. */
class GxVoiceTest : public testing::Test
{
protected:
    GxVoiceTest()
    {
        formatManager.registerBasicFormats();
        playhead.prepare (sourceDeviceRate);
        track.sampleSource = &sample;
        track.prepareToPlay (sourceBlockSize);
    }

    // Installs audio already in memory; the path is just the text the slot hands back from
    // getFilePath.
    void load (GxSampleBase::AudioPtr audio) { sample.installAudio (std::move (audio), "/samples/test.wav"); }

    /** Starts a step hit at offset in a fresh block, then renders further blocks as the processor does; returns
        the whole output. */
    juce::AudioBuffer<float> play (int totalSamples, int offset = 0, juce::uint64 late = 0)
    {
        juce::AudioBuffer<float> out (2, totalSamples);
        out.clear();
        renderFrom (out, 0, offset, late);
        return out;
    }

    /** Renders blocks of out from sample from, starting a hit at offset within the first of them. */
    void renderFrom (juce::AudioBuffer<float>& out, int from, int offset, juce::uint64 late = 0)
    {
        // The last block may be shorter than 512: a run of 20000 samples is 39 full blocks and one
        // of 32.
        for (int start = from; start < out.getNumSamples(); start += sourceBlockSize)
        {
            const auto n = juce::jmin (sourceBlockSize, out.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            const juce::AudioSourceChannelInfo info (&block, 0, n);

            // The voice comes first because it writes its whole range, silence included, and would
            // wipe out a tail or a hit mixed in before it.
            track.renderVoice (info);
            track.continueDeclick (info);

            // Just the first block gets a hit, at step 0 with the step's own pitch and volume; the
            // note 60 and velocity 100 passed here count for auditions, which the flag before them
            // switches on.
            if (start == from)
                track.setupAndStartPlayer (info, (unsigned) offset, late, false, false, 60, 100);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
    }

    /** Samples until the output stays below a hundredth for good (the resampler's filter rings on below that). */
    static int soundingLength (const juce::AudioBuffer<float>& out)
    {
        // Scans from the end, so a quiet stretch in the middle does not cut the length short.
        // Either side above the threshold counts, and a silent buffer gives 0.
        for (int n = out.getNumSamples(); --n >= 0;)
            if (std::abs (out.getSample (0, n)) > 0.01f || std::abs (out.getSample (1, n)) > 0.01f)
                return n + 1;
        return 0;
    }

    // The order matters: the playhead refers to the processor, the slot to the format manager and
    // the track to the playhead and the slot. Members are destroyed in reverse, so the track goes
    // before what it points at.
    GxTestProcessor processor;
    GxPlayhead playhead { processor };
    juce::AudioFormatManager formatManager;
    GxSampleBase sample { formatManager };
    GxTrackBase track { playhead };
};

TEST_F (GxVoiceTest, AHitAtUnityPlaysTheFileAfterItsSixteenSampleFadeIn)
{
    constexpr int length = 3000;
    // A rising ramp gives each sample its own value, so a shift by a single sample shows. Dividing
    // by 4096 is exact in float, and starting at n + 1 keeps the first file sample from being
    // zero.
    load (makeAudio (1, length, sourceDeviceRate, [] (int, int n) { return (float) (n + 1) / 4096.0f; }));
    track.steps[0].volume = 127;

    const auto out = play (4096);

    // The positions cover the fade-in and its end at 16, the block border at 511 and 512, and
    // 2983, the last sample before the final sixteen, where the end ramp begins. At k = 7 the
    // expected value is 8 / 4096 * 7 / 16.
    for (int k : { 0, 1, 7, 15, 16, 17, 511, 512, 1500, length - 17 })
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ (out.getSample (c, k), (float) (k + 1) / 4096.0f * juce::jmin (1.0f, k / 16.0f))
                << "sample " << k << " channel " << c;

    // The file ended after 3000 of the 4096 samples, yet the slot still counts as sounding:
    // running out of audio does not stop the voice.
    EXPECT_TRUE (sample.sounding);
}

TEST_F (GxVoiceTest, PitchIsTheRatioOfRatesNoteAndTune)
{
    struct Case
    {
        double fileRate;
        int note, tune;
        double ratio;
    };

    // The ratio is the file rate over 44100, times 2 to the power of (note - 60 + tune) / 12. Note
    // 72 with tune -12 therefore cancels out to 1, while the last case would reach about 384
    // without the limit.
    const Case cases[] = {
        { 44100.0, 60, 0, 1.0 },
        { 48000.0, 60, 0, 48000.0 / 44100.0 }, // 1.088
        { 44100.0, 72, -12, 1.0 },
        { 44100.0, 72, 0, 2.0 },
        { 22050.0, 60, 0, 0.5 },
        { 44100.0, 48, 0, 0.5 },
        { 44100.0, 67, 0, std::pow (2.0, 7.0 / 12.0) },
        { 4.0 * 44100.0, 127, 12, GxAudioSource::maxRatio }, // far beyond the limit: held there
    };

    constexpr int length = 8192;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fileRate << " Hz, note " << c.note << ", tune " << c.tune);
        load (makeAudio (1, length, c.fileRate, dc));
        track.steps[0].pitch = (juce::uint8) c.note;
        track.tune = c.tune;

        // 20000 samples hold the longest case, 8192 / 0.5 = 16384. The tolerance grows as the
        // ratio falls, since one file sample then spans more output: 6 samples at ratio 0.5, 3 at
        // ratio 2.
        const auto out = play (20000);
        EXPECT_NEAR (soundingLength (out), length / c.ratio, 2.0 + 2.0 / c.ratio);
    }
}

TEST_F (GxVoiceTest, AnOctaveUpDoublesTheFrequency)
{
    // 441 Hz: 100 samples a period, so 8820 samples hold 88 falling zero crossings.
    constexpr int length = 8820;
    load (makeAudio (1, length, sourceDeviceRate,
                     [] (int, int n) { return (float) std::sin (juce::MathConstants<double>::twoPi * n / 100.0); }));

    // Counts steps from above zero to zero or below, so a sample that lands exactly on zero is
    // counted once, not twice.
    const auto crossings = [] (const juce::AudioBuffer<float>& out, int from, int to)
    {
        int count = 0;
        for (int n = from + 1; n < to; ++n)
            count += (out.getSample (0, n - 1) > 0.0f && out.getSample (0, n) <= 0.0f) ? 1 : 0;
        return count;
    };

    track.steps[0].pitch = 60;
    // The window of 4000 samples starts after the fade-in and holds 40 periods of 100 samples. An
    // octave up the period is 50, giving 80, and the file then lasts 4410 samples, still past the
    // window's end.
    EXPECT_NEAR (crossings (play (length), 100, 4100), 40, 1);

    track.steps[0].pitch = 72;
    EXPECT_NEAR (crossings (play (length), 100, 4100), 80, 1);
}

TEST_F (GxVoiceTest, StepVolumeFollowsTheLevelLaw)
{
    struct Case
    {
        int volume;
        bool half;
        float gain;
    };

    const Case cases[] = {
        { 127, false, 1.0f },  { 100, false, 0.5558f }, { 64, false, 0.2539f }, { 100, true, 0.1873f },
        { 1, false, 0.0645f }, { 0, false, 0.0f },      { 1, true, 0.0f },      { 127, true, 0.2485f },
    };

    load (makeAudio (2, 4000, sourceDeviceRate, dc));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "volume " << c.volume << (c.half ? " halved" : ""));
        // Halving is an integer shift made before the level law, not a gain of one half: 100
        // becomes 50, which is -14.55 dB or 0.1873, and 1 becomes 0, which is silence.
        const auto v = c.volume >> (c.half ? 1 : 0);
        const auto law = v == 0 ? 0.0f : std::pow (10.0f, (float) (v - 127) * 24.0f / 127.0f / 20.0f);

        // Two checks in a chain: the track must agree with the formula written out here, and the
        // formula with the table's fixed numbers, so the same slip in both formulas would still be
        // caught.
        EXPECT_FLOAT_EQ (GxTrackBase::gainForStepVolume (v), law);
        EXPECT_NEAR (law, c.gain, 1.0e-4f);

        track.steps[0].volume = (juce::uint8) c.volume;
        juce::AudioBuffer<float> block (2, sourceBlockSize);
        block.clear();
        // Starting a hit also renders it into the rest of its block, so the level can be read
        // without a renderVoice call. Sample 100 lies well past the fade-in.
        track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), 0, 0, c.half, false, 60,
                                   100);
        track.tailBuffer.clear(); // keep each hit apart from the one before

        EXPECT_FLOAT_EQ (block.getSample (0, 100), law);
        EXPECT_FLOAT_EQ (block.getSample (1, 100), law);
    }

    // The level is silent at -24 dB and below: only volume 0 gets there.
    EXPECT_EQ (GxTrackBase::gainForStepVolume (0), 0.0f);
    EXPECT_GT (GxTrackBase::gainForStepVolume (1), 0.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (GxTrackBase::gainForStepVolume (1)), -23.81f, 0.01f);
}

TEST_F (GxVoiceTest, PanIsALinearBalanceAndAuditionsPlayCentredAtTheirVelocity)
{
    struct Case
    {
        int pan;
        float left, right;
    };

    // Pan runs from -50 to 50 and lowers just the side it moves away from, by |pan| / 50: 25 takes
    // the left to 0.5, and -10 takes the right to 1 - 10 / 50 = 0.8.
    const Case cases[] = { { 0, 1.0f, 1.0f },
                           { 25, 0.5f, 1.0f },
                           { 50, 0.0f, 1.0f },
                           { -50, 1.0f, 0.0f },
                           { -10, 1.0f, 0.8f } };

    // A mono file: both sides alike until the pan takes one down.
    load (makeAudio (1, 4000, sourceDeviceRate, dc));
    track.steps[0].volume = 127;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pan " << c.pan);
        track.steps[0].pan = (juce::int8) c.pan;
        juce::AudioBuffer<float> block (2, sourceBlockSize);
        block.clear();
        track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), 0, 0, false, false, 60,
                                   100);
        track.tailBuffer.clear();

        EXPECT_FLOAT_EQ (block.getSample (0, 200), c.left);
        EXPECT_FLOAT_EQ (block.getSample (1, 200), c.right);
    }

    // Step 0 still has pan -10 and volume 127 from the loop, and the audition must ignore both.
    // Its level is linear in velocity, 64 / 127 or about 0.504, where the step law would give
    // 0.2539 for 64; note 72 alone sets the ratio of 2.
    juce::AudioBuffer<float> block (2, sourceBlockSize);
    block.clear();
    track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), 0, 0, false, true, 72, 64);
    EXPECT_FLOAT_EQ (block.getSample (0, 200), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (block.getSample (1, 200), 64.0f / 127.0f);
    EXPECT_DOUBLE_EQ (track.voice->getResamplingRatio(), 2.0);
}

TEST_F (GxVoiceTest, StereoFilesKeepTheirSides)
{
    // The sides differ in size and sign, so swapping, mixing or copying one to the other would
    // change the result.
    load (makeAudio (2, 4000, sourceDeviceRate, [] (int c, int) { return c == 0 ? 0.25f : -0.5f; }));
    track.steps[0].volume = 127;

    const auto out = play (1024);
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 300), -0.5f);
}

TEST_F (GxVoiceTest, EachSideOfAStereoFileSoundsAsTheSameSoundInAMonoFile)
{
    // The two sides of a stereo file are filtered side by side, a mono file on its own: at every ratio (filtered
    // after the interpolation, unfiltered, filtered before it) each side must come out as its mono file does, to the
    // bit, down to the filter's ringing out into zeros.
    const auto render = [this] (const GxSampleBase::AudioPtr& audio)
    {
        // Each render gets a slot and a track of its own, so no filter state or tail from an
        // earlier render can reach the next and blur the comparison.
        GxSampleBase slot { formatManager };
        GxTrackBase voiceTrack { playhead };
        voiceTrack.sampleSource = &slot;
        voiceTrack.prepareToPlay (sourceBlockSize);
        slot.installAudio (audio, "/samples/test.wav");
        voiceTrack.steps[0].volume = 127;

        // Left uncleared because whole blocks overwrite all of it. The longest case, 2000 file
        // samples at half the device rate, takes 4000 of the 4096 output samples and leaves 96 for
        // the filter to ring out.
        juce::AudioBuffer<float> out (2, 8 * sourceBlockSize);

        for (int start = 0; start < out.getNumSamples(); start += sourceBlockSize)
        {
            juce::AudioBuffer<float> block (2, sourceBlockSize);
            block.clear();
            const juce::AudioSourceChannelInfo info (&block, 0, sourceBlockSize);
            voiceTrack.renderVoice (info);
            voiceTrack.continueDeclick (info);

            if (start == 0)
                voiceTrack.setupAndStartPlayer (info, 0, 0, false, false, 60, 100);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, sourceBlockSize);
        }

        return out;
    };

    const auto side = [] (int c, int n)
    {
        // The decay brings the signal down to about 0.0003 of its start by sample 2000. Each side
        // has its own frequency and phase, so any leak between them would show in the bits.
        const auto decay = std::exp (-0.004f * (float) n);
        return decay * (c == 0 ? std::sin (0.05f * (float) n) : 0.6f * std::sin (0.21f * (float) n + 0.4f));
    };

    // Against the device rate these are ratios of 0.5, 1, 1.00005, 1.7 and 8: below unity, at it,
    // just off it and well above.
    for (const auto fileRate : { 22050.0, 44100.0, 44100.0 * 1.00005, 74970.0, 352800.0 })
    {
        SCOPED_TRACE (testing::Message() << "file at " << fileRate << " Hz");

        const auto stereo = render (makeAudio (2, 2000, fileRate, side));

        for (int c = 0; c < 2; ++c)
        {
            const auto mono = render (makeAudio (1, 2000, fileRate, [&side, c] (int, int n) { return side (c, n); }));
            auto differing = 0, firstDiffering = -1;

            for (int n = 0; n < stereo.getNumSamples(); ++n)
            {
                // Comparing the bytes is stricter than ==, which would accept a negative zero in
                // place of a positive one.
                if (std::memcmp (stereo.getReadPointer (c, n), mono.getReadPointer (0, n), sizeof (float)) != 0)
                {
                    ++differing;
                    firstDiffering = firstDiffering < 0 ? n : firstDiffering;
                }
            }

            // Two silent renders would also match to the bit, so the side must be shown to have
            // sounded.
            EXPECT_GT (stereo.getMagnitude (c, 0, 2000), 0.3f) << "side " << c;
            EXPECT_EQ (differing, 0) << "side " << c << ", first at sample " << firstDiffering;
            // The filter has rung out into exact zeros.
            EXPECT_EQ (stereo.getSample (c, stereo.getNumSamples() - 1), 0.0f) << "side " << c;
        }
    }
}

TEST_F (GxVoiceTest, ARetriggerCrossfadesOverSixteenSamples)
{
    // The first hit plays at full level, the second at volume 64: the old hit fades out (16 - k) / 16 under the
    // new one fading in k / 16.
    load (makeAudio (1, 20000, sourceDeviceRate, dc));
    const auto g2 = GxTrackBase::gainForStepVolume (64);

    struct Case
    {
        const char* what;
        // Offset 100 leaves room for the whole crossfade in the block; offset 507 leaves 5
        // samples, and the other 11 fall into the next block.
        int offset; // of the retrigger within its block
    };

    for (const auto& c : { Case { "within the block", 100 }, Case { "5 samples before the block ends", 507 } })
    {
        SCOPED_TRACE (c.what);
        track.steps[0].volume = 127;
        juce::AudioBuffer<float> out (2, 3 * sourceBlockSize);
        out.clear();
        // This renders all three blocks with the first hit; the second renderFrom then replaces
        // blocks 1 and 2. The voice has by then read three blocks, not one, which the constant
        // audio hides and its 20000 samples allow.
        renderFrom (out, 0, 0);
        ASSERT_FLOAT_EQ (out.getSample (0, 2 * sourceBlockSize + 50), 1.0f);

        track.steps[0].volume = 64;
        renderFrom (out, sourceBlockSize, c.offset);

        const auto hit = sourceBlockSize + c.offset;
        const auto inBlock = juce::jmin (16, sourceBlockSize - c.offset);

        for (int k = 0; k < 16; ++k)
        {
            // The part of the crossfade after the block's end is finished at the next block's head: the new hit
            // ramps from (p + 1) / 16 up to 1 over the remaining 16 - p samples.
            const auto p = inBlock;
            // With p = 5 the new hit rises 0 to 4 / 16 in its own block, then starts the next
            // block at 6 / 16 and climbs by 0.625 / 11 a sample. With p = 16 the second branch,
            // whose divisor would be 0, is never reached.
            const auto fadeIn =
                k < p ? (float) k / 16.0f
                      : (float) (p + 1) / 16.0f + (float) (k - p) * (1.0f - (float) (p + 1) / 16.0f) / (float) (16 - p);
            // The old hit's part falls evenly by 1 / 16 a sample, whether or not a block border
            // cuts the crossfade.
            const auto expected = g2 * fadeIn + (float) (16 - k) / 16.0f;

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getSample (ch, hit + k), expected, 1.0e-6f) << "sample " << k;
        }

        EXPECT_FLOAT_EQ (out.getSample (0, hit + 16), g2);
        // A crossfade within the block ends at 16. The split one stands at 5 after its block, and
        // the next block moves it on by a full 16 to 21, not just by the 11 samples that were
        // left.
        EXPECT_EQ (track.tailPosition,
                   juce::jmin (16, sourceBlockSize - c.offset) + (c.offset > sourceBlockSize - 16 ? 16 : 0));

        // Next case from silence.
        track.stopVoice();
        track.tailBuffer.clear();
        track.tailPosition = 16;
    }
}

TEST_F (GxVoiceTest, AHitOnAnEmptySlotOrWhileNothingSoundsMixesNoTail)
{
    // On an empty slot the block must stay untouched: hasBeenCleared turns false as soon as
    // anything writes to the buffer, even zeros.
    juce::AudioBuffer<float> block (2, sourceBlockSize);
    block.clear();
    track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), 10, 0, false, false, 60, 100);
    EXPECT_TRUE (block.hasBeenCleared());
    EXPECT_FALSE (sample.sounding);
    EXPECT_EQ (track.tailPosition, 16);

    load (makeAudio (1, 4000, sourceDeviceRate, dc));
    track.steps[0].volume = 127;
    track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), 10, 0, false, false, 60, 100);
    // Nothing sounded before, so the hit is the bare fade-in, starting from exactly 0 at sample
    // 10; a mixed-in tail would lift these first samples.
    for (int k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ (block.getSample (0, 10 + k), juce::jmin (1.0f, k / 16.0f)) << "sample " << k;
    EXPECT_EQ (block.getMagnitude (0, 10), 0.0f);
}

TEST_F (GxVoiceTest, TheRegionEndsWithASixteenSampleRampThenSilence)
{
    struct Case
    {
        double start, end;
        int firstSample, lastSample; // of the file that sound
    };

    const Case cases[] = { { 0.0, 1.0, 0, 999 }, { 0.0, 0.5, 0, 499 }, { 0.25, 0.75, 250, 749 } };

    // Values from 1 to almost 2 tell which file sample is heard and stay loud to the end: even the
    // last ramp step, 1 / 16, is above the threshold of soundingLength.
    load (makeAudio (1, 1000, sourceDeviceRate, [] (int, int n) { return 1.0f + (float) n / 1000.0f; }));
    track.steps[0].volume = 127;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "region " << c.start << ".." << c.end);
        sample.startPosition = c.start;
        sample.endPosition = c.end;

        const auto out = play (2048);
        const auto count = c.lastSample - c.firstSample + 1;
        ASSERT_EQ (soundingLength (out), count);

        for (int j = 16; j < count; ++j)
        {
            // For the region of 500 samples the ramp begins at j = 484 with a factor still at 1
            // and reaches 1 / 16 at j = 499. The loop starts at 16 to leave the fade-in out.
            const auto k = j - (count - 16); // position within the end ramp
            const auto ramp = k >= 0 ? 1.0f - (float) k / 16.0f : 1.0f;
            ASSERT_FLOAT_EQ (out.getSample (0, j), (1.0f + (float) (c.firstSample + j) / 1000.0f) * ramp)
                << "output sample " << j;
        }

        EXPECT_TRUE (sample.sounding); // silent, but not stopped
        // The end of the region sends the read position to the end of the file, so it is 1000 even
        // where the region stops at 500 or 750.
        EXPECT_EQ (sample.getNextReadPosition(), 1000);
    }
}

TEST_F (GxVoiceTest, FadesShapeTheRegionAndALateHitSkipsTheFadeIn)
{
    load (makeAudio (1, 1000, sourceDeviceRate, dc));
    track.steps[0].volume = 127;
    // Fades are fractions of the region: of 1000 samples, 0.1 is a fade-in of 100 and 0.2 a
    // fade-out of 200. The checks begin at 16 and stop before 984, where the short start and end
    // ramps would multiply in.
    sample.fadeIn = 0.1;
    sample.fadeOut = 0.2;

    const auto out = play (2048);

    for (int k = 16; k < 100; ++k)
        ASSERT_NEAR (out.getSample (0, k), (float) k / 100.0f, 1.0e-5f) << "fade-in sample " << k;

    EXPECT_FLOAT_EQ (out.getSample (0, 500), 1.0f);

    // The fade-out starts after sample 800 and falls to 0 at the end of the region.
    EXPECT_FLOAT_EQ (out.getSample (0, 800), 1.0f);
    EXPECT_NEAR (out.getSample (0, 900), 0.5f, 0.01f);
    for (int k = 802; k < 980; ++k)
        ASSERT_LT (out.getSample (0, k), out.getSample (0, k - 1)) << "fade-out sample " << k;

    // A hit 100 output samples late at ratio 1.5 starts 150 file samples into the region, at full level.
    load (makeAudio (1, 1000, 1.5 * sourceDeviceRate, dc));
    juce::AudioBuffer<float> block (2, sourceBlockSize);
    block.clear();
    // An offset equal to the block's length leaves nothing to render, so the read position still
    // shows where the hit starts: 100 * 1.5 = 150.
    track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize), (unsigned) sourceBlockSize,
                               100, false, false, 60, 100);
    EXPECT_EQ (sample.getNextReadPosition(), 150);

    // Output sample 40 reads around file sample 150 + 40 * 1.5 = 210, beyond the 100 samples of
    // fade-in, so the level is full.
    const auto late = play (sourceBlockSize, 0, 100);
    EXPECT_NEAR (late.getSample (0, 40), 1.0f, 1.0e-5f);
}

TEST_F (GxVoiceTest, AStoppedVoiceIsSilentFromTheNextRequest)
{
    load (makeAudio (2, 40000, sourceDeviceRate, dc));
    track.steps[0].volume = 127;
    auto out = play (sourceBlockSize);
    ASSERT_FLOAT_EQ (out.getSample (0, sourceBlockSize - 1), 1.0f);

    track.stopVoice();
    EXPECT_FALSE (sample.sounding);
    EXPECT_EQ (sample.getNextReadPosition(), 40000);

    // Deliberately not cleared: the zeros checked below must be written by renderVoice itself.
    juce::AudioBuffer<float> block (2, sourceBlockSize);
    track.renderVoice (juce::AudioSourceChannelInfo (&block, 0, sourceBlockSize));
    EXPECT_EQ (block.getMagnitude (0, sourceBlockSize), 0.0f);
}

TEST_F (GxVoiceTest, ANewFileAfterEmptyingPlaysThroughTheSameVoice)
{
    load (makeAudio (1, 4000, sourceDeviceRate, dc));
    // Kept to show that the rebuild prepares the existing voice for the new audio, here going from
    // mono to stereo, and does not make another.
    const auto* voice = track.voice.get();

    sample.clearAudio();
    load (makeAudio (2, 4000, sourceDeviceRate, [] (int, int) { return 0.5f; }));
    EXPECT_FALSE (sample.prepared);

    // Loading leaves the slot unprepared; this call does the preparing and returns true, and with
    // nothing left to do the second call returns false.
    EXPECT_TRUE (track.rebuildVoiceIfNeeded());
    EXPECT_TRUE (sample.prepared);
    EXPECT_FALSE (track.rebuildVoiceIfNeeded());
    EXPECT_EQ (track.voice.get(), voice);

    track.steps[0].volume = 127;
    const auto out = play (sourceBlockSize);
    EXPECT_FLOAT_EQ (out.getSample (1, 100), 0.5f);

    // Releasing drops the voice and the tail buffer and marks the slot unprepared, although its
    // audio stays loaded.
    track.releaseResources();
    EXPECT_EQ (track.voice, nullptr);
    EXPECT_FALSE (sample.prepared);
    EXPECT_EQ (track.tailBuffer.getNumChannels(), 0);
}

TEST_F (GxVoiceTest, ARenderCopySharesTheAudioAndTheRegionButNotTheFades)
{
    const auto audio = makeAudio (1, 1000, sourceDeviceRate, dc);
    load (audio);
    sample.startPosition = 0.2;
    sample.endPosition = 0.6;
    sample.fadeIn = 0.3;

    GxSampleBase copy (formatManager);
    copy.copyForRendering (sample);

    EXPECT_TRUE (copy.loaded);
    // Comparing the pointers shows that both slots hold the same audio object, not two equal ones.
    EXPECT_EQ (copy.getAudio(), audio);
    EXPECT_EQ (copy.getFilePath(), "/samples/test.wav");
    EXPECT_EQ (copy.getTotalLength(), 1000);
    EXPECT_EQ (copy.numChannels.load(), 1);
    EXPECT_EQ (copy.startPosition.load(), 0.2);
    EXPECT_EQ (copy.endPosition.load(), 0.6);
    EXPECT_EQ (copy.fadeIn.load(), 0.0);
}

TEST_F (GxVoiceTest, ABlockIsReportedSilentOnlyOnceTheHitHasEndedAndRungOut)
{
    // Filtered after the interpolation, unfiltered, and filtered before it: each rings on differently.
    for (const auto fileRate : { 22050.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << fileRate << " Hz");
        // The jagged pattern, which jumps every few samples, gives the filters something to ring
        // on.
        load (makeAudio (1, 700, fileRate, [] (int, int n) { return n % 7 == 0 ? 0.9f : -0.4f; }));

        auto sawSilence = false;

        // At 22050 Hz the first hit lasts 1400 samples from sample 100 and ends in block 2, long
        // before the second in block 8. That one ends in block 10, still inside the run.
        for (int b = 0; b < 12; ++b)
        {
            juce::AudioBuffer<float> block (2, sourceBlockSize);
            block.clear();
            const juce::AudioSourceChannelInfo info (&block, 0, sourceBlockSize);

            track.beginBlock (info, true);
            track.continueDeclick (info);

            // A hit, and after the first one has gone quiet, another.
            if (b == 0 || b == 8)
                track.setupAndStartPlayer (info, 100, 0, false, false, 60, 100);

            // Asked after the hit, so a block whose voice was quiet until the hit began counts as
            // sounding.
            const auto sounded = track.endBlock();
            const auto peak = block.getMagnitude (0, sourceBlockSize);

            // The promise runs one way: a block reported silent must be exactly zero, while a zero
            // block reported as sounding is accepted. The flag makes sure this branch ran at least
            // once for each rate.
            if (! sounded)
            {
                EXPECT_EQ (peak, 0.0f) << "block " << b << " was reported silent";
                EXPECT_EQ (block.getMagnitude (1, 0, sourceBlockSize), 0.0f) << "block " << b;
                sawSilence = true;
            }

            if (b == 0 || b == 8)
            {
                EXPECT_TRUE (sounded && peak > 0.1f) << "block " << b;
            }
        }

        EXPECT_TRUE (sawSilence) << "the voice never went quiet";
    }
}
