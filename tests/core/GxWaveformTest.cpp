/*
 * Builds waveform overviews from small WAV files written into a temporary folder and checks the
 * drawn bars, the ready flag and the notifications. Audio goes from a buffer through
 * writeWaveformWav into build, and barsOf turns the resulting path back into rectangles that can
 * be measured. The fixture shares one waveform with a change counter and a zoom listener, so
 * within a test the counts add up across calls unless they are set back. The last test runs the
 * same build as a job on the shared thread pool.
 */
#include "core/GxWaveform.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
/** One bar of an overview, read back from the path. */
struct Bar
{
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

/** Splits the path at each new sub-path; each is one bar. */
std::vector<Bar> barsOf (const juce::Path& path)
{
    std::vector<Bar> bars;
    juce::Path::Iterator it (path);

    const auto addPoint = [&bars] (float x, float y)
    {
        // Relies on a sub-path having been started before any other point; with no bar yet, back()
        // would be undefined.
        auto& bar = bars.back();
        bar.left = juce::jmin (bar.left, x);
        bar.right = juce::jmax (bar.right, x);
        bar.top = juce::jmin (bar.top, y);
        bar.bottom = juce::jmax (bar.bottom, y);
    };

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                // The box starts at the first point rather than at zero, otherwise the minimum
                // could stay at 0 and the bar would seem to reach the left or top edge.
                bars.push_back ({ it.x1, it.x1, it.y1, it.y1 });
                break;
            case juce::Path::Iterator::lineTo:
                addPoint (it.x1, it.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                // Curves count by their end point alone, so a control point lying outside the
                // shape can't widen the bar.
                addPoint (it.x2, it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                addPoint (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath:
                break;
        }
    }

    return bars;
}

juce::File writeWaveformWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A file output stream appends to what is there.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // With 32 bits JUCE writes floating-point samples, which lets a peak of 1.5 survive the file.
    // The writer is destroyed on return, which completes the file before a caller reads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
    {
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    return file;
}

struct ZoomRecorder final : GxWaveform::Listener
{
    std::vector<int> tracks;
    void zoomUpdated (juce::uint8 t) override { tracks.push_back (t); }
};
} // namespace

class GxWaveformTest : public testing::Test
{
protected:
    GxWaveformTest()
    {
        formatManager.registerBasicFormats();
        waveform.onChange = [this] { ++changes; };
        waveform.addListener (&zooms);
    }

    // Members are destroyed after this body, zooms before waveform, so the listener has to be
    // taken off here while both still exist.
    ~GxWaveformTest() override { waveform.removeListener (&zooms); }

    /** Peak of bar i as the overview draws it. */
    float peakOf (const Bar& bar) const { return bar.bottom - bar.top; }

