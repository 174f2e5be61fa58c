/*
 * Tests the export of loops and sequences, both through the file chooser and by dragging a button
 * out of the window. The fixture replaces the panel's clock, chooser and drag start, so names are
 * predictable and requests and drags end up in lists the tests can read. MIDI is written during
 * the gesture itself, while audio is rendered in the background, so audio tests pump messages
 * until a drag, a popup or the end of the render shows up. Failures are recognised by a growing
 * popup count.
 */
#include "gui/panels/GxExportPanel.h"

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxProcessorHarness.h"
#include "core/GxColours.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxSaveDialogSupport.h"
#include "gui/panels/GxPanelTestSupport.h"
#include "support/GxSyntheticMouse.h"

namespace
{
/** 4 March 2026, 05:06:07 local time. */
juce::Time fixedTime()
{
    // Months count from 0 in juce::Time, so 2 is March; the last argument asks for local time.
    return juce::Time (2026, 2, 4, 5, 6, 7, 0, true);
}

/** Records the drags the buttons start instead of handing them to a desktop; each file is checked as it is handed
    over. */
struct DragLog
{
    GxExportDrag::DragOut seam()
    {
        // Keeps onEnd instead of calling it, so a drag counts as running until the test calls the
        // stored function. Returning true tells the button that the drag began.
        return [this] (const juce::File& file, juce::Component* source, std::function<void()> onEnd)
        {
            files.push_back (file);
            // Read now, since a size read later would not show that the file was written before
            // the drag.
            sizesAtDrag.push_back (file.getSize());
            sources.push_back (source);
            ends.push_back (std::move (onEnd));
            return true;
        };
    }

    std::vector<juce::File> files;
    std::vector<juce::int64> sizesAtDrag;
    std::vector<juce::Component*> sources;
    std::vector<std::function<void()>> ends;
};

/** A prepared engine whose every track holds a sample, with the export panel and its seams. */
struct ExportFixture : testing::Test
{
    void SetUp() override
    {
        runner->prepare (44100.0, 512);
        panel = std::make_unique<GxExportPanel> (manager());
        panel->setBounds (0, 0, 1024, 712);
        panel->clock = fixedTime;
        // Replaces the file chooser: it logs the request and answers at once, before the launching
        // call returns. An empty URL in answer means the user cancelled.
        panel->launchChooser = [this] (const GxExportPanel::ChooserRequest& request, auto done)
        {
            requests.push_back (request);
            done (answer);
        };
        for (auto& b : panel->audioButtons)
        {
            b->drag.clock = fixedTime;
            b->drag.dragOut = drags.seam();
            // Audio goes into a subfolder of its own, so a test can count what a render left there
            // without meeting the sample file.
            b->folder = folder / "loops";
        }
        for (auto& b : panel->midiButtons)
        {
            b->drag.clock = fixedTime;
            b->drag.dragOut = drags.seam();
            b->folder = folder.getFile();
        }
        (folder / "loops").createDirectory();
    }

    GxManager& manager() { return runner->processor->manager; }

    // Gives each of the eight tracks the same sample and one active step, so a rendered loop is
    // not empty. Loading may finish after loadSample returns, so the helper pumps until each
    // track's atomic flag is set. A failed ASSERT leaves only this helper, and the calling test
    // runs on.
    void giveSamples()
    {
        ASSERT_TRUE (GxPanelFixture::writeLevelWav (folder / "hit.wav", 4410));
        for (int i = 0; i < 8; ++i)
        {
            auto& track = runner->track (i);
            track.loadSample (folder / "hit.wav");
            GxTrackBase::Step step;
            step.active = true;
            step.volume = 127;
            track.setStep (0, step);
        }
        ASSERT_TRUE (gxPumpUntil (
            [&]
            {
                for (int i = 0; i < 8; ++i)
                    if (! runner->track (i).sample.loaded.load())
                        return false;
                return true;
            }));
    }

    int popups() { return manager().getPopupController().getNumPopups(); }

