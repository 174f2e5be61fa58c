/*
 * Tests the settings panel in its standalone and plugin forms, from MIDI routing and fixed notes
 * to controller mappings and the audio device list. Rows are requested straight from a list's
 * model, worked through their own combos and buttons, and the results read from the manager.
 * Button clicks are posted, so messages are pumped before checking, and a row is often requested
 * again to see the new state. The audio devices are fakes, made separately for the device manager
 * and for the panel's background scan, so the two sides can be told apart.
 */
#include "gui/panels/GxSettingsPanel.h"

#include "core/GxStorage.h"
#include "engine/GxActionManager.h"
#include "engine/GxMidiInputSwitch.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/panels/GxSettingsPanelLists.h"
#include "support/GxFakeAudioDevice.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Fresh fake device types for a settings panel's scan: each named type offers count devices called prefix (or
    the type's first letter) followed by 0, 1, ... */
std::vector<std::unique_ptr<juce::AudioIODeviceType>>
    gxFakeScanTypes (std::initializer_list<std::pair<const char*, int>> typesAndCounts, juce::String prefix = {})
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    for (const auto& [name, count] : typesAndCounts)
    {
        // An explicit prefix is for a type whose devices do not start with its own letter: "Fake"
        // with the prefix D offers D0 and D1, matching names known elsewhere.
        const auto names = GxFakeAudioDeviceType::numberedNames (
            prefix.isNotEmpty() ? prefix : juce::String (name).substring (0, 1), count);
        types.push_back (std::make_unique<GxFakeAudioDeviceType> (names, name));
    }
    return types;
}

/** The program's MIDI input switch, remembering what the panel asked. */
struct FakeInputSwitch final : GxMidiInputSwitch
{
    bool isMidiInputEnabled (const juce::String& identifier) const override { return enabled.contains (identifier); }
    void setMidiInputEnabled (const juce::String& identifier, bool on) override
    {
        // A request is logged even when it changes nothing, as the identifier followed by its
        // direction, such as "id-pads+".
        calls.add (identifier + (on ? "+" : "-"));
        // The list holds an identifier at most once, so one switch-off undoes any number of
        // switch-ons.
        if (on)
            enabled.addIfNotAlreadyThere (identifier);
        else
            enabled.removeString (identifier);
    }
    juce::StringArray enabled, calls;
};

struct SettingsPanelTest : testing::Test
{
    SettingsPanelTest() { panel.setSize (1024, 712); }

    // The engine is declared before the panel, so the panel is destroyed while the manager it was
    // built on still exists.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxSettingsPanel panel { manager };

    /** The row component the list shows for row, made as the list box would make it. */
    template <typename Item>
    static Item& row (juce::ListBox& list, int index)
    {
        // Has the list read its row count again, in case the data changed since it was last asked.
        list.updateContent();
        // Passing null for the existing component asks the model for a new one. The caller then
        // owns it, which is why it goes straight into the owned list.
        auto* component = list.getModel()->refreshComponentForRow (index, false, nullptr);
        owned.emplace_back (component);
        // Casting to a reference throws std::bad_cast if the list hands out another kind of row.
        return dynamic_cast<Item&> (*component);
    }

    static void choose (juce::ComboBox& combo, int index)
    {
        // The synchronous notification runs the combo's handler before this returns, so callers
        // need no pump.
        combo.setSelectedItemIndex (index, juce::sendNotificationSync);
    }

    // Keeps the rows alive until the test ends, so a reference from an earlier call stays valid
    // after the same row is requested again. It is static because the row helper is.
    static inline std::vector<std::unique_ptr<juce::Component>> owned;

    // Being static, the list would outlive the fixture. Clearing it in this body destroys the rows
    // before the panel and the engine go.
    ~SettingsPanelTest() override { owned.clear(); }
};

} // namespace

//==============================================================================
TEST_F (SettingsPanelTest, ChannelComboSetsTheControllerInputChannel)
{
    const struct
    {
        int index, channel;
    } cases[] = { { 0, 0 }, { 16, 16 }, { 5, 5 } };

    for (const auto& c : cases)
    {
        choose (*panel.ccChannelCombo, c.index);
        // Index and channel coincide here, 0 included, unlike the mapping combos, where the index
        // is one ahead.
        EXPECT_EQ ((int) manager.midiManager.inputChannel.load(), c.channel) << c.index;
    }
}

