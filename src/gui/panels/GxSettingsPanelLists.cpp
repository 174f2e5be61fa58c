/*
 * Builds, fills and wires the rows of the settings panel's lists. Except for the MIDI inputs,
 * which are painted and clicked directly, a list box hands a model a row number and maybe an old
 * row component. The model reuses or replaces that component, connects its handlers when it is
 * created, and copies the row's state from the engine without notification. Click handlers look up
 * the row through the item at the time of the click, because one item shows different rows as the
 * list scrolls. The combos of the outputs and mappings lists report to the panel instead and carry
 * their row in their component ID.
 */
#include "gui/panels/GxSettingsPanelLists.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"
#include "engine/GxMidiInputSwitch.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxInert.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
/** The row component the list box offers, when it is of the wanted class; anything else is deleted. The list box
    hands its component over with the call, so whatever is not returned must go here. */
template <typename Item>
Item* reuse (juce::Component* existing)
{
    // A null component fails the cast too and is harmless to delete, so callers treat "none
    // offered" and "wrong class" alike: both give null, and a new item is made.
    if (auto* item = dynamic_cast<Item*> (existing))
        return item;
    delete existing;
    return nullptr;
}

/** The item of a fixed-note row, showing the row's track: the list's own when it offers one, else a new one that
    wire() connects once; none past the last row. */
template <typename Item, typename Wire>
Item* fixedNoteRow (juce::Component* existing, int row, int numRows, bool isOutput, Wire&& wire)
{
    // Runs before the range check so that an offered component is released even for a row past the
    // end: one of the wrong class inside reuse, one of the right class below.
    auto* item = reuse<Item> (existing);
    if (! juce::isPositiveAndBelow (row, numRows))
    {
        delete item;
        return nullptr;
    }
    if (item == nullptr)
    {
        item = new Item ((juce::uint8) row, isOutput);
        wire (*item);
    }

    // The handlers captured the item, not a number, so this assignment decides which track they
    // edit. An item first built for track 2 and now offered for row 6 reads "Track 7", and its
    // clicks go to track index 6.
    item->row = row;
    item->trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    return item;
}

/** Runs an edit as one undo step, unless a gesture (a drag) already holds one open. */
template <typename Edit>
void asOneUndoStep (GxActionManager& actions, Edit&& edit)
{
    // Remembered before the edit, so that only the call that opened the action closes it. Inside
    // an action that is already open the edit joins in and leaves the closing to its owner.
    const auto opens = ! actions.isActionOpen();
    if (opens)
        actions.beginAction();
    edit();
    if (opens)
        actions.endAction();
}

juce::uint8 clampNote (int note)
{
    // The limit comes before the narrowing cast: -1 becomes 0 and 130 becomes 127, whereas a bare
    // cast would turn -1 into 255.
    return (juce::uint8) juce::jlimit (0, 127, note);
}

} // namespace

//==============================================================================
GxSettingsPanel::MidiOutputsListItem::MidiOutputsListItem()
{
    // The row itself lets clicks fall through to the list, while its child combos still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
    look.textHeightPercent = 58;
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, GxColours::whiteText);
    // The item identifier is the channel number itself, so a stored channel can be selected
    // without conversion. Identifiers start at 1, as a combo box reserves 0 for "nothing
    // selected".
    for (int channel = 1; channel <= 16; ++channel)
        channelCombo.addItem ("Ch. " + juce::String (channel), channel);
    channelCombo.setSelectedId (1, juce::dontSendNotification);
    for (auto* combo : { &deviceCombo, &channelCombo })
        combo->setLookAndFeel (&look);
    addAndMakeVisible (label);
    addAndMakeVisible (deviceCombo);
    addAndMakeVisible (channelCombo);
}

GxSettingsPanel::MidiOutputsListItem::~MidiOutputsListItem()
{
    for (auto* combo : { &deviceCombo, &channelCombo })
        combo->setLookAndFeel (nullptr);
}

