// The MIDI edition's editor: the same panels as the program's, with every sample feature left in place but dead.
// Each test runs in the MIDI edition's test program only.

#include "gui/shell/GxEditor.h"

#include "core/GxColours.h"
#include "core/GxComponentsIDs.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"
#include "engine/GxMidiManager.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxBrowserHeader.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/browser/GxPresetComponent.h"
#include "gui/browser/GxSampleLane.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxAudioExportButton.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/panels/GxMidiMappingBox.h"
#include "gui/panels/GxMidiMappingPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/panels/GxSettingsPanelLists.h"
#include "gui/shell/GxInert.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A hosted processor with its editor at the smallest size, and a WAV file a user might drop. */
struct MidiEditionEditor : testing::Test
{
    // Skipping in SetUp keeps the test bodies from running, so none of them has to check the
    // edition. The processor member has been constructed by then in either case.
    void SetUp() override
    {
        if (! GxGlobal::isMidiEdition)
            GTEST_SKIP() << "the program's editor has its sample features";
    }

    // A destructor's body runs before its members are destroyed, so animations end while the
    // editor's components still exist.
    ~MidiEditionEditor() override { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    // Opens a new editor and deletes any earlier one, so references taken from the earlier editor
    // are dead after a second call. The new editor is created before the old one goes; a test that
    // must not have both calls editor.reset() first.
    GxEditor& openEditor()
    {
        editor.reset (static_cast<GxEditor*> (processor.createEditor()));
        return *editor;
    }

    // Writes the file anew on each call, under the same name in the temporary folder. A failed
    // write is reported, but the path is still returned.
    juce::File wavFile() const
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gx-drop-test.wav");
        EXPECT_TRUE (gxWriteSilentWav (file));
        return file;
    }

    GxManager& manager() { return processor.manager; }

    // Declared before the processor, so the wrapper type is already set while the processor is
    // constructed and stays set until it is gone.
    const GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    GxProcessor processor;
    // Declared after the processor and so destroyed first, as JUCE requires of an editor.
    std::unique_ptr<GxEditor> editor;
};

// Labels a component in failure messages by its ID, or by its name when it has no ID.
std::string describe (const juce::Component& c)
{
    return (c.getComponentID().isNotEmpty() ? c.getComponentID() : c.getName()).toStdString();
}

/** A click as the mouse gives it, at the control's centre. */
void clickCentre (juce::Component& c)
{
    gxClick (c, c.getLocalBounds().getCentre().toFloat());
    // Lets whatever the click posted run now, so callers can check its effect straight away.
    gxPumpPosted();
}
} // namespace

TEST_F (MidiEditionEditor, EverySampleControlIsDisabledAtHalfOpacityAndTheOthersAreNot)
{
    auto& e = openEditor();
    auto& control = e.getControlPanel();
    auto& library = e.getLibraryPanel();
    auto& exporter = e.getExportPanel();

    std::vector<juce::Component*> dimmed { control.allSampleButton.get(),    control.randomSampleButton.get(),
                                           control.mixerButton.get(),        control.sampleEditButton.get(),
                                           library.randomizeAllButton.get(), exporter.exportAudioFileButton.get() };
    for (auto& button : control.sampleButtons)
        dimmed.push_back (button.get());
    for (auto& lane : library.lanes)
        for (juce::Component* c :
             { static_cast<juce::Component*> (&lane->diceButton), static_cast<juce::Component*> (&lane->clearButton),
               static_cast<juce::Component*> (lane->sampleButton.get()) })
            dimmed.push_back (c);
    for (auto& button : exporter.audioButtons)
        dimmed.push_back (button.get());

    for (auto* c : dimmed)
    {
        SCOPED_TRACE (describe (*c));
        EXPECT_FALSE (c->isEnabled());
        // JUCE keeps a component's opacity in eight bits, so a half reads back as about 0.502;
        // hence the tolerance.
        EXPECT_NEAR (c->getAlpha(), 0.5f, 0.01f);
    }

    // The sample button's arrows go dead with it.
    for (auto* arrow : control.sampleButtons[0]->getChildren())
        EXPECT_FALSE (arrow->isEnabled());

    // The lane's track number only stops auditioning; it keeps its full strength.
    for (auto& lane : library.lanes)
    {
        EXPECT_FALSE (lane->trackButton.isEnabled());
        EXPECT_NEAR (lane->trackButton.getAlpha(), 1.0f, 0.01f);
    }

    // The counterpart of the list above: dimming whole panels would pass the first half of this
    // test and fail here.
    std::vector<juce::Component*> working { control.arrayOfSequencesButton.get(), control.exportButton.get(),
                                            control.allButton.get(), exporter.exportMidiFileButton.get() };
    for (auto& lane : library.lanes)
        for (juce::Component* c :
             { static_cast<juce::Component*> (&lane->soloButton), static_cast<juce::Component*> (&lane->muteButton),
               static_cast<juce::Component*> (&lane->lockButton) })
            working.push_back (c);
    for (auto& button : exporter.midiButtons)
        working.push_back (button.get());

    for (auto* c : working)
    {
        SCOPED_TRACE (describe (*c));
        EXPECT_TRUE (c->isEnabled());
        EXPECT_NEAR (c->getAlpha(), 1.0f, 0.01f);
    }
}

