#include "gui/shell/GxImages.h"

#include <GxBinaryData.h>

namespace
{
/** Keys of the named pictures, in build order, each with the embedded item it is made from. */
struct NamedItem
{
    const char* key;
    const char* item;
};

// Most keys are their item's own name; a few widgets know their picture under a name of its own.
constexpr NamedItem namedItems[] = {
    { "close_svg", "close_svg" },
    { "closedown_svg", "closedown_svg" },
    { "magnify_svg", "magnify_svg" },
    { "arrowdown_svg", "arrowdown_svg" },
    { "arrowup_svg", "arrowup_svg" },
    { "combobutton_svg", "combobutton_svg" },
    { "rightinactive_svg", "rightinactive_svg" },
    { "FolderNotSelected_svg", "FolderNotSelected_svg" },
    { "FolderSelected_svg", "FolderSelected_svg" },
    { "editactive_svg", "editactive_svg" },
    { "editinactive_svg", "editinactive_svg" },
    { "eraseactive_svg", "eraseactive_svg" },
    { "eraseinactive_svg", "eraseinactive_svg" },
    { "exportactive_svg", "exportactive_svg" },
    { "exportinactive_svg", "exportinactive_svg" },
    { "loveactive_svg", "loveactive_svg" },
    { "loveinactive_svg", "loveinactive_svg" },
    { "smartpresetactive_svg", "smartpresetactive_svg" },
    { "smartpresetinactive_svg", "smartpresetinactive_svg" },
    { "playactive_svg", "playactive_svg" },
    { "playinactive_svg", "playinactive_svg" },
    { "locateactive_svg", "locateactive_svg" },
    { "locateinactive_svg", "locateinactive_svg" },
    { "pack_svg", "pack_svg" },
    { "plus_svg", "plus_svg" },
    { "plusdown_svg", "plusdown_svg" },
    { "dice_svg", "dice_svg" },
    { "dicedown_svg", "dicedown_svg" },
    { "backspace_svg", "backspace_svg" },
    { "backspacedown_svg", "backspacedown_svg" },
    { "library_presets_on_svg", "library_presets_on_svg" },
    { "library_presets_off_svg", "library_presets_off_svg" },
    { "library_samples_on_svg", "library_samples_on_svg" },
    { "library_samples_off_svg", "library_samples_off_svg" },
    { "lockactive_svg", "lockactive_svg" },
    { "lockinactive_svg", "lockinactive_svg" },
    { "smallDiceRed_svg", "dice3red_svg" },
    { "smallDiceWhite_svg", "dice3white_svg" },
    { "smallDiceInactive_svg", "dice3inactive_svg" },
    { "randomactive_svg", "randomactive_svg" },
    { "randominactive_svg", "randominactive_svg" },
    { "remixactive_svg", "remixactive_svg" },
    { "remixinactive_svg", "remixinactive_svg" },
    { "smartbuttonactive_svg", "smartbuttonactive_svg" },
    { "smartbuttoninactive_svg", "smartbuttoninactive_svg" },
    { "array_svg", "array1_svg" },
    { "arrayClicked_svg", "array2clicked_svg" },
    { "resetLockOff_svg", "resetLockOff_svg" },
    { "pointerup_svg", "pointerup_svg" },
    { "BackEditorEllipseSteps_svg", "BackEditorEllipseSteps_svg" },
    { "sampleinactive_svg", "sampleinactive_svg" },
    { "midilearn_svg", "midilearn_svg" },
    { "midilearnClicked_svg", "midilearnclicked_svg" },
    { "info_svg", "info_svg" },
    { "infoactive_svg", "infoactive_svg" },
    { "manual_svg", "manual_svg" },
    { "manualhover_svg", "manualhover_svg" },
    { "youtube_svg", "youtube_svg" },
    { "youtubehover_svg", "youtubehover_svg" },
    { "support_svg", "support_svg" },
    { "supporthover_svg", "supporthover_svg" },
    { "website_svg", "website_svg" },
    { "websitehover_svg", "websitehover_svg" },
    { "forum_svg", "forum_svg" },
    { "forumhover_svg", "forumhover_svg" },
    { "email_svg", "email_svg" },
    { "emailhover_svg", "emailhover_svg" },
    { "QuellafonicLogoLicense_svg", "QuellafonicLogoLicense_svg" },
    { "arrowExportOff_svg", "arrowExportOff_svg" },
    { "Plug_svg", "Plug_svg" },
    { "keyboard_svg", "keyboard_svg" },
    { "toggleOFFRed_svg", "toggleOFFRed_svg" },
};

std::unique_ptr<juce::Drawable> makePicture (const char* data, int size)
{
    // A missing item stays an absent picture rather than a parse of nothing.
    if (data == nullptr || size <= 0)
        return {};

    return juce::Drawable::createFromImageData (data, (size_t) size);
}

std::unique_ptr<juce::Drawable> makePicture (const char* itemName)
{
    int size = 0;
    const auto* data = GxBinaryData::getNamedResource (itemName, size);
    return makePicture (data, size);
}
} // namespace