TEST (GxSettingsPanelTabsTest, TabsAndTheLockButtonDependOnTheEdition)
{
    for (const auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone);
        // Set before the engine and the panel are made, because the tabs, the device combo and the
        // first frame are already decided when the panel's constructor returns.
        const GxScopedWrapperType wrapper (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                      : juce::AudioProcessor::wrapperType_VST3);
        GxTestEngine engine;
        GxSettingsPanel panel (engine.manager);
        panel.setSize (1024, 712);

        const auto expected =
            standalone
                ? juce::StringArray { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs" }
                : juce::StringArray { "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs" };
        EXPECT_EQ (panel.tabs->getTabNames(), expected);
        // In the plugin form the combo does not exist at all, so code that uses it has to allow
        // for null.
        EXPECT_EQ (panel.audioDeviceCombo != nullptr, standalone);
        EXPECT_EQ (panel.firstFrame->title, standalone ? "Audio Device" : "Plugin MIDI Output");

        panel.prepareToShow();
        EXPECT_FALSE (panel.lockMidiOutputsButton->isVisible());
        for (int tab = 0; tab < expected.size(); ++tab)
        {
            panel.tabs->setCurrentTabIndex (tab);
            // The button belongs to the last tab, which is index 3 in the standalone form and 2 in
            // the plugin, where the first tab is missing.
            EXPECT_EQ (panel.lockMidiOutputsButton->isVisible(), tab == expected.size() - 1) << tab;
        }
    }
}

TEST_F (SettingsPanelTest, LockButtonSetsTheManagerAndFollowsItWithoutCallingBack)
{
    panel.lockMidiOutputsButton->triggerClick();
    gxPumpPosted();
    EXPECT_TRUE (manager.lockMidiOutputNotes.load());

    // The change now comes from the manager's side. If updating the button ran its click handler,
    // the manager's flag could be switched again, which the last check would catch.
    manager.setLockMidiOutputNotes (false);
    gxPumpPosted();
    EXPECT_FALSE (panel.lockMidiOutputsButton->getToggleState());
    EXPECT_FALSE (manager.lockMidiOutputNotes.load());
}

TEST_F (SettingsPanelTest, PanicAndLinearGroupReset)
{
    panel.panicButton->triggerClick();
    gxPumpPosted();
    // The button leaves a request pending in the MIDI manager, and the test looks at that flag,
    // not at any messages sent.
    EXPECT_TRUE (manager.midiManager.allNotesOffPending.load());

    auto& item = row<GxSettingsPanel::LinearGroupItem> (*panel.linearGroupList, 4);
    EXPECT_EQ (item.label.getText(), "Track 5");
    item.toggle.triggerClick();
    gxPumpPosted();
    EXPECT_TRUE (manager.getTrack (4).linearGroupActive.load());
    // Track 1 is switched on without a row ever being made for it, so the reset has to work on the
    // tracks and not on the rows.
    manager.getTrack (1).setLinearGroupActive (true);

    panel.linearGroupFrame->resetButton.triggerClick();
    gxPumpPosted();
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (manager.getTrack (i).linearGroupActive.load()) << i;
}

//==============================================================================
TEST_F (SettingsPanelTest, OutputRowsShowTheSlotAndTheChannelChangeEndsTheSoundingNote)
{
    auto& slot = manager.midiManager.outputSlots[3];
    // Set before the row is requested, so that the row picks it up when it is filled.
    slot.channel = 7;
    auto& item = row<GxSettingsPanel::MidiOutputsListItem> (*panel.midiOutputsList, 3);
    EXPECT_EQ (item.label.getText(), "T 4");
    EXPECT_EQ (item.deviceCombo.getComponentID(), "OD3");
    EXPECT_EQ (item.channelCombo.getComponentID(), "OC3");
    EXPECT_EQ (item.deviceCombo.getText(), "-");
    EXPECT_EQ (item.channelCombo.getText(), "Ch. 7");

    auto& track = manager.getTrack (3);
    // Pretends that the track has sent a note-on for note 64 on channel 7 and still owes its
    // note-off.
    track.noteSounding = true;
    track.lastNoteOn = juce::MidiMessage::noteOn (7, 64, (juce::uint8) 100);
    // Index 9 is channel 10. A note left sounding would get its note-off on the new channel and
    // hang on the old one, so the change has to end it.
    choose (item.channelCombo, 9);
    EXPECT_EQ ((int) slot.channel.load(), 10);
    EXPECT_FALSE (track.noteSounding);

    // Choosing no device closes the slot and keeps its channel.
    choose (item.deviceCombo, 0);
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_EQ ((int) slot.channel.load(), 10);
    // Slot 2 still has channel 3, so the edits above stayed within their own slot.
    EXPECT_EQ (manager.midiManager.outputSlots[2].channel.load(), 3) << "another slot";
}

