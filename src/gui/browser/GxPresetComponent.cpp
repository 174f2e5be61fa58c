/*
 * Draws one row of the preset list and turns clicks, edits and drags on it into calls to the list
 * and the preset manager. The components are reused: show() dresses one for a row by copying its
 * identifier and flags, and everything after that works on those copies. A closed row shows only
 * the top strip; the opened part adds tags, load buttons and the preset's samples, filled in once
 * the preset is preloaded. Manager notices concern any preset, so handlers check them against this
 * row. Calls that may rebuild the list can dress this component for another row midway, so state
 * is copied or reset before them.
 */
#include "gui/browser/GxPresetComponent.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxLook.h"
#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/browser/GxFileNameFilter.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"

namespace
{
/** The text a row or drag image shows for an identifier. */
juce::String rowLabel (const juce::String& identifier)
{
    // The first character of an identifier marks its kind, as in "U" plus the name for a user
    // preset, and is not shown. Over 31 characters, the 29 after the mark are kept and ".." is
    // added.
    return identifier.length() > 31 ? identifier.substring (1, 30) + ".." : GxPresetManager::getPresetName (identifier);
}

/** The deepest component under a screen point in the application's topmost window there, if any. */
juce::Component* componentUnder (juce::Point<int> screenPosition)
{
    auto& desktop = juce::Desktop::getInstance();
    // Desktop windows are ordered from back to front, so the search runs backwards, and the first
    // showing window that contains the point is the topmost.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i);
            window != nullptr && window->isShowing() && window->getScreenBounds().contains (screenPosition))
            return window->getComponentAt (window->getLocalPoint (nullptr, screenPosition));
    return nullptr;
}
} // namespace

//==============================================================================
GxPresetList::PresetComponent::SampleButton::SampleButton (GxSamplePlayer& player) : samplePlayer (player)
{}

// An empty file stands for a track without a sample. The press state is cleared because the button
// may now show a sample of another preset.
void GxPresetList::PresetComponent::SampleButton::showFile (const juce::File& fileToShow)
{
    file = fileToShow;
    playing = dragStarted = false;
    setTooltip (file == juce::File() ? juce::String() : file.getFullPathName());
    repaint();
}

void GxPresetList::PresetComponent::SampleButton::mouseDown (const juce::MouseEvent& e)
{
    // The mouse reaches a disabled component too; in the MIDI edition these buttons neither play nor carry.
    if constexpr (GxGlobal::isMidiEdition)
        return;

    // The left part, up to 2.5 times the height, plays the sample; farther right a press waits for
    // a drag. In a button 20 high that is the first 50 pixels, which cover the play icon at 34 to
    // 46.
    if (e.position.x < 2.5f * (float) getHeight())
    {
        samplePlayer.play (file);
        playing = true;
        repaint();
    }
}

// Starts carrying the sample at the first movement, unless the press began an audition: one press
// either plays or carries.
void GxPresetList::PresetComponent::SampleButton::mouseDrag (const juce::MouseEvent& e)
{
    // A button without a file has nothing to carry; the lanes would refuse the empty path anyway.
    if (GxGlobal::isMidiEdition || playing || dragStarted || file == juce::File())
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // The image's corner relative to the mouse: grabbed at (80, 12), the image starts 80 to
        // the left and 12 above, so it stays under the pointer where it was taken.
        const auto offset = -e.getPosition();
        container->startDragging (makeDragDescription(), this, juce::ScaledImage (makeDragImage()), false, &offset);
    }
    // Set even when no container was found, so the remaining movements of this press do not search
    // again.
    dragStarted = true;
}

juce::var GxPresetList::PresetComponent::SampleButton::makeDragDescription() const
{
    // The "sf" prefix tells drop targets that a file path follows, as opposed to the "p" of preset
    // rows.
    return "sf" + file.getFullPathName();
}