TEST_F (MidiEditionEditor, ClickingTheSampleControlsOpensNothingAndChangesNothing)
{
    // With a channel selected the sample edit button has something to edit, so its doing nothing
    // cannot be put down to a missing selection.
    manager().setSelectedTrack (3);
    auto& e = openEditor();
    auto& control = e.getControlPanel();
    // Read after the editor is open, so anything opening it might record does not count as a
    // change.
    const auto depth = manager().actionManager.getUndoDepth();

    for (juce::Component* c : { static_cast<juce::Component*> (control.mixerButton.get()),
                                static_cast<juce::Component*> (control.sampleEditButton.get()),
                                static_cast<juce::Component*> (control.randomSampleButton.get()),
                                static_cast<juce::Component*> (control.sampleButtons[2].get()) })
    {
        SCOPED_TRACE (describe (*c));
        clickCentre (*c);
        EXPECT_EQ (manager().getCurrentEditorPanel(), GxEditorPanel::None);
        EXPECT_EQ (e.getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
    }

    // Even a random-sample click that got through would choose nothing.
    control.randomSampleButton->setEnabled (true);
    // triggerClick only posts the click, so the checks have to wait for the pump that follows.
    control.randomSampleButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (manager().actionManager.getUndoDepth(), depth);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_TRUE (manager().getTrack (t).sample.getFilePath().isEmpty()) << t;

    // The pads panel still opens from its button.
    clickCentre (*control.arrayOfSequencesButton);
    // Also shows that clickCentre really delivers clicks, without which the checks for None above
    // would prove nothing.
    EXPECT_EQ (manager().getCurrentEditorPanel(), GxEditorPanel::ArrayOfSequences);
}

TEST_F (MidiEditionEditor, TheSampleEditButtonKeepsTheCaptionItWasBuiltWith)
{
    // A selection of 0 means no channel. The caption is settled when the editor opens: opened with
    // 0 it stays "SELECT A CHANNEL" even after 2 is selected, and opened with 2 it stays "SAMPLE
    // EDIT" even after going back to 0.
    struct Case
    {
        juce::uint8 selectedAtOpen, selectedLater;
        const char* caption;
    };
    const Case cases[] = { { 0, 2, "SELECT A CHANNEL" }, { 2, 0, "SAMPLE EDIT" }, { 2, 5, "SAMPLE EDIT" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        // Has to come before openEditor, because the button takes its caption from the selection
        // it finds when built.
        manager().setSelectedTrack (c.selectedAtOpen);
        auto& button = *openEditor().getControlPanel().sampleEditButton;
        EXPECT_EQ (button.getButtonText(), c.caption);

        manager().setSelectedTrack (c.selectedLater);
        // Gives a posted update the chance to change the caption before it is checked again.
        gxPumpPosted();
        EXPECT_EQ (button.getButtonText(), c.caption);
        EXPECT_FALSE (button.isEnabled());
        EXPECT_NEAR (button.getAlpha(), 0.5f, 0.01f);
        // Closed here because openEditor would otherwise build the next editor while this one
        // still exists.
        editor.reset();
    }
}

TEST_F (MidiEditionEditor, AudioFilesDroppedOnSampleButtonsOrLanesLoadNothing)
{
    manager().setSelectedTrack (1);
    auto& e = openEditor();
    const auto wav = wavFile();
    const juce::StringArray files { wav.getFullPathName() };
    const auto depth = manager().actionManager.getUndoDepth();

    auto& button = *e.getControlPanel().sampleButtons[0];
    // The button still claims the drag, so the drop reaches nothing behind it.
    EXPECT_TRUE (button.isInterestedInFileDrag (files));
    button.fileDragEnter (files, 1, 1);
    EXPECT_FALSE (button.isFileDragHighlighted());
    // The button accepted the drag, so the drop itself has to be the step that discards the file.
    button.filesDropped (files, 1, 1);

    auto& lane = *e.getLibraryPanel().lanes[0];
    EXPECT_FALSE (lane.isInterestedInFileDrag (files));
    // Called in spite of the refusal above, to show that a drop which arrived anyway would load
    // nothing either.
    lane.filesDropped (files, 1, 1);

    // Neither a sample nor a preset dragged inside the editor lands on a lane.
    const juce::DragAndDropTarget::SourceDetails sample ("sf" + wav.getFullPathName(), nullptr, {});
    // A preset is described by an array and a sample by a single string; the lane has to refuse
    // both shapes.
    juce::Array<juce::var> presetDescription { "pFSome Preset" };
    const juce::DragAndDropTarget::SourceDetails preset (presetDescription, nullptr, {});
    EXPECT_FALSE (lane.isInterestedInDragSource (sample));
    EXPECT_FALSE (lane.isInterestedInDragSource (preset));

    // Anything the drops posted runs before the track and the undo history are checked.
    gxPumpPosted();
    EXPECT_TRUE (manager().getTrack (0).sample.getFilePath().isEmpty());
    EXPECT_EQ (manager().actionManager.getUndoDepth(), depth);
}

TEST_F (MidiEditionEditor, TheLibraryShowsPresetsOnlyAndItsLanesKeepSoloAndMute)
{
    auto& library = openEditor().getLibraryPanel();
    library.setSize (1014, 712);
    // The panel opens its presets with a posted click.
    ASSERT_TRUE (gxPumpUntil ([&] { return library.presetList->isVisible(); }));

    // A request for samples has to end at the presets whether or not the section is asked to
    // expand.
    for (const auto expand : { false, true })
    {
        library.showContent (GxLibraryPanel::ContentType::samples, expand);
        EXPECT_TRUE (library.presetList->isVisible());
        EXPECT_FALSE (library.sampleList->isVisible());
        EXPECT_TRUE (library.presetsHeader->getToggleState());
        EXPECT_FALSE (library.samplesHeader->getToggleState());
    }
    // The other way in: preparing the panel for samples must fall back to presets just as
    // showContent does.
    library.prepareToShow (GxLibraryPanel::ContentType::samples);
    EXPECT_TRUE (library.presetList->isVisible());

    // One section, so one header, at 9 % of the panel's height.
    EXPECT_EQ (library.concertina->getNumPanels(), 1);
    // The header object still exists, which is why its toggle state could be read above, but it
    // belongs to no parent and so is never shown.
    EXPECT_EQ (library.samplesHeader->getParentComponent(), nullptr);
    // In whole numbers, 712 * 9 / 100 is 64.
    EXPECT_EQ (library.presetsHeader->getHeight(), 712 * 9 / 100);

    // A muted track leaves solo, so each goes to a lane of its own.
    library.lanes[4]->soloButton.triggerClick();
    library.lanes[5]->muteButton.triggerClick();
    gxPumpPosted();
    EXPECT_TRUE (manager().getTrack (4).solo.load());
    EXPECT_TRUE (manager().getTrack (5).mute.load());
}

TEST_F (MidiEditionEditor, ALanePaintsItsBackgroundEvenWhileHighlighted)
{
    auto& lane = *openEditor().getLibraryPanel().lanes[6];
    lane.setSize (200, 40);
    // Set by hand, so the test needs no drag to reach the highlighted state.
    lane.highlighted = true;

    // At scale 1 an image pixel is a component pixel, so (1, 1) is one step in from the lane's
    // corner.
    const auto image = lane.createComponentSnapshot (lane.getLocalBounds(), true, 1.0f);
    // Top left, clear of the buttons: what shows there is the lane's own fill.
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (1, 1), GxColours::libraryBrowserBackground, 4))
        << image.getPixelAt (1, 1).toDisplayString (true);
}

