#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Keeps the program's editor at exactly 4:3 (a whole multiple of 4 by 3 pixels, so no rounding stretches the
    layout), inside the editor's own limits and inside the room the screen leaves. Used by the editor's corner grip
    and by the window when a window manager resizes it to any other shape. Message thread. */
class GxFourToThreeConstrainer final : public juce::ComponentBoundsConstrainer
{
public:
    /** The smallest and the largest editor: the editor's 256 x 144 to 4096 x 2304 limits with the ratio fixed. */
    static constexpr int minimumWidth = 256, maximumWidth = 3072;

    GxFourToThreeConstrainer();

    /** The largest editor size the screen has room for, or an empty rectangle for no screen limit. */
    std::function<juce::Rectangle<int>()> getRoom;

    /** The largest allowed size that fits inside the wanted one; where even the smallest size does not fit, the
        smallest. room limits it unless empty; where the room is smaller than the smallest size, the smallest. */
    static juce::Point<int> fit (juce::Point<int> wanted, juce::Rectangle<int> room);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFourToThreeConstrainer)
};