// Label on the left, channel combo on the right, and the device combo takes what remains between
// two gaps. At 400 by 20 the margins are about 2, the label 40, the channel combo 68 and each gap
// 12, which leaves about 264 for the device. The limits against the remaining width keep a very
// narrow row from producing negative sizes.
void GxSettingsPanel::MidiOutputsListItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = GxLookMetrics::fractionOf (h, 0.122f);
    const auto d = std::max (0, w - 2 * c);
    const auto y0 = std::min (h, GxLookMetrics::fractionOf (h, 0.11f));
    const auto k = std::min (d, GxLookMetrics::fractionOf (w, 0.17f));
    const auto l = std::min (d - k, GxLookMetrics::fractionOf (w, 0.10f));
    const auto gap = GxLookMetrics::fractionOf (w, 0.03f);

    channelCombo.setBounds (c + d - k, y0, k, h - y0);
    label.setBounds (c, y0, l, h - y0);
    label.setFont (GxFonts::nexaBold ((float) (h - y0) * 0.75f, 0.1f));
    deviceCombo.setBounds (c + l + gap, y0, std::max (0, d - k - l - 2 * gap), h - y0);
}

//==============================================================================
GxSettingsPanel::FixedNoteItem::FixedNoteItem (juce::uint8 track, bool output) : isOutput (output), row (track)
{
    trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    trackLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setText (isOutput ? "Fixed Note Output" : "Fixed Note Input", juce::dontSendNotification);
    for (auto* label : { &trackLabel, &captionLabel })
    {
        label->setInterceptsMouseClicks (false, false);
        label->setColour (juce::Label::textColourId, isOutput ? GxColours::headerTextButton : GxColours::whiteText);
        addAndMakeVisible (*label);
    }
    if (isOutput)
        addAndMakeVisible (toggle);
    addAndMakeVisible (stepper);
}

// An input row is indented by 13.7% of its width and has no switch; an output row starts at the
// left and puts its switch on the right. For an output row 1000 wide, the label and caption take
// 230 and 250, the stepper runs from about 539 to 690 and the switch from about 744 to 948,
// leaving a margin of 52.
void GxSettingsPanel::FixedNoteItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    for (auto* label : { &trackLabel, &captionLabel })
        label->setFont (GxFonts::nexaBold (0.374f * (float) h, 0.1f));

    const auto d = isOutput ? 0 : std::min (w, GxLookMetrics::fractionOf (w, 0.137f));
    const auto a = w - d;
    const auto c = std::min (a, GxLookMetrics::fractionOf (w, 0.23f));
    const auto c2 = std::min (a - c, GxLookMetrics::fractionOf (w, 0.25f));
    const auto s = std::max (0, std::min (a - c - c2, GxLookMetrics::fractionOf (w, 0.151f)));

    trackLabel.setBounds (d - (int) ((float) w * 0.031f), 0, c, h);
    captionLabel.setBounds (d + c, 0, c2, h);
    stepper.setBounds (d + c + c2 + GxLookMetrics::fractionOf (w, 0.059f), 0, s, h);

    if (isOutput)
    {
        const auto rest = a - c - c2;
        const auto q = GxLookMetrics::fractionOf (w, 0.052f);
        // When less than the right margin is left after the stepper, room is 0 and the switch gets
        // no width rather than a negative one.
        const auto room = rest - s < q ? 0 : rest - s - q;
        const auto t = std::min (room, GxLookMetrics::fractionOf (w, 0.204f));
        toggle.setBounds (d + c + c2 + s + room - t, 0, std::max (0, t), h);
    }
}

//==============================================================================
GxSettingsPanel::MidiMappingsListItem::MidiMappingsListItem (GxSettingsPanel& owner) : panel (owner)
{
    setInterceptsMouseClicks (false, true);

    label = std::make_unique<juce::Label>();
    label->setJustificationType (juce::Justification::centredLeft);
    label->setInterceptsMouseClicks (false, false);
    label->setColour (juce::Label::textColourId, GxColours::whiteText);
    addAndMakeVisible (*label);

    modeToggle = std::make_unique<GxMidiToggle> ("CC", "KEY");
    addAndMakeVisible (*modeToggle);
    typeToggle = std::make_unique<GxMidiToggle> ("TOGGLE", "BUTTON");
    typeToggle->secondCaptionOffset = -9;
    addAndMakeVisible (*typeToggle);

    ccCombo = std::make_unique<juce::ComboBox>();
    keyCombo = std::make_unique<juce::ComboBox>();
    for (auto* combo : { ccCombo.get(), keyCombo.get() })
        combo->addItem ("-", 1);
    // Identifier 1 is "-", so number n has identifier n + 2 and item index n + 1: CC7 is
    // identifier 9 at index 8. The refresh of a row and mappingComboChanged both rely on this
    // offset.
    for (int number = 0; number < 128; ++number)
    {
        ccCombo->addItem ("CC" + juce::String (number), number + 2);
        keyCombo->addItem (GxSimpleStepper::noteName (number), number + 2);
    }
    for (auto* combo : { ccCombo.get(), keyCombo.get() })
    {
        combo->setLookAndFeel (&panel.mappingComboLook);
        combo->setSelectedId (1, juce::dontSendNotification);
        addChildComponent (*combo);
        combo->addListener (&panel);
    }
    // Both combos were added hidden and share the same bounds, so exactly one of them may be
    // visible at a time.
    ccCombo->setVisible (showsControllerCombo);
    keyCombo->setVisible (! showsControllerCombo);
}

