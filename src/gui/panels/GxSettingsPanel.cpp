/*
 * Builds, fills, lays out and runs the settings page, with a pool job that looks for audio
 * devices. State flows in by pulling: the listener callbacks and prepareToShow read the managers
 * again and have the lists ask their models for rows. Choices flow out through comboBoxChanged and
 * the buttons' onClick handlers to the MIDI manager, the tracks or the audio device manager. A
 * device scan starts in refreshAudioDevices, runs on a pool thread and returns to the message
 * thread as plain name lists, with scanPending holding back a second scan meanwhile. Frames must
 * be built before what lies on them, and laid out before their contents.
 */
#include "gui/panels/GxSettingsPanel.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxHosting.h"
#include "core/GxPopupController.h"
#include "engine/GxMidiInputSwitch.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/panels/GxSettingsPanelLists.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
// The job carries this name together with the panel's address, and cancelJobsNamed is called with
// the same pair, so the destructor and switchAudioDevice address this panel's scan.
const juce::String deviceScanJobName { "settingsDeviceScan" };

/** Scans device types of its own, made for the scan and let go at its end: the framework's types are not safe to
    use from two threads, and the device manager's are used on the message thread (and by its own device threads).
    Runs on the pool and posts the names it found. */
class DeviceScanJob final : public GxThreadPool::Job
{
public:
    // Constructed on the message thread by refreshAudioDevices, while the panel surely exists, so
    // the address read from the weak reference here is valid. The job takes over the types.
    DeviceScanJob (std::vector<std::unique_ptr<juce::AudioIODeviceType>> typesToScan,
                   juce::WeakReference<GxSettingsPanel> target)
        : GxThreadPool::Job (deviceScanJobName, target.get()), types (std::move (typesToScan)), panel (target)
    {}

    JobStatus runJob() override
    {
        std::vector<GxSettingsPanel::DeviceList> lists;
        // A device type has no names to give until it has been scanned, so the scan comes first
        // for each one. The false asks for output names, not input names.
        for (auto& type : types)
        {
            type->scanForDevices();
            lists.push_back ({ type->getTypeName(), type->getDeviceNames (false) });
        }

        // Lets the types go on the thread that scanned them and before the result is posted,
        // instead of whenever the job object itself is deleted. The lists hold copied strings and
        // need no type.
        types.clear();

        // The posted call may outlive both the job and the panel, so it owns the lists and a weak
        // reference. That reference becomes a pointer on the message thread, where the panel is
        // used, and a panel that has gone turns the call into nothing.
        juce::MessageManager::callAsync (
            [target = panel, found = std::move (lists)]
            {
                if (auto* settings = target.get())
                {
                    // Both calls belong to one message, so no new scan can start between filling
                    // the box and clearing the pending flag.
                    settings->fillAudioDeviceCombo (found);
                    settings->scanFinished();
                }
            });
        return jobHasFinished;
    }

private:
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    const juce::WeakReference<GxSettingsPanel> panel;
};

} // namespace

//==============================================================================
GxSettingsPanel::SectionFrame::SectionFrame (const juce::String& frameTitle, bool withReset)
    : title (frameTitle), hasReset (withReset)
{
    // A frame without a reset still has the button as a member, but it is never added as a child
    // and so never shows.
    if (hasReset)
    {
        resetButton.setLookAndFeel (&resetLook);
        addAndMakeVisible (resetButton);
    }
}

GxSettingsPanel::SectionFrame::~SectionFrame()
{
    // A component must not keep a pointer to a look that is being destroyed. For a frame without a
    // reset this changes nothing, as no look was set.
    resetButton.setLookAndFeel (nullptr);
}

void GxSettingsPanel::SectionFrame::paint (juce::Graphics& g)
{
    // Bar, corner and text scale with the parent's height f, not the frame's own, so frames of
    // different heights get equal title bars. With f = 1000 the bar is 42 pixels high, the corner
    // radius 10, and the title box runs from 12.8 to 35.8.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto f = getParentComponent() != nullptr ? (float) getParentHeight() : h;
    const auto corner = 0.01f * f;

    g.setColour (GxColours::libraryBrowserBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    juce::Path bar;
    // The four flags round the two upper corners and leave the lower two square, so the bar meets
    // the body in a straight edge. The min keeps the bar inside a frame flatter than 0.042 f.
    bar.addRoundedRectangle (0.0f, 0.0f, w, std::min (h, 0.042f * f), corner, corner, true, true, false, false);
    g.setColour (juce::Colour (0xff353a5c));
    g.fillPath (bar);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.018f * f, 0.1f));
    g.drawText (title, juce::Rectangle<float> (0.0f, 0.0128f * f, w, 0.023f * f), juce::Justification::centredTop,
                true);
}