TEST_F (SettingsPanelTest, FixedOutputNoteRewritesTheStepsInUseAsOneUndoStepPerGesture)
{
    auto& track = manager.getTrack (2);
    // Step 5 is given its own pitch and locked, which makes it the one step that the rewriting
    // must pass over.
    track.setStepPitch (5, 40);
    track.setStepLock (5, true);
    // The MIDI edition starts with the switch on; the gestures below need it off first.
    track.dice.setFixedRangeActive (GxSequencerMode::Pitch, false);
    gxPumpPosted();
    auto& item = row<GxSettingsPanel::FixedNoteItem> (*panel.fixedNotesOutputList, 2);
    EXPECT_FALSE (item.toggle.getToggleState());
    // The value is set silently and the handler is then called by hand, so it runs exactly once
    // and can account for exactly one undo step.
    item.stepper.slider.setValue (72, juce::dontSendNotification);

    auto& actions = manager.actionManager;
    const auto depthBefore = actions.getWriteIndex();
    item.stepper.onChange();
    EXPECT_EQ (actions.getWriteIndex(), depthBefore + 1) << "the note change";
    // With the switch off the note is only remembered. The steps take it over when the switch goes
    // on.
    EXPECT_EQ (track.dice.fixedRangeStepperPitch, 72);
    EXPECT_NE (track.steps[0].pitch, 72) << "the switch is off";

    item.toggle.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (actions.getWriteIndex(), depthBefore + 2) << "the switch";
    EXPECT_TRUE (track.dice.fixedRangeActivePitch);
    // Of the sixteen steps in use, step 5 keeps its locked 40 and the others become 72.
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (track.steps[(size_t) step].pitch, step == 5 ? 40 : 72) << step;
    EXPECT_NE (track.steps[16].pitch, 72) << "beyond the sequence length";

    // A drag of the value bar is one step however many values it passes.
    auto& fresh = row<GxSettingsPanel::FixedNoteItem> (*panel.fixedNotesOutputList, 2);
    // A newly made row starts from what the gestures above left behind. Its drag handlers are
    // called directly, as the slider would call them around a drag.
    fresh.stepper.slider.onDragStart();
    for (const auto note : { 73, 74, 75 })
        fresh.stepper.slider.setValue (note, juce::sendNotificationSync);
    fresh.stepper.slider.onDragEnd();
    // One step for the note, one for the switch and one for the whole drag through 73, 74 and 75.
    EXPECT_EQ (actions.getWriteIndex(), depthBefore + 3);
    EXPECT_EQ (track.steps[0].pitch, 75);

    // A press on the bar that changes nothing leaves no step.
    fresh.stepper.slider.onDragStart();
    fresh.stepper.slider.onDragEnd();
    EXPECT_EQ (actions.getWriteIndex(), depthBefore + 3);
}

TEST_F (SettingsPanelTest, LockedOutputsMakeTheRowsEditTheLockedNotes)
{
    manager.setLockMidiOutputNotes (true);
    gxPumpPosted();
    // The locked note and its switch are written straight into the manager before the row is
    // requested, so the row can only have them from there.
    manager.lockedOutputPitchNotes[6] = 50;
    manager.lockedOutputRangePitchActive[6] = true;

    auto& item = row<GxSettingsPanel::FixedNoteItem> (*panel.fixedNotesOutputList, 6);
    EXPECT_TRUE (item.toggle.getToggleState());
    EXPECT_EQ ((int) item.stepper.slider.getValue(), 50);
    EXPECT_EQ (item.trackLabel.findColour (juce::Label::textColourId), GxColours::whiteText) << "an active row";

    item.stepper.incButton.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (manager.lockedOutputPitchNotes[6], 51);
    // The locked range is active for this track, so one press both moves the locked note from 50
    // to 51 and rewrites the track's step.
    EXPECT_EQ (manager.getTrack (6).steps[0].pitch, 51);
}