    // Button declares its mouse handlers protected, while in Component they are public, hence the
    // cast.
    static void press (juce::Button& b)
    {
        static_cast<juce::Component&> (b).mouseDown (gxMouseEvent (b, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    }
    static void release (juce::Button& b)
    {
        static_cast<juce::Component&> (b).mouseUp (gxMouseEvent (b, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    }

    // Declared first and so destroyed last, after the panel and the engine that work with files in
    // it.
    GxTempFolder folder;
    std::unique_ptr<GxProcessorRunner> runner = std::make_unique<GxProcessorRunner> (true);
    std::unique_ptr<GxExportPanel> panel;
    DragLog drags;
    std::vector<GxExportPanel::ChooserRequest> requests;
    juce::URL answer;
};
} // namespace

TEST (GxExportFileNamesTest, FourFormatsFromOneClock)
{
    // Chooser names stop at the minute and lack an extension; the names for drags go down to the
    // second. The MIDI drag name takes a number as well, here 12.
    const auto t = fixedTime();
    EXPECT_EQ (GxExportPanel::chooserNameAt (true, t), "Trommix Loop (2026.03.04-05.06)");
    EXPECT_EQ (GxExportPanel::chooserNameAt (false, t), "Trommix Sequence (2026.03.04-05.06)");
    EXPECT_EQ (GxAudioExportButton::fileNameAt (t), "loop_2026-03-04_05-06-07.wav");
    EXPECT_EQ (GxMidiExportButton::fileNameAt (t, 12), "seq_2026-03-04_05-06-07_12.mid");
}

// Every external drag of an exported loop loads the framework's drag cursor, a GIF, whose decoder reads before its
// buffer. A sanitizer build must let that one read through and still decode the picture, or a drag ends the program.
TEST (GxExportDragCursorTest, AGifDecodesInSanitizerBuildsToo)
{
    // A 4 x 4 orange GIF with one white pixel at (1, 1).
    const unsigned char gif[] = { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x04, 0x00, 0xf0, 0x01,
                                  0x00, 0xff, 0x80, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00,
                                  0x00, 0x02, 0x04, 0x84, 0x1d, 0xa7, 0x57, 0x00, 0x3b };

    const auto image = juce::ImageFileFormat::loadFrom (gif, sizeof (gif));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    EXPECT_EQ (image.getPixelAt (0, 0).getRed(), 0xff);
    EXPECT_EQ (image.getPixelAt (0, 0).getGreen(), 0x80);
    // Orange and white both have full red, so green is the channel that tells this pixel from the
    // background.
    EXPECT_EQ (image.getPixelAt (1, 1).getGreen(), 0xff);
}

TEST_F (ExportFixture, TheChooserStartsInTheLastFolderUsedAndAfterACancelInTheLoopsFolder)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition exports no audio";

    const auto loops = GxStorage::getInstance().exportedLoopsFolder;
    auto& audio = *panel->exportAudioFileButton;
    auto& midi = *panel->exportMidiFileButton;

    // An empty answer is a cancel. No folder has been used yet, so the first proposal lies in the
    // loops folder.
    answer = {};
    audio.triggerClick();
    gxPumpPosted();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Export loop as audio file..");
    EXPECT_EQ (requests[0].filter, "*.wav");
    EXPECT_EQ (requests[0].defaultFile, loops.getChildFile ("Trommix Loop (2026.03.04-05.06)"));

    const auto elsewhere = folder / "elsewhere";
    elsewhere.createDirectory();
    answer = juce::URL (elsewhere.getChildFile ("groove"));
    midi.triggerClick();
    gxPumpPosted();
    // The chooser's missing extension is added.
    EXPECT_TRUE (elsewhere.getChildFile ("groove.mid").existsAsFile());
    EXPECT_EQ (requests[1].filter, "*.mid");

    // This chooser still opens in the folder of the MIDI export, since both buttons share one last
    // folder. The cancel then clears it, which is why the next chooser is back in the loops
    // folder.
    answer = {};
    audio.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (requests[2].defaultFile.getParentDirectory(), elsewhere);

    midi.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (requests[3].defaultFile, loops.getChildFile ("Trommix Sequence (2026.03.04-05.06)"));
}

TEST_F (ExportFixture, AFolderThatIsGoneGivesWayToTheLoopsFolder)
{
    panel->lastExportFolder = (folder / "gone").getFullPathName();
    EXPECT_EQ (panel->getExportFolder(), GxStorage::getInstance().exportedLoopsFolder);
}

TEST_F (ExportFixture, WithTheLoopsFolderGoneTooTheChooserOpensInTheNearestFolderThatExists)
{
    const auto loops = GxStorage::getInstance().exportedLoopsFolder;
    const auto aside = loops.getSiblingFile ("Exported Loops (aside)");
    // Moves the folder back when the test ends, also when a later ASSERT returns early. The folder
    // belongs to the shared storage, so other tests rely on it too.
    struct PutBack
    {
        juce::File from, to;
        ~PutBack() { from.moveFileTo (to); }
    };
    ASSERT_TRUE (loops.isDirectory());
    ASSERT_TRUE (loops.moveFileTo (aside));
    const PutBack putBack { aside, loops };

    // The panel's own chooser, as the program launches it.
    GxExportPanel fresh (manager());
    fresh.clock = fixedTime;
    GxChooser::ScopedResponder responder ([] (const juce::String&) { return juce::URL(); });
    fresh.exportMidiFileButton->triggerClick();
    gxPumpPosted();

    EXPECT_EQ (GxChooser::lastTitle, "Export sequence as MIDI file..");
    // A sibling of the loops folder lies in its parent, the nearest level left, and the proposed
    // name is kept.
    EXPECT_EQ (GxChooser::lastStart, loops.getSiblingFile ("Trommix Sequence (2026.03.04-05.06)"));
}

TEST_F (ExportFixture, AFailedChooserExportIsReportedWithAPopup)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition exports no audio";

    // A file's child cannot be written.
    ASSERT_TRUE ((folder / "plain").replaceWithText ("x"));
    answer = juce::URL ((folder / "plain").getChildFile ("loop.mid"));
    const auto before = popups();

    panel->exportMidiFileButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (popups(), before + 1);

    answer = juce::URL ((folder / "plain").getChildFile ("loop.wav"));
    panel->exportAudioFileButton->triggerClick();
    // Audio goes through the offline processor, so its popup gets a long wait, while the MIDI one
    // is there after a single pump.
    EXPECT_TRUE (gxPumpUntil ([&] { return popups() == before + 2; }, 30000));
    EXPECT_EQ (manager().getPopupController().getPopup (before + 1)->getType(), GxPopupType::LoopExportFailed);
}

TEST_F (ExportFixture, AnExistingFileIsReplacedOnlyAfterOneQuestionWhetherTheExtensionWasTypedOrNot)
{
    // The chooser proposes the same name all minute long: a second export into the same folder must not replace the
    // first without asking, and the chooser itself asks nothing, typed extension or not.
    struct Case
    {
        bool audio;
        const char* extension;
    };
    const Case cases[] = { { true, "wav" }, { false, "mid" } };
    if (! GxGlobal::isMidiEdition)
        giveSamples();

    for (const auto& c : cases)
    {
        if (c.audio && GxGlobal::isMidiEdition)
            continue;

        const auto named = (folder / "loops").getChildFile ("Trommix Loop (2026.03.04-05.06)");
        // The extension is appended, because withFileExtension would replace what follows the last
        // dot: the name ends in 05.06), and .06) would be lost.
        const auto target = named.getSiblingFile (named.getFileName() + "." + c.extension);
        auto& button = c.audio ? *panel->exportAudioFileButton : *panel->exportMidiFileButton;
        auto& popupController = manager().getPopupController();

        // Each format goes through four rounds: the name without and with its extension, each
        // answered no and then yes.
        for (const auto& typed : { named, target })
        {
            for (const auto replace : { false, true })
            {
                SCOPED_TRACE (typed.getFileName() + (replace ? " yes" : " no"));
                // Each round starts from the same known content, so a change in it is this round's
                // doing.
                ASSERT_TRUE (target.replaceWithText ("the first export"));
                answer = juce::URL (typed);
                const auto before = popups();
                button.triggerClick();
                gxPumpPosted();
                ASSERT_EQ (popups(), before + 1);
                // Popups are indexed from 0, so the old count is the position of the one just
                // added.
                auto* popup = popupController.getPopup (before);
                EXPECT_EQ (popup->getType(), GxPopupType::ReplaceExportFile);
                EXPECT_TRUE (popup->isConfirmation());
                EXPECT_EQ (target.loadFileAsString(), "the first export") << "nothing written before the answer";

                popupController.answer (*popup, replace ? 1 : 0);
                if (replace)
                    EXPECT_TRUE (gxPumpUntil ([&] { return target.loadFileAsString() != "the first export"; }, 30000));
                else
                    gxPumpPosted();
                EXPECT_EQ (target.loadFileAsString() == "the first export", ! replace);
                // The next round writes to the same target, so a render still busy with it must
                // end first.
                ASSERT_TRUE (gxPumpUntil ([&] { return ! manager().getOfflineProcessor().isRendering(); }, 30000));
                gxPumpPosted();
            }
        }
        EXPECT_TRUE (target.deleteFile());
    }
}

TEST_F (ExportFixture, TheChooserListsEarlierExportsAndLeavesTheQuestionToUs)
{
    for (const auto* name : { "Groove.mid", "Groove.wav", "notes.txt" })
        ASSERT_TRUE ((folder / name).replaceWithText ("x"));

    // The panel's own chooser, as the program launches it.
    GxExportPanel fresh (manager());
    fresh.clock = fixedTime;
    fresh.lastExportFolder = folder.getFile().getFullPathName();
    GxChooser::ScopedResponder responder ([] (const juce::String&) { return juce::URL(); });
    fresh.exportMidiFileButton->triggerClick();
    gxPumpPosted();

    // The panel asks about replacing by itself, so a warning from the chooser would be a second
    // question.
    EXPECT_EQ (GxChooser::lastFlags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    GxBrowserAsLaunched dialog;
    // The filter for this button is *.mid, so the audio file and the text file drop out. Folders
    // stay, and loops is there from SetUp.
    EXPECT_EQ (gxListedNames (dialog.browser), (juce::StringArray { "Groove.mid", "loops" }));
}

TEST_F (ExportFixture, TheMidiDragWritesTheFileFirstAndNamesEachDragApart)
{
    auto& button = *panel->midiButtons[4];
    const juce::Point<float> inside (5.0f, 5.0f), outside (-50.0f, 5.0f);

    // The clock stands still, so both drags fall in the same second and only the number at the end
    // can keep their names apart.
    for (int i = 0; i < 2; ++i)
    {
        static_cast<juce::Component&> (button).mouseDown (gxMouseEvent (button, inside, inside));
        // A move within the button starts nothing, the first one outside starts the drag, and a
        // further one must not start another: two rounds give exactly two files.
        static_cast<juce::Component&> (button).mouseDrag (gxMouseEvent (button, inside.translated (2, 0), inside));
        static_cast<juce::Component&> (button).mouseDrag (gxMouseEvent (button, outside, inside));
        static_cast<juce::Component&> (button).mouseDrag (gxMouseEvent (button, outside.translated (-10, 0), inside));
        static_cast<juce::Component&> (button).mouseUp (gxMouseEvent (button, outside, inside));
    }

    ASSERT_EQ (drags.files.size(), 2u);
    EXPECT_NE (drags.files[0], drags.files[1]);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (drags.files[i].getFileName().startsWith ("seq_2026-03-04_05-06-07_"));
        // A MIDI header chunk takes 4 + 4 + 6 = 14 bytes, so a longer file has something after the
        // header.
        EXPECT_GT (drags.sizesAtDrag[i], 14) << "a whole MIDI file, header and track";
    }
}

TEST_F (ExportFixture, AMidiFileThatCannotBeWrittenStartsNoDrag)
{
    ASSERT_TRUE ((folder / "plain").replaceWithText ("x"));
    auto& button = *panel->midiButtons[8];
    // A plain file stands where the folder should be, so the write fails. That has to show in a
    // popup, and no drag may start without a file to hand over.
    button.folder = folder / "plain";
    const auto before = popups();

    const juce::Point<float> inside (5.0f, 5.0f), outside (-50.0f, 5.0f);
    static_cast<juce::Component&> (button).mouseDown (gxMouseEvent (button, inside, inside));
    static_cast<juce::Component&> (button).mouseDrag (gxMouseEvent (button, outside, inside));

    EXPECT_TRUE (drags.files.empty());
    EXPECT_EQ (popups(), before + 1);
}

TEST_F (ExportFixture, HoldingAnAudioButtonRendersThenDragsTheWholeFile)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition renders no audio";

