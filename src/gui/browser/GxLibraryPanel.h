#pragma once

#include "core/GxColours.h"
#include "gui/browser/GxPresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The sliding library browser: for now its close button, an empty save-preset overlay and an empty preset list.
    Message thread only. */
class GxLibraryPanel : public juce::Component
{
public:
    enum class ContentType : juce::uint8
    {
        presets = 0,
        samples = 1
    };

    explicit GxLibraryPanel (GxManager& managerToUse) : presetList (std::make_unique<GxPresetList> (managerToUse))
    {
        addAndMakeVisible (*closeButton);
        addChildComponent (*savePresetPanel);
        addAndMakeVisible (*presetList);
    }

    /** Shows the requested content. */
    void prepareToShow (ContentType) {}

    /** Opens or closes the save-preset overlay. */
    void setSavePresetPanelVisible (bool visible) { savePresetPanel->setVisible (visible); }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::controllerBackground); }

    void resized() override
    {
        const auto side = proportionOfHeight (0.06f);
        closeButton->setBounds (getWidth() - side, 0, side, side);
        savePresetPanel->setBounds (getLocalBounds().reduced (proportionOfWidth (0.2f), proportionOfHeight (0.2f)));
        presetList->setBounds (getLocalBounds().withTrimmedTop (side));
    }

    std::unique_ptr<juce::TextButton> closeButton = std::make_unique<juce::TextButton> ("X");
    std::unique_ptr<juce::Component> savePresetPanel = std::make_unique<juce::Component>();
    std::unique_ptr<GxPresetList> presetList;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryPanel)
};