// The look and the listener belong to the panel, so a row has to go before they do. The panel
// declares mappingComboLook ahead of midiMappingsList, so the list and its rows are destroyed
// first.
GxSettingsPanel::MidiMappingsListItem::~MidiMappingsListItem()
{
    for (auto* combo : { ccCombo.get(), keyCombo.get() })
    {
        combo->removeListener (&panel);
        combo->setLookAndFeel (nullptr);
    }
}

// At a width of 1000 the combos sit at about 843 to 970, the TOGGLE/BUTTON switch at 356 to 661
// and the CC/KEY switch at 670 to 829. The label spans about 30 to 743 and so runs beneath the
// switches, which were added after it and are drawn on top.
void GxSettingsPanel::MidiMappingsListItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto mx = (int) ((float) w * 0.03f);
    const auto my = (int) ((float) h * 0.25f);
    const auto iw = std::max (0, w - 2 * mx);
    const auto ih = std::max (0, h - 2 * my);
    const auto cw = std::min (iw, (int) ((float) w * 0.127f));

    for (auto* combo : { ccCombo.get(), keyCombo.get() })
        combo->setBounds (mx + iw - cw, my, cw, ih);
    label->setBounds (mx, my, std::max (0, iw - ((int) ((float) w * 0.10f) + cw)), ih);
    label->setFont (GxFonts::nexaBold ((float) ih * 0.85f, 0.1f));
    typeToggle->setBounds ((int) ((float) w * 0.356f), 0, (int) ((float) w * 0.305f), h);
    modeToggle->setBounds ((int) ((float) w * 0.67f), 0,
                           std::max (0, (int) ((float) w * 0.305f) - (int) ((float) w * 0.146f)), h);
}

//==============================================================================
GxSettingsPanel::LinearGroupItem::LinearGroupItem()
{
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, GxColours::whiteText);
    addAndMakeVisible (label);
    addAndMakeVisible (toggle);
}

void GxSettingsPanel::LinearGroupItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto tw = std::min (w, GxLookMetrics::fractionOf (w, 0.238f));
    toggle.setBounds (w - tw, 0, tw, h);
    label.setBounds (0, 0, w - tw, h);
    label.setFont (GxFonts::nexaBold ((float) h * 0.45f, 0.1f));
}

//==============================================================================
int GxSettingsPanel::MidiInputsListModel::getNumRows()
{
    // Read from the engine's device list at each call, so the count can shrink between two calls;
    // the other methods of this model therefore check the row again before they index the list.
    return panel.midiManager->inputDevices.size();
}

// Asks by identifier rather than by name, so two devices of the same name are told apart. Without
// a holder, as in the plug-in, each row counts as off.
bool GxSettingsPanel::MidiInputsListModel::isRowEnabled (int row) const
{
    const auto& inputs = panel.midiManager->inputDevices;
    return panel.holder != nullptr && juce::isPositiveAndBelow (row, inputs.size())
           && panel.holder->isMidiInputEnabled (inputs.getReference (row).identifier);
}

void GxSettingsPanel::MidiInputsListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // All positions scale with the row height: at 20 the dot of an enabled input spans 13 to 19
    // and the name starts at 30. A row that no longer exists is drawn with an empty name.
    const auto h = (float) height;
    if (isRowEnabled (row))
    {
        g.setColour (GxColours::gradientRight);
        g.fillEllipse (0.65f * h, 0.35f * h, 0.3f * h, 0.3f * h);
    }

    const auto& inputs = panel.midiManager->inputDevices;
    const auto name = juce::isPositiveAndBelow (row, inputs.size()) ? inputs.getReference (row).name : juce::String();
    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.5f * h, 0.1f));
    g.drawText (name, juce::Rectangle<float> ((float) (int) (1.5f * h), 0.0f, (float) width - 1.5f * h, h),
                juce::Justification::centredLeft, true);
}

