#pragma once

#include "core/GxDice.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxMidiManager.h"
#include "gui/panels/GxActiveToggle.h"
#include "gui/panels/GxMidiToggle.h"
#include "gui/panels/GxSimpleStepper.h"
#include "gui/panels/GxTabComponent.h"
#include "gui/shell/looks/GxComboBoxLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxExtraPanelButtonLAF.h"
#include "gui/shell/looks/GxMidiDevicesTabsLAF.h"
#include "gui/shell/looks/GxMidiMappingComboLAF.h"
#include "gui/shell/looks/GxSectionFrameResetButtonLAF.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class GxMidiInputSwitch;
class GxMidiLearnManager;

/** The sliding "Settings" panel: the audio output device (standalone program), the MIDI controller input channel,
    the MIDI device and fixed-note tabs, the MIDI-learn table, the linear group and "Panic".

    It edits the running engine directly and takes no undo step, except for the fixed output notes, whose edits
    rewrite the steps' pitches: each click or drag there is one undo step. It writes no file except when "Reset"
    of the mappings rewrites the mappings file.

    The device lists are scanned on the shared pool, so opening the panel never waits for the audio system; the
    device switch and the MIDI port changes run on the message thread without the audio callback lock, as the
    device manager and the MIDI manager take their own locks for the short exchanges only.

    Message thread only; the engine's notifications arrive there. */
