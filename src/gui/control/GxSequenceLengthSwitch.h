#pragma once

#include "core/GxColours.h"
#include "engine/GxManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The 16/32 switch: a click anywhere toggles the sequence length (one undo step); the indicator and the two
    captions follow the manager's reports. Message thread only. */
class GxSequenceLengthSwitch final : public juce::Component, private GxManager::Listener
{
public:
    /** The dark pill behind the active length; it takes no clicks. */
    class ModeIndicator final : public juce::Component
    {
    public:
        ModeIndicator() = default;
        void paint (juce::Graphics&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeIndicator)
    };

    explicit GxSequenceLengthSwitch (GxManager& manager);
    ~GxSequenceLengthSwitch() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    ModeIndicator indicator;
    juce::Colour sixteenColour { GxColours::whiteText };
    juce::Colour thirtyTwoColour { GxColours::whiteText };

private:
    void sequenceLengthChanged (juce::uint8 length) override;
    void updateColours();

    GxManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSequenceLengthSwitch)
};
