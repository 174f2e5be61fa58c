#include "standalone/GxRepaintGatherer.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
std::int64_t pixels (juce::Rectangle<int> area)
{
    return (std::int64_t) area.getWidth() * area.getHeight();
}
} // namespace

GxRepaintGatherer* GxRepaintGatherer::attachTo (juce::Component& window, std::weak_ptr<const void> deliverer,
                                                std::function<void()> onFirstRepaint)
{
    if (auto* existing = window.getCachedComponentImage())
    {
        auto* gatherer = dynamic_cast<GxRepaintGatherer*> (existing);
        // One left by a deliverer that has gone serves the new one.
        if (gatherer != nullptr && gatherer->deliverer.expired())
        {
            gatherer->deliver();
            gatherer->deliverer = std::move (deliverer);
            gatherer->onFirstRepaint = std::move (onFirstRepaint);
        }
        return gatherer;
    }

    auto gatherer = std::make_unique<GxRepaintGatherer> (window, std::move (deliverer), std::move (onFirstRepaint));
    auto* attached = gatherer.get();
    window.setCachedComponentImage (gatherer.release()); // the component owns its cached image
    return attached;
}

GxRepaintGatherer::GxRepaintGatherer (juce::Component& windowToUse, std::weak_ptr<const void> delivererToUse,
                                      std::function<void()> onFirstRepaintToUse)
    : window (windowToUse), deliverer (std::move (delivererToUse)), onFirstRepaint (std::move (onFirstRepaintToUse))
{}

std::vector<juce::Rectangle<int>> GxRepaintGatherer::merge (std::vector<juce::Rectangle<int>> areas)
{
    areas.erase (std::remove_if (areas.begin(), areas.end(), [] (const auto& a) { return a.isEmpty(); }), areas.end());

    for (;;)
    {
        // The pair whose bounding rectangle adds the fewest pixels to what the two cover already goes first, so
        // neighbours join before a far rectangle is stretched over them.
        auto bestExtra = rectangleCostPixels + 1;
        size_t first = 0, second = 0;
        for (size_t i = 0; i < areas.size(); ++i)
            for (size_t j = i + 1; j < areas.size(); ++j)
            {
                const auto covered =
                    pixels (areas[i]) + pixels (areas[j]) - pixels (areas[i].getIntersection (areas[j]));
                const auto extra = pixels (areas[i].getUnion (areas[j])) - covered;
                if (extra < bestExtra)
                {
                    bestExtra = extra;
                    first = i;
                    second = j;
                }
            }

        if (bestExtra > rectangleCostPixels)
            return areas;

        areas[first] = areas[first].getUnion (areas[second]);
        areas.erase (areas.begin() + (std::ptrdiff_t) second);
    }
}

bool GxRepaintGatherer::isOwnWindow() const
{
    return window.isOnDesktop() && ! deliverer.expired();
}

bool GxRepaintGatherer::invalidate (const juce::Rectangle<int>& area)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isOwnWindow())
    {
        // Anything still held goes along, so that nothing is lost when the deliverer goes.
        deliver();
        return true;
    }
    if (area.isEmpty())
        return false;

    const auto wasIdle = held.empty();
    if (held.size() < maxHeld)
    {
        held.push_back (area);
    }
    else
    {
        auto all = area;
        for (const auto& h : held)
            all = all.getUnion (h);
        held.assign (1, all);
    }

    if (wasIdle && onFirstRepaint != nullptr)
        onFirstRepaint();
    return false;
}

bool GxRepaintGatherer::invalidateAll()
{
    return invalidate (window.getLocalBounds());
}

void GxRepaintGatherer::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (held.empty())
        return;

    const auto areas = merge (std::exchange (held, {}));
    // A component that left the desktop is painted whole when it comes back; inside another, its peer is not its own.
    auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
    if (peer == nullptr || window.getWidth() <= 0 || window.getHeight() <= 0)
        return;

    // As the framework passes a repaint to the peer: the component's whole size stretched over the peer's.
    const auto peerBounds = peer->getBounds();
    const juce::Point<float> scale ((float) peerBounds.getWidth() / (float) window.getWidth(),
                                    (float) peerBounds.getHeight() / (float) window.getHeight());
    for (const auto& area : areas)
    {
        const auto scaled = area * scale;
        peer->repaint (window.isTransformed() ? scaled.transformedBy (window.getTransform()) : scaled);
    }
}

void GxRepaintGatherer::paint (juce::Graphics& g)
{
    // Only reached while the component lies inside another: it paints as it would with no cached image.
    window.paintEntireComponent (g, false);
}