    giveSamples();
    auto& button = *panel->audioButtons[2];
    press (button);
    EXPECT_TRUE (button.isHeld);

    // Waits for either outcome, so a failed render ends the wait early. The ASSERT after it then
    // guards the access to the first logged drag.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! drags.files.empty() || popups() > 0; }, 30000));
    ASSERT_EQ (popups(), 0);
    const auto expected = (folder / "loops").getChildFile ("loop_2026-03-04_05-06-07.wav");
    EXPECT_EQ (drags.files[0], expected);
    // A plain WAV header takes 12 + 24 + 8 = 44 bytes, so a larger file holds more than its
    // header.
    EXPECT_GT (drags.sizesAtDrag[0], 44);
    EXPECT_EQ (drags.sources[0], &button);
    EXPECT_TRUE (button.isDragging);

    // Plays the part of the desktop reporting the end of the drag; until then the button counts as
    // dragging.
    drags.ends[0]();
    EXPECT_FALSE (button.isDragging);
    release (button);
}

TEST_F (ExportFixture, AnEarlyReleaseCancelsTheRenderAndLeavesNoFile)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition renders no audio";

    giveSamples();
    // A long loop, so that the release comes while it renders.
    runner->playhead().setTempo (20.0);
    manager().setSequenceLength (32);
    for (int i = 0; i < 8; ++i)
        runner->track (i).setRange ({ 0, 31 });