void GxSettingsPanel::SectionFrame::resized()
{
    if (! hasReset)
        return;
    // The button covers the right quarter of the title bar. Its width is what remains after the
    // left part, not a rounded quarter of its own, so it ends exactly on the frame's edge however
    // the fraction rounds.
    const auto w = getWidth();
    const auto f = getParentComponent() != nullptr ? getParentHeight() : getHeight();
    resetButton.setBounds (GxLookMetrics::fractionOf (w, 0.75f), 0, w - GxLookMetrics::fractionOf (w, 0.75f),
                           GxLookMetrics::fractionOf (f, 0.042f));
}

//==============================================================================
GxSettingsPanel::GxSettingsPanel (GxManager& managerToUse)
    : manager (managerToUse), midiManager (&managerToUse.midiManager), midiLearnManager (&managerToUse.midiLearnManager)
{
    // Opaque means nothing behind the panel is drawn, which holds as long as paint fills the whole
    // area first.
    setOpaque (true);
    comboLook.popupBackground = GxColours::comboBoxBackgroundSettings;
    lockLook.cornerPercent = 15.5f;
    lockLook.backgroundOffColour = GxColours::controlButtonBackground;
    lockLook.backgroundOnColour = GxColours::orangeSmooth;
    lockLook.textOffColour = GxColours::sampleEditorText;
    lockLook.textOnColour = GxColours::orangeControl;

    // The order matters twice: later children lie above earlier ones, so the frames come first,
    // and buildMappingsAndLinearGroup uses the mappings frame that buildFrames makes.
    buildFrames();
    buildTabs();
    buildMappingsAndLinearGroup();

    panicButton = std::make_unique<juce::TextButton> ("Panic");
    panicButton->setLookAndFeel (&resetLook);
    // The click just raises a flag in the MIDI manager; no note is ended from this handler itself.
    panicButton->onClick = [this] { midiManager->allNotesOffPending = true; };
    addAndMakeVisible (*panicButton);

    closeButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    closeButton->setImages (GxImages::get ("closedown_svg"), nullptr, GxImages::get ("close_svg"));
    closeButton->imageMarginPercent = 37;
    addAndMakeVisible (*closeButton);

    // Registered last, because the callbacks use lists and the lock button without a null test.
    // The dice of each track keeps a listener list of its own, so a track takes two registrations,
    // and the destructor must undo both.
    midiManager->addListener (this);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.addListener (this);
        track.dice.listeners.add (this);
    }
    manager.addListener (this);
}

GxSettingsPanel::~GxSettingsPanel()
{
    // A scan still running posts to this panel: it must end before anything goes.
    pool->cancelJobsNamed (deviceScanJobName, this);

    // The registrations end before any list or button goes, so no callback can reach one that has
    // been destroyed.
    midiManager->removeListener (this);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.removeListener (this);
        track.dice.listeners.remove (this);
    }
    manager.removeListener (this);

    // The audio device box exists in the standalone program and the output track box in the MIDI
    // edition, hence the null test.
    for (auto* combo : { audioDeviceCombo.get(), ccChannelCombo.get(), outputTrackCombo.get() })
    {
        if (combo != nullptr)
        {
            combo->removeListener (this);
            combo->setLookAndFeel (nullptr);
        }
    }
    for (auto* button : { lockMidiOutputsButton.get(), panicButton.get() })
        button->setLookAndFeel (nullptr);
    tabs->setLookAndFeel (nullptr);

    // Rows hold the panel as their combos' listener and borrow its looks: they go before the models and looks.
    for (auto* list : { midiInputsList.get(), fixedNotesInputsList.get(), midiOutputsList.get(),
                        fixedNotesOutputList.get(), midiMappingsList.get(), linearGroupList.get() })
        if (list != nullptr)
            list->setModel (nullptr);
    // The tabs were told not to own the lists they show, so they go first, while their content
    // components still exist, and the lists are let go one by one after them.
    tabs.reset();
    midiInputsList.reset();
    fixedNotesInputsList.reset();
    midiOutputsList.reset();
    fixedNotesOutputList.reset();
    midiMappingsList.reset();
    linearGroupList.reset();
}

