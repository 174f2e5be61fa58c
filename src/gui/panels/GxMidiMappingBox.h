#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The box the MIDI-learn overlay lays over one learnable control: green for a controller command, orange for a
    note command, with the learned number or note along its bottom and a small button that forgets it. The boxes
    form one radio group, so that the selected one marks the command being learned. Message thread only. */
class GxMidiMappingBox final : public juce::Button
{
public:
    /** target is the control the box covers; it may be null (no such control), and is not owned. */
    explicit GxMidiMappingBox (juce::Component* target);

    /** Shows value (a controller number, or a note in note mode) on the box; 255 shows nothing. */
    void showValue (juce::uint8 value, bool isControllerMode);

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::DrawableButton removeButton { "midiBoxRemoveButton", juce::DrawableButton::ImageFitted };
    juce::Label label;
    const juce::Component::SafePointer<juce::Component> target;
    juce::uint8 value = 255;
    const float removeButtonSize = 15.0f;
    bool hasMapping = false;
    bool controllerMode = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiMappingBox)
};
