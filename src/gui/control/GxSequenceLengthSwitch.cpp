/*
 * Shows the manager's sequence length as a pill that sits behind one of two captions. A click only
 * asks the controls manager for the change; pill and colours move when the manager's report
 * arrives. Both are worked out from the manager's stored length, not from the reported argument,
 * so that value must be set before the report.
 */
#include "gui/control/GxSequenceLengthSwitch.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"

void GxSequenceLengthSwitch::ModeIndicator::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto grow = 0.013f * h;
    g.setColour (GxColours::controlBackground);
    // The shape is 1.3 % of the height larger on each side, and JUCE clips it to the component.
    g.fillRoundedRectangle (-grow, -grow, w + 2.0f * grow, h + 2.0f * grow, 0.5f * (h + 2.0f * grow));
}

GxSequenceLengthSwitch::GxSequenceLengthSwitch (GxManager& managerToUse) : manager (managerToUse)
{
    // Clicks pass through the pill to the switch; otherwise a press on the active half would not
    // reach mouseDown().
    indicator.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (indicator);
    updateColours();
    manager.addListener (this);
}

GxSequenceLengthSwitch::~GxSequenceLengthSwitch()
{
    manager.removeListener (this);
}

void GxSequenceLengthSwitch::updateColours()
{
    const auto length = manager.sequenceLength.load();
    // Any length other than 16 or 32 dims both captions, while resized() puts the pill at the
    // right for everything but 16.
    sixteenColour = length == 16 ? GxColours::whiteText : GxColours::exportNumberEllipse;
    thirtyTwoColour = length == 32 ? GxColours::whiteText : GxColours::exportNumberEllipse;
}

void GxSequenceLengthSwitch::mouseDown (const juce::MouseEvent&)
{
    manager.controlsManager.sequenceLength();
}

void GxSequenceLengthSwitch::sequenceLengthChanged (juce::uint8)
{
    // The component's size has not changed, so JUCE would not call this itself; the call moves the
    // pill.
    resized();
    updateColours();
    repaint();
}

void GxSequenceLengthSwitch::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 100 x 32 the pill is 44 x 26 px with a margin of 3, at x = 3 for 16 and at x = 53 for 32.
    const auto c = juce::jmin (w, (int) (0.5f * (float) w));
    const auto d = (int) (0.1f * (float) h);
    const auto x = manager.sequenceLength.load() == 16 ? d : w - c + d;
    indicator.setBounds (x, d, juce::jmax (0, c - 2 * d), juce::jmax (0, h - 2 * d));
}

void GxSequenceLengthSwitch::paint (juce::Graphics& g)
{
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * (float) getHeight());
}

void GxSequenceLengthSwitch::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, because text from paint() would end up beneath the pill.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = juce::jmin (w, (int) (0.5f * (float) w));
    const auto y = (int) (0.05f * (float) h);
    g.setFont (GxFonts::nexaBold (0.35f * (float) h, 0.1f));
    g.setColour (sixteenColour);
    g.drawText ("16", 0, y, c, h, juce::Justification::centred, true);
    g.setColour (thirtyTwoColour);
    g.drawText ("32", w - c, y, c, h, juce::Justification::centred, true);
}
