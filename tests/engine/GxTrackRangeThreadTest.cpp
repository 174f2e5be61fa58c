#include "core/GxTrack.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Writes down every range the track announces, as the listener sees it. */
struct GxRangeRecorder final : GxTrack::Listener
{
    void rangeChanged (juce::uint8, const GxTrackRange& range) override { seen.push_back (range); }

    std::vector<GxTrackRange> seen;
};
} // namespace

// A host thread loading a state writes the range under the track's lock while the message thread delivers the
// announcements it posted; the delivery reads the range under that lock too (ThreadSanitizer watches the engine
// tests), so every range a listener sees is one that was set.
TEST (GxTrackRangeThreadTest, AnnouncedRangesAreReadUnderTheTracksLockWhileAHostThreadWritesThem)
{
    GxTestEngine engine;
    auto& track = engine.manager.getTrack (2);
    GxRangeRecorder recorder;
    track.addListener (&recorder);

    const GxTrackRange wide { 0, 31 }, narrow { 4, 7 };
    constexpr int changes = 400;
    std::atomic<bool> hostDone { false };

    std::thread host (
        [&]
        {
            for (int i = 0; i < changes; ++i)
                track.setRange (i % 2 == 0 ? narrow : wide, true);
            hostDone = true;
        });

    // Deliveries run while the host thread still writes.
    ASSERT_TRUE (gxPumpUntil ([&] { return hostDone.load(); }, 60000));
    host.join();
    gxPumpPosted();
    track.removeListener (&recorder);

    ASSERT_EQ ((int) recorder.seen.size(), changes);
    for (const auto& range : recorder.seen)
        EXPECT_TRUE (range == wide || range == narrow) << (int) range.start << ".." << (int) range.end;
}