// Must follow the order of the addTab calls in buildTabs. The standalone program has MIDI Inputs
// as tab 0, which moves Fixed Notes Outputs from index 2 to 3.
int GxSettingsPanel::fixedNotesOutputsTabIndex() noexcept
{
    return gxIsStandaloneProgram() ? 3 : 2;
}

void GxSettingsPanel::buildFrames()
{
    firstFrame =
        std::make_unique<SectionFrame> (gxIsStandaloneProgram() ? "Audio Device" : "Plugin MIDI Output", false);
    ccChannelFrame = std::make_unique<SectionFrame> ("MIDI CC Channel", false);
    tabsFrame = std::make_unique<SectionFrame> (juce::String(), false);
    mappingsFrame = std::make_unique<SectionFrame> ("MIDI CC Mappings", true);
    for (auto* frame : { firstFrame.get(), ccChannelFrame.get(), tabsFrame.get(), mappingsFrame.get() })
        addAndMakeVisible (*frame);

    ccChannelCombo = std::make_unique<juce::ComboBox>();
    ccChannelCombo->setJustificationType (juce::Justification::centred);
    ccChannelCombo->setLookAndFeel (&comboLook);
    ccChannelCombo->addListener (this);
    // Item ids start at 1, as a combo box keeps 0 for no selection, but the stored value is the
    // item's index: 0 is OMNI and 1 to 16 are the channels. Channel 10 has id 11 and index 10, and
    // inputChannel holds 10.
    ccChannelCombo->addItem ("OMNI", 1);
    for (int channel = 1; channel <= 16; ++channel)
        ccChannelCombo->addItem (juce::String (channel), channel + 1);
    // The listener is already attached; without dontSendNotification this would come back through
    // comboBoxChanged as if the user had chosen it.
    ccChannelCombo->setSelectedItemIndex ((int) midiManager->inputChannel.load(), juce::dontSendNotification);
    addAndMakeVisible (*ccChannelCombo);
}

void GxSettingsPanel::buildLists()
{
    // The list box keeps a plain pointer to its model, so each model is a member made before its
    // list and must outlive that pointer, which the destructor clears.
    const auto makeList = [] (const juce::String& name, juce::ListBoxModel* model)
    {
        auto list = std::make_unique<juce::ListBox> (name, model);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::scrollBarSettings);
        return list;
    };

    midiOutputsModel = std::make_unique<MidiOutputsListModel> (*this);
    midiOutputsList = makeList ("midiOutputs", midiOutputsModel.get());

    // In a plugin the audio device box and the MIDI inputs list stay null, and the code that uses
    // them later tests for that.
    if (gxIsStandaloneProgram())
    {
        audioDeviceCombo = std::make_unique<juce::ComboBox>();
        audioDeviceCombo->setJustificationType (juce::Justification::centred);
        audioDeviceCombo->setLookAndFeel (&comboLook);
        audioDeviceCombo->setTextWhenNothingSelected ("No device");
        audioDeviceCombo->setTextWhenNoChoicesAvailable ("No device found");
        audioDeviceCombo->addListener (this);
        addAndMakeVisible (*audioDeviceCombo);

        midiInputsModel = std::make_unique<MidiInputsListModel> (*this);
        midiInputsList = makeList ("midiInputs", midiInputsModel.get());
    }

    fixedNotesOutputModel = std::make_unique<GxFixedNotesOutputListModel> (*this);
    fixedNotesOutputList = makeList ("fixedNotesOutput", fixedNotesOutputModel.get());
    fixedNotesInputModel = std::make_unique<GxFixedNotesInputListModel> (*this);
    fixedNotesInputsList = makeList ("fixedNotesInputs", fixedNotesInputModel.get());
}

void GxSettingsPanel::buildLockMidiOutputsButton()
{
    lockMidiOutputsButton = std::make_unique<juce::TextButton> ("Lock MIDI Outputs");
    // The button flips its state before onClick runs, so the handler reads the new state, not the
    // old one.
    lockMidiOutputsButton->setClickingTogglesState (true);
    lockMidiOutputsButton->setLookAndFeel (&lockLook);
    lockMidiOutputsButton->setToggleState (manager.lockMidiOutputNotes.load(), juce::dontSendNotification);
    lockMidiOutputsButton->onClick = [this]
    {
        manager.setLockMidiOutputNotes (lockMidiOutputsButton->getToggleState());
        // The rows switch between the dice's fixed pitch and the locked notes.
        fixedNotesOutputList->updateContent();
    };
    // Added hidden: updateLockButtonVisibility decides when it shows.
    addChildComponent (*lockMidiOutputsButton);
}

