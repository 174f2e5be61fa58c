#pragma once

#include "gui/shell/looks/GxShiftButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The shift block: "SHIFT" between two arrows that rotate the selected track's pattern (every track's with ALL)
    one step left or right, one undo step a click. Message thread only. */
class GxShiftComponent final : public juce::Component
{
public:
    explicit GxShiftComponent (GxManager& manager);
    ~GxShiftComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    GxShiftButtonLAF leftLook, rightLook;
    std::unique_ptr<juce::TextButton> shiftLeftButton;
    std::unique_ptr<juce::TextButton> shiftRightButton;

private:
    GxManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxShiftComponent)
};