void GxSettingsPanel::MidiInputsListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    const auto& inputs = panel.midiManager->inputDevices;
    if (panel.holder == nullptr || ! juce::isPositiveAndBelow (row, inputs.size()))
        return;

    // The program registered the engine's collector once for every input, so switching an input never registers it
    // a second time and no message arrives twice.
    panel.holder->setMidiInputEnabled (inputs.getReference (row).identifier, ! isRowEnabled (row));
    // Nothing is cached here: painting the row asks the holder again, so the dot shows the state
    // the holder reports after the switch.
    if (panel.midiInputsList != nullptr)
        panel.midiInputsList->repaintRow (row);
}

//==============================================================================
juce::Component* GxSettingsPanel::GxFixedNotesInputListModel::refreshComponentForRow (int row, bool,
                                                                                      juce::Component* existing)
{
    auto& manager = panel.manager;
    const auto wire = [&manager] (FixedNoteItem& newItem)
    {
        const auto apply = [item = &newItem, &manager]
        {
            manager.getTrack (item->row).setAssignedMidiInputNote (
                clampNote (juce::roundToInt (item->stepper.slider.getValue())));
        };
        newItem.stepper.onChange = apply;
        // A drag of the value sets the note too, so that what the row shows is what the track listens to.
        newItem.stepper.slider.onValueChange = apply;
    };

    auto* item = fixedNoteRow<FixedNoteItem> (existing, row, getNumRows(), false, wire);
    // Set without notification, because the slider's onValueChange is the handler that writes to
    // the track; merely showing a row would otherwise set its note.
    if (item != nullptr)
        item->stepper.slider.setValue (manager.getTrack (row).assignedMidiInputNote.load(), juce::dontSendNotification);
    return item;
}

//==============================================================================
bool GxSettingsPanel::GxFixedNotesOutputListModel::isActive (int row) const
{
    // While the outputs are locked, the switch comes from the manager's locked set, otherwise from
    // the track's own dice. noteOf, setActive and setNote make the same choice and must stay in
    // step with it, or a row would show one set and edit the other. The row has to be valid, as it
    // is not checked here.
    auto& manager = panel.manager;
    return manager.lockMidiOutputNotes.load() ? manager.lockedOutputRangePitchActive[(size_t) row]
                                              : manager.getTrack (row).dice.fixedRangeActivePitch;
}

int GxSettingsPanel::GxFixedNotesOutputListModel::noteOf (int row) const
{
    auto& manager = panel.manager;
    return manager.lockMidiOutputNotes.load() ? manager.lockedOutputPitchNotes[(size_t) row]
                                              : manager.getTrack (row).dice.fixedRangeStepperPitch;
}

void GxSettingsPanel::GxFixedNotesOutputListModel::applyPitchToSteps (int row, int note)
{
    // Nothing is written for a row that is off, so turning the fixed note off leaves the steps at
    // the pitches they last had.
    if (! isActive (row))
        return;
    auto& track = panel.manager.getTrack (row);
    // Only the steps inside the current sequence length are rewritten: with a length of 16 and
    // note 60, steps 0 to 15 become 60 and later steps keep their pitch.
    const auto length = (int) panel.manager.sequenceLength.load();
    for (int step = 0; step < length; ++step)
        track.setStepPitch ((juce::uint8) step, clampNote (note));
}

void GxSettingsPanel::GxFixedNotesOutputListModel::setActive (int row, bool on)
{
    // The switch and the pitches it rewrites share one undo step. The switch is set first because
    // applyPitchToSteps asks isActive again and would otherwise decide by the old state.
    asOneUndoStep (panel.manager.actionManager,
                   [&]
                   {
                       auto& dice = panel.manager.getTrack (row).dice;
                       if (panel.manager.lockMidiOutputNotes.load())
                           dice.setLockedOutputRangePitchActive (on);
                       else
                           dice.setFixedRangeActive (GxSequencerMode::Pitch, on);
                       applyPitchToSteps (row, noteOf (row));
                   });
}