juce::Image GxPresetList::PresetComponent::SampleButton::makeDragImage() const
{
    const auto w = getWidth(), h = getHeight();
    // An image needs at least one pixel each way, also when the button has not been laid out yet.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
    g.setFont (GxFonts::bold (0.27f * (float) h, 0.1f));
    g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
    auto name = file.getFileNameWithoutExtension();
    // Names over 51 characters are cut to 49 plus "..", so the result is never longer than 51.
    if (name.length() > 51)
        name = name.substring (0, 49) + "..";
    const auto x = (int) (1.2f * (float) h);
    g.drawFittedText (name, x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * h), h, juce::Justification::centredLeft,
                      1);
    return image;
}

void GxPresetList::PresetComponent::SampleButton::mouseUp (const juce::MouseEvent&)
{
    if constexpr (GxGlobal::isMidiEdition)
        return;

    // Sent on every release, whether or not this press began an audition.
    samplePlayer.stopAudition();
    playing = dragStarted = false;
    repaint();
}

void GxPresetList::PresetComponent::SampleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto name = file.getFileNameWithoutExtension();
    if (name.length() > 29)
        name = name.substring (0, 28) + "..";

    // In a button of 300 x 20, a is 270 and s is 20: the icon is a 12-pixel square at 34, and the
    // name runs from 54 for 246 pixels. The limits at zero keep very narrow buttons from getting
    // negative widths.
    const auto a = juce::jmax (0.0f, w - 1.5f * h);
    const auto s = juce::jmin (a, h);
    if (auto* icon = GxImages::get (playing ? "playactive_svg" : "playinactive_svg"))
        icon->drawWithin (g, { 1.7f * h, 0.2f * h, juce::jmax (0.0f, s - 0.4f * h), 0.6f * h },
                          juce::RectanglePlacement::centred, GxGlobal::isMidiEdition ? 0.5f : 1.0f);

    g.setColour (name.isNotEmpty() && playing ? GxColours::libraryLoadedPreset : GxColours::inactiveText);
    // A track without a sample shows "---" in a smaller font.
    g.setFont (GxFonts::bold ((name.isNotEmpty() ? 0.37f : 0.25f) * h, 0.1f));
    g.drawText (name.isEmpty() ? juce::String ("---") : name,
                juce::Rectangle<float> (1.7f * h + s, 0.0f, juce::jmax (0.0f, a - s - 0.2f * h), h),
                juce::Justification::centredLeft, true);
}

//==============================================================================
GxPresetList::PresetComponent::PresetComponent (GxPresetList& owner)
    : list (owner), presetManager (*owner.presetManager), popupController (*owner.popupController)
{
    // The children are built once and hold no row data: their callbacks read row and identifier
    // when they run, which is what lets show() reuse the component. Registering as a listener
    // comes last, when all children exist.
    buildPreviewButton();
    buildNameEditor();
    buildFastPresetCombo();
    buildRowToggles();
    buildTagCombos();
    buildLoadButtons();
    presetManager.addListener (this);
}

GxPresetList::PresetComponent::~PresetComponent()
{
    presetManager.removeListener (this);
}

void GxPresetList::PresetComponent::buildPreviewButton()
{
    previewButton.setImagesNamed ("playinactive_svg", nullptr, "playactive_svg");
    // Reacts to the press rather than the release.
    previewButton.setTriggeredOnMouseDown (true);
    previewButton.imageMarginPercent = 25;
    previewButton.onClick = [this]
    {
        selectAlone();
        // Pressing the button of the preset being previewed sends an empty identifier, which means
        // no preview.
        presetManager.previewPreset (presetManager.previewedPreset == identifier ? juce::String() : identifier);
    };
    addChildComponent (previewButton);
}

void GxPresetList::PresetComponent::buildNameEditor()
{
    nameEditor.setColour (juce::TextEditor::textColourId, GxColours::whiteText);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, GxColours::controllerBackground);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::highlightColourId, GxColours::inactiveText);
    nameEditor.setColour (juce::CaretComponent::caretColourId, GxColours::whiteText);
    nameEditor.setJustification (juce::Justification::centredLeft);
    // The editor owns the filter and deletes it.
    nameEditor.setInputFilter (new GxFileNameFilter (GxFileNameFilter::nameCharacters), true);
    nameEditor.onReturnKey = [this] { commitRename(); };
    // Hiding comes first, so the loss of focus that follows finds the editor hidden and does not
    // commit the text being given up.
    nameEditor.onEscapeKey = [this]
    {
        nameEditor.setVisible (false);
        nameEditor.setText (GxPresetManager::getPresetName (identifier), true);
    };
    // Clicking elsewhere confirms a rename. commitRename() hides the editor at once, so the focus
    // loss it causes itself is not taken for another confirmation.
    nameEditor.onFocusLost = [this]
    {
        if (nameEditor.isVisible())
            commitRename();
    };
    addChildComponent (nameEditor);
}