void GxSettingsPanel::buildTabs()
{
    buildLists();

    tabs = std::make_unique<GxTabComponent>();
    const auto transparent = juce::Colours::transparentBlack;
    // The false after each list leaves its ownership with the panel's unique_ptr; with true it
    // would be deleted twice. Adding, removing or moving a tab also means changing
    // fixedNotesOutputsTabIndex.
    if (midiInputsList != nullptr)
        tabs->addTab ("MIDI Inputs", transparent, midiInputsList.get(), false);
    tabs->addTab ("Fixed Notes Inputs", transparent, fixedNotesInputsList.get(), false);
    tabs->addTab ("MIDI Outputs", transparent, midiOutputsList.get(), false);
    tabs->addTab ("Fixed Notes Outputs", transparent, fixedNotesOutputList.get(), false);
    tabs->setOutline (0);
    tabs->setColour (juce::TabbedComponent::outlineColourId, transparent);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, transparent);
    tabs->getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabOutlineColourId, transparent);
    tabs->setLookAndFeel (&tabsLook);
    addAndMakeVisible (*tabs);

    // Built after the tabs were added, so that the button lies above their content.
    buildLockMidiOutputsButton();

    if constexpr (GxGlobal::isMidiEdition)
        buildOutputTrackCombo();

    // Set once the lock button exists, since the callback uses it. The tabs added above have
    // therefore not adjusted the button, and the direct call below gives it its first state.
    tabs->onTabChanged = [this] (int) { updateLockButtonVisibility(); };
    updateLockButtonVisibility();
}

void GxSettingsPanel::buildMappingsAndLinearGroup()
{
    midiMappingsModel = std::make_unique<MidiMappingsListModel> (*this);
    midiMappingsList = std::make_unique<juce::ListBox> ("midiMappings", midiMappingsModel.get());
    mappingsFrame->resetButton.onClick = [this] { resetMappings(); };

    linearGroupFrame = std::make_unique<SectionFrame> ("Linear Group", true);
    addAndMakeVisible (*linearGroupFrame);
    linearGroupModel = std::make_unique<GxLinearGroupListModel> (*this);
    linearGroupList = std::make_unique<juce::ListBox> ("linearGroup", linearGroupModel.get());
    // Switches the linear group off track by track, then refreshes the list itself once at the
    // end.
    linearGroupFrame->resetButton.onClick = [this]
    {
        for (int i = 0; i < GxGlobal::numTracks; ++i)
            manager.getTrack (i).setLinearGroupActive (false);
        linearGroupList->updateContent();
    };

    // These two lists are children of the panel, not of their frames, and are added after them so
    // that they are drawn on top.
    for (auto* list : { midiMappingsList.get(), linearGroupList.get() })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::scrollBarSettings);
        addAndMakeVisible (*list);
    }
}

void GxSettingsPanel::resetMappings()
{
    // The mappings leave memory before the file is written, and a failed write does not bring them
    // back. The list is therefore refreshed in either case, to show what is in memory.
    midiLearnManager->removeAllMappings();
    if (! midiLearnManager->saveStateToXml())
        manager.getPopupController().add (GxPopupType::UnspecifiedError,
                                          "The MIDI mappings could not be saved. The previous file was kept.");
    midiMappingsList->updateContent();
}

void GxSettingsPanel::buildOutputTrackCombo()
{
    outputTrackCombo = std::make_unique<juce::ComboBox>();
    outputTrackCombo->setJustificationType (juce::Justification::centred);
    // Ids run from 1 and indexes from 0, and the index is what the MIDI manager stores. With 8
    // tracks, Track 1 is index 0, Track 8 is index 7 and All is index 8.
    for (int n = 1; n <= GxGlobal::numTracks; ++n)
        outputTrackCombo->addItem ("Track " + juce::String (n), n);
    outputTrackCombo->addItem ("All", GxGlobal::numTracks + 1);
    outputTrackCombo->addListener (this);
    selectOutputTrack();
    outputTrackCombo->setLookAndFeel (&comboLook);
    addAndMakeVisible (*outputTrackCombo);
}

void GxSettingsPanel::selectOutputTrack()
{
    // A restored state may carry any byte: one that names no item leaves the box empty rather than guessing.
    const auto index = (int) midiManager->outputTrack.load();
    // With 8 tracks there are 9 items: a stored 8 selects All, while 9 or 200 falls through to id
    // 0, which clears the selection.
    if (index < outputTrackCombo->getNumItems())
        outputTrackCombo->setSelectedItemIndex (index, juce::dontSendNotification);
    else
        outputTrackCombo->setSelectedId (0, juce::dontSendNotification);
}