void GxSettingsPanel::GxFixedNotesOutputListModel::setNote (int row, int note)
{
    // The edit stores the note and then rewrites the steps; the code below only decides which undo
    // step it belongs to. A click gets a step of its own. In a drag with four value changes the
    // first one opens the step, the next three join it, and dragEnded closes it.
    auto& actions = panel.manager.actionManager;
    const auto edit = [&]
    {
        auto& dice = panel.manager.getTrack (row).dice;
        if (panel.manager.lockMidiOutputNotes.load())
            dice.setLockedOutputPitchNotes (clampNote (note));
        else
            dice.setFixedRangeStepper (GxSequencerMode::Pitch, note);
        applyPitchToSteps (row, note);
    };

    if (! isDragging)
    {
        asOneUndoStep (actions, edit);
        return;
    }

    // A drag opens its step at its first change, so a press that changes nothing leaves no step behind.
    if (! dragStepOpen && ! actions.isActionOpen())
    {
        // dragStepOpen records that this drag opened the action. If another owner had one open
        // already, the flag stays false and dragEnded leaves that action alone.
        actions.beginAction();
        dragStepOpen = true;
    }
    edit();
}

void GxSettingsPanel::GxFixedNotesOutputListModel::dragStarted()
{
    // Only marks the gesture, for setNote to act on. The flag belongs to the model and is shared
    // by its rows.
    isDragging = true;
}

void GxSettingsPanel::GxFixedNotesOutputListModel::dragEnded()
{
    // Cleared whether or not a step was opened, so that the next click on a stepper is again an
    // undo step of its own.
    isDragging = false;
    if (dragStepOpen)
        panel.manager.actionManager.endAction();
    dragStepOpen = false;
}

juce::Component* GxSettingsPanel::GxFixedNotesOutputListModel::refreshComponentForRow (int row, bool,
                                                                                       juce::Component* existing)
{
    // The handlers keep a pointer to this model, so the model must outlive the rows; the panel
    // declares it ahead of the list box and therefore destroys it later.
    const auto wire = [this] (FixedNoteItem& newItem)
    {
        auto* item = &newItem;
        item->toggle.onClick = [this, item] { setActive (item->row, item->toggle.getToggleState()); };
        item->stepper.onChange = [this, item]
        { setNote (item->row, juce::roundToInt (item->stepper.slider.getValue())); };
        item->stepper.slider.onValueChange = item->stepper.onChange;
        // A drag is one gesture: its many value changes make one undo step.
        item->stepper.slider.onDragStart = [this] { dragStarted(); };
        item->stepper.slider.onDragEnd = [this] { dragEnded(); };
    };

    auto* item = fixedNoteRow<FixedNoteItem> (existing, row, getNumRows(), true, wire);
    if (item == nullptr)
        return nullptr;

    // The colours are set for both states, since a reused item may come from a row in the other
    // state: white when the fixed note is on, the dimmer header colour when it is off.
    item->active = isActive (row);
    item->toggle.setToggleState (item->active, juce::dontSendNotification);
    const auto colour = item->active ? GxColours::whiteText : GxColours::headerTextButton;
    item->trackLabel.setColour (juce::Label::textColourId, colour);
    item->captionLabel.setColour (juce::Label::textColourId, colour);
    item->stepper.slider.setColour (juce::Slider::textBoxTextColourId, colour);
    // A notification here would run setNote, so scrolling a row into view would rewrite steps and
    // leave an undo step behind.
    item->stepper.slider.setValue (noteOf (row), juce::dontSendNotification);
    return item;
}