void GxPresetList::PresetComponent::buildFastPresetCombo()
{
    // Combo ids must not be 0, so "-" has id 1 and slot n has id n + 1.
    fastPresetCombo.addItem ("-", 1);
    for (int slot = 1; slot <= GxPresetManager::numFastPresets; ++slot)
        fastPresetCombo.addItem (juce::String (slot), slot + 1);
    fastPresetCombo.setLookAndFeel (&list.fastPresetComboLAF);
    // The manager counts slots from 0 and takes -1 for none: "-" gives 1 - 2 = -1, and the entry
    // "1" gives 2 - 2 = 0. The other methods add 2 to go back.
    fastPresetCombo.onChange = [this]
    { presetManager.setAssignedFastPresetForPreset (identifier, (juce::int8) (fastPresetCombo.getSelectedId() - 2)); };
    addAndMakeVisible (fastPresetCombo);
}

void GxPresetList::PresetComponent::buildRowToggles()
{
    renameButton.setImagesNamed ("editinactive_svg", "editactive_svg");
    renameButton.imageMarginPercent = 35;
    renameButton.onClick = [this] { startRename(); };
    addChildComponent (renameButton);

    favoriteButton.setImagesNamed ("loveinactive_svg", nullptr, "loveactive_svg");
    favoriteButton.setClickingTogglesState (true);
    // The button has toggled already when this runs, so its state is the one wanted. The list's
    // entry is updated before the manager is told, so a row dressed again in between shows the new
    // state.
    favoriteButton.onClick = [this]
    {
        selectAlone();
        const auto id = identifier;
        const auto isFavorite = favoriteButton.getToggleState();
        list.rows[(size_t) row].isFavorite = isFavorite;
        // May rebuild the list and dress this component for another row: only the copies above are used.
        presetManager.setFavorite (id, isFavorite);
    };
    addAndMakeVisible (favoriteButton);

    smartButton.setImagesNamed ("smartpresetinactive_svg", nullptr, "smartpresetactive_svg");
    smartButton.setClickingTogglesState (true);
    smartButton.onClick = [this]
    {
        selectAlone();
        // Copied for the same reason as in the favourite button's handler: setSmart() can lead to
        // this component showing another preset.
        const auto id = identifier;
        const auto isSmart = smartButton.getToggleState();
        list.rows[(size_t) row].isSmart = isSmart;
        presetManager.setSmart (id, isSmart);
    };
    addAndMakeVisible (smartButton);

    expandButton.setImagesNamed ("arrowdown_svg", nullptr, "arrowup_svg");
    expandButton.setClickingTogglesState (true);
    expandButton.setTriggeredOnMouseDown (true);
    expandButton.imageMarginPercent = 40;
    expandButton.onClick = [this]
    {
        selectAlone();
        // The list decides which row is open and how high it is; this row only passes on the
        // arrow's new state.
        list.setRowOpen (row, expandButton.getToggleState());
    };
    addAndMakeVisible (expandButton);
}

void GxPresetList::PresetComponent::buildTagCombos()
{
    for (auto& combo : tagCombos)
    {
        // Item ids are the tag's index plus 1, because 0 means nothing chosen in a combo.
        for (int i = 0; i < GxLook::presetTags.size(); ++i)
            combo.addItem (GxLook::presetTags[i], i + 1);
        combo.setLookAndFeel (&list.presetTagComboLAF);
        combo.setColour (juce::ComboBox::textColourId, GxColours::inactiveText);
        combo.setWantsKeyboardFocus (false);
        // A change in one combo sends the choices of all of them, as the manager takes a preset's
        // tags as one set.
        combo.onChange = [this] { changeTags(); };
        addAndMakeVisible (combo);
    }
}