TEST_F (SettingsPanelTest, FixedInputNoteStepsAndStopsAtTheEnds)
{
    auto& track = manager.getTrack (0);
    track.setAssignedMidiInputNote (126);
    gxPumpPosted();
    auto& item = row<GxSettingsPanel::FixedNoteItem> (*panel.fixedNotesInputsList, 0);
    // 126 is 10 * 12 + 6, the sixth semitone above C in octave 10 - 2 = 8, hence F#8.
    EXPECT_EQ (item.stepper.slider.getTextFromValue (item.stepper.slider.getValue()), "F#8");

    for (int i = 0; i < 3; ++i)
        item.stepper.incButton.triggerClick();
    // The three posted clicks are handled here together: the first goes from 126 to 127 and the
    // other two must stay there.
    gxPumpPosted();
    EXPECT_EQ ((int) track.assignedMidiInputNote.load(), 127);
}

TEST (GxSimpleStepperTest, NoteNames)
{
    // The octave is the note divided by 12, less 2: 60 gives 5 - 2, so C3, and 127 gives G8.
    // Values just outside 0 to 127 have no name and give an empty text.
    const struct
    {
        int note;
        const char* name;
    } cases[] = { { 0, "C-2" }, { 60, "C3" }, { 61, "C#3" }, { 127, "G8" }, { 128, "" }, { -1, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (GxSimpleStepper::noteName (c.note), c.name) << c.note;
}

TEST_F (SettingsPanelTest, MidiInputsSwitchThroughTheProgramsSwitch)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    // The fixture's panel was made before the wrapper type was set, so the MIDI inputs list is
    // tested on a second panel built after it.
    GxSettingsPanel settings (manager);
    FakeInputSwitch inputs;
    settings.holder = &inputs;
    // Replaces whatever devices the manager lists with two known ones, so the rows do not depend
    // on the machine.
    manager.midiManager.inputDevices.clear();
    manager.midiManager.inputDevices.add ({ "Keys", "id-keys" });
    manager.midiManager.inputDevices.add ({ "Pads", "id-pads" });
    settings.midiInputsList->updateContent();

    auto* model = settings.midiInputsList->getModel();
    EXPECT_EQ (model->getNumRows(), 2);
    // The event only fills the parameter; the row number decides which device is switched.
    const auto click = gxMouseEvent (*settings.midiInputsList, {}, {});
    // Row 1 is clicked twice, on and off again, and row 0 once, so only row 0 ends up enabled.
    model->listBoxItemClicked (1, click);
    model->listBoxItemClicked (1, click);
    model->listBoxItemClicked (0, click);
    EXPECT_EQ (inputs.calls, (juce::StringArray { "id-pads+", "id-pads-", "id-keys+" }));
    EXPECT_TRUE (settings.midiInputsModel->isRowEnabled (0));
    EXPECT_FALSE (settings.midiInputsModel->isRowEnabled (1));
    // Row 2 lies past the two devices and has to read as off.
    EXPECT_FALSE (settings.midiInputsModel->isRowEnabled (2));
}

//==============================================================================
TEST_F (SettingsPanelTest, MappingRowsShowTheirCommandAndKind)
{
    // The rows are taken from different stretches of the command table and cover the three
    // layouts: no toggles, the mode toggle alone, and both toggles.
    const struct
    {
        int row;
        const char* text;
        bool modeShown, typeShown;
    } cases[] = {
        { 0, "Global Dice", true, false },          { 15, "Shuffle", false, false },
        { 25, "All Tracks Selected", true, false }, { 33, "Select Track 1", true, false },
        { 41, "track 1 Solo", true, true },         { 64, "Lock Track 8", true, true },
        { 73, "Quick Preset 1", true, false },      { 88, "Quick Preset 16", true, false },
        { 107, "Volume Track1", false, false },     { 126, "End Sample", false, false },
        { 136, "Pan Track8", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        auto& item = row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, c.row);
        EXPECT_EQ (item.label->getText(), c.text);
        EXPECT_EQ (item.modeToggle->isVisible(), c.modeShown);
        EXPECT_EQ (item.typeToggle->isVisible(), c.typeShown);
        EXPECT_TRUE (item.ccCombo->isVisible());
        EXPECT_EQ (item.ccCombo->getText(), "-");
        // On stands for controller mode; a click switches the mapping to a note.
        EXPECT_TRUE (item.modeToggle->getToggleState());
    }
    // 136 is the last row, so the one after it has no component.
    EXPECT_EQ (panel.midiMappingsList->getModel()->refreshComponentForRow (137, false, nullptr), nullptr);
}

TEST_F (SettingsPanelTest, ChoosingAControllerTakesItFromItsPreviousCommand)
{
    auto& learn = manager.midiLearnManager;
    // Command 5 starts out holding controller 7, the one that command 3 is about to take.
    learn.mappings[5].parameterMapped = 7;

    // Index 0 is "-", so index 8 means controller 7. A controller serves one command at a time,
    // and the choice has to clear command 5.
    choose (*row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, 3).ccCombo, 8);
    EXPECT_EQ (learn.mappings[3].parameterMapped.load(), 7);
    EXPECT_EQ (learn.mappings[5].parameterMapped.load(), GxMidiLearnManager::none);
    EXPECT_EQ (row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, 5).ccCombo->getText(), "-");

    choose (*row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, 3).ccCombo, 0);
    EXPECT_EQ (learn.mappings[3].parameterMapped.load(), GxMidiLearnManager::none);
}