GxImages::NamedPictures::NamedPictures()
{
    for (const auto& entry : namedItems)
        map[entry.key] = makePicture (entry.item);
}

GxImages::GxImages()
    : erase (makePicture ("erase_svg")),
      eraseDown (makePicture ("erasedown_svg")),
      drag (makePicture ("drag_svg")),
      pulse (makePicture ("pulse_svg")),
      decArrowActive (makePicture ("decarrowactive_svg")),
      decArrowInactive (makePicture ("decarrowinactive_svg")),
      incArrowActive (makePicture ("incarrowactive_svg")),
      incArrowInactive (makePicture ("incarrowinactive_svg")),
      infinityActive (makePicture ("infinityactive_svg")),
      infinityInactive (makePicture ("infinityinactive_svg")),
      lockDiceActive (makePicture ("lockdiceactive_svg")),
      lockDiceInactive (makePicture ("lockdiceinactive_svg")),
      logo (makePicture ("logo_svg")),
      resetDice (makePicture ("resetdice_svg")),
      resetDiceDown (makePicture ("resetdicedown_svg")),
      stepperDec (makePicture ("stepperdec_svg")),
      stepperInc (makePicture ("stepperinc_svg")),
      stepsIcon (makePicture ("stepsicon_svg")),
      settings (makePicture ("settings_svg")),
      settingsDown (makePicture ("settingsdown_svg")),
      close (makePicture ("close_svg")),
      closeDown (makePicture ("closedown_svg")),
      collapseActive (makePicture ("collapseactive_svg")),
      collapseInactive (makePicture ("collapseinactive_svg")),
      samplePlay (makePicture ("sampleplay_svg")),
      samplePlayDown (makePicture ("sampleplaydown_svg")),
      undoOff (makePicture ("undooff_svg")),
      undoOn (makePicture ("undoon_svg")),
      redoOff (makePicture ("redooff_svg")),
      redoOn (makePicture ("redoon_svg")),
      dragMidiActive (makePicture ("dragmidiactive_svg")),
      dragMidiInactive (makePicture ("dragmidiinactive_svg")),
      dragAudioActive (makePicture ("dragaudioactive_svg")),
      dragAudioInactive (makePicture ("dragaudioinactive_svg")),
      disintegrationOn (makePicture ("disintegrationon_svg")),
      disintegrationOff (makePicture ("disintegrationoff_svg")),
      play (makePicture ("play_svg")),
      stop (makePicture ("stop_svg")),
      downActive (makePicture ("downactive_svg")),
      mixInactive (makePicture ("mixinactive_svg")),
      mixActive (makePicture ("mixactive_svg")),
      toggleOff (makePicture ("toggleoff_svg")),
      toggleOn (makePicture ("toggleon_svg"))
{}

GxImages& GxImages::images()
{
    // Drawables hold nothing that JUCE's shutdown releases, so an exit-time destructor is safe here.
    static GxImages set;
    return set;
}

juce::Drawable* GxImages::get (const juce::String& name)
{
    return images().named.map.at (name).get();
}

const juce::StringArray& GxImages::keys()
{
    static const juce::StringArray all = []
    {
        juce::StringArray result;
        for (const auto& entry : namedItems)
            result.add (entry.key);
        return result;
    }();
    return all;
}
