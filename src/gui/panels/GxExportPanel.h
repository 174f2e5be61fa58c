#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The sliding export panel. For now only its close button. Message thread only. */
class GxExportPanel : public juce::Component
{
public:
    explicit GxExportPanel (GxManager&)
    {
        setOpaque (true);
        addAndMakeVisible (*closeButton);
    }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::popupBackground); }

    void resized() override
    {
        const auto side = proportionOfHeight (0.06f);
        closeButton->setBounds (getWidth() - side, 0, side, side);
    }

    std::unique_ptr<juce::TextButton> closeButton = std::make_unique<juce::TextButton> ("X");

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxExportPanel)
};