TEST_F (SettingsPanelTest, KeyModeShowsTheNoteComboAndKeepsTheController)
{
    auto& learn = manager.midiLearnManager;
    // Controller and note are stored side by side, so changing the mode must not lose the one out
    // of use.
    learn.mappings[9].parameterMapped = 20;
    learn.mappings[9].parameterKeyMapped = 60;

    auto& item = row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, 9);
    item.modeToggle->triggerClick();
    gxPumpPosted();
    EXPECT_FALSE (learn.mappings[9].ccOrKeyMode.load());
    EXPECT_EQ (learn.mappings[9].parameterMapped.load(), 20);

    // Requested again so that the row is filled from the mapping in its new mode.
    auto& keyRow = row<GxSettingsPanel::MidiMappingsListItem> (*panel.midiMappingsList, 9);
    EXPECT_FALSE (keyRow.ccCombo->isVisible());
    EXPECT_TRUE (keyRow.keyCombo->isVisible());
    EXPECT_EQ (keyRow.keyCombo->getText(), "C3");

    // The note combo has "-" first as well, so index 62 is note 61.
    choose (*keyRow.keyCombo, 62);
    EXPECT_EQ (learn.mappings[9].parameterKeyMapped.load(), 61);
    EXPECT_EQ (learn.mappings[9].parameterMapped.load(), 20);
}