TEST_F (MidiEditionEditor, APresetRowSampleButtonNeitherAuditionsNorDrags)
{
    // Built on its own with the manager's player, without the list row around it; the file is
    // assigned directly for the same reason.
    GxPresetList::PresetComponent::SampleButton button (manager().samplePlayer);
    button.file = wavFile();
    button.setSize (300, 30);

    const auto e = gxMouseEvent (button, { 5.0f, 15.0f }, { 5.0f, 15.0f });
    button.mouseDown (e);
    EXPECT_FALSE (button.playing);
    // 75 pixels away from the press, far more than the jitter of a click.
    button.mouseDrag (gxMouseEvent (button, { 80.0f, 15.0f }, { 5.0f, 15.0f }));
    button.mouseUp (e);
    EXPECT_FALSE (button.playing);
    // A load it might have started has ended, however slowly it ran.
    ASSERT_TRUE (gxPumpUntil (
        [this] { return ! manager().threadPool->getNamesOfAllJobs (false).contains (GxSamplePlayer::loadJobName); }));
    // Checked only once no load job is left, since an earlier check could pass merely because the
    // file was still loading.
    EXPECT_FALSE (manager().samplePlayer.isPlaying());
}

TEST_F (MidiEditionEditor, NoLearnBoxCoversTheSampleControls)
{
    auto& overlay = openEditor().getMidiMappingPanel();
    for (const int id : { 26, 28, 29 })
    {
        ASSERT_TRUE (GxInert::isSampleCommand (GxGlobal::midiCommands[(size_t) id].name)) << id;
        // The box still exists and can be fetched by its command's index, so the numbering of the
        // others does not shift; it just has no parent to show it. Command 27 lies between the
        // sample commands and keeps its box.
        EXPECT_EQ (overlay.getBox (id).getParentComponent(), nullptr) << id;
    }
    ASSERT_EQ (GxGlobal::midiCommands[27].name, GxComponentsIDs::arrayOfSequences);
    EXPECT_EQ (overlay.getBox (27).getParentComponent(), &overlay);
    // Every command but the three sample ones has a box on the overlay, and nothing else is on it.
    EXPECT_EQ (overlay.getNumChildComponents(), GxGlobal::numMidiCommands - 3);
}

