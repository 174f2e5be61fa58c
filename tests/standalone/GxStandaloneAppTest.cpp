#include "standalone/GxStandaloneApp.h"

#include "core/GxGlobal.h"
#include "engine/GxManager.h"
#include "gui/browser/GxBrowserSampleItem.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/browser/GxSampleList.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/shell/GxEditor.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "standalone/GxStandaloneHolder.h"
#include "support/GxFakeAudioDevice.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

TEST (GxStandaloneAppTest, QuitEndsEveryOpenModalComponentFirst)
{
    EXPECT_FALSE (GxStandaloneApp::endModalComponents());

    juce::Component chooser, dialog;
    std::vector<int> results;
    chooser.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { results.push_back (r); }));
    dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { results.push_back (r); }));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    EXPECT_TRUE (GxStandaloneApp::endModalComponents());
    EXPECT_FALSE (chooser.isCurrentlyModal (false));
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
    ASSERT_TRUE (gxPumpUntil ([&] { return results.size() == 2; }));
    EXPECT_EQ (results, (std::vector<int> { 0, 0 }));
    EXPECT_FALSE (GxStandaloneApp::endModalComponents());
}

TEST (GxStandaloneAppTest, ComingToTheFrontRereadsBothLibrariesThenRelabelsTheQuickPresetBar)
{
    GxTempFolder outside;
    const auto kick = outside.getFile().getChildFile ("kick.wav");
    ASSERT_TRUE (gxWriteSilentWav (kick));

    GxScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
    auto holder = std::make_unique<GxStandaloneHolder> (
        [] (juce::AudioDeviceManager& devices)
        { devices.addAudioDeviceType (std::make_unique<GxFakeAudioDeviceType> (juce::StringArray { "Fake" })); });
    auto& presets = holder->getManager().getPresetManager();
    auto& samples = holder->getManager().getSampleManager();
    const auto indexFile = presets.libraryFile;
    const auto newPreset = presets.userFolder.getChildFile ("From elsewhere.gxp");
    ASSERT_NE (holder->getEditor(), nullptr);
    auto& bar = holder->getEditor()->getBottomPanel();

    // Another instance fills slots 3 and 16 and writes the index; this one has heard nothing of it. Any index
    // write still queued here goes out first, so it cannot overwrite the other instance's file.
    presets.updateContent();
    ASSERT_EQ (presets.fastPresets[2], "");
    juce::XmlElement index (GxGlobal::presetLibraryXmlTag);
    index.setAttribute ("fp-2", "UFrom elsewhere");
    index.setAttribute ("fp-15", "FZero State");
    ASSERT_TRUE (index.writeTo (presets.libraryFile));
    ASSERT_EQ (bar.getButton (2).getButtonText(), "+");

    // It also adds a user sample. The sample index is read away from the message thread too.
    samples.updateContent();
    juce::XmlElement sampleIndex (GxGlobal::sampleLibraryXmlTag);
    sampleIndex.createNewChildElement ("User")->createNewChildElement ("U")->addTextElement (kick.getFullPathName());
    ASSERT_TRUE (sampleIndex.writeTo (samples.sampleLibraryFile));

    // The user folder gains a preset too; it is listed away from the message thread.
    ASSERT_TRUE (newPreset.replaceWithText ("<x/>"));
    GxStandaloneApp::rereadLibraries (*holder);
    EXPECT_EQ (bar.getButton (2).getButtonText(), "+");
    EXPECT_TRUE (samples.userSamples.empty());
    // The bar is relabelled as soon as the presets are read, the samples a moment later.
    ASSERT_TRUE (gxPumpUntil ([&] { return bar.getButton (2).getButtonText() == "3"; }));
    EXPECT_TRUE (gxPumpUntil ([&] { return samples.userSamples.count (kick) == 1; }));

    EXPECT_EQ (presets.userPresets.count ("UFrom elsewhere"), 1u);
    EXPECT_EQ (presets.fastPresets[2], "UFrom elsewhere");
    EXPECT_EQ (bar.getButton (2).getButtonText(), "3");
    EXPECT_EQ (bar.getButton (2).getTooltip(), "From elsewhere");
    EXPECT_EQ (bar.getButton (15).getButtonText(), "16");
    EXPECT_EQ (bar.getButton (0).getButtonText(), "+");

    // The other tests of this process start from an empty library.
    const auto sampleIndexFile = samples.sampleLibraryFile;
    holder.reset();
    EXPECT_TRUE (indexFile.deleteFile());
    EXPECT_TRUE (sampleIndexFile.deleteFile());
    EXPECT_TRUE (newPreset.deleteFile());
}

TEST (GxStandaloneAppTest, ComingToTheFrontShowsTheSampleFoldersAsTheyAreNow)
{
    GxTempFolder outside;
    const auto added = outside.getFile().getChildFile ("Drums");
    ASSERT_TRUE (gxWriteSilentWav (added.getChildFile ("kick.wav")));

    GxScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
    auto holder = std::make_unique<GxStandaloneHolder> (
        [] (juce::AudioDeviceManager& devices)
        { devices.addAudioDeviceType (std::make_unique<GxFakeAudioDeviceType> (juce::StringArray { "Fake" })); });
    auto& samples = holder->getManager().getSampleManager();
    ASSERT_NE (holder->getEditor(), nullptr);
    auto& panel = holder->getEditor()->getLibraryPanel();
    const auto presetIndexFile = holder->getManager().getPresetManager().libraryFile;
    const auto sampleIndexFile = samples.sampleLibraryFile;

    // The user browses the added folder: no arrow on its row, one sample in the list.
    gxPumpPosted();
    panel.prepareToShow (GxLibraryPanel::ContentType::samples);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isReadingIndex(); }));
    samples.addDirectory (added);
    samples.setBrowserFolder (GxSampleManager::FolderId::directory, added);
    const auto addedRow = [&]() -> GxLibraryPanel::BrowserSampleItem*
    {
        for (int i = 0; i < panel.sampleRootItem->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<GxLibraryPanel::BrowserSampleItem*> (panel.sampleRootItem->getSubItem (i));
                row != nullptr && row->folder == added)
                return row;
        return nullptr;
    };
    const auto listed = [&] { return panel.sampleList->getFiles(); };
    ASSERT_NE (addedRow(), nullptr);
    EXPECT_FALSE (addedRow()->mightContainSubItems());
    ASSERT_TRUE (gxPumpUntil ([&] { return listed().size() == 1; }));

    // Meanwhile, in the file manager: a sub-folder and one more sample. Then the window comes to the front.
    ASSERT_TRUE (added.getChildFile ("Toms").createDirectory().wasOk());
    ASSERT_TRUE (gxWriteSilentWav (added.getChildFile ("snare.wav")));
    GxStandaloneApp::rereadLibraries (*holder);

    EXPECT_TRUE (gxPumpUntil ([&] { return addedRow() != nullptr && addedRow()->mightContainSubItems(); }, 20000));
    EXPECT_TRUE (gxPumpUntil ([&] { return listed().size() == 2; }, 20000));
    EXPECT_TRUE (addedRow() != nullptr && addedRow()->isSelected()) << "the browsed folder stays chosen";

    // The other tests of this process start from an empty library.
    holder.reset();
    presetIndexFile.deleteFile();
    sampleIndexFile.deleteFile();
}