TEST_F (SettingsPanelTest, AReusedMappingRowCarriesNothingOver)
{
    auto& learn = manager.midiLearnManager;
    // Sets the four fields of row 44 away from their starting values, so that whatever a reused
    // row failed to refresh would show.
    learn.mappings[44].parameterMapped = 12;
    learn.mappings[44].parameterKeyMapped = 70;
    learn.mappings[44].ccOrKeyMode = false;
    learn.mappings[44].toggleType = false;

    auto* model = panel.midiMappingsList->getModel();
    std::unique_ptr<juce::Component> component (model->refreshComponentForRow (44, false, nullptr));
    auto* first = component.get();
    // release hands the old component to the model, as a list box does when it recycles a row, and
    // reset takes ownership of whatever comes back.
    component.reset (model->refreshComponentForRow (107, false, component.release()));
    ASSERT_EQ (component.get(), first) << "the row component is reused";

    auto& item = dynamic_cast<GxSettingsPanel::MidiMappingsListItem&> (*component);
    EXPECT_EQ (item.label->getText(), "Volume Track1");
    EXPECT_TRUE (item.ccCombo->isVisible());
    EXPECT_FALSE (item.keyCombo->isVisible());
    EXPECT_EQ (item.ccCombo->getText(), "-");
    EXPECT_EQ (item.keyCombo->getText(), "-");
    EXPECT_EQ (item.ccCombo->getComponentID(), "CC107");
    EXPECT_EQ (item.keyCombo->getComponentID(), "KEY107");
    EXPECT_FALSE (item.typeToggle->isVisible());
    EXPECT_FALSE (item.modeToggle->isVisible());

    // The handlers belong to the new row too.
    item.typeToggle->triggerClick();
    gxPumpPosted();
    EXPECT_FALSE (learn.mappings[107].toggleType.load());
    EXPECT_FALSE (learn.mappings[44].toggleType.load());
    EXPECT_EQ (learn.mappings[44].parameterKeyMapped.load(), 70);
    choose (*item.ccCombo, 4);
    // Index 4 is controller 3, and it has to land in the new row's mapping while row 44 keeps its
    // 12.
    EXPECT_EQ (learn.mappings[107].parameterMapped.load(), 3);
    EXPECT_EQ (learn.mappings[44].parameterMapped.load(), 12);
}

TEST_F (SettingsPanelTest, ResetClearsEveryMappingAndRewritesTheFile)
{
    auto& learn = manager.midiLearnManager;
    learn.mappings[1].parameterMapped = 3;
    learn.mappings[2].parameterKeyMapped = 61;
    learn.mappings[2].ccOrKeyMode = false;
    // This flag is set to show what the reset leaves alone: it is still false afterwards.
    learn.mappings[50].toggleType = false;
    const auto file = GxMidiLearnManager::getDefaultMappingsFile();
    // With the old file gone, a file found after the reset must have been written by it.
    file.deleteFile();

    panel.mappingsFrame->resetButton.triggerClick();
    gxPumpPosted();

    for (int i = 0; i < GxGlobal::numMidiCommands; ++i)
    {
        EXPECT_EQ (learn.mappings[(size_t) i].parameterMapped.load(), GxMidiLearnManager::none);
        EXPECT_EQ (learn.mappings[(size_t) i].parameterKeyMapped.load(), GxMidiLearnManager::none);
        EXPECT_TRUE (learn.mappings[(size_t) i].ccOrKeyMode.load());
    }
    EXPECT_FALSE (learn.mappings[50].toggleType.load());
    ASSERT_TRUE (file.existsAsFile());

    // Memory is changed again before loading, so only the file's contents can bring the mapping
    // back to none.
    learn.mappings[1].parameterMapped = 9;
    learn.loadFromFile (file);
    EXPECT_EQ (learn.mappings[1].parameterMapped.load(), GxMidiLearnManager::none) << "the file holds the reset table";
}

