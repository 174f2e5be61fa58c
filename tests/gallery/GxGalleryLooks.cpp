/*
 * Draws the application's look-and-feel classes onto contact sheets, and builds one ready-made
 * control per look for timing. For the sheets, gxGalleryLookSheets creates a look in a small scope
 * and hands it to a helper, which puts a temporary control through its states or values and adds a
 * specimen for each. For timing, gxLookSpecimens returns objects that own both look and control,
 * because they outlive the function that made them. In both halves a control holds its look
 * without owning it, so the control must let go of the look before the look dies.
 */
#include "GxGalleryLooks.h"

#include "gui/shell/looks/GxComboBoxLAF.h"
#include "gui/shell/looks/GxDefaultLAF.h"
#include "gui/shell/looks/GxDelaySliderLAF.h"
#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/looks/GxDisintegrationButtonLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"
#include "gui/shell/looks/GxExtraPanelButtonLAF.h"
#include "gui/shell/looks/GxFastPresetComboLAF.h"
#include "gui/shell/looks/GxHeaderButtonLAF.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxMidiDevicesTabsLAF.h"
#include "gui/shell/looks/GxMidiMappingComboLAF.h"
#include "gui/shell/looks/GxPanelButtonLAF.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "gui/shell/looks/GxPresetTagComboLAF.h"
#include "gui/shell/looks/GxQuantizationComboLAF.h"
#include "gui/shell/looks/GxRandomSampleButtonLAF.h"
#include "gui/shell/looks/GxSamplePanelButtonLAF.h"
#include "gui/shell/looks/GxSectionFrameResetButtonLAF.h"
#include "gui/shell/looks/GxSequencerModeLAF.h"
#include "gui/shell/looks/GxShiftButtonLAF.h"
#include "gui/shell/looks/GxShuffleSliderLAF.h"
#include "gui/shell/looks/GxSoloMuteButtonLAF.h"
#include "gui/shell/looks/GxTextButtonResetLAF.h"
#include "gui/shell/looks/GxTrackButtonLAF.h"
#include "gui/shell/looks/GxTrackSelectorLAF.h"
#include "gui/shell/looks/GxVolumeSliderLAF.h"

#include "core/GxColours.h"

#include <functional>

