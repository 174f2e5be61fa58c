#pragma once

#include "core/GxTrack.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The lock block: LOCK switches the step-lock editing mode of all eight tracks, the arrow clears every step lock.
    LOCK follows the tracks' reports, whichever track makes them, and starts from their state. The block is the look
    of its own LOCK button (a text only). Message thread only. */
class GxLockResetComponent final : public juce::Component, private GxTrack::Listener, public juce::LookAndFeel_V4
{
public:
    explicit GxLockResetComponent (GxManager& manager);
    ~GxLockResetComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::TextButton> lockButton;
    std::unique_ptr<GxDrawableButton> resetLockButton;

private:
    void lockStepsModeActiveChanged (juce::uint8 track, bool active) override;

    GxManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLockResetComponent)
};
