#pragma once

#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "gui/shell/looks/GxPresetTagComboLAF.h"
#include "library/presets/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class GxManager;
class GxPopupController;
class GxPresetList;

/** The "Save New Preset" overlay: a name, three genre tags and "SAVE". A name already used by a user preset is
    replaced only once the user agreed. Message thread only. */
class GxSavePresetPanel final : public juce::Component
{
public:
    GxSavePresetPanel (GxManager& manager, GxPresetList* presetList);
    ~GxSavePresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Saves under the trimmed name; asks first when a user preset of that name exists. */
    void save();

    /** The tags chosen in the three boxes; a box without a choice gives no tag. */
    GxPresetManager::Tags getTags() const;

    GxPresetManager* presetManager;
    GxPresetList* presetList;
    GxPopupController* popupController;

    GxPlainButtonLAF plainButtonLAF;
    GxPresetTagComboLAF presetTagComboLAF;
    juce::TextEditor nameField;
    std::array<juce::ComboBox, 3> tagBoxes;
    juce::TextButton saveButton { "SAVE" };
    GxDrawableButton closeButton { {}, juce::DrawableButton::ImageFitted };

private:
    void write (const juce::String& name, const GxPresetManager::Tags& tags);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSavePresetPanel)
};
