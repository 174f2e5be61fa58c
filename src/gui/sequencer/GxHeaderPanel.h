#pragma once

#include "engine/GxMidiLearnManager.h"
#include "gui/sequencer/GxPresetController.h"
#include "gui/sequencer/GxTransportComponent.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxHeaderButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;
class GxPresetList;

/** The bar across the top of the editor: the logo, the transport, undo and redo, the preset controller and the
    square buttons for MIDI learn, settings, information and collapse. While MIDI learn is active an orange label
    fades in over the middle of the bar and tells the user what to do next.

    The header itself acts on undo, redo and collapse only (with Ctrl+Z and Ctrl+Shift+Z for undo and redo). The
    editor listens to the settings, learn and information buttons and to the preset controller's name and "Save"
    buttons; a click on the logo is a click on the information button. Message thread only. */
class GxHeaderPanel final : public juce::Component, private juce::Button::Listener, private GxMidiLearnManager::Listener
{
public:
    /** The look of the instruction label: an orange rounded box with the text centred in white. */
    class InfoLabelLAF final : public juce::LookAndFeel_V4
    {
    public:
        InfoLabelLAF() = default;

        void drawLabel (juce::Graphics&, juce::Label&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoLabelLAF)
    };

    /** The preset list is the library browser's; the header only hands it to the preset controller. */
    GxHeaderPanel (GxManager& manager, GxPresetList* presetList);
    ~GxHeaderPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Public for the editor, which listens to their clicks and sets their toggle states. */
    std::unique_ptr<juce::DrawableButton> settingsButton;
    std::unique_ptr<GxDrawableButton> learnButton;
    std::unique_ptr<GxDrawableButton> infoButton;
    std::unique_ptr<GxPresetController> presetController;

private:
    InfoLabelLAF infoLabelLook;
    GxManager& manager;
    GxHeaderButtonLAF collapseLook;

public:
    /** The rest of the bar, public for tests. */
    std::unique_ptr<juce::DrawableButton> logoButton;
    std::unique_ptr<juce::DrawableButton> collapseButton;
    std::unique_ptr<juce::DrawableButton> undoButton;
    std::unique_ptr<juce::DrawableButton> redoButton;
    std::unique_ptr<GxTransportComponent> transport;
    std::unique_ptr<juce::Label> infoLabel;

private:
    /** Undo, redo and collapse. */
    void buildEditButtons();
    /** The logo and the buttons that open the settings, MIDI learn and information panels. */
    void buildPanelButtons();

    void buttonClicked (juce::Button*) override;
    void showAssingStateChanged (GxMidiLearnManager::MidiLearnAssignedState state) override;

    /** Fades the instruction label in when it has a text and out when it has none. */
    void infoTextChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxHeaderPanel)
};