TEST_F (MidiEditionEditor, TheAudioExportsStartNothing)
{
    auto& exporter = openEditor().getExportPanel();
    exporter.setSize (1014, 712);
    auto chooserOpened = false;
    // Stands in for the file dialog, so a chooser that is asked for sets the flag instead of
    // opening.
    exporter.launchChooser = [&chooserOpened] (const GxExportPanel::ChooserRequest&, auto) { chooserOpened = true; };

    for (auto& button : exporter.audioButtons)
    {
        button->mouseDown (gxMouseEvent (*button, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
        // Checked while the button is still held, so a render started by the press is seen before
        // the release.
        EXPECT_FALSE (processor.manager.getOfflineProcessor().isRendering());
        button->mouseUp (gxMouseEvent (*button, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    }
    clickCentre (*exporter.exportAudioFileButton);
    EXPECT_FALSE (chooserOpened);

    // The MIDI export does reach the replaced chooser, which proves the flag works and gives
    // meaning to its staying false above.
    clickCentre (*exporter.exportMidiFileButton);
    EXPECT_TRUE (chooserOpened);
}

TEST_F (MidiEditionEditor, PressingATrackPadInSampleTriggerModeAuditionsNothing)
{
    auto& pads = openEditor().getPadsPanel();
    // With the remixes inactive the pads are in the mode this test is about; the pump lets the
    // panel follow the change.
    manager().arrayOfRemixesManager.setActive (false);
    gxPumpPosted();

    auto& pad = *pads.trackPads[2];
    // Sets the pressed state without a mouse. The preview flag is read while the pad is held, and
    // the pad is released afterwards.
    pad.setState (juce::Button::buttonDown);
    EXPECT_FALSE (manager().getTrack (2).previewRequested.load());
    pad.setState (juce::Button::buttonNormal);
}

TEST_F (MidiEditionEditor, TheOutputTrackBoxOffersEachTrackAndAllAndFollowsTheEngineWhenTheSettingsOpen)
{
    auto& e = openEditor();
    auto& settings = e.getSettingsPanel();
    ASSERT_NE (settings.outputTrackCombo, nullptr);
    auto& combo = *settings.outputTrackCombo;
    // Eight tracks and "All". The item index is the engine's zero-based track number, so index 0
    // reads "Track 1" and index 8 reads "All".
    ASSERT_EQ (combo.getNumItems(), 9);
    EXPECT_EQ (combo.getItemText (0), "Track 1");
    EXPECT_EQ (combo.getItemText (7), "Track 8");
    EXPECT_EQ (combo.getItemText (8), "All");
    EXPECT_EQ (combo.getText(), "All");

    // A state restored behind the panel's back shows the next time it opens, and queues nothing for the host.
    struct Case
    {
        // Zero-based like the item index: 3 shows as "Track 4" and 8 as "All", while 12 lies past
        // the last item and leaves the box blank.
        juce::uint8 restored;
        const char* shown;
    };
    for (const auto& c : { Case { 3, "Track 4" }, Case { 8, "All" }, Case { 12, "" } })
    {
        SCOPED_TRACE (c.shown);
        // Written straight to the field and not through setOutputTrack, so it is prepareToShow
        // that has to bring the box up to date.
        manager().midiManager.outputTrack = c.restored;
        // Cleared for each case, so a flag found set afterwards can only come from showing the
        // panel.
        manager().midiManager.allNotesOffPending = false;
        settings.prepareToShow();
        EXPECT_EQ (combo.getText(), c.shown);
        // A user choosing "All" sets this flag, so refreshing the box must not pass for such a
        // choice.
        EXPECT_FALSE (manager().midiManager.allNotesOffPending.load());
        juce::MidiMessage queued;
        EXPECT_FALSE (manager().midiManager.takeHostMessage (queued));
    }
}

TEST_F (MidiEditionEditor, TheOutputTrackBoxFollowsAStateTheHostRestoresWhileTheSettingsAreOpen)
{
    auto& settings = openEditor().getSettingsPanel();
    settings.prepareToShow();
    auto& combo = *settings.outputTrackCombo;
    auto& midi = manager().midiManager;

    // Hosts restore from the message thread or from one of their own.
    for (const auto onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "host thread" : "message thread");
        // Saves a session with track 5 and then moves the engine to all tracks, so restoring it
        // makes a visible change from "All" to "Track 6".
        midi.setOutputTrack (5);
        juce::MemoryBlock session;
        processor.getStateInformation (session);
        midi.setOutputTrack (GxMidiManager::outputTrackAll);
        // On the second pass the box may still show the first pass's track, so it is brought back
        // to "All" before the restore.
        settings.prepareToShow();
        ASSERT_EQ (combo.getText(), "All");

        const auto restore = [&] { processor.setStateInformation (session.getData(), (int) session.getSize()); };
        if (onHostThread)
            std::thread (restore).join();
        else
            restore();

        // The engine holds the restored value as soon as the restore returns, on whichever thread
        // it ran. The box may follow later on the message thread, so it is waited for.
        EXPECT_EQ (midi.outputTrack.load(), 5);
        EXPECT_TRUE (gxPumpUntil ([&] { return combo.getText() == "Track 6"; })) << combo.getText();
    }
}

TEST_F (MidiEditionEditor, ChoosingAnOutputTrackRoutesTheHostAndAllAsksForTheBurst)
{
    auto& combo = *openEditor().getSettingsPanel().outputTrackCombo;
    auto& midi = manager().midiManager;

    // A synchronous notification runs the change handler before returning, so no pumping is needed
    // before the checks.
    combo.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (midi.outputTrack.load(), 2);
    // Read before "All" is chosen, to show that picking a single track does not ask for the burst.
    EXPECT_FALSE (midi.allNotesOffPending.load());

    combo.setSelectedItemIndex (8, juce::sendNotificationSync);
    EXPECT_EQ (midi.outputTrack.load(), GxMidiManager::outputTrackAll);
    EXPECT_TRUE (midi.allNotesOffPending.load());
}

TEST_F (MidiEditionEditor, TheSampleCommandsMappingRowsAreGreyedEvenWhenARowIsReused)
{
    auto& settings = openEditor().getSettingsPanel();
    auto& model = *settings.midiMappingsModel;

    // One component walks through the rows as a scrolling list reuses it.
    std::unique_ptr<juce::Component> row;
    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
    {
        // Hands the current component over to the model, which returns either the same one or a
        // replacement; ownership comes back to row on the next line. The first call passes null.
        auto* refreshed = model.refreshComponentForRow (id, false, row.release());
        row.reset (refreshed);
        ASSERT_NE (row, nullptr) << id;
        const auto inert = id == 26 || id == 28 || id == 29;
        // Row 27 follows a greyed row in the same component, so the model has to switch it back on
        // and restore full opacity, not only grey the inert rows.
        EXPECT_EQ (row->isEnabled(), ! inert) << id;
        EXPECT_NEAR (row->getAlpha(), inert ? 0.5f : 1.0f, 0.01f) << id;
    }
}

TEST_F (MidiEditionEditor, TheWellOfTheDeadDiceRecedesToAQuarterWhileTheShuffleWellKeepsHalf)
{
    auto& control = openEditor().getControlPanel();
    control.setSize (1014, 248);
    auto& background = *control.background;
    const auto image = background.createComponentSnapshot (background.getLocalBounds(), true, 1.0f);

    // Just inside each well's left end, level with its control, against the gradient just outside it.
    const auto wellOver = [&] (float left, const juce::Component& level, juce::uint8 alpha)
    {
        const auto y = level.getBounds().getCentreY();
        // For the left edge 0.075 of 1014 this samples x = 79 inside the well and x = 73 outside
        // it.
        const auto inside = image.getPixelAt ((int) (left * 1014.0f) + 3, y);
        const auto outside = image.getPixelAt ((int) (left * 1014.0f) - 3, y);
        // Lays the well's colour at the given strength over the neighbouring background and
        // expects the inside to match: 0x40 is 64 of 255, about a quarter, and 0x80 is about a
        // half.
        return gxColoursNear (inside, outside.overlaidWith (GxColours::controlButtonBackground.withAlpha (alpha)), 4);
    };
    EXPECT_TRUE (wellOver (0.075f, *control.randomSampleButton, 0x40));
    // Shows that the tolerance of 4 is tight enough to tell a quarter from a half.
    EXPECT_FALSE (wellOver (0.075f, *control.randomSampleButton, 0x80));
    EXPECT_TRUE (wellOver (0.657f, *control.shuffleSlider, 0x80));

    // Optional pictures for looking at: with the variable unset nothing is written, otherwise the
    // folder it names receives one PNG at 1024 x 768 and one at 2048 x 1536.
    if (const auto* folder = std::getenv ("GX_PANEL_SHOTS"))
        for (const auto width : { 1024, 2048 })
        {
            editor->setSize (width, width * 3 / 4);
            juce::FileOutputStream out (
                juce::File (juce::String (folder)).getChildFile ("midi-edition-" + juce::String (width) + ".png"));
            // A FileOutputStream on an existing file starts at its end, so an earlier picture has
            // to be cut away before the new one is written.
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (
                editor->createComponentSnapshot (editor->getLocalBounds(), false, 1.0f), out);
        }
}
