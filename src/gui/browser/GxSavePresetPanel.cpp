/*
 * Shows a form with a name field, tag boxes and a save button, and stores the current preset under
 * the name typed. Return and the button both lead to save(), which reads the name and tags and
 * either calls write() at once or first asks whether to replace a user preset of that name.
 * write() hands the preset to the preset manager, then refreshes the preset list or reports the
 * refusal. Saved, refused or declined, the panel ends by clicking its own close button, so whoever
 * shows it has to act on that click.
 */
#include "gui/browser/GxSavePresetPanel.h"

#include "core/GxColours.h"
#include "core/GxLook.h"
#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/browser/GxFileNameFilter.h"
#include "gui/browser/GxPresetList.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxSavePresetPanel::GxSavePresetPanel (GxManager& manager, GxPresetList* list)
    : presetManager (&manager.getPresetManager()), presetList (list), popupController (&manager.getPopupController())
{
    plainButtonLAF.backgroundOnColour = GxColours::controllerInactive;
    plainButtonLAF.backgroundOffColour = GxColours::controllerActive;
    plainButtonLAF.textOnColour = GxColours::whiteText;
    plainButtonLAF.textOffColour = GxColours::whiteText;
    plainButtonLAF.fontHeightPercent = 36;
    plainButtonLAF.cornerPercent = 10;

    nameField.setJustification (juce::Justification::centred);
    nameField.setColour (juce::TextEditor::backgroundColourId, GxColours::controllerBackground);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::textColourId, GxColours::whiteText);
    nameField.setColour (juce::TextEditor::highlightColourId, GxColours::inactiveText);
    nameField.setColour (juce::CaretComponent::caretColourId, GxColours::whiteText);
    nameField.setInputFilter (new GxFileNameFilter (GxFileNameFilter::nameCharacters), true);
    nameField.onReturnKey = [this] { saveButton.triggerClick(); };
    addAndMakeVisible (nameField);

    for (auto& box : tagBoxes)
    {
        // Item ids start at 1 because a juce::ComboBox keeps id 0 for "nothing selected".
        for (int i = 0; i < GxLook::presetTags.size(); ++i)
            box.addItem (GxLook::presetTags[i], i + 1);
        box.setLookAndFeel (&presetTagComboLAF);
        box.setColour (juce::ComboBox::textColourId, GxColours::inactiveText);
        box.setWantsKeyboardFocus (false);
        addAndMakeVisible (box);
    }

    saveButton.setLookAndFeel (&plainButtonLAF);
    saveButton.onClick = [this] { save(); };
    addAndMakeVisible (saveButton);

    closeButton.setImages (GxImages::get ("close_svg"), nullptr, GxImages::get ("closedown_svg"));
    closeButton.imageMarginPercent = 30;
    addAndMakeVisible (closeButton);
}

GxSavePresetPanel::~GxSavePresetPanel()
{
    // A component keeps only a plain pointer to its look-and-feel, so the pointers are cleared
    // before the look-and-feel objects can go.
    for (auto& box : tagBoxes)
        box.setLookAndFeel (nullptr);
    saveButton.setLookAndFeel (nullptr);
}

GxPresetManager::Tags GxSavePresetPanel::getTags() const
{
    GxPresetManager::Tags tags {};
    // Tags are stored as item indices, not ids. A box with nothing chosen reports -1, which
    // becomes 0, the same value as its first item.
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = (juce::uint8) juce::jmax (0, tagBoxes[i].getSelectedItemIndex());
    return tags;
}

void GxSavePresetPanel::save()
{
    const auto typed = nameField.getText().trim();
    if (typed.isEmpty())
        return;

    const auto tags = getTags();
    const auto name = GxFileNameFilter::toPlainName (typed);
    if (name.isNotEmpty() && presetManager->userPresets.count ("U" + name) > 0)
    {
        // The answer may come after the panel is gone, hence the SafePointer. Name and tags are
        // captured by value, so what gets written is what the user was asked about. An answer
        // other than 1 closes the panel without saving.
        popupController->addPopupMessage (
            GxPopupType::ReplacePreset, name,
            [safe = juce::Component::SafePointer<GxSavePresetPanel> (this), name, tags] (int answer)
            {
                if (safe == nullptr)
                    return;
                if (answer == 1)
                    safe->write (name, tags);
                else
                    safe->closeButton.triggerClick();
            });
        return;
    }

    // When toPlainName leaves nothing, the trimmed text goes on instead, so write() is never given
    // an empty name.
    write (name.isNotEmpty() ? name : typed, tags);
}

void GxSavePresetPanel::write (const juce::String& name, const GxPresetManager::Tags& tags)
{
    if (presetManager->savePreset ("U" + name, tags))
    {
        if (presetList != nullptr)
        {
            // The tags are forgotten first, so that the list is rebuilt without the ones it held
            // before this save.
            presetList->forgetTags();
            presetList->updateContent (true);
        }
    }
    else
    {
        // The library refuses a user preset named like a factory preset (in any letter case): the user hears why.
        popupController->addPopupMessage (presetManager->isFactoryName (name) ? GxPopupType::PresetNameIsFactory
                                                                              : GxPopupType::PresetSaveFailed,
                                          name);
    }

    closeButton.triggerClick();
}

void GxSavePresetPanel::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    g.setColour (GxColours::popupBackground);
    g.fillRect (0, 0, W, juce::jmin (H, (int) (0.9885 * H)));
    g.setColour (GxColours::inactiveText);
    g.setFont (GxFonts::nexaBold (0.0716f * (float) H, 0.1f));
    g.drawText ("Save New Preset", 0, (int) (0.11 * H), W, (int) (0.1 * H), juce::Justification::centred, true);
}

void GxSavePresetPanel::resized()
{
    // Integer percentages of the panel's size; the jmax calls keep sizes from going negative in a
    // tiny panel. At 400 x 300: e = 60, c = 45, a = 280, d = 210, r = 48, so the name field spans
    // y 93 to 141.
    const auto W = getWidth(), H = getHeight();
    const auto c = H * 15 / 100, e = W * 15 / 100;
    const auto a = juce::jmax (0, W - 2 * e), d = juce::jmax (0, H - 2 * c);
    const auto r = H * 16 / 100;

    nameField.setBounds (e, c + r, a, juce::jmax (0, juce::jmin (d - r, r)));
    // Needs the new bounds, as the font size follows the field's height.
    nameField.applyFontToAllText (GxFonts::bold (0.4f * (float) nameField.getHeight(), 0.1f));

    const auto margin = H * 25 / 1000;
    const auto tagY = c + H * 35 / 100 + margin;
    const auto tagHeight = juce::jmax (0, juce::jmin (d - H * 35 / 100, r) - 2 * margin);
    const auto third = a * 32 / 100;
    const auto b1 = juce::jmin (a, third);
    const auto b3 = juce::jmin (a - b1, third);
    tagBoxes[0].setBounds (e, tagY, b1, tagHeight);
    tagBoxes[2].setBounds (e + a - b3, tagY, b3, tagHeight);
    // The outer boxes sit at the edges and the middle one halves what is left: with a = 280 each
    // is 89 wide, leaving 13, so it starts 6 after the first.
    tagBoxes[1].setBounds (e + b1 + (a - b1 - third - b3) / 2, tagY, third, tagHeight);

    const auto saveHeight = juce::jmin (d, r);
    saveButton.setBounds (e, c + d - saveHeight, a, saveHeight);
    closeButton.setBounds ((int) (0.924 * W), (int) (0.037 * H), r, r);
}