void GxPresetList::PresetComponent::buildLoadButtons()
{
    for (auto* button : { &loadSoundsButton, &loadPatternButton })
    {
        button->setLookAndFeel (&list.plainButtonLAF);
        addAndMakeVisible (*button);
    }
    if constexpr (GxGlobal::isMidiEdition)
        GxInert::dim (loadSoundsButton);
    // samplesOnly brings in the preset's sounds; the button below uses keepSamples, which leaves
    // the current ones in place. The loading goes through the list, which also serves the
    // double-click.
    loadSoundsButton.onClick = [this]
    { list.loadPresetAsOneStep (identifier, GxPresetManager::LoadingMode::samplesOnly); };
    loadPatternButton.onClick = [this]
    { list.loadPresetAsOneStep (identifier, GxPresetManager::LoadingMode::keepSamples); };

    deleteButton.setImagesNamed ("eraseinactive_svg", "eraseactive_svg");
    deleteButton.setLookAndFeel (&list.plainButtonLAF);
    deleteButton.imageMarginPercent = 25;
    deleteButton.onClick = [this] { askToDelete(); };
    addChildComponent (deleteButton);

    for (auto& button : sampleButtons)
    {
        // All sample buttons share the manager's single sample player.
        button = std::make_unique<SampleButton> (list.manager.samplePlayer);
        addAndMakeVisible (*button);
        if constexpr (GxGlobal::isMidiEdition)
            GxInert::dim (*button);
    }
}

//==============================================================================
void GxPresetList::PresetComponent::show (int rowToShow)
{
    // The entry belongs to the list and may vanish at its next rebuild, so the values needed later
    // are copied.
    const auto& entry = list.rows[(size_t) rowToShow];
    row = rowToShow;
    identifier = entry.identifier;
    isFactory = entry.isFactory;
    // A press begun on the row shown before must not go on as a drag or selection of this one.
    pressCount = 0;
    dragStarted = false;
    selectsAloneOnRelease = false;

    // A rename in progress belongs to the row shown before: it is dropped, not applied to this one.
    nameEditor.setVisible (false);
    nameEditor.setText (GxPresetManager::getPresetName (identifier), false);
    // Factory presets can be neither renamed nor deleted.
    renameButton.setVisible (! isFactory);
    deleteButton.setVisible (! isFactory);

    // The loaded preset has no preview button, as it can be heard already.
    previewButton.setVisible (! isLoaded());
    previewButton.setToggleState (presetManager.previewedPreset == identifier, juce::dontSendNotification);
    // All controls are set without notification, since their handlers would otherwise write the
    // values just read back to the manager.
    fastPresetCombo.setSelectedId (presetManager.getAssignedFastPresetForPreset (identifier) + 2,
                                   juce::dontSendNotification);
    favoriteButton.setToggleState (entry.isFavorite, juce::dontSendNotification);
    smartButton.setToggleState (entry.isSmart, juce::dontSendNotification);
    showOpenness (row == list.openRow);
    for (auto& combo : tagCombos)
        combo.setEnabled (! isFactory);
    showPreloaded();

    // Called directly: the bounds may not change when a component is reused, yet the layout
    // depends on whether the preset is a factory one.
    resized();
    repaint();
}

// Sets the arrow only; the height comes from the list. No notification, or the arrow's handler
// would call setRowOpen() again.
void GxPresetList::PresetComponent::showOpenness (bool isOpen)
{
    expandButton.setToggleState (isOpen, juce::dontSendNotification);
}

