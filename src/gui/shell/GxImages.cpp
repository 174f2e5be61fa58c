/*
 * Turns embedded picture data into drawables once and lends them out from one process-wide set.
 * Pictures reach the set in two ways: the constructor makes one group straight from data symbols,
 * while NamedPictures walks a table of key and item names and files its results in a map. Both
 * ways end in the same parsing function, which yields null when there is no picture to make.
 * Lookups by key go through that map, and the list of keys is read from the same table, so the two
 * agree on which keys exist.
 */
#include "gui/shell/GxImages.h"

#include <GxBinaryData.h>

namespace
{
/** Keys of the named pictures, in build order, each with the embedded item it is made from. */
struct NamedItem
{
    // The name callers pass to get() and receive from keys(). It has to be unique in the table: a
    // second row with the same key would replace the first picture in the map, yet keys() would
    // list the key twice.
    const char* key;
    // Looked up as text at run time, so a misspelt item still compiles and shows up only as a null
    // picture under its key.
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
    { "waveform_svg", "waveform_svg" },
};

// Gives the caller sole ownership of a newly parsed drawable. The result is null for absent data
// and also for data that JUCE can read neither as an image nor as SVG, so a non-null result can't
// be assumed from the presence of an item.
std::unique_ptr<juce::Drawable> makePicture (const char* data, int size)
{
    // A missing item stays an absent picture rather than a parse of nothing.
    if (data == nullptr || size <= 0)
        return {};

    // The cast relies on the check above: a negative size would otherwise wrap to a huge unsigned
    // length and the parser would read far past the data.
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Finds the item by its name, then hands its bytes to the overload above, so both ways of making a
// picture treat missing data alike.
std::unique_ptr<juce::Drawable> makePicture (const char* itemName)
{
    // Starting from 0 means that the size test rejects the item if the lookup sets no length.
    int size = 0;
    // The name must match the embedded item's identifier in case as well: the key
    // midilearnClicked_svg, for example, is served by the item midilearnclicked_svg.
    const auto* data = GxBinaryData::getNamedResource (itemName, size);
    return makePicture (data, size);
}
} // namespace

// Parses the whole table in one go, so a later lookup only searches the map. The row for
// smallDiceRed_svg, for instance, loads the item dice3red_svg and stores it under
// smallDiceRed_svg; asking for dice3red_svg finds no entry. A failed picture still gets its entry,
// holding null, which keeps an unreadable item distinct from an unknown key.
GxImages::NamedPictures::NamedPictures()
{
    for (const auto& entry : namedItems)
        map[entry.key] = makePicture (entry.item);
}

// These pictures name their data symbols directly, so removing or renaming an embedded item breaks
// the build here, whereas a table row would fail only at run time. Items also listed in the table,
// such as close_svg, are parsed separately for each place: changing one drawable leaves the other
// as it was.
GxImages::GxImages()
    : erase (makePicture (GxBinaryData::erase_svg, GxBinaryData::erase_svgSize)),
      eraseDown (makePicture (GxBinaryData::erasedown_svg, GxBinaryData::erasedown_svgSize)),
      drag (makePicture (GxBinaryData::drag_svg, GxBinaryData::drag_svgSize)),
      pulse (makePicture (GxBinaryData::pulse_svg, GxBinaryData::pulse_svgSize)),
      decArrowActive (makePicture (GxBinaryData::decarrowactive_svg, GxBinaryData::decarrowactive_svgSize)),
      decArrowInactive (makePicture (GxBinaryData::decarrowinactive_svg, GxBinaryData::decarrowinactive_svgSize)),
      incArrowActive (makePicture (GxBinaryData::incarrowactive_svg, GxBinaryData::incarrowactive_svgSize)),
      incArrowInactive (makePicture (GxBinaryData::incarrowinactive_svg, GxBinaryData::incarrowinactive_svgSize)),
      infinityActive (makePicture (GxBinaryData::infinityactive_svg, GxBinaryData::infinityactive_svgSize)),
      infinityInactive (makePicture (GxBinaryData::infinityinactive_svg, GxBinaryData::infinityinactive_svgSize)),
      lockDiceActive (makePicture (GxBinaryData::lockdiceactive_svg, GxBinaryData::lockdiceactive_svgSize)),
      lockDiceInactive (makePicture (GxBinaryData::lockdiceinactive_svg, GxBinaryData::lockdiceinactive_svgSize)),
      logo (makePicture (GxBinaryData::logo_svg, GxBinaryData::logo_svgSize)),
      resetDice (makePicture (GxBinaryData::resetdice_svg, GxBinaryData::resetdice_svgSize)),
      resetDiceDown (makePicture (GxBinaryData::resetdicedown_svg, GxBinaryData::resetdicedown_svgSize)),
      stepperDec (makePicture (GxBinaryData::stepperdec_svg, GxBinaryData::stepperdec_svgSize)),
      stepperInc (makePicture (GxBinaryData::stepperinc_svg, GxBinaryData::stepperinc_svgSize)),
      stepsIcon (makePicture (GxBinaryData::stepsicon_svg, GxBinaryData::stepsicon_svgSize)),
      settings (makePicture (GxBinaryData::settings_svg, GxBinaryData::settings_svgSize)),
      settingsDown (makePicture (GxBinaryData::settingsdown_svg, GxBinaryData::settingsdown_svgSize)),
      close (makePicture (GxBinaryData::close_svg, GxBinaryData::close_svgSize)),
      closeDown (makePicture (GxBinaryData::closedown_svg, GxBinaryData::closedown_svgSize)),
      collapseActive (makePicture (GxBinaryData::collapseactive_svg, GxBinaryData::collapseactive_svgSize)),
      collapseInactive (makePicture (GxBinaryData::collapseinactive_svg, GxBinaryData::collapseinactive_svgSize)),
      samplePlay (makePicture (GxBinaryData::sampleplay_svg, GxBinaryData::sampleplay_svgSize)),
      samplePlayDown (makePicture (GxBinaryData::sampleplaydown_svg, GxBinaryData::sampleplaydown_svgSize)),
      undoOff (makePicture (GxBinaryData::undooff_svg, GxBinaryData::undooff_svgSize)),
      undoOn (makePicture (GxBinaryData::undoon_svg, GxBinaryData::undoon_svgSize)),
      redoOff (makePicture (GxBinaryData::redooff_svg, GxBinaryData::redooff_svgSize)),
      redoOn (makePicture (GxBinaryData::redoon_svg, GxBinaryData::redoon_svgSize)),
      dragMidiActive (makePicture (GxBinaryData::dragmidiactive_svg, GxBinaryData::dragmidiactive_svgSize)),
      dragMidiInactive (makePicture (GxBinaryData::dragmidiinactive_svg, GxBinaryData::dragmidiinactive_svgSize)),
      dragAudioActive (makePicture (GxBinaryData::dragaudioactive_svg, GxBinaryData::dragaudioactive_svgSize)),
      dragAudioInactive (makePicture (GxBinaryData::dragaudioinactive_svg, GxBinaryData::dragaudioinactive_svgSize)),
      disintegrationOn (makePicture (GxBinaryData::disintegrationon_svg, GxBinaryData::disintegrationon_svgSize)),
      disintegrationOff (makePicture (GxBinaryData::disintegrationoff_svg, GxBinaryData::disintegrationoff_svgSize)),
      play (makePicture (GxBinaryData::play_svg, GxBinaryData::play_svgSize)),
      stop (makePicture (GxBinaryData::stop_svg, GxBinaryData::stop_svgSize)),
      downActive (makePicture (GxBinaryData::downactive_svg, GxBinaryData::downactive_svgSize)),
      mixInactive (makePicture (GxBinaryData::mixinactive_svg, GxBinaryData::mixinactive_svgSize)),
      mixActive (makePicture (GxBinaryData::mixactive_svg, GxBinaryData::mixactive_svgSize)),
      toggleOff (makePicture (GxBinaryData::toggleoff_svg, GxBinaryData::toggleoff_svgSize)),
      toggleOn (makePicture (GxBinaryData::toggleon_svg, GxBinaryData::toggleon_svgSize))
{}

// The first call builds the set and bears the cost of parsing; later calls return the same object.
// The language guarantees a single construction even if two threads arrive together, but that
// covers only the building, not later use of the drawables.
GxImages& GxImages::images()
{
    // Drawables hold nothing that JUCE's shutdown releases, so an exit-time destructor is safe here.
    static GxImages set;
    return set;
}

// Lends a picture that the set goes on owning, so callers must not delete it. All callers asking
// for one key share one drawable, and a change made through the pointer, such as a new colour, is
// seen by the others.
juce::Drawable* GxImages::get (const juce::String& name)
{
    // Unlike operator[], at() adds no entry for an unknown key but throws std::out_of_range. A
    // null return therefore means that the key exists but its picture could not be made.
    return images().named.map.at (name).get();
}

// Lists the keys in table order without building any picture. A key is present even if its picture
// is null, so code that walks this list and calls get() must still test each result.
const juce::StringArray& GxImages::keys()
{
    // Filled once on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const juce::StringArray all = []
    {
        juce::StringArray result;
        for (const auto& entry : namedItems)
            result.add (entry.key);
        return result;
    }();
    return all;
}
