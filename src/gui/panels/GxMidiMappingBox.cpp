/*
 * A selectable box that shows the controller number or note name mapped to a target component.
 * showValue() stores the mapping and decides which children are visible, resized() places them,
 * and paintButton() draws the tint for the mode and a frame for the selection.
 */
#include "gui/panels/GxMidiMappingBox.h"

#include "core/GxColours.h"
#include "gui/panels/GxSimpleStepper.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
// The shared id makes sibling boxes exclusive: selecting one clears the others, and clicking the
// selected one leaves it on.
constexpr int mappingBoxRadioGroup = 479;
}

GxMidiMappingBox::GxMidiMappingBox (juce::Component* targetComponent) : juce::Button ({}), target (targetComponent)
{
    setClickingTogglesState (true);
    setRadioGroupId (mappingBoxRadioGroup);
    // A null target is accepted here and only means that there is no tooltip.
    if (targetComponent != nullptr)
        setTooltip (targetComponent->getComponentID());

    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredBottom);
    label.setColour (juce::Label::textColourId, GxColours::transportStop);
    addAndMakeVisible (label);

    removeButton.setImages (GxImages::get ("close_svg"), nullptr, GxImages::get ("closedown_svg"));
    // Added hidden; showValue() reveals it once there is a mapping to remove.
    addChildComponent (removeButton);
}

void GxMidiMappingBox::showValue (juce::uint8 newValue, bool isControllerMode)
{
    controllerMode = isControllerMode;
    value = newValue;
    // 255 means no mapping. It lies outside the MIDI range of 0 to 127, so 0 remains an ordinary
    // value.
    hasMapping = newValue != 255;
    label.setVisible (hasMapping);
    removeButton.setVisible (hasMapping);
    const auto caption = ! hasMapping     ? juce::String()
                         : controllerMode ? juce::String ((int) newValue)
                                          : GxSimpleStepper::noteName (newValue);
    label.setText (caption, juce::dontSendNotification);
    repaint();
}

void GxMidiMappingBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    label.setFont (GxFonts::nexaBold (std::min ((float) w * 0.3f, (float) h * 0.35f), 0.1f));
    label.setBounds (0, 0, w, h);

    const auto s = (int) removeButtonSize;
    const auto m = (int) (removeButtonSize * 0.1f);
    // With a button size of 20 and a box 50 wide, the margin is 2 and the button is 16 wide at x
    // 32, ending 2 short of the right edge. A smaller box shrinks it, never below zero.
    removeButton.setBounds (w + m - std::min (w, s), m, std::max (0, std::min (w, s) - 2 * m),
                            std::max (0, std::min (h, s) - 2 * m));
}

void GxMidiMappingBox::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour ((controllerMode ? GxColours::green : GxColours::orangeControl).withAlpha ((juce::uint8) 0x33));
    g.fillAll();

    if (hasMapping)
    {
        // A dark band behind the bottom-aligned caption: a box of 100 by 50 gets the smaller of 35
        // and 20, so it covers the lowest 20.
        const auto c = std::max (0, (int) std::min ((float) w * 0.35f, (float) h * 0.4f));
        g.setColour (GxColours::sequencerBackground.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (label.getX(), h - c, label.getWidth(), c);
    }

    // The frame follows the parent's height, so boxes of different sizes in one parent get equal
    // lines: 2 for a parent of 1000, and at least 1.
    const auto parentHeight = getParentComponent() != nullptr ? getParentHeight() : h;
    const auto thickness = std::max (1, (int) ((float) parentHeight * 0.002f));
    g.setColour (getToggleState() ? GxColours::transportStop
                                  : GxColours::sliderInactive.withAlpha ((juce::uint8) 0xb2));
    g.drawRect (0, 0, w, h, thickness);
}