// Fills the opened part. Samples and tags are known only for the one preset the manager has
// preloaded; for others the buttons show no sample and the combos no choice.
void GxPresetList::PresetComponent::showPreloaded()
{
    // The emptiness test keeps a component not yet dressed from matching when nothing is preloaded
    // and both identifiers are empty.
    const auto isPreloaded = identifier.isNotEmpty() && presetManager.preloadedPreset == identifier;
    for (auto track : GxGlobal::allTracks)
    {
        const auto& path = isPreloaded ? presetManager.preloadedSamples[track] : juce::String();
        // File accepts absolute paths only, so an empty or relative one becomes an empty file,
        // shown as "---".
        sampleButtons[track]->showFile (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    }
    for (size_t i = 0; i < tagCombos.size(); ++i)
        tagCombos[i].setSelectedId (isPreloaded ? presetManager.preloadedTags[i] + 1 : 0, juce::dontSendNotification);
}

//==============================================================================
void GxPresetList::PresetComponent::selectAlone()
{
    list.selectRow (row, true);
}

void GxPresetList::PresetComponent::startRename()
{
    selectAlone();
    // The name is filled in again, so that leftovers of an earlier edit do not come back.
    nameEditor.setText (GxPresetManager::getPresetName (identifier), true);
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

// Renames the preset to the typed name. It is reached from Return and from leaving the field, and
// in each refused case the editor gets the old name back.
void GxPresetList::PresetComponent::commitRename()
{
    if (isFactory)
        return;

    nameEditor.setVisible (false);
    const auto name = GxFileNameFilter::toPlainName (nameEditor.getText());
    const auto oldIdentifier = identifier;

    // A blank or unusable name keeps the old one rather than making a file without a name.
    if (name.isEmpty() || "U" + name == oldIdentifier)
    {
        nameEditor.setText (GxPresetManager::getPresetName (oldIdentifier), false);
        return;
    }

    presetManager.renamePreset (oldIdentifier, "U" + name);
    // renamePreset() is judged by its effect: the new identifier has to be among the user presets
    // and the old one gone. If either fails, for example because the rename was refused, the row
    // keeps its old name.
    if (presetManager.userPresets.count ("U" + name) == 0 || presetManager.userPresets.count (oldIdentifier) > 0)
    {
        nameEditor.setText (GxPresetManager::getPresetName (oldIdentifier), false);
        return;
    }

    // Dresses this component again, perhaps for another row: nothing of it is used afterwards.
    list.presetRenamed (row, "U" + name);
}

// Runs when the user picks a tag; show() and showPreloaded() set the combos silently. Item index
// equals tag number, and -1, nothing chosen, is raised to 0.
void GxPresetList::PresetComponent::changeTags()
{
    GxPresetManager::Tags tags {};
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = (juce::uint8) juce::jmax (0, tagCombos[i].getSelectedItemIndex()); // no choice means no tag

    presetManager.setTagsForPreset (identifier, tags);
    // The list has to drop the tags it remembers before it filters again, or it would judge this
    // preset by its old ones. Without a tag filter the change cannot add or remove rows, so no
    // update is needed.
    list.forgetTags();
    if (list.filter.tag != 0)
        list.updateContent (true);
}

void GxPresetList::PresetComponent::askToDelete()
{
    list.askToDeletePreset (identifier);
}

//==============================================================================
void GxPresetList::PresetComponent::loadedPresetChanged (const juce::String&)
{
    // The argument is not needed, since isLoaded() answers for this row. The repaint renews the
    // colour of the name.
    previewButton.setVisible (! isLoaded());
    repaint();
}

void GxPresetList::PresetComponent::previewedPresetChanged (const juce::String& previewed)
{
    // One notice both lights the new preset's button and puts out the previous one, as every row
    // compares itself. An empty identifier ends the preview and must not match an undressed
    // component.
    previewButton.setToggleState (previewed.isNotEmpty() && previewed == identifier, juce::dontSendNotification);
}

void GxPresetList::PresetComponent::preloadedPresetUpdated (const juce::String& preloaded)
{
    if (preloaded == identifier)
        showPreloaded();
}

void GxPresetList::PresetComponent::assignedFastPresetChanged (const juce::String& changed, int slot)
{
    // The slot counts from 0, with -1 for none, hence the 2 added to get the item id.
    if (changed == identifier)
        fastPresetCombo.setSelectedId (slot + 2, juce::dontSendNotification);
}

//==============================================================================
float GxPresetList::PresetComponent::closedHeight() const
{
    return (float) list.getItemHeight (-1);
}

juce::String GxPresetList::PresetComponent::label() const
{
    return rowLabel (identifier);
}

void GxPresetList::PresetComponent::paint (juce::Graphics& g)
{
    const auto isSelected = list.isRowSelected (row);
    if (isSelected)
        g.fillAll (GxColours::librarySelectedItem);

    // The name is laid out in the height of a closed row, so it keeps its place when the row
    // opens.
    const auto m = closedHeight();
    const auto width = list.getWidth();
    // The loaded colour wins over the selected one, so the loaded preset stays recognisable inside
    // a selection.
    g.setColour (isLoaded()   ? GxColours::libraryLoadedPreset
                 : isSelected ? GxColours::whiteText
                              : GxColours::inactiveText);
    g.setFont (GxFonts::bold (0.27f * m, 0.1f));
    const auto x = (int) (1.2f * m);
    // With a list 400 wide and a closed height of 30, the name starts at 36 and may take 304
    // pixels; the 60 left over belong to the buttons at the right.
    g.drawFittedText (label(), x, 0, juce::jmax (0, juce::jmax (0, width - x) - (int) (2.0f * m)), (int) m,
                      juce::Justification::centredLeft, 1);
}

void GxPresetList::PresetComponent::resized()
{
    const auto m = list.rowReferenceHeight * closedHeightPercent / 100;
    // The strip never gets higher than the component. The opened part is always laid out below the
    // closed height, so in a closed row its children lie outside the bounds and are clipped.
    layOutTopStrip (m, juce::jmin (getHeight(), m));
    layOutOpenPart (m);
}

// m is the closed height and t the strip's height. Buttons are placed from the right edge inwards,
// with room for the scroll bar left free. For W = 400, a 10-pixel bar and m = 30, the preview
// button takes 0 to 36 and the arrow 369 to 390, the others following leftwards in steps of 21.
void GxPresetList::PresetComponent::layOutTopStrip (int m, int t)
{
    const auto W = getWidth();
    const auto w0 = juce::jmax (0, W - list.getViewport().getScrollBarThickness());
    const auto p = juce::jmin (w0, (int) (1.2 * m));
    const auto i = (int) (0.7 * m);
    const auto d = (int) (0.3 * m);

    previewButton.setBounds (0, 0, p, t);
    auto r = w0 - p;
    // Gives c the rightmost piece of the remaining width r, then shortens r.
    auto place = [&] (juce::Component* c)
    {
        const auto w = juce::jmin (r, i);
        if (c != nullptr)
            c->setBounds (p + r - w, 0, w, t);
        r -= w;
    };
    place (&expandButton);
    place (&smartButton);
    place (&favoriteButton);
    // A factory row passes nullptr, which still uses up the space, so the slot combos line up in
    // all rows.
    place (isFactory ? nullptr : &renameButton);
    // In the example r is now 270, so the combo is 40 wide at 266 and the name editor runs from 36
    // for 222 pixels.
    const auto f = juce::jmin (r, (int) (0.1 * W));
    fastPresetCombo.setBounds (p + r - f, d, f, juce::jmax (0, t - 2 * d));
    nameEditor.setBounds (p, d, juce::jmax (0, r - f - (int) (0.02 * W)), juce::jmax (0, t - 2 * d));
    nameEditor.applyFontToAllText (GxFonts::bold (0.27f * (float) m, 0.1f));
}

// Divides the height E that opening adds into a row of tags (g), a row of load buttons (l) and the
// rest (A) for the samples. With m = 30 and E = 200 these are 21, 24 and 155.
void GxPresetList::PresetComponent::layOutOpenPart (int m)
{
    const auto W = getWidth();
    const auto R = list.rowReferenceHeight;
    const auto i = (int) (0.7 * m);
    const auto d = (int) (0.3 * m);
    const auto E = R * (openHeightPercent - closedHeightPercent) / 100;
    const auto g = juce::jmin (E, i);
    const auto q = (int) (0.15 * m);
    const auto inner = juce::jmax (0, W - 2 * d);
    const auto w = (int) (0.32 * inner);
    const auto l = juce::jmin (E - g, (int) (0.8 * m));
    const auto A = juce::jmax (0, E - g - l);

    const auto w1 = juce::jmin (inner, w);
    const auto w3 = juce::jmin (inner - w1, w);
    const auto tagHeight = juce::jmax (0, g - 2 * q);
    // The outer combos touch the margins and the middle one is centred in between. For W = 400 and
    // m = 30 the margin is 9 and each combo 122 wide, starting at 9, 139 and 269.
    tagCombos[0].setBounds (d, m + q, w1, tagHeight);
    tagCombos[2].setBounds (d + inner - w3, m + q, w3, tagHeight);
    tagCombos[1].setBounds (d + w1 + (inner - w1 - w3 - w) / 2, m + q, w, tagHeight);

    const auto loadY = m + g + q;
    // A user preset has three buttons, one under each tag combo. A factory preset has no delete
    // button, so the two load buttons share the width around the middle combo's centre: in the
    // example 9 to 196 and 204 to 391.
    if (! isFactory)
    {
        loadPatternButton.setBounds (tagCombos[0].getBounds().withY (loadY));
        loadSoundsButton.setBounds (tagCombos[1].getBounds().withY (loadY));
        deleteButton.setBounds (tagCombos[2].getBounds().withY (loadY));
    }
    else
    {
        const auto centre = tagCombos[1].getX() + tagCombos[1].getWidth() / 2;
        const auto gap = (int) (0.01 * W);
        loadPatternButton.setBounds (d, loadY, juce::jmax (0, centre - d - gap), tagHeight);
        loadSoundsButton.setBounds (centre + gap, loadY, juce::jmax (0, tagCombos[2].getRight() - centre - gap),
                                    tagHeight);
    }

    auto y = m + g + l;
    // Each button gets 12 % of the sample area: 18 of 155 pixels, so eight of them take 144 and
    // stay inside the row.
    const auto buttonHeight = (int) (0.125 * A - 0.005 * A);
    for (auto& button : sampleButtons)
    {
        const auto h = juce::jmax (0, juce::jmin (m + g + l + A - y, buttonHeight));
        // Shifted past the left edge by about 7 % of the width, 28 pixels at 400, which makes up
        // for the empty space in front of the button's icon. The row clips what sticks out.
        button->setBounds (-(int) (0.0713 * W), y, W, h);
        y += h;
    }
}

//==============================================================================
void GxPresetList::PresetComponent::mouseDown (const juce::MouseEvent& e)
{
    // Index 0 is the mouse or the first finger; further fingers neither select nor drag.
    const auto isPrimary = e.source.getIndex() == 0;
    const auto extends = e.mods.isShiftDown() && list.getNumSelectedRows() > 0;

    // A press inside a selection of several rows may begin dragging them all: only a release without a drag
    // narrows the selection to this row.
    selectsAloneOnRelease = isPrimary && ! extends && list.isRowSelected (row) && list.getNumSelectedRows() > 1;

    if (isPrimary && ! extends && ! selectsAloneOnRelease)
        selectAlone();

    // Counts presses since the first finger was last lifted. From the second on, the gesture
    // belongs to the list's drag scroller, and marking the drag as started keeps mouseDrag() from
    // carrying presets as well.
    ++pressCount;
    if (pressCount >= 2)
    {
        if (list.dragScroller != nullptr)
            list.dragScroller->arm();
        dragStarted = true;
        return;
    }

    if (extends)
        extendSelection();
}

// Selects everything from the first selected row to this one, in either direction: with row 2
// selected, pressing row 5 adds 3, 4 and 5, and pressing row 0 adds 1 and 0. Rows already selected
// stay selected.
void GxPresetList::PresetComponent::extendSelection()
{
    const auto first = list.getFirstSelectedRow();
    // Needed for the loop as well: it steps before its first comparison, so starting on the target
    // row would run past it.
    if (first < 0 || first == row)
        return;

    const auto stepDirection = row > first ? 1 : -1;
    for (auto i = first + stepDirection;; i += stepDirection)
    {
        list.selectRow (i, false);
        if (i == row)
            break;
    }
}

void GxPresetList::PresetComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || pressCount != 1 || dragStarted)
        return;

    // A movement of up to a tenth of the list's width still counts as a click: with a width of 400
    // the drag starts beyond 40 pixels.
    if (juce::roundToInt (e.getDistanceFromDragStart()) <= list.getWidth() * 10 / 100)
        return;

    startPresetDrag (e);
}