namespace
{
// One row of the state table that addButtonStates walks through. The name becomes the end of the
// specimen's caption, so a look called "X" yields "X off", "X hover" and so on.
struct ButtonState
{
    // A pointer to a string literal, which keeps the table constexpr and needs no ownership.
    const char* name;
    // over and down describe the mouse, on is the toggle state. When down is set, over has no
    // further effect, because addButtonStates tests down first.
    bool over, down, on;
};

// The "on" row has the mouse away, so toggled-on is shown by itself; combinations such as on plus
// hover are not drawn. A row added here adds one specimen to every button that goes through
// addButtonStates.
constexpr ButtonState buttonStates[] = {
    { "off", false, false, false },
    { "hover", true, false, false },
    { "pressed", true, true, false },
    { "on", false, false, true },
};

/** Paints a button in a state without a mouse: the state is set directly and the look called as a paint would. */
void addButtonStates (GxGallerySheet& sheet, const juce::String& lookName, juce::Button& button,
                      juce::LookAndFeel& look, int width, int height)
{
    // The button stores a reference to the look, not ownership, so the caller's look must stay
    // alive for the whole call. The last line of this function detaches it again.
    button.setLookAndFeel (&look);
    button.setSize (width, height);

    for (const auto& state : buttonStates)
    {
        // Set on every pass, not just for the "on" row, so nothing carries over from the row
        // before. dontSendNotification keeps listeners and click handlers out of a pure drawing
        // run.
        button.setToggleState (state.on, juce::dontSendNotification);
        // Three flags collapse into JUCE's single button state. For "pressed" (over and down both
        // true) the result is buttonDown; for "hover" it is buttonOver; for "off" and "on" it is
        // buttonNormal.
        button.setState (state.down ? juce::Button::buttonDown
                                    : (state.over ? juce::Button::buttonOver : juce::Button::buttonNormal));
        // One button serves all the rows, so its state has to be complete before this call and is
        // changed again straight after it.
        sheet.addComponent (lookName + " " + state.name, button);
    }

    // Only the mouse state is put back. The toggle state stays as the last row left it, on, which
    // matters if a caller wants to use the button again.
    button.setState (juce::Button::buttonNormal);
    button.setLookAndFeel (nullptr);
}

void addTextButton (GxGallerySheet& sheet, const juce::String& lookName, juce::LookAndFeel& look,
                    const juce::String& text, int width, int height)
{
    // The button is local and dies when this function returns, before the look, which belongs to
    // the caller.
    juce::TextButton button (text);
    addButtonStates (sheet, lookName, button, look, width, height);
}

// Like addTextButton, but for looks whose button shows a drawable. The caller keeps ownership of
// both pictures.
void addPictureButton (GxGallerySheet& sheet, const juce::String& lookName, juce::LookAndFeel& look,
                       const juce::Drawable* normal, const juce::Drawable* on, int width, int height)
{
    GxDrawableButton button (lookName, juce::DrawableButton::ImageFitted);
    // Owners use margins from 18 to 42; a small one shows the picture best.
    button.imageMarginPercent = 20;
    // The arguments are the normal, over, down, disabled and normal-on pictures. The "on" picture
    // therefore serves both the pressed and the toggled-on state, while hover has no picture of
    // its own and falls back to the normal one.
    button.setImages (normal, nullptr, on, nullptr, on);
    addButtonStates (sheet, lookName, button, look, width, height);
}

// Adds one specimen per entry in values, all from the same slider. An interval of 0.0 means the
// value is continuous; a positive interval makes it snap to steps.
void addSlider (GxGallerySheet& sheet, const juce::String& lookName, juce::LookAndFeel& look,
                juce::Slider::SliderStyle style, juce::Range<double> range, std::initializer_list<double> values,
                int width, int height, bool withTextBox = false, double interval = 0.0)
{
    juce::Slider slider (style, withTextBox ? juce::Slider::TextBoxAbove : juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (range, interval);
    slider.setSize (width, height);

    for (auto value : values)
    {
        slider.setValue (value, juce::dontSendNotification);
        sheet.addComponent (lookName + " " + juce::String (value), slider);
    }

    slider.setLookAndFeel (nullptr);
}

/** The closed box, then an open menu's background and items drawn by the look. */
void addCombo (GxGallerySheet& sheet, const juce::String& lookName, juce::LookAndFeel& look,
               const juce::StringArray& items, int width, int height)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    // Item ids count up from 1 because JUCE reserves id 0 for "nothing selected".
    box.addItemList (items, 1);
    box.setSize (width, height);
    // Selects the second entry, the same one the menu below shows as ticked. The item lists passed
    // in therefore need at least two entries, and a third for the highlighted row to appear.
    box.setSelectedItemIndex (1, juce::dontSendNotification);
    sheet.addComponent (lookName + " closed", box);
    // Index -1 clears the selection, so the second specimen shows the placeholder text instead of
    // an item.
    box.setSelectedItemIndex (-1, juce::dontSendNotification);
    box.setTextWhenNothingSelected ("-");
    sheet.addComponent (lookName + " empty", box);

    const int itemHeight = height;
    // The menu is at least four item heights wide, so narrow boxes still leave room for the text.
    // A 70 x 24 box gets a 96-pixel menu, since 24 * 4 = 96, while a 200 x 26 box keeps its 200
    // because 104 is less.
    const int menuWidth = juce::jmax (width, height * 4);
    sheet.add (lookName + " menu",
               GxGallerySheet::paint (menuWidth, itemHeight * items.size(),
                                      [&] (auto& g)
                                      {
                                          // The look's menu functions are called directly, so no
                                          // popup window opens and no message loop is needed.
                                          // Background first, as the items are painted over it.
                                          look.drawPopupMenuBackground (g, menuWidth, itemHeight * items.size());
                                          // Rows are stacked without gaps: item i starts at i *
                                          // itemHeight, so three items of 26 fill exactly the
                                          // 78-pixel height given to the picture.
                                          for (int i = 0; i < items.size(); ++i)
                                          {
                                              // The second item is ticked (current), the third highlighted (under the mouse).
                                              look.drawPopupMenuItem (g, { 0, i * itemHeight, menuWidth, itemHeight },
                                                                      false, true, i == 2, i == 1, false, items[i], {},
                                                                      nullptr, nullptr);
                                          }
                                      }));
    box.setLookAndFeel (nullptr);
}

void addTabs (GxGallerySheet& sheet, const juce::String& lookName, juce::LookAndFeel& look,
              const juce::StringArray& names, int width, int height)
{
    // Draws the bar with the first tab in front and then the second, so both a leading and a
    // following front tab can be compared. jmin keeps the index valid when there are fewer than
    // two names; an empty list adds nothing.
    for (int front = 0; front < juce::jmin (2, names.size()); ++front)
    {
        juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
        bar.setLookAndFeel (&look);
        // The insert index -1 appends, so the tabs keep the order of names.
        for (const auto& n : names)
            bar.addTab (n, GxColours::editorBackground, -1);
        // false suppresses the change message that selecting a tab would otherwise send.
        bar.setCurrentTabIndex (front, false);
        bar.setSize (width, height);
        sheet.addComponent (lookName + " front " + juce::String (front), bar);
        bar.setLookAndFeel (nullptr);
    }
}
} // namespace

