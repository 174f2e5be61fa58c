#pragma once

#include "core/GxColours.h"
#include "gui/sequencer/GxPresetController.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;
class GxPresetList;

/** The bar across the top of the editor. For now the buttons whose clicks the editor handles. Message thread
    only. */
class GxHeaderPanel : public juce::Component
{
public:
    GxHeaderPanel (GxManager&, GxPresetList*)
    {
        setOpaque (true);
        addAndMakeVisible (*settingsButton);
        addAndMakeVisible (*learnButton);
        addAndMakeVisible (*infoButton);
        addAndMakeVisible (*presetController);
    }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::headerBackground); }

    void resized() override
    {
        auto area = getLocalBounds();
        for (auto* button : { (juce::Button*) infoButton.get(), (juce::Button*) settingsButton.get(),
                              (juce::Button*) learnButton.get() })
            button->setBounds (area.removeFromRight (getHeight()));
        presetController->setBounds (area.withTrimmedLeft (proportionOfWidth (0.4f)).reduced (0, getHeight() / 4));
    }

    std::unique_ptr<juce::DrawableButton> settingsButton =
        std::make_unique<juce::DrawableButton> ("settings", juce::DrawableButton::ImageFitted);
    std::unique_ptr<GxDrawableButton> learnButton =
        std::make_unique<GxDrawableButton> ("learn", juce::DrawableButton::ImageFitted);
    std::unique_ptr<GxDrawableButton> infoButton =
        std::make_unique<GxDrawableButton> ("info", juce::DrawableButton::ImageFitted);
    std::unique_ptr<GxPresetController> presetController = std::make_unique<GxPresetController>();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxHeaderPanel)
};