void GxPresetList::PresetComponent::startPresetDrag (const juce::MouseEvent& e)
{
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        const auto offset = -e.getPosition();
        container->startDragging (makeDragDescription(), this, juce::ScaledImage (makeDragImage()), false, &offset);
    }
    // Also read by mouseUp(), which treats the release as the end of a drag only when this is set.
    dragStarted = true;
}

// One entry for each selected preset, not just the pressed one, each being "p" followed by the
// identifier, such as "pU" and the name for a user preset.
juce::var GxPresetList::PresetComponent::makeDragDescription() const
{
    juce::Array<juce::var> description;
    for (const auto& id : list.getSelectedIdentifiers())
        description.add ("p" + id);
    return description;
}

juce::Image GxPresetList::PresetComponent::makeDragImage() const
{
    const auto m = closedHeight();
    const auto identifiers = list.getSelectedIdentifiers();
    // As wide as the name area in paint(): 304 for a list 400 wide with rows 30 high. The height
    // is one closed row for each preset carried.
    const auto width = juce::jmax (0, juce::jmax (0, list.getWidth() - (int) (1.2f * m)) - (int) (2.0f * m));
    const auto height = (int) ((float) identifiers.size() * m);

    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
    g.setFont (GxFonts::bold (0.27f * m, 0.1f));
    g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
    auto y = 0;
    for (const auto& id : identifiers)
    {
        const auto lineHeight = juce::jmin ((int) m, height - y);
        g.drawFittedText (rowLabel (id), (int) (1.2f * m), y, width, lineHeight, juce::Justification::centredLeft, 1);
        y += lineHeight;
    }
    return image;
}

