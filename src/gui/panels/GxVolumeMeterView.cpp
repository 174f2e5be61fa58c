#include "gui/panels/GxVolumeMeterView.h"

#include "core/GxColours.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "gui/shell/GxFrameClock.h"

#include <cmath>

namespace
{
constexpr float silentLevel = GxProcessor::audibleLevel;
constexpr float leftBarX = 0.10f;
constexpr float rightBarX = 0.29f;
constexpr float barWidthShare = 0.085f;
} // namespace

//==============================================================================
class GxVolumeMeterView::Clock final
{
public:
    void add (GxVolumeMeterView& meter)
    {
        meters.addIfNotAlreadyThere (&meter);
        wake();
    }

    void remove (GxVolumeMeterView& meter)
    {
        meters.removeFirstMatchingValue (&meter);
        if (meters.isEmpty())
            frames.stop();
        else if (frames.getAnchor() == &meter)
            frames.start (chooseAnchor());
    }

    /** Runs the clock until every meter is still again. */
    void wake()
    {
        quietTicks = 0;
        if (meters.isEmpty())
            return;
        if (! frames.isRunning())
            lastTickMs = 0.0;
        frames.start (chooseAnchor());
    }

    /** Whether any meter moved or has something to show. */
    bool tickAll (double elapsedMs = nominalTickMs)
    {
        auto busy = false;
        for (auto* meter : meters)
            busy = meter->clockTicked (elapsedMs) || busy;
        return busy;
    }

    bool isRunning() const { return frames.isRunning(); }

private:
    /** A meter in a window lends the clock its window's frames; any meter does while none is in one. */
    juce::Component& chooseAnchor() const
    {
        for (auto* meter : meters)
            if (meter->getPeer() != nullptr)
                return *meter;
        return *meters.getFirst();
    }

    void frame()
    {
        // The bars ease by the time that passed, so they move alike at any frame rate.
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto elapsedMs = lastTickMs > 0.0 ? now - lastTickMs : nominalTickMs;
        lastTickMs = now;

        // Silence shows nothing that could move: the clock stops after a few still ticks, and the engine's
        // outputStartedSounding starts it again.
        if (tickAll (elapsedMs))
            quietTicks = 0;
        else if (++quietTicks >= quietTicksBeforeSleep)
            frames.stop();
    }

    static constexpr int quietTicksBeforeSleep = 5;

    juce::Array<GxVolumeMeterView*> meters;
    int quietTicks = 0;
    double lastTickMs = 0.0;
    GxFrameClock frames { [this] { frame(); } };
};

//==============================================================================
GxVolumeMeterView::GxVolumeMeterView (GxManager& managerToUse, juce::uint8 channelToUse)
    : manager (managerToUse),
      processor (dynamic_cast<GxProcessor*> (managerToUse.processor)),
      channel (channelToUse),
      isMaster (channelToUse == masterChannel)
{
    setInterceptsMouseClicks (false, false);
    clock->add (*this);
    manager.addListener (this);
}

GxVolumeMeterView::~GxVolumeMeterView()
{
    manager.removeListener (this);
    clock->remove (*this);
}

void GxVolumeMeterView::tickAll()
{
    juce::SharedResourcePointer<Clock>()->tickAll();
}

bool GxVolumeMeterView::isClockRunning()
{
    return juce::SharedResourcePointer<Clock>()->isRunning();
}

void GxVolumeMeterView::outputStartedSounding()
{
    clock->wake();
}

void GxVolumeMeterView::setPaintsGround (bool shouldPaintGround)
{
    paintsGround = shouldPaintGround;
    ground.reset();
    setOpaque (shouldPaintGround);
    repaint();
}

bool GxVolumeMeterView::clockTicked (double elapsedMs)
{
    tick (isVisibleInWindow(), elapsedMs);

    // A meter off screen still counts its sound as work: shown again, it rises at once.
    const auto [left, right] = readPeaks();
    return barHeight (leftLevel) > 0 || barHeight (rightLevel) > 0 || std::max (left, right) >= silentLevel;
}