//==============================================================================
juce::Component* GxSettingsPanel::MidiOutputsListModel::refreshComponentForRow (int row, bool,
                                                                                juce::Component* existing)
{
    auto* item = reuse<MidiOutputsListItem> (existing);
    if (! juce::isPositiveAndBelow (row, getNumRows()))
    {
        if (item != nullptr)
        {
            item->deviceCombo.removeListener (&panel);
            item->channelCombo.removeListener (&panel);
        }
        delete item;
        return nullptr;
    }
    if (item == nullptr)
        item = new MidiOutputsListItem();

    const auto& slot = panel.midiManager->outputSlots[(size_t) row];
    item->label.setText ("T " + juce::String (row + 1), juce::dontSendNotification);
    // The identifiers follow the row at every refresh, since they tell the panel which slot a
    // combo edits: "OD3" is the device and "OC3" the channel of row 3, labelled "T 4".
    item->deviceCombo.setComponentID ("OD" + juce::String (row));
    item->channelCombo.setComponentID ("OC" + juce::String (row));
    // A reused item is already registered; adding the same listener again has no effect, so one
    // change is still reported once.
    item->deviceCombo.addListener (&panel);
    item->channelCombo.addListener (&panel);

    auto& devices = item->deviceCombo;
    // Rebuilt in silence, because a notification would look to the panel like the user choosing
    // "-" and then a device.
    devices.clear (juce::dontSendNotification);
    devices.addItem ("-", 1);
    devices.setSelectedId (1, juce::dontSendNotification);
    const auto& outputs = panel.midiManager->outputDevices;
    for (int j = 0; j < outputs.size(); ++j)
    {
        // "-" holds identifier 1, so device j gets j + 2. It is selected only when both name and
        // identifier match the slot. If the slot's device is not in the list, "-" stays selected
        // and the slot itself is left untouched.
        devices.addItem (outputs.getReference (j).name, j + 2);
        if (slot.name.isNotEmpty() && outputs.getReference (j).name == slot.name
            && outputs.getReference (j).identifier == slot.identifier)
            devices.setSelectedId (j + 2, juce::dontSendNotification);
    }

    // The combo only knows identifiers 1 to 16, so a stored channel outside that range is shown as
    // the nearest one; the slot keeps its value.
    item->channelCombo.setSelectedId (juce::jlimit (1, 16, (int) slot.channel.load()), juce::dontSendNotification);
    return item;
}

//==============================================================================
bool GxSettingsPanel::MidiMappingsListModel::isContinuousRow (int row)
{
    // Decided by parts of the command's name, with case respected, so renaming a command can
    // change how its row behaves. The row must be valid, as the table is indexed without a check.
    const auto& name = GxGlobal::midiCommands[(size_t) row].name;
    for (const auto* part :
         { "Volume Track", "Shuffle", "Quantization", "Volume Master", "Start Sample", "End Sample" })
        if (name.contains (part))
            return true;
    return false;
}

bool GxSettingsPanel::MidiMappingsListModel::isToggleRow (int row)
{
    const auto& name = GxGlobal::midiCommands[(size_t) row].name;
    // The case matters: a Solo or Mute command needs "track" in lower case, while the lock
    // commands are matched by "Lock Track" with a capital.
    return (name.contains ("track") && (name.contains ("Solo") || name.contains ("Mute")))
           || name.contains ("Lock Track");
}

juce::String GxSettingsPanel::mappingRowText (int row)
{
    if (! juce::isPositiveAndBelow (row, GxGlobal::numMidiCommands))
        return {};
    const auto& name = GxGlobal::midiCommands[(size_t) row].name;
    const auto number = name.getTrailingIntValue();
    // Comparing the digits with all that follows the prefix admits pure numbers only. "t3" becomes
    // "Select Track 3" and "fp12" becomes "Quick Preset 12", while "t9", "fp17" and "fp1x" fail a
    // test and are returned as they are.
    const auto digits = name.retainCharacters ("0123456789");

    if (name == "t0")
        return "All Tracks Selected";
    if (name.startsWith ("t") && name.length() == 2 && digits == name.substring (1) && number >= 1 && number <= 8)
        return "Select Track " + juce::String (number);
    if (name.startsWith ("fp") && digits == name.substring (2) && number >= 1 && number <= 16)
        return "Quick Preset " + juce::String (number);
    return name;
}

