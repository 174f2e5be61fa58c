#include "gui/shell/GxFrameClock.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A window with no display behind it, whose frames the test gives by hand. */
class GxFrameClockTestPeer final : public juce::ComponentPeer
{
public:
    using juce::ComponentPeer::ComponentPeer;

    void frame()
    {
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

class GxFrameClockTestWindow final : public juce::Component
{
public:
    GxFrameClockTestPeer* peer = nullptr;

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return peer = new GxFrameClockTestPeer (*this, styleFlags);
    }
};

struct FrameClockFixture : ::testing::Test
{
    int frames = 0;
    GxFrameClockTestWindow window;
    juce::Component anchor;
    GxFrameClock clock { [this] { ++frames; } };

    FrameClockFixture() { window.addAndMakeVisible (anchor); }
    ~FrameClockFixture() override
    {
        clock.stop();
        window.removeFromDesktop();
    }
};
} // namespace

TEST_F (FrameClockFixture, InAWindowTheWindowsFramesDriveTheClockUntilItStops)
{
    window.addToDesktop (0);
    ASSERT_NE (window.peer, nullptr);

    clock.start (anchor);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_TRUE (clock.isOnWindowFrames()) << "a timer of its own would wake the program apart from the window";

    window.peer->frame();
    window.peer->frame();
    EXPECT_EQ (frames, 2);

    clock.start (anchor);
    window.peer->frame();
    EXPECT_EQ (frames, 3) << "starting a running clock again must not add a second call per frame";

    clock.stop();
    window.peer->frame();
    EXPECT_EQ (frames, 3);
    EXPECT_FALSE (clock.isRunning());
}

TEST_F (FrameClockFixture, WithoutAWindowATimerGivesTheFramesUntilTheAnchorReachesOne)
{
    clock.start (anchor);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_FALSE (clock.isOnWindowFrames());
    ASSERT_TRUE (gxPumpUntil ([this] { return frames >= 3; }));

    window.addToDesktop (0);
    ASSERT_TRUE (gxPumpUntil ([this] { return clock.isOnWindowFrames(); }));

    const auto before = frames;
    window.peer->frame();
    EXPECT_EQ (frames, before + 1);
}

TEST_F (FrameClockFixture, TheCallbackMayStopTheClockOnEitherKindOfFrame)
{
    GxFrameClock once { [&]
                        {
                            ++frames;
                            once.stop();
                        } };

    once.start (anchor);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! once.isRunning(); }));
    EXPECT_EQ (frames, 1);

    window.addToDesktop (0);
    once.start (anchor);
    ASSERT_TRUE (once.isOnWindowFrames());
    window.peer->frame();
    window.peer->frame();
    EXPECT_EQ (frames, 2);
    EXPECT_FALSE (once.isRunning());
}