bool GxVolumeMeterView::isVisibleInWindow() const noexcept
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }
    return false;
}

std::pair<float, float> GxVolumeMeterView::readPeaks() const noexcept
{
    if (isMaster)
    {
        if (processor == nullptr)
            return { 0.0f, 0.0f };
        const auto left = processor->masterPeakLeft.load (std::memory_order_relaxed);
        // A mono main output has one peak; both bars show it.
        const auto right = processor->getMainBusNumOutputChannels() < 2
                               ? left
                               : processor->masterPeakRight.load (std::memory_order_relaxed);
        return { left, right };
    }

    if (channel >= GxGlobal::numTracks)
        return { 0.0f, 0.0f };

    const auto& track = manager.getTrack (channel);
    return { track.peakLeft.load (std::memory_order_relaxed), track.peakRight.load (std::memory_order_relaxed) };
}

int GxVolumeMeterView::barHeight (float level) const noexcept
{
    if (level < silentLevel)
        return 0;
    return std::min (getHeight(), (int) (level * (float) getHeight()));
}

void GxVolumeMeterView::tick (bool onScreen, double elapsedMs)
{
    if (! onScreen)
    {
        leftLevel = 0.0f;
        rightLevel = 0.0f;
        return;
    }

    const auto [left, right] = readPeaks();
    const auto oldLeft = barHeight (leftLevel);
    const auto oldRight = barHeight (rightLevel);
    // Half-way toward the peak in every nominal tick's time.
    const auto easing = (float) (1.0 - std::pow (0.5, std::max (0.0, elapsedMs) / nominalTickMs));
    leftLevel += easing * (left - leftLevel);
    rightLevel += easing * (right - rightLevel);

    // A bar that moves by less than a pixel looks the same: eight strips ticked every frame stay cheap.
    const auto newLeft = barHeight (leftLevel);
    const auto newRight = barHeight (rightLevel);
    if (newLeft == oldLeft && newRight == oldRight)
        return;

    ++repaints;
    // One rectangle over both bars: each rectangle of a frame is a paint and a copy to the screen of its own, and
    // the strip between the bars is a few pixels wide.
    repaint (changedArea (leftBarX, oldLeft, newLeft).getUnion (changedArea (rightBarX, oldRight, newRight)));
}

juce::Rectangle<int> GxVolumeMeterView::barColumn (float xShare) const noexcept
{
    const auto w = (float) getWidth();
    const auto left = (int) std::floor (w * xShare);
    const auto right = (int) std::ceil (w * (xShare + barWidthShare));
    return { left, 0, right - left, getHeight() };
}

juce::Rectangle<int> GxVolumeMeterView::changedArea (float xShare, int oldHeight, int newHeight) const noexcept
{
    if (oldHeight == newHeight)
        return {};

    // Below the lower of the two tops both pictures share the bar's body, apart from the rounded cap, which the
    // cap's own height (half the bar's width, at most a few pixels) covers.
    const auto column = barColumn (xShare);
    const auto top = getHeight() - std::max (oldHeight, newHeight);
    const auto capBottom = getHeight() - std::min (oldHeight, newHeight) + column.getWidth() + 1;
    return column.withTop (top).withBottom (std::min (getHeight(), capBottom));
}

void GxVolumeMeterView::paint (juce::Graphics& g)
{
    if (paintsGround)
        ground.draw (g, *this);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto barWidth = w * barWidthShare;

    g.setColour (GxColours::whiteText);
    for (const auto& [x, level] : { std::pair { leftBarX, leftLevel }, std::pair { rightBarX, rightLevel } })
    {
        const auto height = (float) barHeight (level);
        if (height > 0.0f)
            g.fillRoundedRectangle (w * x, h - height, barWidth, height, barWidth * 0.5f);
    }
}
