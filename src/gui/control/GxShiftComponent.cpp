/*
 * Places two buttons side by side over a painted "SHIFT" caption and forwards their clicks to the
 * controls manager. The buttons fill the whole component and paint after it, so the caption shows
 * only where their looks leave it visible.
 */
#include "gui/control/GxShiftComponent.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"

GxShiftComponent::GxShiftComponent (GxManager& managerToUse) : manager (managerToUse)
{
    // One look class serves both buttons; this flag tells the two instances apart.
    leftLook.isLeft = true;
    rightLook.isLeft = false;

    shiftLeftButton = std::make_unique<juce::TextButton>();
    shiftLeftButton->setLookAndFeel (&leftLook);
    addAndMakeVisible (*shiftLeftButton);
    shiftRightButton = std::make_unique<juce::TextButton>();
    shiftRightButton->setLookAndFeel (&rightLook);
    addAndMakeVisible (*shiftRightButton);

    shiftLeftButton->onClick = [this] { manager.controlsManager.shiftLeft(); };
    shiftRightButton->onClick = [this] { manager.controlsManager.shiftRight(); };
}

GxShiftComponent::~GxShiftComponent()
{
    // The buttons only borrow the looks, so the links are cut before any of them is destroyed.
    shiftLeftButton->setLookAndFeel (nullptr);
    shiftRightButton->setLookAndFeel (nullptr);
}

void GxShiftComponent::resized()
{
    const auto half = juce::jmin (getWidth(), (int) (0.5f * (float) getWidth()));
    shiftLeftButton->setBounds (0, 0, half, getHeight());
    shiftRightButton->setBounds (half, 0, getWidth() - half, getHeight());
}

void GxShiftComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // 0x80 of 255 is about half opacity. The cast picks the 0 to 255 overload of withAlpha(); a
    // plain int would be ambiguous with the float one.
    g.setColour (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.137f * h);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.36f * h, 0.1f));
    g.drawFittedText ("SHIFT", 0, juce::roundToInt (0.025f * h), juce::roundToInt (w), juce::roundToInt (h),
                      juce::Justification::centred, 1);
}