class GxSettingsPanel final : public juce::Component,
                              private juce::ComboBox::Listener,
                              private GxMidiManager::Listener,
                              private GxDice::Listener,
                              private GxTrack::Listener,
                              private GxManager::Listener
{
public:
    /** A titled rounded frame around a section, with an optional "Reset" in the right quarter of its title bar. */
    class SectionFrame final : public juce::Component
    {
    public:
        using ResetButtonLAF = GxSectionFrameResetButtonLAF;

        SectionFrame (const juce::String& title, bool hasReset);
        ~SectionFrame() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        const juce::String title;
        const bool hasReset;
        juce::TextButton resetButton { "Reset" };

    private:
        ResetButtonLAF resetLook;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionFrame)
    };

    /** One output slot: the track, its MIDI output device ("OD" + row) and its channel ("OC" + row). */
    class MidiOutputsListItem final : public juce::Component
    {
    public:
        MidiOutputsListItem();
        ~MidiOutputsListItem() override;
        void resized() override;

        GxMidiMappingComboLAF look;
        juce::Label label;
        juce::ComboBox deviceCombo, channelCombo;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputsListItem)
    };

    /** A track's fixed MIDI input note (audition) or fixed MIDI output note (with its switch). */
    class FixedNoteItem final : public juce::Component
    {
    public:
        FixedNoteItem (juce::uint8 row, bool isOutput);
        void resized() override;

        juce::Label trackLabel, captionLabel;
        GxActiveToggle toggle;
        GxSimpleStepper stepper;
        bool active = false;
        const bool isOutput;
        /** The track the row shows now; the handlers, set once, read it. */
        int row;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedNoteItem)
    };

    /** A command of the MIDI-learn table: its name, its controller ("CC" + row) or note ("KEY" + row) combo, the
        CC/KEY switch and, for the track switches, TOGGLE/BUTTON. */
    class MidiMappingsListItem final : public juce::Component
    {
    public:
        explicit MidiMappingsListItem (GxSettingsPanel&);
        ~MidiMappingsListItem() override;
        void resized() override;

        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::ComboBox> ccCombo, keyCombo;
        std::unique_ptr<GxMidiToggle> modeToggle, typeToggle;
        bool showsControllerCombo = true;
        /** The command the row shows now; the handlers, set once, read it. */
        int row = 0;

    private:
        GxSettingsPanel& panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingsListItem)
    };

    /** A track of the linear group with its switch. */
    class LinearGroupItem final : public juce::Component
    {
    public:
        LinearGroupItem();
        void resized() override;

        juce::Label label;
        GxActiveToggle toggle;
        /** The track the row shows now; the handler, set once, reads it. */
        int row = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearGroupItem)
    };

    class MidiInputsListModel;
    class GxFixedNotesInputListModel;
    class GxFixedNotesOutputListModel;
    class MidiOutputsListModel;
    class MidiMappingsListModel;
    class GxLinearGroupListModel;

    /** Builds every section; the editor adds the panel and listens to closeButton. */
    explicit GxSettingsPanel (GxManager& manager);
    ~GxSettingsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Refreshes what the panel shows from the engine before it opens: the audio devices (scanned on the pool,
        standalone program only), the lists, the MIDI CC channel and the visibility of "Lock MIDI Outputs". Returns
        at once. */
    void prepareToShow();

    /** Fills audioDeviceCombo and deviceTypeNames from the device manager's lists without scanning, then scans
        types of its own (from createScanTypes) on the pool and fills them again with what was found. Does nothing
        without deviceManager. */
    void refreshAudioDevices();

    /** Makes the device types a scan uses and then lets go: new objects, never the device manager's own. Called on
        the message thread; by default the kinds the device manager makes. Replaced by tests. */
    std::function<std::vector<std::unique_ptr<juce::AudioIODeviceType>>()> createScanTypes = [this]
    { return createDeviceManagerTypes(); };

    /** Ends a scan started by refreshAudioDevices; the pool job posts it after its lists. */
    void scanFinished();

    /** True while a device scan started by refreshAudioDevices runs. */
    bool isScanningDevices() const noexcept { return scanPending; }

    /** Each device type with its output device names, as a scan found them. */
    struct DeviceList
    {
        juce::String typeName;
        juce::StringArray outputNames;
    };

    /** Rebuilds audioDeviceCombo from the lists: a heading per type, then its devices with the identifiers
        firstDeviceId (type) + position; the open device is selected without notification. */
    void fillAudioDeviceCombo (const std::vector<DeviceList>& lists);

    /** Up to this many devices are offered per type; identifier id belongs to type (id - 1) / this. */
    static constexpr int deviceIdsPerType = 48;
    static int firstDeviceId (int typeIndex) noexcept { return 1 + deviceIdsPerType * typeIndex; }
    static int typeIndexOfId (int id) noexcept { return id > 0 ? (id - 1) / deviceIdsPerType : -1; }

    /** Index of the "Fixed Notes Outputs" tab: the plug-in has no "MIDI Inputs" tab. */
    static int fixedNotesOutputsTabIndex() noexcept;

    /** The text of row r of the mappings list: the command's name with the track, all-tracks and quick-preset
        selectors spelt out. */
    static juce::String mappingRowText (int row);

    GxManager& manager;
    GxMidiManager* const midiManager;
    GxMidiLearnManager* const midiLearnManager;

    /** Set by the standalone program right after it creates the editor; null in the plug-in. */
    GxMidiInputSwitch* holder = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;

    /** The type name of each section of audioDeviceCombo, in order. */
    juce::StringArray deviceTypeNames;

    GxComboBoxLAF comboLook;
    GxMidiMappingComboLAF mappingComboLook;
    GxMidiDevicesTabsLAF tabsLook;
    GxExtraPanelButtonLAF lockLook;
    SectionFrame::ResetButtonLAF resetLook;

    std::unique_ptr<MidiOutputsListModel> midiOutputsModel;
    std::unique_ptr<GxFixedNotesOutputListModel> fixedNotesOutputModel;
    std::unique_ptr<MidiInputsListModel> midiInputsModel;
    std::unique_ptr<MidiMappingsListModel> midiMappingsModel;
    std::unique_ptr<GxLinearGroupListModel> linearGroupModel;
    std::unique_ptr<GxFixedNotesInputListModel> fixedNotesInputModel;

    std::unique_ptr<SectionFrame> firstFrame, ccChannelFrame, tabsFrame, mappingsFrame, linearGroupFrame;
    std::unique_ptr<juce::ComboBox> audioDeviceCombo;
    /** MIDI edition: the track whose notes reach the host, "Track 1" to "Track 8" then "All" (item index = the MIDI
        manager's outputTrack). Null in the program. */
    std::unique_ptr<juce::ComboBox> outputTrackCombo;
    std::unique_ptr<juce::ComboBox> ccChannelCombo;
    std::unique_ptr<juce::ListBox> midiInputsList, fixedNotesInputsList, midiOutputsList, fixedNotesOutputList;
    std::unique_ptr<juce::ListBox> midiMappingsList, linearGroupList;
    std::unique_ptr<GxTabComponent> tabs;
    std::unique_ptr<juce::TextButton> lockMidiOutputsButton;
    std::unique_ptr<juce::TextButton> panicButton;
    std::unique_ptr<GxDrawableButton> closeButton;

private:
    // The default of createScanTypes.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> createDeviceManagerTypes() const;

    void comboBoxChanged (juce::ComboBox*) override;
    void fixedRangeActiveChanged (juce::uint8, GxSequencerMode, bool) override;
    void fixedRangeStepperChanged (juce::uint8, GxSequencerMode, int) override;
    void assignedMidiInputNoteChanged (juce::uint8, juce::uint8) override;
    void midiInputsUpdated() override;
    void midiOutputsUpdated() override;
    void midiConnectionsUpdated() override;
    void lockMidiOutputNotesChanged (bool) override;

    void buildFrames();
    /** The device and fixed-note lists the tabs show, and in the program the audio device choice. */
    void buildLists();
    void buildTabs();
    /** Shown with the fixed notes outputs tab only. */
    void buildLockMidiOutputsButton();
    void buildMappingsAndLinearGroup();
    void switchAudioDevice();
    void mappingComboChanged (juce::ComboBox&);
    void resetMappings();
    void layOutFrames();
    void layOutFrameContents();
    void updateLockButtonVisibility();
    void buildOutputTrackCombo();
    void selectOutputTrack();

    juce::SharedResourcePointer<GxThreadPool> pool;
    bool scanPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxSettingsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSettingsPanel)
};
