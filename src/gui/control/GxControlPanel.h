#pragma once

#include "gui/shell/GxRangeBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;

/** The control strip under the header. For now only the buttons and the range bar that the editor drives, in one
    row. Message thread only. */
class GxControlPanel : public juce::Component
{
public:
    explicit GxControlPanel (GxManager& manager) : rangeBar (std::make_unique<GxRangeBar> (manager, false))
    {
        for (auto* button : { exportButton.get(), allSamplesButton.get(), mixerButton.get(), padsButton.get(),
                              sampleEditButton.get(), allButton.get() })
            addAndMakeVisible (button);

        for (size_t i = 0; i < sampleButtons.size(); ++i)
        {
            sampleButtons[i] = std::make_unique<juce::TextButton> (juce::String (i + 1));
            sampleButtons[i]->setComponentID ("s" + juce::String (i + 1));
            addAndMakeVisible (*sampleButtons[i]);
        }

        addAndMakeVisible (*rangeBar);
    }

    void resized() override
    {
        auto row = getLocalBounds().removeFromTop (proportionOfHeight (0.1f));
        const auto wide = getWidth() / 10;
        for (auto* button : { exportButton.get(), allSamplesButton.get(), mixerButton.get(), padsButton.get(),
                              sampleEditButton.get(), allButton.get() })
            button->setBounds (row.removeFromLeft (wide).reduced (2));
        const auto narrow = getWidth() / 20;
        for (auto& button : sampleButtons)
            button->setBounds (row.removeFromLeft (narrow).reduced (2));
        rangeBar->setBounds (getLocalBounds().withTrimmedTop (proportionOfHeight (0.8f)));
    }

    std::unique_ptr<juce::TextButton> exportButton = std::make_unique<juce::TextButton> ("EXPORT");
    /** The sample button of all tracks. */
    std::unique_ptr<juce::TextButton> allSamplesButton = std::make_unique<juce::TextButton> ("ALL SAMPLES");
    /** The sample buttons of tracks 1 to 8, "s1" to "s8". */
    std::array<std::unique_ptr<juce::TextButton>, 8> sampleButtons;
    std::unique_ptr<juce::TextButton> mixerButton = std::make_unique<juce::TextButton> ("MIXER");
    std::unique_ptr<juce::TextButton> padsButton = std::make_unique<juce::TextButton> ("PADS");
    std::unique_ptr<juce::TextButton> sampleEditButton = std::make_unique<juce::TextButton> ("SAMPLE EDIT");
    std::unique_ptr<GxRangeBar> rangeBar;
    std::unique_ptr<juce::TextButton> allButton = std::make_unique<juce::TextButton> ("ALL");

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxControlPanel)
};