// The button belongs to one tab but is a child of the panel lying over all of them, so it has to
// be hidden by hand on the others.
void GxSettingsPanel::updateLockButtonVisibility()
{
    lockMidiOutputsButton->setVisible (tabs->getCurrentTabIndex() == fixedNotesOutputsTabIndex());
}

//==============================================================================
void GxSettingsPanel::prepareToShow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (gxIsStandaloneProgram() && deviceManager != nullptr)
        refreshAudioDevices();

    for (auto* list :
         { linearGroupList.get(), midiMappingsList.get(), midiOutputsList.get(), fixedNotesOutputList.get() })
        list->updateContent();

    // No callback here follows the input channel, so it is read again at each showing. The box has
    // 17 items: 0 to 16 select one, and a larger byte leaves it empty.
    const auto channel = (int) midiManager->inputChannel.load();
    if (channel < ccChannelCombo->getNumItems())
        ccChannelCombo->setSelectedItemIndex (channel, juce::dontSendNotification);
    else
        ccChannelCombo->setSelectedId (0, juce::dontSendNotification);

    if (outputTrackCombo != nullptr)
        selectOutputTrack();

    updateLockButtonVisibility();
}

void GxSettingsPanel::refreshAudioDevices()
{
    // A scan still running writes the lists read here; its own result fills the combo when it ends.
    if (deviceManager == nullptr || audioDeviceCombo == nullptr || scanPending)
        return;

    std::vector<DeviceList> known;
    for (auto* type : deviceManager->getAvailableDeviceTypes())
        known.push_back ({ type->getTypeName(), type->getDeviceNames (false) });

    // What the types knew at their last scan is offered at once; the fresh lists replace it when the scan ends.
    fillAudioDeviceCombo (known);

    // Stays set until scanFinished or switchAudioDevice clears it; until then further refreshes
    // return early.
    scanPending = true;
    // The scan types are made here on the message thread, as the argument is evaluated before the
    // job reaches the pool. The job then owns them.
    pool->addJob (new DeviceScanJob (createScanTypes(), this), true);
}

std::vector<std::unique_ptr<juce::AudioIODeviceType>> GxSettingsPanel::createDeviceManagerTypes() const
{
    // The same kinds of type the device manager made for itself, as new objects.
    juce::OwnedArray<juce::AudioIODeviceType> made;
    if (deviceManager != nullptr)
        deviceManager->createAudioDeviceTypes (made);

    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    // removeAndReturn gives up ownership without deleting, so each type has one owner throughout,
    // and taking index 0 each time keeps their order. Without a device manager the result is
    // empty.
    while (! made.isEmpty())
        types.emplace_back (made.removeAndReturn (0));
    return types;
}

void GxSettingsPanel::scanFinished()
{
    scanPending = false;
}

void GxSettingsPanel::fillAudioDeviceCombo (const std::vector<DeviceList>& lists)
{
    if (audioDeviceCombo == nullptr)
        return;

    // Box and type names are rebuilt together, because a device id is turned back into an index
    // into deviceTypeNames. Clearing with a notification would run switchAudioDevice without any
    // choice by the user.
    auto& combo = *audioDeviceCombo;
    combo.clear (juce::dontSendNotification);
    deviceTypeNames.clear();

    // With no device open (none found, or none could be opened) the list is still offered, with nothing selected.
    auto* current = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    const auto currentType = current != nullptr ? current->getTypeName() : juce::String();
    const auto currentName = current != nullptr ? current->getName() : juce::String();

    for (int k = 0; k < (int) lists.size(); ++k)
    {
        const auto& list = lists[(size_t) k];
        deviceTypeNames.add (list.typeName);
        combo.addSectionHeading (list.typeName);

        // Each type has a block of deviceIdsPerType ids, and the cap keeps one type from running
        // into the next one's block. If a block held 3 ids and a type reported 5 devices, j would
        // stop at 2 and the last two would not be offered.
        for (int j = 0; j < std::min (list.outputNames.size(), deviceIdsPerType); ++j)
        {
            const auto id = firstDeviceId (k) + j;
            combo.addItem (list.outputNames[j], id);
            // The type is compared as well as the name, since two types can list the same device
            // under one name.
            if (current != nullptr && list.typeName == currentType && list.outputNames[j] == currentName)
                combo.setSelectedId (id, juce::dontSendNotification);
        }
    }
}

