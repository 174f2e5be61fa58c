#include "core/GxImageDecoder.h"
#include "core/GxLargeDecodeGate.h"

// The test pictures' encoders, which make large pictures row by row.
#include "../tests/support/GxTestPictures.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>

namespace
{
/** An 8000 x 8000 picture of the kind, made once per program: a user's cover straight from a camera. */
const juce::MemoryBlock& largeCover (GxPictureKind kind, bool interlaced)
{
    static std::map<std::pair<GxPictureKind, bool>, juce::MemoryBlock> covers;
    auto& cover = covers[{ kind, interlaced }];
    if (cover.isEmpty())
        cover = gxQuadrantPicture (kind, 8000, 8000, interlaced);
    return cover;
}

/** The pack-image job's read of a large cover: decoded for the 200-pixel thumbnail, within its 8192-pixel limit.
    range(0) is the kind, range(1) interlaced (or progressive). */
void decodeLargeCoverForThumbnail (benchmark::State& state)
{
    const auto& cover = largeCover ((GxPictureKind) state.range (0), state.range (1) != 0);
    for (auto _ : state)
    {
        juce::MemoryInputStream in (cover, false);
        benchmark::DoNotOptimize (GxImageDecoder::decode (in, 8192, 200));
    }
}

/** The progressive 8000 x 8000 JPEG cover in a file of its own, as the user picks it. */
const juce::File& largeCoverFile()
{
    static const auto file = []
    {
        auto f = juce::File::createTempFile ("jpg");
        const auto& cover = largeCover (GxPictureKind::jpeg, true);
        f.replaceWithData (cover.getData(), cover.getSize());
        return f;
    }();
    return file;
}

/** A line of the process's status in bytes ("VmRSS", "VmHWM"); 0 where the system does not tell. */
double residentBytes (const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith (key + ":"))
            return (double) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024.0;
    return 0;
}

/** Makes the peak resident memory start again from what is resident now; returns that. */
double resetPeakResident()
{
    // Written in place: the framework's replacing writers would write a new file and move it there.
    std::ofstream ("/proc/self/clear_refs") << "5";
    return residentBytes ("VmRSS");
}

/** A pack-image job's decode, with its ticket as the library runs it. */
class CoverJob final : public juce::ThreadPoolJob
{
public:
    CoverJob (juce::ThreadPool& jobPool, std::atomic<int>& finishedCount)
        : juce::ThreadPoolJob ("cover"), ticket (jobPool, *this), finished (finishedCount)
    {}

    JobStatus runJob() override
    {
        const auto result = GxImageDecoder::decodeFileInJob (largeCoverFile(), 8192, 200, ticket);
        if (result.outcome == GxImageDecoder::Outcome::waiting && ! shouldExit())
            return jobNeedsRunningAgain;

        benchmark::DoNotOptimize (result.image);
        ++finished;
        return jobHasFinished;
    }

private:
    GxLargeDecodeGate::Ticket ticket;
    std::atomic<int>& finished;
};

/** Eight large covers queued at once on a pool of four threads, then one small job (an index write, say): the time
    until all are done, the peak memory they took, and how long the small job waited for a thread. */
void decodeEightCoversOnThePool (benchmark::State& state)
{
    constexpr int covers = 8;
    largeCoverFile();
    double peak = 0, smallJobWait = 0;

    for (auto _ : state)
    {
        const auto before = resetPeakResident();
        std::atomic<int> finished { 0 };
        std::atomic<bool> smallJobDone { false };
        juce::ThreadPool pool (4);
        for (int i = 0; i < covers; ++i)
            pool.addJob (new CoverJob (pool, finished), true);

        const auto queued = std::chrono::steady_clock::now();
        pool.addJob (
            [&]
            {
                smallJobWait += std::chrono::duration<double> (std::chrono::steady_clock::now() - queued).count();
                smallJobDone = true;
            });

        while (finished < covers || ! smallJobDone)
            juce::Thread::sleep (1);
        peak = juce::jmax (peak, residentBytes ("VmHWM") - before);
    }

    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
    state.counters["small_job_wait_ms"] = 1000.0 * smallJobWait / (double) state.iterations();
}
} // namespace

BENCHMARK (decodeLargeCoverForThumbnail)
    ->ArgsProduct ({ { (int) GxPictureKind::png, (int) GxPictureKind::jpeg, (int) GxPictureKind::gif }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (decodeEightCoversOnThePool)->Unit (benchmark::kMillisecond)->UseRealTime();