//==============================================================================
TEST (GxSettingsPanelDevicesTest, EveryOfferedDevicePicksItsOwnTypeAndDevice)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    GxTestEngine engine;
    juce::AudioDeviceManager devices;
    auto* many = new GxFakeAudioDeviceType (GxFakeAudioDeviceType::numberedNames ("M", 50), "Many");
    devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (many));
    devices.addAudioDeviceType (
        std::make_unique<GxFakeAudioDeviceType> (GxFakeAudioDeviceType::numberedNames ("F", 2), "Few"));

    {
        GxSettingsPanel panel (engine.manager);
        // The panel is given a plain pointer, so it lives in an inner block and is gone before the
        // device manager is closed.
        panel.deviceManager = &devices;
        panel.createScanTypes = [] { return gxFakeScanTypes ({ { "Many", 50 }, { "Few", 2 } }); };
        panel.prepareToShow();
        // The scan runs in the background, and the combo can be relied on only once it has
        // finished.
        ASSERT_TRUE (gxPumpUntil ([&] { return ! panel.isScanningDevices(); }));

        auto& combo = *panel.audioDeviceCombo;
        EXPECT_EQ (panel.deviceTypeNames, (juce::StringArray { "Many", "Few" }));
        // Only 48 of the 50 devices of "Many" are offered, followed by both of "Few".
        EXPECT_EQ (combo.getNumItems(), 48 + 2);
        // IDs run on across the types, starting at 1: ID 48 is the last device taken from "Many",
        // and ID 49 the first of "Few". Counting by the 50 that exist would pick the wrong device.
        EXPECT_EQ (combo.getItemText (combo.indexOfItemId (48)), "M47");
        EXPECT_EQ (combo.getItemText (combo.indexOfItemId (49)), "F0");

        const struct
        {
            int id;
            const char* type;
            const char* device;
        } cases[] = { { 48, "Many", "M47" }, { 1, "Many", "M0" }, { 50, "Few", "F1" } };
        // Goes from the last device of one type back to its first and then to the other type, so
        // the type has to be switched along with the device.
        for (const auto& c : cases)
        {
            combo.setSelectedId (c.id, juce::sendNotificationSync);
            auto* open = devices.getCurrentAudioDevice();
            ASSERT_NE (open, nullptr) << c.id;
            EXPECT_EQ (devices.getCurrentAudioDeviceType(), c.type) << c.id;
            EXPECT_EQ (open->getName(), c.device) << c.id;
        }

        // Opening again selects the open device.
        panel.prepareToShow();
        EXPECT_EQ (combo.getSelectedId(), 50);
        // Showing the panel scans once more. The selection has to be right both before the new
        // results arrive and after the list is filled from them.
        ASSERT_TRUE (gxPumpUntil ([&] { return ! panel.isScanningDevices(); }));
        EXPECT_EQ (combo.getSelectedId(), 50);
    }
    devices.closeAudioDevice();
}

TEST (GxSettingsPanelDevicesTest, TheScanUsesTypesOfItsOwnAndTheSwitchTheManagersOnTheMessageThread)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    GxTestEngine engine;
    juce::AudioDeviceManager devices;
    // The device manager takes ownership, and the plain pointer is kept to read the scan counters
    // while that manager lives.
    auto* managers = new GxFakeAudioDeviceType (GxFakeAudioDeviceType::numberedNames ("D", 3), "Fake");
    devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (managers));

    {
        GxSettingsPanel panel (engine.manager);
        panel.deviceManager = &devices;
        auto scanTypesMade = 0;
        // The fresh scan finds one device fewer than the manager's type knew from before.
        panel.createScanTypes = [&]
        {
            // Counts how often the panel asks for scan types: once for one showing.
            ++scanTypesMade;
            return gxFakeScanTypes ({ { "Fake", 2 } }, "D");
        };

        panel.prepareToShow();
        ASSERT_TRUE (gxPumpUntil ([&] { return ! panel.isScanningDevices(); }));

        EXPECT_EQ (scanTypesMade, 1);
        EXPECT_EQ (managers->scansOffMessageThread.load(), 0)
            << "the device manager's own type was scanned on the pool";
        auto& combo = *panel.audioDeviceCombo;
        // Two entries mean the list came from the scan, as the device manager's own type offers
        // three.
        ASSERT_EQ (combo.getNumItems(), 2) << "the list shows what the scan found";

        // Picking a device has the manager's type learn the devices on the message thread, then open it.
        const auto scansBefore = managers->scans.load();
        // ID 2 is the second device, D1. The counters then show that the manager's own type was
        // scanned for it, and not from another thread.
        combo.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "D1");
        EXPECT_GT (managers->scans.load(), scansBefore);
        EXPECT_EQ (managers->scansOffMessageThread.load(), 0);
    }
    devices.closeAudioDevice();
}

TEST (GxSettingsPanelDevicesTest, NoDeviceTypesAndNoDeviceManagerAreNormal)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    GxTestEngine engine;
    GxSettingsPanel panel (engine.manager);
    // No device manager has been set, so this has to come through with an empty list.
    panel.prepareToShow();
    EXPECT_EQ (panel.audioDeviceCombo->getNumItems(), 0);

    // A type without devices is still recorded by name but adds nothing to the combo.
    panel.fillAudioDeviceCombo ({ { "Empty", {} } });
    EXPECT_EQ (panel.deviceTypeNames, juce::StringArray ("Empty"));
    EXPECT_EQ (panel.audioDeviceCombo->getNumItems(), 0);
}