void GxSettingsPanel::switchAudioDevice()
{
    if (deviceManager == nullptr)
        return;

    // A scan removed before it ran posts nothing, so the flag is cleared here; one that ran has posted its lists,
    // which only fill the combo again.
    pool->cancelJobsNamed (deviceScanJobName, this);
    scanPending = false;

    const auto id = audioDeviceCombo->getSelectedId();
    const auto typeIndex = typeIndexOfId (id);
    // A combo box reports a choice asynchronously, so the selection may have been cleared by the
    // time this runs. Id 0 means nothing is selected, and the open device is left alone.
    if (id <= 0)
        return;

    // Starts from a blank setup: the input name stays empty, and a zero sample rate and buffer
    // size leave both to be chosen for the new device instead of carrying over the old values.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = audioDeviceCombo->getText();

    // Without the callback lock: the device manager stops the old device itself, and the device threads of ALSA
    // and JACK take that lock while they stop.
    const auto typeName = deviceTypeNames[typeIndex];
    // The type is switched first because the device manager looks up the name in its current type.
    // An empty type name keeps the current one.
    if (typeName.isNotEmpty())
        deviceManager->setCurrentAudioDeviceType (typeName, true);

    // The list came from a scan of other objects: the device manager's type learns the devices it now offers here,
    // on the thread that uses it, before it is asked to open one.
    if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        type->scanForDevices();

    // The true marks the device as the user's own choice, which the device manager then includes
    // in the state it can save. An empty string means success.
    const auto error = deviceManager->setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        manager.getPopupController().add (GxPopupType::UnspecifiedError, "The audio device \"" + setup.outputDeviceName
                                                                             + "\" could not be opened: " + error);
}

//==============================================================================
void GxSettingsPanel::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo == nullptr)
        return;

    // The fixed boxes are recognised by address. One that does not exist in this build compares as
    // null and cannot match, as combo is not null here.
    if (combo == outputTrackCombo.get())
    {
        // The engine ends, at the host, the notes of a track that leaves the route.
        const auto index = combo->getSelectedItemIndex();
        if (index >= 0)
            midiManager->setOutputTrack ((juce::uint8) index);
        return;
    }

    if (combo == audioDeviceCombo.get())
    {
        switchAudioDevice();
        return;
    }

    if (combo == ccChannelCombo.get())
    {
        // An index of -1, no selection, is clamped to 0 and so means OMNI.
        midiManager->inputChannel = (juce::uint8) juce::jlimit (0, 16, combo->getSelectedItemIndex());
        return;
    }

    // Boxes inside list rows are recognised by component id, a prefix followed by the row: OD3 is
    // the device box of row 3, OC3 its channel box. An id without digits gives row 0, so the
    // prefix has to be tested too.
    const auto id = combo->getComponentID();
    const auto row = id.getTrailingIntValue();

    if (id.startsWith ("CC") || id.startsWith ("KEY"))
    {
        mappingComboChanged (*combo);
    }
    else if (id.startsWith ("OD") && row >= 0 && row < GxGlobal::numTracks)
    {
        // The MIDI manager opens the new port before it takes the callback lock for the exchange alone, so the
        // panel holds no lock here.
        midiManager->setOutputConnectionDevice ((juce::uint8) row,
                                                (juce::uint8) juce::jlimit (0, 255, combo->getSelectedItemIndex()));
    }
    else if (id.startsWith ("OC") && row >= 0 && row < GxGlobal::numTracks)
    {
        // Indexes 0 to 15 become channels 1 to 16. No selection gives -1 and is ignored here,
        // unlike the device box above, where it is clamped to 0.
        const auto index = combo->getSelectedItemIndex();
        if (index >= 0 && index < 16)
            midiManager->setOutputChannel ((juce::uint8) row, (juce::uint8) (index + 1));
    }
}

void GxSettingsPanel::fixedRangeActiveChanged (juce::uint8, GxSequencerMode, bool)
{
    // The arguments are not needed: the list asks its model again for the rows it shows, whichever
    // track changed.
    fixedNotesOutputList->updateContent();
}

void GxSettingsPanel::fixedRangeStepperChanged (juce::uint8, GxSequencerMode, int)
{
    fixedNotesOutputList->updateContent();
}

void GxSettingsPanel::assignedMidiInputNoteChanged (juce::uint8, juce::uint8)
{
    fixedNotesInputsList->updateContent();
}

