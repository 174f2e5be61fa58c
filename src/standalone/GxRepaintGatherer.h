#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Holds back the repaints that reach a window's top component until the window's frame, then hands them to the
    window with those that lie close together made one. A window clears, paints and copies each rectangle it
    repaints to the display on its own, and the display server answers each copy: the eight row meters moving at
    every frame cost eight of each, where one strip over all eight costs one, with a few pixels more to paint.

    It sits in the component as its cached image, which the framework tells of every repaint that comes up the
    component tree, and paints nothing of its own. While the component is not on the desktop (inside another, say)
    it lets every repaint through, and so it does once whatever delivers its repaints is gone. Repaints the window's
    peer makes itself (an exposed window) go straight to the peer.

    Message thread only. */
class GxRepaintGatherer final : public juce::CachedComponentImage
{
public:
    /** Puts a gatherer into a window's top component, unless it has a cached image already. Returns the component's
        gatherer, or null when it has another cached image. The gatherer holds repaints back only while deliverer
        lives, which must then call deliver at every frame; onFirstRepaint is called whenever a repaint arrives while
        none is held. */
    static GxRepaintGatherer* attachTo (juce::Component& window, std::weak_ptr<const void> deliverer,
                                        std::function<void()> onFirstRepaint);

    GxRepaintGatherer (juce::Component& window, std::weak_ptr<const void> deliverer,
                       std::function<void()> onFirstRepaint);

    /** Hands what was gathered to the window's peer, merged, and forgets it. */
    void deliver();
    bool hasRepaints() const noexcept { return ! held.empty(); }

    /** The rectangles to paint for the given ones: any two whose bounding rectangle has at most
        rectangleCostPixels more pixels than the two together become that rectangle, until no two do. */
    static std::vector<juce::Rectangle<int>> merge (std::vector<juce::Rectangle<int>>);

    /** What a rectangle of its own costs the window beyond its pixels (a clear, a copy to the display and its
        answer), as the pixels that cost the same to paint. */
    static constexpr std::int64_t rectangleCostPixels = 4096;

    /** Beyond this many held rectangles, their bounding rectangle is held instead. */
    static constexpr size_t maxHeld = 64;

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override {}

private:
    bool isOwnWindow() const;

    juce::Component& window;
    std::weak_ptr<const void> deliverer;
    std::function<void()> onFirstRepaint;
    std::vector<juce::Rectangle<int>> held;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRepaintGatherer)
};
