#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The loaded preset's name with its buttons. For now the two buttons whose clicks the editor handles. Message
    thread only. */
class GxPresetController : public juce::Component
{
public:
    GxPresetController()
    {
        presetNameButton->setClickingTogglesState (false);
        addAndMakeVisible (*presetNameButton);
        addAndMakeVisible (*saveButton);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        saveButton->setBounds (area.removeFromRight (proportionOfWidth (0.2f)));
        presetNameButton->setBounds (area);
    }

    std::unique_ptr<juce::TextButton> presetNameButton = std::make_unique<juce::TextButton> ("Preset");
    std::unique_ptr<juce::TextButton> saveButton = std::make_unique<juce::TextButton> ("Save");

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetController)
};