void GxSettingsPanel::midiInputsUpdated()
{
    if (midiInputsList != nullptr)
    {
        midiInputsList->updateContent();
        // updateContent alone need not redraw a row whose text changed while the number of rows
        // stayed the same.
        midiInputsList->repaint();
    }
}

void GxSettingsPanel::midiOutputsUpdated()
{
    midiOutputsList->updateContent();
}

void GxSettingsPanel::midiConnectionsUpdated()
{
    midiInputsUpdated();
    midiOutputsUpdated();

    // A host restoring its session while the panel is open has changed the route too.
    if (outputTrackCombo != nullptr)
        selectOutputTrack();
}

void GxSettingsPanel::lockMidiOutputNotesChanged (bool on)
{
    // Sets the state without a notification, so the button's onClick does not send the value back
    // to the manager it came from.
    lockMidiOutputsButton->setToggleState (on, juce::dontSendNotification);
    fixedNotesOutputList->updateContent();
}

//==============================================================================
void GxSettingsPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (GxColours::controllerBackground);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.019f * (float) h, 0.1f));
    g.drawText ("Settings", 0, 0, w, std::min (h, GxLookMetrics::fractionOf (h, 0.138f)), juce::Justification::centred,
                false);

    // The disc behind the close button is painted by the panel, so it lies under the button and
    // follows the bounds set in layOutFrames.
    g.setColour (GxColours::headerBackground);
    g.fillEllipse (closeButton->getBounds().toFloat());
}

void GxSettingsPanel::resized()
{
    // The second step reads the frame bounds set by the first, so the order cannot be swapped.
    layOutFrames();
    layOutFrameContents();
}

void GxSettingsPanel::layOutFrames()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto P = getParentComponent() != nullptr ? getParentHeight() : H;
    // m is the outer margin, p the padding around each frame, t the top of the frames and g the
    // gap between columns. For W = H = 1000 they are about 21, 6, 100 and 7.
    const auto m = GxLookMetrics::fractionOf (W, 0.021f), p = GxLookMetrics::fractionOf (H, 0.006f),
               t = GxLookMetrics::fractionOf (H, 0.0997f), g = GxLookMetrics::fractionOf (W, 0.0071f);
    const auto bottom = GxLookMetrics::fractionOf (H, 0.967f);
    // Splits the width into a right column rw and a left column lw, and the left column's height
    // into th for the top pair and tb for the tabs. At 1000 by 1000: cw = 958, rw = 479, lw = 472,
    // hw = 236, th = 100 and tb = 465.
    const auto cw = std::max (0, W - 2 * m);
    const auto hb = std::max (0, std::min (H, GxLookMetrics::fractionOf (H, 0.92f)) - 2 * m);
    const auto rw = std::min (cw, GxLookMetrics::fractionOf (cw, 0.5f));
    const auto lw = std::max (0, cw - rw - g);
    const auto hw = std::min (lw, GxLookMetrics::fractionOf (lw, 0.5f));
    const auto th = std::min (hb, GxLookMetrics::fractionOf (H, 0.10f));
    const auto tb = std::max (0, std::min (hb - th, GxLookMetrics::fractionOf (H, 0.465f)));
    // Padding can exceed a small frame: with W = 20 and H = 1000, hw is about 5 and p about 6, so
    // 5 - 12 = -7 becomes a width of 0.
    const auto nonNegative = [] (int x, int y, int w, int h)
    { return juce::Rectangle<int> (x, y, std::max (0, w), std::max (0, h)); };

    closeButton->setBounds (GxLookMetrics::fractionOf (W, 0.945f), GxLookMetrics::fractionOf (H, 0.034f),
                            GxLookMetrics::fractionOf (H, 0.044f), GxLookMetrics::fractionOf (H, 0.044f));
    // At 1000 by 1000 this starts at x = 21 + 479 + 7 + 6 = 513 and is 479 - 7 - 12 = 460 wide,
    // the same width as the tabs frame on the left.
    mappingsFrame->setBounds (nonNegative (m + (cw - rw) + std::min (rw, g) + p, std::min (bottom, t + p),
                                           rw - std::min (rw, g) - 2 * p, bottom - (t + p)));
    firstFrame->setBounds (nonNegative (m + p, t + p, hw - 2 * p, th - 2 * p));
    ccChannelFrame->setBounds (nonNegative (m + p + hw, t + p, lw - hw - 2 * p, th - 2 * p));
    tabsFrame->setBounds (nonNegative (m + p, t + th + p, lw - 2 * p, tb - 2 * p));
    tabs->setBounds (tabsFrame->getBounds());
    // Takes the height left under the tabs: at 1000 by 1000 from y = 671 down to 967, the bottom
    // it shares with the mappings frame.
    linearGroupFrame->setBounds (
        nonNegative (m + p, std::min (bottom, t + th + tb + p), lw - 2 * p, bottom - (t + th + tb + p)));
    // Placed by fractions of the panel, not from the tabs frame, so it must be adjusted by hand if
    // that frame moves. At 1000 by 1000 it spans y 597 to 644, near the lower end of a frame
    // running from 206 to 659.
    lockMidiOutputsButton->setBounds (GxLookMetrics::fractionOf (W, 0.06f), GxLookMetrics::fractionOf (H, 0.597f),
                                      GxLookMetrics::fractionOf (W, 0.387f), GxLookMetrics::fractionOf (H, 0.047f));

    // Panic sits at the right end of the tab strip, after the tabs. The standalone program has
    // four tabs and the plugin three, hence the larger offset: at W = 1000 it leaves 460 - 358 =
    // 102 pixels, against 140 in the plugin.
    const auto panicOffset = GxLookMetrics::fractionOf (W, gxIsStandaloneProgram() ? 0.358f : 0.32f);
    const auto tabsBounds = tabsFrame->getBounds();
    panicButton->setBounds (nonNegative (tabsBounds.getX() + panicOffset, tabsBounds.getY(),
                                         tabsBounds.getWidth() - panicOffset, GxLookMetrics::fractionOf (P, 0.042f)));
}

