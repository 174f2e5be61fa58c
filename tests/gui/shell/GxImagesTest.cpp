/*
 * Checks the shared set of embedded pictures, reached either by key through get() or directly as
 * members of the one GxImages object. Two tables pair each key and each member with the name of
 * the item it has to be drawn from. The tests walk these tables, parse the item separately and
 * compare rendered pixels, then collect the drawable addresses to show that no picture is handed
 * out twice. The tables are also the reference for the list of keys and for the number of
 * pictures, so a change to the set has to be made here too.
 */
#include "gui/shell/GxImages.h"

#include "GxPictureTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace
{
/** Every key of the set with the embedded item its picture must come from. */
const std::pair<const char*, const char*> keyItems[] = {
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

using Member = const std::unique_ptr<juce::Drawable> GxImages::*;

/** Every directly held picture with the embedded item it must come from. */
const std::pair<Member, const char*> memberItems[] = {
    { &GxImages::erase, "erase_svg" },
    { &GxImages::eraseDown, "erasedown_svg" },
    { &GxImages::drag, "drag_svg" },
    { &GxImages::pulse, "pulse_svg" },
    { &GxImages::decArrowActive, "decarrowactive_svg" },
    { &GxImages::decArrowInactive, "decarrowinactive_svg" },
    { &GxImages::incArrowActive, "incarrowactive_svg" },
    { &GxImages::incArrowInactive, "incarrowinactive_svg" },
    { &GxImages::infinityActive, "infinityactive_svg" },
    { &GxImages::infinityInactive, "infinityinactive_svg" },
    { &GxImages::lockDiceActive, "lockdiceactive_svg" },
    { &GxImages::lockDiceInactive, "lockdiceinactive_svg" },
    { &GxImages::logo, "logo_svg" },
    { &GxImages::resetDice, "resetdice_svg" },
    { &GxImages::resetDiceDown, "resetdicedown_svg" },
    { &GxImages::stepperDec, "stepperdec_svg" },
    { &GxImages::stepperInc, "stepperinc_svg" },
    { &GxImages::stepsIcon, "stepsicon_svg" },
    { &GxImages::settings, "settings_svg" },
    { &GxImages::settingsDown, "settingsdown_svg" },
    { &GxImages::close, "close_svg" },
    { &GxImages::closeDown, "closedown_svg" },
    { &GxImages::collapseActive, "collapseactive_svg" },
    { &GxImages::collapseInactive, "collapseinactive_svg" },
    { &GxImages::samplePlay, "sampleplay_svg" },
    { &GxImages::samplePlayDown, "sampleplaydown_svg" },
    { &GxImages::undoOff, "undooff_svg" },
    { &GxImages::undoOn, "undoon_svg" },
    { &GxImages::redoOff, "redooff_svg" },
    { &GxImages::redoOn, "redoon_svg" },
    { &GxImages::dragMidiActive, "dragmidiactive_svg" },
    { &GxImages::dragMidiInactive, "dragmidiinactive_svg" },
    { &GxImages::dragAudioActive, "dragaudioactive_svg" },
    { &GxImages::dragAudioInactive, "dragaudioinactive_svg" },
    { &GxImages::disintegrationOn, "disintegrationon_svg" },
    { &GxImages::disintegrationOff, "disintegrationoff_svg" },
    { &GxImages::play, "play_svg" },
    { &GxImages::stop, "stop_svg" },
    { &GxImages::downActive, "downactive_svg" },
    { &GxImages::mixInactive, "mixinactive_svg" },
    { &GxImages::mixActive, "mixactive_svg" },
    { &GxImages::toggleOff, "toggleoff_svg" },
    { &GxImages::toggleOn, "toggleon_svg" },
};

/** Two drawables paint alike when they fill the same pixels in the same colours. */
testing::AssertionResult paintsLikeItem (const juce::Drawable* drawable, const char* itemName)
{
    // A missing picture becomes an ordinary failure instead of a null dereference, so the loops
    // below carry on with their remaining entries.
    if (drawable == nullptr)
        return testing::AssertionFailure() << "no picture";

    // Parsed apart from the set, so the set's own drawable is compared with an independent one.
    // The two are different objects, which is why only their pixels can be compared and not their
    // addresses.
    const auto expected = gxParseItem (itemName);
    // A table row naming an item that cannot be parsed fails here with that name, before the
    // result is dereferenced.
    if (expected == nullptr)
        return testing::AssertionFailure() << "item " << itemName << " does not parse";

    // Both pictures are rendered with the same size argument, so a difference comes from the
    // drawing and not from the scale.
    if (! gxSamePixels (gxRenderPicture (*drawable, 40), gxRenderPicture (*expected, 40)))
        return testing::AssertionFailure() << "does not paint like " << itemName;

    return testing::AssertionSuccess();
}
} // namespace

TEST (GxImagesTest, OneSetWhosePicturesStayTheSame)
{
    auto& set = GxImages::images();
    // Two calls must give the same object, which is what lets callers keep references into the
    // set.
    EXPECT_EQ (&GxImages::images(), &set);

    for (const auto& [key, item] : keyItems)
    {
        SCOPED_TRACE (key);
        // The addresses are compared, not the looks: a plain C string and a juce::String must both
        // lead to the one drawable the set holds, so a lookup that built a new picture per call
        // would fail here.
        EXPECT_EQ (GxImages::get (key), GxImages::get (juce::String (key)));
    }

    EXPECT_EQ (GxImages::images().logo.get(), set.logo.get());
}

TEST (GxImagesTest, EveryKeyGivesThePictureOfItsItem)
{
    // Holds addresses, so two keys that returned the same drawable would collapse into one entry.
    std::set<const juce::Drawable*> distinct;
    for (const auto& [key, item] : keyItems)
    {
        SCOPED_TRACE (key);
        const auto* drawable = GxImages::get (key);
        EXPECT_TRUE (paintsLikeItem (drawable, item));
        distinct.insert (drawable);
    }
    // The pixel comparison alone would miss two keys sharing one drawable if their items happened
    // to look alike; this catches it, because the set would then be smaller than the table.
    EXPECT_EQ (distinct.size(), std::size (keyItems));
    // Pins the length of the table itself, since a row lost from it would otherwise just go
    // untested. A new key needs both a row and a new number here.
    EXPECT_EQ (std::size (keyItems), (size_t) 73);

    // The list the gallery walks holds exactly these keys.
    juce::StringArray expected;
    // Built in table order, and StringArray equality compares position by position and minds
    // letter case. The rows of keyItems must therefore stand in the same order as the list keys()
    // returns, not merely name the same keys.
    for (const auto& [key, item] : keyItems)
        expected.add (key);
    EXPECT_EQ (GxImages::keys(), expected);
}

TEST (GxImagesTest, EveryDirectlyHeldPictureComesFromItsItem)
{
    auto& set = GxImages::images();
    std::set<const juce::Drawable*> distinct;
    for (const auto& [member, item] : memberItems)
    {
        // A pointer to member has no name to print, so the item name identifies the failing row.
        SCOPED_TRACE (item);
        // The pointer to member picks one field of the shared set per row, so a single loop can
        // visit them. Its type asks for a const unique_ptr, so a picture that could be replaced
        // after construction would not fit in the table.
        const auto* drawable = (set.*member).get();
        EXPECT_TRUE (paintsLikeItem (drawable, item));
        distinct.insert (drawable);
    }
    // Fails both when two members share a drawable and when a row is dropped from the table. Only
    // members are compared with one another here: close_svg, for instance, also appears among the
    // keys, and this test says nothing about whether the two drawables are related.
    EXPECT_EQ (distinct.size(), (size_t) 43);
}

TEST (GxImagesTest, ANameThatIsNotAKeyFails)
{
    // Item names behind an alias, items held only directly, other letter case and nothing at all.
    for (const char* name :
         { "midilearnclicked_svg", "dice3red_svg", "array1_svg", "erase_svg", "logo_svg", "Dice_svg", "dice", "" })
    {
        SCOPED_TRACE (name);
        // An unknown name must throw and not come back as null. The match is exact: "Dice_svg"
        // fails although "dice_svg" is a key, and "midilearnclicked_svg" fails although it is the
        // item behind the key "midilearnClicked_svg".
        EXPECT_THROW (GxImages::get (name), std::out_of_range);
    }
}
