#include "core/GxImageDecoder.h"

// The test pictures' encoders, which make large pictures row by row.
#include "../tests/support/GxTestPictures.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (decodeLargeCoverForThumbnail)
    ->ArgsProduct ({ { (int) GxPictureKind::png, (int) GxPictureKind::jpeg, (int) GxPictureKind::gif }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