std::vector<GxGalleryNamedSheet> gxGalleryLookSheets (float scale)
{
    // Turns a size at scale 1 into whole pixels; s (110) is 110 at scale 1 and 220 at scale 2.
    // Sizes given to the helpers go through it so that they grow together.
    auto s = [scale] (int value) { return juce::roundToInt ((float) value * scale); };
    // Above 1.5 the specimens are much wider, so the count is halved to hold the sheet's width
    // down: scale 2 gives 4 columns, while 1.0 and exactly 1.5 give 8. The combo and default
    // sheets use fixed counts instead.
    const int columns = scale > 1.5f ? 4 : 8;

    std::vector<GxGalleryNamedSheet> sheets;
    sheets.push_back ({ "buttons", GxGallerySheet ("Button looks", columns) });
    sheets.push_back ({ "pictures", GxGallerySheet ("Picture-button looks", columns) });
    sheets.push_back ({ "sliders", GxGallerySheet ("Slider looks", columns) });
    sheets.push_back ({ "combos", GxGallerySheet ("Combo-box looks", 6) });
    sheets.push_back ({ "default", GxGallerySheet ("Default look", 4) });
    // These references point into the vector, so they are taken after the last push_back; a later
    // one could reallocate and leave them dangling. The indices follow the push order above, so
    // inserting a sheet in the middle means renumbering them.
    auto& buttons = sheets[0].sheet;
    auto& pictures = sheets[1].sheet;
    auto& sliders = sheets[2].sheet;
    auto& combos = sheets[3].sheet;
    auto& defaults = sheets[4].sheet;

    auto& images = GxImages::images();

    {
        // Each block below is a scope for one look. The helpers detach their controls before
        // returning, so the look can be destroyed at the closing brace with nothing still using
        // it.
        GxDefaultLAF look;
        addTextButton (defaults, "GxDefaultLAF", look, "RESET", s (110), s (30));

        // Covers the empty, partial and full bar, plus -1.0, which lies outside 0 to 1 and is
        // JUCE's convention for progress of unknown length.
        for (double progress : { -1.0, 0.0, 0.35, 1.0 })
        {
            // ProgressBar keeps a reference to a double, so it needs a modifiable variable that
            // outlives it. Declared before the bar, value is destroyed after it.
            double value = progress;
            juce::ProgressBar bar (value);
            bar.setLookAndFeel (&look);
            bar.setSize (s (200), s (12));
            defaults.add ("progress " + juce::String (progress),
                          GxGallerySheet::paint (bar.getWidth(), bar.getHeight(),
                                                 [&] (auto& g) {
                                                     // progress goes straight to the look rather than
                                                     // through the bar's own painting, so the exact value
                                                     // is drawn without waiting for the bar's timer to
                                                     // catch up.
                                                     look.drawProgressBar (g, bar, bar.getWidth(), bar.getHeight(),
                                                                           progress, "text");
                                                 }));
            bar.setLookAndFeel (nullptr);
        }

        juce::TextEditor editor;
        editor.setLookAndFeel (&look);
        // Colours are set before the text because a TextEditor applies its text colour as text is
        // inserted; changing it later would not recolour what is already there.
        editor.setColour (juce::TextEditor::backgroundColourId, GxColours::controllerBackground);
        editor.setColour (juce::TextEditor::textColourId, GxColours::whiteText);
        editor.setText ("My preset");
        editor.setSize (s (200), s (28));
        defaults.addComponent ("text editor", editor);
        editor.setLookAndFeel (nullptr);

        // The final false keeps the window off the desktop. It exists only to be passed to the
        // title-bar drawing, which also explains why the bar appears inactive.
        juce::DocumentWindow window ("Trommix 3", GxColours::editorBackground, juce::DocumentWindow::allButtons, false);
        // A roomy title bar and a very narrow one, to show how the look copes when space runs out.
        for (int w : { s (600), s (90) })
            defaults.add ("title bar (inactive) " + juce::String (w),
                          GxGallerySheet::paint (w, s (26),
                                                 [&] (auto& g) {
                                                     // The title area starts s (4) from the left and is s
                                                     // (8) narrower than the bar, leaving equal margins:
                                                     // at scale 1 the 600-pixel bar has 592 for its title
                                                     // and the 90-pixel one 82. No icon is passed.
                                                     look.drawDocumentWindowTitleBar (window, g, w, s (26), s (4),
                                                                                      w - s (8), nullptr, false);
                                                 }));

        addTabs (defaults, "GxDefaultLAF tabs", look, { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs" }, s (400),
                 s (26));
    }

    {
        GxExtraPanelButtonLAF look;
        addTextButton (buttons, "GxExtraPanelButtonLAF", look, "MIXER", s (90), s (28));
    }
    {
        GxHeaderButtonLAF look;
        addTextButton (buttons, "GxHeaderButtonLAF", look, "SETTINGS", s (90), s (28));
    }
    {
        GxPanelButtonLAF look;
        addTextButton (buttons, "GxPanelButtonLAF", look, "EXPORT", s (90), s (28));
        // Shares its captions with the EXPORT button above, so on the sheet the two sets are told
        // apart by the button text.
        addTextButton (buttons, "GxPanelButtonLAF", look, "MIXER", s (90), s (28));
    }
    {
        GxPlainButtonLAF look;
        // Both backgrounds are filled in here because the look starts out with transparent ones,
        // which would leave a text button with no visible difference in its background between off
        // and on.
        look.backgroundOffColour = GxColours::buttonBackground;
        look.backgroundOnColour = GxColours::orangeControl;
        addTextButton (buttons, "GxPlainButtonLAF", look, "REMIX PADS", s (110), s (28));
    }
    {
        // Picture buttons keep the look's transparent backgrounds: their pictures carry the state.
        GxPlainButtonLAF look;
        addPictureButton (pictures, "GxPlainButtonLAF", look, GxImages::get ("dice_svg"),
                          GxImages::get ("dicedown_svg"), s (40), s (40));
    }
    {
        GxRandomSampleButtonLAF look;
        addTextButton (buttons, "GxRandomSampleButtonLAF", look, "RANDOM", s (90), s (28));
    }
    {
        GxSamplePanelButtonLAF look;
        addTextButton (buttons, "GxSamplePanelButtonLAF", look, "Kick 01.wav", s (140), s (34));
        // The one button with the play picture, set up as the sample editor sets up its PREVIEW button: the text moves
        // left to make room for the picture.
        GxSamplePanelButtonLAF preview;
        preview.curveTopRight = false;
        preview.curveBottomRight = false;
        preview.showPlayImage = true;
        preview.textOnColour = GxColours::whiteText;
        preview.textOffsetPercent = -10.0f;
        addTextButton (buttons, "GxSamplePanelButtonLAF preview", preview, "PREVIEW", s (140), s (34));
    }
    {
        GxSectionFrameResetButtonLAF look;
        addTextButton (buttons, "GxSectionFrameResetButtonLAF", look, "RESET", s (70), s (22));
    }
    {
        GxSequencerModeLAF look;
        addTextButton (buttons, "GxSequencerModeLAF", look, "DENSITY", s (90), s (26));
        // SYNC at the size the header's transport gives it in a 1024-pixel-wide window.
        addTextButton (buttons, "GxSequencerModeLAF sync", look, "SYNC", s (47), s (50));
    }
    // Runs through all four constructor variants, solo before mute and plain before mixer. With
    // four states each that makes 16 specimens, captioned for example "GxSoloMuteButtonLAF mute
    // mixer pressed".
    for (bool solo : { true, false })
        for (bool mixer : { false, true })
        {
            GxSoloMuteButtonLAF look (solo, mixer);
            addTextButton (buttons,
                           juce::String ("GxSoloMuteButtonLAF ") + (solo ? "solo" : "mute") + (mixer ? " mixer" : ""),
                           look, solo ? "S" : "M", s (26), s (26));
        }
    {
        GxTextButtonResetLAF look;
        addTextButton (buttons, "GxTextButtonResetLAF", look, "RESET", s (80), s (24));
    }
    {
        GxTrackButtonLAF look;
        // The size of a sample lane's track button in a 1024 x 768 window.
        addTextButton (buttons, "GxTrackButtonLAF", look, "3", s (49), s (54));
    }
    {
        GxTrackSelectorLAF look;
        addTextButton (buttons, "GxTrackSelectorLAF", look, "5", s (36), s (36));
        addTextButton (buttons, "GxTrackSelectorLAF all", look, "ALL", s (50), s (36));
    }
    {
        GxEditorPanelCloseButtonLAF look;
        // The text is empty, so whatever appears on the button comes from the look's own drawing.
        // It goes on the picture sheet for that reason, although it is a TextButton.
        addTextButton (pictures, "GxEditorPanelCloseButtonLAF", look, {}, s (30), s (30));
    }
    for (bool left : { true, false })
    {
        GxShiftButtonLAF look;
        look.isLeft = left;
        addTextButton (pictures, left ? "GxShiftButtonLAF left" : "GxShiftButtonLAF right", look, {}, s (40), s (30));
    }
    {
        GxDisintegrationButtonLAF look;
        // get() lends the pictures; the image collection goes on owning them.
        addPictureButton (pictures, "GxDisintegrationButtonLAF", look, images.disintegrationOff.get(),
                          images.disintegrationOn.get(), s (80), s (30));
    }

    {
        GxDiceSliderLAF look;
        // The one slider drawn with its text box. The interval of 1.0 makes it step in whole
        // numbers, so the text reads 64 without decimals.
        addSlider (sliders, "GxDiceSliderLAF", look, juce::Slider::LinearBar, { 0.0, 127.0 }, { 0.0, 64.0, 127.0 },
                   s (60), s (30), true, 1.0);
    }
    {
        GxDelaySliderLAF look;
        // Not a bar: a bar slider without a text box gets the framework's rectangular outline around the pill.
        addSlider (sliders, "GxDelaySliderLAF", look, juce::Slider::LinearHorizontal, { 0.0, 100.0 },
                   { 0.0, 12.5, 100.0 }, s (90), s (26));
    }
    {
        GxShuffleSliderLAF look;
        addSlider (sliders, "GxShuffleSliderLAF", look, juce::Slider::LinearHorizontal, { 0.0, 100.0 },
                   { 0.0, 40.0, 100.0 }, s (120), s (10));
    }
    {
        GxVolumeSliderLAF look;
        addSlider (sliders, "GxVolumeSliderLAF", look, juce::Slider::LinearVertical, { 0.0, 1.0 }, { 0.0, 0.6, 1.0 },
                   s (50), s (180));
    }

    // With six entries this is the longest menu on the sheet: at scale 1 its picture is 6 * 24 =
    // 144 pixels high.
    const juce::StringArray quantizations { "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" };
    {
        GxComboBoxLAF look;
        addCombo (combos, "GxComboBoxLAF", look, { "Built-in Output", "Dummy Output", "JACK" }, s (200), s (26));
    }
    {
        GxFastPresetComboLAF look;
        addCombo (combos, "GxFastPresetComboLAF", look, { "Fast 1", "Deep House 04", "Empty" }, s (150), s (24));
    }
    {
        GxMidiMappingComboLAF look;
        addCombo (combos, "GxMidiMappingComboLAF", look, { "OMNI", "1", "2", "16" }, s (80), s (22));
    }
    {
        GxPresetTagComboLAF look;
        addCombo (combos, "GxPresetTagComboLAF", look, { "-", "Afro", "Ambient", "Drum & Bass" }, s (120), s (24));
    }
    {
        GxQuantizationComboLAF look;
        addCombo (combos, "GxQuantizationComboLAF", look, quantizations, s (70), s (24));
    }
    {
        GxMidiDevicesTabsLAF look;
        // Tabs have no sheet of their own, so these join the combo boxes. Two specimens result,
        // with the first and the second tab in front.
        addTabs (combos, "GxMidiDevicesTabsLAF", look,
                 { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs" }, s (520), s (32));
    }

    return sheets;
}

// Takes ownership of both objects and then joins them. The control must not be null, as it is
// dereferenced unchecked.
GxLookSpecimen::GxLookSpecimen (juce::String n, std::unique_ptr<juce::LookAndFeel> l,
                                std::unique_ptr<juce::Component> c)
    : name (std::move (n)), look (std::move (l)), component (std::move (c))
{
    // Uses the member look, since the parameter l has been moved from by now. Moving the specimen
    // later is harmless to this link: the unique_ptr changes hands, but the look itself stays at
    // the same address.
    component->setLookAndFeel (look.get());
}

// Detaches and destroys the control while the look is still alive; the look follows when the
// members are destroyed.
GxLookSpecimen::~GxLookSpecimen()
{
    // A moved-from specimen has a null component, which happens whenever the vector grows and
    // moves its elements, so the check is needed in ordinary use.
    if (component != nullptr)
        component->setLookAndFeel (nullptr);
    component.reset();
}

namespace
{
// Builds the control fully, then hands it over with its look. The return converts both pointers to
// their JUCE base types and runs the GxLookSpecimen constructor, which attaches the look.
template <typename Look>
GxLookSpecimen textButtonSpecimen (const juce::String& name, std::unique_ptr<Look> look, const juce::String& text,
                                   int width, int height)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setSize (width, height);
    // Toggled on, so the look takes its "on" drawing path rather than the idle one.
    button->setToggleState (true, juce::dontSendNotification);
    return { name, std::move (look), std::move (button) };
}

template <typename Look>
GxLookSpecimen sliderSpecimen (const juce::String& name, std::unique_ptr<Look> look, juce::Slider::SliderStyle style,
                               double maximum, int width, int height)
{
    auto slider = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
    slider->setRange (0.0, maximum);
    // Places the slider at 60 percent, so both the filled and the unfilled part get drawn: 76.2
    // for a maximum of 127, 0.6 for a maximum of 1. setRange has no interval here, so the fraction
    // is kept.
    slider->setValue (maximum * 0.6, juce::dontSendNotification);
    slider->setSize (width, height);
    return { name, std::move (look), std::move (slider) };
}

// The item list is the same for each combo look, whatever the look is used for, so differences in
// timing come from the look and the box size and not from the text.
template <typename Look>
GxLookSpecimen comboSpecimen (const juce::String& name, std::unique_ptr<Look> look, int width, int height)
{
    auto box = std::make_unique<juce::ComboBox>();
    box->addItemList ({ "1/16", "Deep House 04", "OMNI" }, 1);
    // Index 1 picks "Deep House 04", the longest of the three texts.
    box->setSelectedItemIndex (1, juce::dontSendNotification);
    box->setSize (width, height);
    return { name, std::move (look), std::move (box) };
}
} // namespace

// Must return exactly gxNumLookSpecimens entries: 15 text buttons, 1 picture button, 4 sliders, 5
// combo boxes and 1 tab bar make 26. Adding or removing a look here means changing that constant
// too. Sizes are plain pixels, with no scale applied.
std::vector<GxLookSpecimen> gxLookSpecimens()
{
    std::vector<GxLookSpecimen> all;

    all.push_back (textButtonSpecimen ("GxDefaultLAF", std::make_unique<GxDefaultLAF>(), "RESET", 110, 30));
    all.push_back (
        textButtonSpecimen ("GxExtraPanelButtonLAF", std::make_unique<GxExtraPanelButtonLAF>(), "MIXER", 90, 28));
    all.push_back (textButtonSpecimen ("GxHeaderButtonLAF", std::make_unique<GxHeaderButtonLAF>(), "SETTINGS", 90, 28));
    all.push_back (textButtonSpecimen ("GxPanelButtonLAF", std::make_unique<GxPanelButtonLAF>(), "EXPORT", 90, 28));
    all.push_back (
        textButtonSpecimen ("GxPlainButtonLAF", std::make_unique<GxPlainButtonLAF>(), "REMIX PADS", 110, 28));
    all.push_back (
        textButtonSpecimen ("GxRandomSampleButtonLAF", std::make_unique<GxRandomSampleButtonLAF>(), "RANDOM", 90, 28));
    all.push_back (textButtonSpecimen ("GxSamplePanelButtonLAF", std::make_unique<GxSamplePanelButtonLAF>(),
                                       "Kick 01.wav", 140, 34));
    all.push_back (textButtonSpecimen ("GxSectionFrameResetButtonLAF", std::make_unique<GxSectionFrameResetButtonLAF>(),
                                       "RESET", 70, 22));
    all.push_back (
        textButtonSpecimen ("GxSequencerModeLAF", std::make_unique<GxSequencerModeLAF>(), "DENSITY", 90, 26));
    // Stands for all four variants of this look: the solo button outside the mixer.
    all.push_back (
        textButtonSpecimen ("GxSoloMuteButtonLAF", std::make_unique<GxSoloMuteButtonLAF> (true, false), "S", 26, 26));
    all.push_back (
        textButtonSpecimen ("GxTextButtonResetLAF", std::make_unique<GxTextButtonResetLAF>(), "RESET", 80, 24));
    all.push_back (textButtonSpecimen ("GxTrackButtonLAF", std::make_unique<GxTrackButtonLAF>(), "3", 60, 24));
    all.push_back (textButtonSpecimen ("GxTrackSelectorLAF", std::make_unique<GxTrackSelectorLAF>(), "5", 36, 36));
    all.push_back (textButtonSpecimen ("GxEditorPanelCloseButtonLAF", std::make_unique<GxEditorPanelCloseButtonLAF>(),
                                       {}, 30, 30));
    all.push_back (textButtonSpecimen ("GxShiftButtonLAF", std::make_unique<GxShiftButtonLAF>(), {}, 40, 30));

    {
        // Built by hand because textButtonSpecimen makes only TextButtons, and this look needs a
        // button that carries pictures.
        auto button = std::make_unique<GxDrawableButton> ("d", juce::DrawableButton::ImageFitted);
        button->setImages (GxImages::images().disintegrationOff.get(), nullptr,
                           GxImages::images().disintegrationOn.get());
        button->setSize (80, 30);
        all.push_back (
            { "GxDisintegrationButtonLAF", std::make_unique<GxDisintegrationButtonLAF>(), std::move (button) });
    }

    all.push_back (sliderSpecimen ("GxDiceSliderLAF", std::make_unique<GxDiceSliderLAF>(), juce::Slider::LinearBar,
                                   127.0, 60, 30));
    all.push_back (sliderSpecimen ("GxDelaySliderLAF", std::make_unique<GxDelaySliderLAF>(),
                                   juce::Slider::LinearHorizontal, 100.0, 90, 26));
    all.push_back (sliderSpecimen ("GxShuffleSliderLAF", std::make_unique<GxShuffleSliderLAF>(),
                                   juce::Slider::LinearHorizontal, 100.0, 120, 10));
    all.push_back (sliderSpecimen ("GxVolumeSliderLAF", std::make_unique<GxVolumeSliderLAF>(),
                                   juce::Slider::LinearVertical, 1.0, 50, 180));

    all.push_back (comboSpecimen ("GxComboBoxLAF", std::make_unique<GxComboBoxLAF>(), 200, 26));
    all.push_back (comboSpecimen ("GxFastPresetComboLAF", std::make_unique<GxFastPresetComboLAF>(), 150, 24));
    all.push_back (comboSpecimen ("GxMidiMappingComboLAF", std::make_unique<GxMidiMappingComboLAF>(), 80, 22));
    all.push_back (comboSpecimen ("GxPresetTagComboLAF", std::make_unique<GxPresetTagComboLAF>(), 120, 24));
    all.push_back (comboSpecimen ("GxQuantizationComboLAF", std::make_unique<GxQuantizationComboLAF>(), 70, 24));

    {
        // No tab is selected explicitly: JUCE brings the first one added to the front, so the look
        // draws one front tab and three behind it.
        auto bar = std::make_unique<juce::TabbedButtonBar> (juce::TabbedButtonBar::TabsAtTop);
        for (const auto* n : { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs" })
            bar->addTab (n, GxColours::editorBackground, -1);
        bar->setSize (520, 32);
        all.push_back ({ "GxMidiDevicesTabsLAF", std::make_unique<GxMidiDevicesTabsLAF>(), std::move (bar) });
    }

    return all;
}
