#pragma once

#include "core/GxColours.h"
#include "core/GxHosting.h"
#include "engine/GxManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxStandaloneHolder;

/** The sliding settings panel. For now the controls whose contents the editor refreshes when it opens, without
    their behaviour. Message thread only. */
class GxSettingsPanel : public juce::Component
{
public:
    explicit GxSettingsPanel (GxManager& manager) : midiManager (&manager.midiManager)
    {
        setOpaque (true);
        midiChannelCombo->addItem ("OMNI", 1);
        for (int channel = 1; channel <= 16; ++channel)
            midiChannelCombo->addItem (juce::String (channel), channel + 1);

        if (gxIsStandaloneProgram())
            tabs->addTab ("MIDI Inputs", GxColours::inactiveTab, nullptr, false);
        tabs->addTab ("Fixed Notes Inputs", GxColours::inactiveTab, nullptr, false);
        tabs->addTab ("MIDI Outputs", GxColours::inactiveTab, nullptr, false);
        tabs->addTab ("Fixed Notes Outputs", GxColours::inactiveTab, nullptr, false);

        for (auto* child : { (juce::Component*) closeButton.get(), (juce::Component*) audioDeviceCombo.get(),
                             (juce::Component*) midiChannelCombo.get(), (juce::Component*) tabs.get() })
            addAndMakeVisible (child);
        addChildComponent (*lockMidiOutputsButton);
    }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::popupBackground); }

    void resized() override
    {
        const auto side = proportionOfHeight (0.06f);
        closeButton->setBounds (getWidth() - side, 0, side, side);
        audioDeviceCombo->setBounds (proportionOfWidth (0.1f), side, proportionOfWidth (0.4f), side);
        midiChannelCombo->setBounds (proportionOfWidth (0.6f), side, proportionOfWidth (0.2f), side);
        tabs->setTabBarDepth (side);
        tabs->setBounds (getLocalBounds().reduced (proportionOfWidth (0.1f), 0).withTrimmedTop (side * 3));
        lockMidiOutputsButton->setBounds (proportionOfWidth (0.1f), side * 2, proportionOfWidth (0.3f), side);
    }

    std::unique_ptr<juce::TextButton> closeButton = std::make_unique<juce::TextButton> ("X");

    /** Set by the standalone holder right after it creates the editor; null in the plug-in. */
    GxStandaloneHolder* holder = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;

    /** The output devices of every device type; the items of type k take identifiers from 1 + 48 k. */
    std::unique_ptr<juce::ComboBox> audioDeviceCombo = std::make_unique<juce::ComboBox>();
    /** The type names in the order of their item ranges in the device combo. */
    juce::StringArray deviceTypeNames;

    std::unique_ptr<juce::ListBox> linearGroupList = std::make_unique<juce::ListBox>();
    std::unique_ptr<juce::ListBox> midiMappingsList = std::make_unique<juce::ListBox>();
    std::unique_ptr<juce::ListBox> midiOutputsList = std::make_unique<juce::ListBox>();
    std::unique_ptr<juce::ListBox> fixedNotesOutputList = std::make_unique<juce::ListBox>();

    /** "OMNI", then channels 1 to 16. */
    std::unique_ptr<juce::ComboBox> midiChannelCombo = std::make_unique<juce::ComboBox>();
    std::unique_ptr<juce::TabbedComponent> tabs =
        std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    std::unique_ptr<juce::ToggleButton> lockMidiOutputsButton =
        std::make_unique<juce::ToggleButton> ("Lock MIDI Outputs");

    GxMidiManager* midiManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSettingsPanel)
};