    auto& button = *panel->audioButtons[8];
    const auto before = popups();
    press (button);
    // The render has to be under way, or the release would have nothing to cancel. No pump comes
    // before this, so the press itself must start it.
    ASSERT_TRUE (manager().getOfflineProcessor().isRendering());
    release (button);

    // The stopped render cleans up on its own thread, which may outlast the release on a busy disk.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! manager().getOfflineProcessor().isRendering(); }, 30000));
    gxPumpPosted();
    gxPumpPosted();
    EXPECT_TRUE (drags.files.empty());
    EXPECT_FALSE (button.isHeld);
    EXPECT_EQ (popups(), before);
    // SetUp made this folder empty and the sample lies in its parent, so a file found here would
    // be left over from the render.
    EXPECT_EQ ((folder / "loops").getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 0);
}

TEST_F (ExportFixture, AFailedRenderIsReportedAndDraggedNowhere)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition renders no audio";

    // No sample anywhere: the loop is empty, which must not pass for an export.
    auto& button = *panel->audioButtons[0];
    const auto before = popups();
    press (button);
    ASSERT_TRUE (gxPumpUntil ([&] { return popups() > before; }, 30000));
    EXPECT_TRUE (drags.files.empty());
    release (button);
}

TEST_F (ExportFixture, ARenderThatEndsAfterTheReleaseStartsNoDrag)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition renders no audio";

    giveSamples();
    auto& button = *panel->audioButtons[1];
    press (button);
    // The render may finish before the release reaches it; either way no drag follows.
    release (button);
    // The result is ignored, because the checks below hold the outcome. The pump after it delivers
    // a late finish, which must not start a drag now that the button is up.
    gxPumpUntil ([&] { return ! manager().getOfflineProcessor().isRendering(); });
    gxPumpPosted();
    EXPECT_TRUE (drags.files.empty());
}