void GxPresetList::PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    // Lifting a further finger changes nothing: the press count is reset only when the first one
    // goes up.
    if (e.source.getIndex() != 0)
        return;

    // The list may be rebuilt below, dressing this component for another row: the gesture is reset first.
    const auto wasDragging = pressCount == 1 && dragStarted;
    // The press landed inside a selection of several rows and no drag followed, so it was a plain
    // click after all. This and wasDragging exclude each other.
    const auto selectsAlone = selectsAloneOnRelease && ! dragStarted;
    pressCount = 0;
    dragStarted = false;
    selectsAloneOnRelease = false;
    if (selectsAlone)
        selectAlone();
    if (wasDragging)
        releaseDragOver (componentUnder (e.getScreenPosition()), e.getScreenPosition());
}

// Dragging presets out of a pack's list removes them from that pack. This goes by where the
// release happened, and the drag's own drop targets are served separately.
void GxPresetList::PresetComponent::releaseDragOver (juce::Component* under, juce::Point<int> screen)
{
    // A release outside the application's windows, or back over the list, removes nothing.
    if (under == nullptr || list.getScreenBounds().contains (screen))
        return;

    const auto id = under->getComponentID();
    const auto packIndex = (int) presetManager.browserPackIndex;
    // Releases over a component whose ID is "pack" or begins with "sL" are left alone, and so are
    // releases while the list shows something other than an existing pack.
    if (id == "pack" || id.startsWith ("sL") || presetManager.browserFolder != GxPresetManager::FolderId::pack
        || ! juce::isPositiveAndBelow (packIndex, (int) presetManager.packs.size()))
        return;

    auto& presets = presetManager.packs[(size_t) packIndex]->presets;
    // Erases only the pack's references to the presets. The whole selection goes, matching what
    // makeDragDescription() carried.
    for (const auto& released : list.getSelectedIdentifiers())
        presets.erase (released);
    // Saved before the list is rebuilt; the rebuild may dress this component for another row, so
    // it comes last.
    presetManager.saveContent();
    list.updateContent (false);
}

void GxPresetList::PresetComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Loads both pattern and sounds, unlike the two load buttons. Afterwards only the list is
    // used, and its handler is optional.
    list.loadPresetAsOneStep (identifier, GxPresetManager::LoadingMode::full);
    if (list.onPresetDoubleClicked)
        list.onPresetDoubleClicked();
}