void GxSettingsPanel::layOutFrameContents()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto b = GxLookMetrics::fractionOf (H, 0.023f);
    // Puts a box below the frame's title bar, in panel coordinates. A frame of 224 by 88 at (27,
    // 106) with b = 23 gives a box at (50, 152) of 178 by 42, which ends on the frame's lower edge
    // at 194.
    const auto inFrame = [b] (juce::Component& frame, juce::Component& combo)
    {
        const auto f = frame.getBounds();
        combo.setBounds (f.getX() + b, f.getY() + b + GxLookMetrics::fractionOf (f.getHeight(), 0.261f),
                         std::max (0, f.getWidth() - 2 * b), std::max (0, f.getHeight() - 2 * b));
    };
    for (auto* firstCombo : { audioDeviceCombo.get(), outputTrackCombo.get() })
        if (firstCombo != nullptr)
            inFrame (*firstFrame, *firstCombo);
    inFrame (*ccChannelFrame, *ccChannelCombo);

    const auto mappings = mappingsFrame->getBounds();
    const auto mx = GxLookMetrics::fractionOf (W, 0.006f);
    // The list starts below the title bar, 0.049 H against the bar's 0.042, and stops 0.01 H above
    // the frame's lower edge.
    midiMappingsList->setBounds (mappings.getX() + mx, mappings.getY() + GxLookMetrics::fractionOf (H, 0.049f),
                                 std::max (0, mappings.getWidth() - 2 * mx),
                                 std::max (0, mappings.getHeight() - GxLookMetrics::fractionOf (H, 0.049f)
                                                  - GxLookMetrics::fractionOf (H, 0.01f)));
    // A panel without a size yet would give a row height of 0; the max keeps it at 1, here and for
    // the other lists.
    midiMappingsList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.05f)));

    const auto group = linearGroupFrame->getBounds();
    const auto gx = GxLookMetrics::fractionOf (W, 0.013f);
    linearGroupList->setBounds (
        group.getX() + gx,
        group.getY() + GxLookMetrics::fractionOf (H, 0.044f) + GxLookMetrics::fractionOf (H, 0.0043f),
        std::max (0, group.getWidth() - 2 * gx),
        std::max (0, group.getHeight() - GxLookMetrics::fractionOf (H, 0.044f) - GxLookMetrics::fractionOf (H, 0.01f)));
    linearGroupList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.042f)));

    // The tabs size their own content, so the lists inside them just need row heights here.
    tabs->setTabBarDepth (GxLookMetrics::fractionOf (H, 0.0429f));
    tabs->setIndent (GxLookMetrics::fractionOf (H, 0.02f));
    fixedNotesInputsList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.04622f)));
    if (midiInputsList != nullptr)
        midiInputsList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.0462f)));
    midiOutputsList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.0462f)));
    fixedNotesOutputList->setRowHeight (std::max (1, GxLookMetrics::fractionOf (H, 0.042f)));
}