juce::Component* GxSettingsPanel::MidiMappingsListModel::refreshComponentForRow (int row, bool,
                                                                                 juce::Component* existing)
{
    auto* item = reuse<MidiMappingsListItem> (existing);
    if (! juce::isPositiveAndBelow (row, getNumRows()))
    {
        delete item;
        return nullptr;
    }
    if (item == nullptr)
    {
        item = new MidiMappingsListItem (panel);
        auto* learn = panel.midiLearnManager;
        // Captured once per item, so midiMappingsList must already hold the list box when the
        // first row is built.
        auto* list = panel.midiMappingsList.get();
        item->typeToggle->onClick = [item, learn, list]
        {
            learn->mappings[(size_t) item->row].toggleType = item->typeToggle->getToggleState();
            list->updateContent();
        };
        item->modeToggle->onClick = [item, learn, list]
        {
            // Only the mode changes; the controller and the note are stored separately, so
            // switching to KEY and back brings the earlier controller up again. The update then
            // refreshes the rows, which swaps the visible combo.
            learn->mappings[(size_t) item->row].ccOrKeyMode = item->modeToggle->getToggleState();
            list->updateContent();
        };
    }

    item->row = row;
    const auto& mapping = panel.midiLearnManager->mappings[(size_t) row];
    const auto continuous = isContinuousRow (row);
    const auto controllerMode = mapping.ccOrKeyMode.load();

    item->typeToggle->setVisible (isToggleRow (row));
    item->typeToggle->setToggleState (mapping.toggleType.load(), juce::dontSendNotification);

    // A continuous command follows a controller's value only: its row shows and edits the controller whatever
    // mode a mapping file left it in.
    item->modeToggle->setVisible (! continuous);
    item->modeToggle->setToggleState (controllerMode, juce::dontSendNotification);
    item->showsControllerCombo = controllerMode || continuous;
    item->ccCombo->setVisible (item->showsControllerCombo);
    item->keyCombo->setVisible (! item->showsControllerCombo);

    // Both combos are rewritten, the hidden one too, so that nothing of the row shown before survives.
    const auto indexOf = [] (juce::uint8 value) { return value == GxMidiLearnManager::none ? 0 : (int) value + 1; };
    // indexOf reverses the conversion in mappingComboChanged: none selects index 0, the "-", and 7
    // selects index 8, which is "CC7" or the name of note 7.
    item->ccCombo->setSelectedItemIndex (indexOf (mapping.parameterMapped.load()), juce::dontSendNotification);
    item->ccCombo->setComponentID ("CC" + juce::String (row));
    item->keyCombo->setSelectedItemIndex (indexOf (mapping.parameterKeyMapped.load()), juce::dontSendNotification);
    item->keyCombo->setComponentID ("KEY" + juce::String (row));

    item->label->setText (mappingRowText (row), juce::dontSendNotification);

    // Rows are reused while the list scrolls, so every row sets its state, not only the greyed ones.
    const auto inert = GxGlobal::isMidiEdition && GxInert::isSampleCommand (GxGlobal::midiCommands[(size_t) row].name);
    // Disabling the item also disables the switches and combos inside it, so a greyed row cannot
    // be edited.
    item->setEnabled (! inert);
    item->setAlpha (inert ? 0.5f : 1.0f);
    return item;
}

void GxSettingsPanel::mappingComboChanged (juce::ComboBox& combo)
{
    // The component ID gives both the row and the kind: "KEY5" is the note of row 5, "CC12" the
    // controller of row 12. An ID without a valid row number at its end must not reach the table.
    const auto id = combo.getComponentID();
    const auto row = id.getTrailingIntValue();
    if (! juce::isPositiveAndBelow (row, GxGlobal::numMidiCommands))
        return;

    auto& learn = *midiLearnManager;
    const auto index = combo.getSelectedItemIndex();
    // Index 0 is "-" and -1 means no selection; both store none. Otherwise the number is one less
    // than the index, so index 61 stores 60.
    const auto value = index <= 0 ? GxMidiLearnManager::none : (juce::uint8) juce::jlimit (0, 127, index - 1);

    // The combo says which kind of number it holds; the learn manager writes the slot of the command's mode.
    learn.mappings[(size_t) row].ccOrKeyMode = id.startsWith ("CC");
    // setMappingComponent receives only the value, so the row and its mode have to be in place
    // before the call.
    learn.mappingComponent = (juce::uint8) row;
    learn.setMappingComponent (value);
    // Reads the rows back from the learn manager, so the table shows what was stored rather than
    // what was picked.
    midiMappingsList->updateContent();
}

//==============================================================================
juce::Component* GxSettingsPanel::GxLinearGroupListModel::refreshComponentForRow (int row, bool,
                                                                                  juce::Component* existing)
{
    auto* item = reuse<LinearGroupItem> (existing);
    if (! juce::isPositiveAndBelow (row, getNumRows()))
    {
        delete item;
        return nullptr;
    }
    if (item == nullptr)
    {
        item = new LinearGroupItem();
        auto& manager = panel.manager;
        // Captures the item and the manager but no row number, so a reused item switches the track
        // it shows at the time of the click.
        item->toggle.onClick = [item, &manager]
        { manager.getTrack (item->row).setLinearGroupActive (item->toggle.getToggleState()); };
    }

    item->row = row;
    item->label.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    // Copied from the track at each refresh and not followed in between: a change made elsewhere
    // appears once the list updates its content.
    item->toggle.setToggleState (panel.manager.getTrack (row).linearGroupActive.load(), juce::dontSendNotification);
    return item;
}