    GxTempFolder folder;
    juce::AudioFormatManager formatManager;
    // The 5 comes back as the track number given to zoom listeners and at the end of the job's
    // name.
    GxWaveform waveform { formatManager, 5 };
    ZoomRecorder zooms;
    int changes = 0;
};

TEST_F (GxWaveformTest, ARampGivesOneHundredAndTwentyEightRisingBars)
{
    constexpr int length = 12800;
    juce::AudioBuffer<float> ramp (1, length);
    // As the ramp rises, the peak of a bar is its last sample: bar 0 covers samples 0 to 99 and
    // peaks at 99 / 12800.
    for (int n = 0; n < length; ++n)
        ramp.setSample (0, n, (float) n / (float) length);

    waveform.build (writeWaveformWav (folder / "ramp.wav", ramp));

    ASSERT_TRUE (waveform.ready);
    EXPECT_EQ (changes, 1);
    const auto bars = barsOf (waveform.path);
    ASSERT_EQ ((int) bars.size(), GxWaveform::numBars);

    for (int i = 0; i < GxWaveform::numBars; ++i)
    {
        SCOPED_TRACE (testing::Message() << "bar " << i);
        const auto& bar = bars[(size_t) i];
        const auto peak = (float) (i * 100 + 99) / (float) length; // the last sample of a 100-sample bar

        // A bar has a slot of 8/1024 of the width and fills 6/1024 of it, leaving a gap of 1/1024
        // on either side.
        EXPECT_NEAR (bar.left, (float) i / 128.0f + 1.0f / 1024.0f, 1.0e-6f);
        EXPECT_NEAR (bar.right - bar.left, 3.0f / 512.0f, 1.0e-6f);
        EXPECT_NEAR (bar.bottom, 1.0f, 1.0e-6f);
        // A bar boundary wrong by one sample would move the peak by 1 / 12800, about 7.8e-5, which
        // is more than the tolerance.
        EXPECT_NEAR (peakOf (bar), peak, 1.0e-5f);
    }
}

TEST_F (GxWaveformTest, BarsTakeThePeakOfEveryChannel)
{
    struct Case
    {
        const char* what;
        int channels, length, bar;
        std::function<void (juce::AudioBuffer<float>&)> fill;
        float peak;
    };

    // With 100 samples, bar 126 reads floor (12600 / 128) = 98 and must miss the value at 99,
    // which bar 127 finds. With 1280 samples a bar covers ten: bar 3 spans 30 to 39 and so holds
    // both stereo peaks. Negative samples count by their magnitude.
    const Case cases[] = {
        // 100 samples: bars of one sample each, bar i reading sample floor (i * 100 / 128).
        { "short file, bar 127 reads sample 99", 1, 100, 127, [] (auto& b) { b.setSample (0, 99, -0.75f); }, 0.75f },
        { "short file, bar 126 reads sample 98", 1, 100, 126, [] (auto& b) { b.setSample (0, 99, -0.75f); }, 0.0f },
        { "short file, bars 1 and 2 share sample 1", 1, 100, 2, [] (auto& b) { b.setSample (0, 1, 0.4f); }, 0.4f },
        { "stereo, the larger side", 2, 1280, 3,
          [] (auto& b)
          {
              b.setSample (0, 31, 0.5f);
              b.setSample (1, 32, -0.8f);
          },
          0.8f },
        { "three channels, the third counts", 3, 1280, 0, [] (auto& b) { b.setSample (2, 5, 0.9f); }, 0.9f },
        { "a peak above 1 stands above the square", 1, 1280, 7, [] (auto& b) { b.setSample (0, 75, 1.5f); }, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> audio (c.channels, c.length);
        audio.clear();
        c.fill (audio);

        // The same waveform is rebuilt for each case, so bars left over from the case before would
        // fail the count below.
        waveform.build (writeWaveformWav (folder / "peaks.wav", audio));
        ASSERT_TRUE (waveform.ready);

        const auto bars = barsOf (waveform.path);
        ASSERT_EQ ((int) bars.size(), GxWaveform::numBars);
        EXPECT_NEAR (peakOf (bars[(size_t) c.bar]), c.peak, 1.0e-6f);
        // Bars stand on y = 1 and grow towards smaller y, so a peak of 1.5 puts the top at -0.5.
        EXPECT_NEAR (bars[(size_t) c.bar].top, 1.0f - c.peak, 1.0e-6f);
    }
}

TEST_F (GxWaveformTest, AStoppedOrFailedOverviewIsNotReady)
{
    juce::AudioBuffer<float> audio (1, 1280);
    audio.clear();
    const auto file = writeWaveformWav (folder / "a.wav", audio);

    int asked = 0;
    // The callback answers false ten times and true on the eleventh call. Ten bars in the path
    // mean it is asked before each bar, and that a stopped build keeps what it has drawn without
    // reporting a change.
    waveform.build (file, [&] { return ++asked > 10; });
    EXPECT_FALSE (waveform.ready);
    EXPECT_EQ ((int) barsOf (waveform.path).size(), 10);
    EXPECT_EQ (changes, 0);

    waveform.build (file);
    ASSERT_TRUE (waveform.ready);

    // A file that does not open leaves the finished overview alone.
    (folder / "b.wav").replaceWithText ("no audio");
    waveform.build (folder / "b.wav");
    EXPECT_TRUE (waveform.ready);
    EXPECT_EQ ((int) barsOf (waveform.path).size(), GxWaveform::numBars);
}

TEST_F (GxWaveformTest, ZoomEdgesTellOncePerGesture)
{
    // Passing false stores the edge silently; the next call that tells covers both edges with one
    // notification.
    waveform.setZoomLeft (20, false);
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (zooms.tracks.empty());

    waveform.setZoomRight (60);
    EXPECT_EQ (waveform.zoomLeft.load(), 20);
    EXPECT_EQ (waveform.zoomRight.load(), 60);
    EXPECT_EQ (changes, 1);
    // The braces make a list holding the single value 5, not five zeros.
    EXPECT_EQ (zooms.tracks, std::vector<int> { 5 });

    waveform.setZoomLeft (30, true);
    EXPECT_EQ (changes, 2);

    waveform.resetZoom();
    EXPECT_EQ (waveform.zoomLeft.load(), 0);
    EXPECT_EQ (waveform.zoomRight.load(), 100);
    EXPECT_EQ (changes, 3);

    waveform.build (writeWaveformWav (folder / "c.wav", juce::AudioBuffer<float> (1, 500)));
    waveform.setZoomRight (40);
    // Set back so that only reset() is counted, which has to tell once although it drops both the
    // overview and the zoom.
    changes = 0;
    waveform.reset();
    EXPECT_FALSE (waveform.ready);
    EXPECT_EQ (waveform.zoomRight.load(), 100);
    EXPECT_EQ (changes, 1);
    // The five calls are the right edge at 60, the left at 30, resetZoom, the right edge at 40 and
    // reset; the silent edge and the build add none.
    EXPECT_EQ (zooms.tracks.size(), 5u);
}

TEST_F (GxWaveformTest, TheJobBuildsOnThePoolAndTellsFromThere)
{
    juce::AudioBuffer<float> audio (1, 2000);
    audio.clear();
    audio.setSample (0, 1000, 0.6f);
    const auto file = writeWaveformWav (folder / "job.wav", audio);

    std::atomic<bool> changedOnPool { false };
    // Replaces the fixture's counter, so changes stands still in this test. The flag is atomic
    // because the pool's thread sets it while this one polls it.
    waveform.onChange = [&] { changedOnPool = ! juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    juce::SharedResourcePointer<GxThreadPool> pool;
    auto* job = new GxWaveform::CreateWaveformJob (waveform, file, this);
    // The name is checked before the job is handed over with true; the raw pointer isn't used
    // after that.
    EXPECT_EQ (job->getJobName(), "CreateWaveformJob5");
    pool->addJob (job, true);

    EXPECT_TRUE (gxPumpUntil ([&] { return changedOnPool.load(); }));
    pool->cancelJobsOwnedBy (this);
    EXPECT_TRUE (waveform.ready);
    // Bar 64 starts at sample 64 * 2000 / 128 = 1000, exactly where the one non-zero sample lies.
    EXPECT_NEAR (peakOf (barsOf (waveform.path)[64]), 0.6f, 1.0e-6f);
}