TEST_F (ExportFixture, DoubleClickingTheBackgroundClosesThePanel)
{
    int closes = 0;
    // The double click goes through the close button, so its handler is replaced by a counter.
    // That click is posted and needs the pump.
    panel->closeButton->onClick = [&] { ++closes; };
    const juce::Point<float> at (20.0f, 20.0f);
    panel->mouseDoubleClick (gxMouseEvent (*panel, at, at, 2));
    gxPumpPosted();
    EXPECT_EQ (closes, 1);
}

TEST_F (ExportFixture, TrackButtonsWearANumberAndTheAllTracksButtonsNone)
{
    auto& one = *panel->audioButtons[0];
    auto& all = *panel->audioButtons[8];
    // Inside the pill, left of the number: the badge's disc, or the bare background.
    const auto badge = [] (juce::Button& b)
    {
        // Scale 1 keeps image pixels equal to component pixels, so a rectangle worked out from the
        // button's size fits the image.
        const auto image = b.createComponentSnapshot (b.getLocalBounds(), false, 1.0f);
        const auto h = b.getHeight();
        const auto w = b.getWidth();
        const juce::Rectangle<int> disc ((int) (w * 0.054f + h * 0.3f), (int) (h * 0.45f), h / 10, h / 10);
        return gxCountPixelsNear (image, disc, GxColours::exportNumberEllipse, 8);
    };
    EXPECT_GT (badge (one), 5);
    EXPECT_EQ (badge (all), 0);
    // 712 is the panel height from SetUp: 712 * 0.74 = 526.88, cut to 526.
    EXPECT_EQ (all.getY(), (int) (712 * 0.74f));
}
