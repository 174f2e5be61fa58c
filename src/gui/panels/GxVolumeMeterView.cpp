#include "gui/panels/GxVolumeMeterView.h"

#include "core/GxColours.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"

namespace
{
constexpr int tickMs = 20;
constexpr float silentLevel = 0.01f;
} // namespace

GxVolumeMeterView::GxVolumeMeterView (GxManager& managerToUse, juce::uint8 channelToUse)
    : manager (managerToUse),
      processor (dynamic_cast<GxProcessor*> (managerToUse.processor)),
      channel (channelToUse),
      isMaster (channelToUse == masterChannel)
{
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

void GxVolumeMeterView::timerCallback()
{
    tick (isShowing());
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

void GxVolumeMeterView::tick (bool onScreen)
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
    leftLevel += 0.5f * (left - leftLevel);
    rightLevel += 0.5f * (right - rightLevel);

    // A bar that moves by less than a pixel looks the same: eight strips at 50 ticks a second stay cheap.
    if (barHeight (leftLevel) != oldLeft || barHeight (rightLevel) != oldRight)
    {
        ++repaints;
        repaint();
    }
}

void GxVolumeMeterView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto barWidth = w * 0.085f;

    g.setColour (GxColours::whiteText);
    for (const auto& [x, level] : { std::pair { 0.10f, leftLevel }, std::pair { 0.29f, rightLevel } })
    {
        const auto height = (float) barHeight (level);
        if (height > 0.0f)
            g.fillRoundedRectangle (w * x, h - height, barWidth, height, barWidth * 0.5f);
    }
}
