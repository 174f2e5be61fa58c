#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The sample editor that covers the grid. For now only the controls the editor enables and disables. Message
    thread only. */
class GxSampleEditorPanel : public juce::Component
{
public:
    explicit GxSampleEditorPanel (GxManager&)
    {
        for (auto* control : { (juce::Component*) fadeOutSlider.get(), (juce::Component*) fadeInSlider.get(),
                               (juce::Component*) tuneControl.get(), (juce::Component*) lockButton.get() })
            addAndMakeVisible (control);
    }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::sequencerBackground); }

    void resized() override
    {
        auto row = getLocalBounds().removeFromBottom (proportionOfHeight (0.2f));
        const auto cell = getWidth() / 4;
        for (auto* control : { (juce::Component*) fadeOutSlider.get(), (juce::Component*) fadeInSlider.get(),
                               (juce::Component*) tuneControl.get(), (juce::Component*) lockButton.get() })
            control->setBounds (row.removeFromLeft (cell));
    }

    std::unique_ptr<juce::Slider> fadeOutSlider = std::make_unique<juce::Slider> ("Fade OUT");
    std::unique_ptr<juce::Slider> fadeInSlider = std::make_unique<juce::Slider> ("Fade IN");
    std::unique_ptr<juce::Slider> tuneControl = std::make_unique<juce::Slider> ("tune");
    std::unique_ptr<juce::TextButton> lockButton = std::make_unique<juce::TextButton> ("LOCK");

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleEditorPanel)
};
