#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessorHarness.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A pipe named like a sample, preset, index or image exists and is no folder, but opening it to read waits for a
// writer that never comes: one such open on a pool thread held that track's loads for good. Every path that opens a
// file from outside must pass it by. The test program's timeout is what catches a path that blocks.
namespace
{
juce::File makePipe (const juce::File& file)
{
    (void) file.getParentDirectory().createDirectory();
    (void) file.deleteFile();
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << file.getFullPathName();
    return file;
}

int missingSamplesPopups (GxManager& manager)
{
    auto& popups = manager.getPopupController();
    int count = 0;
    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (auto* popup = popups.getPopup (i); popup != nullptr && popup->getType() == GxPopupType::MissingSamples)
            ++count;
    return count;
}
} // namespace

TEST (GxPipeFiles, EveryPathThatOpensAFileFromOutsidePassesAPipeBy)
{
    GxTempFolder folder;
    const auto& storage = GxStorage::getInstance();
    ASSERT_TRUE (gxWriteSilentWav (folder / "good.wav", 2000));

    // Indexes and images read while the engine starts.
    const auto libraryIndex = storage.presetsFolder.getChildFile ("library.gxx");
    makePipe (storage.appDataFolder.getChildFile ("slibrary.gxx"));
    ASSERT_TRUE (storage.presetsFolder.createDirectory());
    ASSERT_TRUE (libraryIndex.replaceWithText ("<" + GxGlobal::presetLibraryXmlTag
                                               + "><Packs><Pack name=\"P\" image=\"cover\"/></Packs></"
                                               + GxGlobal::presetLibraryXmlTag + ">"));
    makePipe (storage.presetsFolder.getChildFile ("ImageCache").getChildFile ("cover.png"));

    auto runner = std::make_unique<GxProcessorRunner> (true);
    auto& manager = runner->processor->manager;

    // The library index itself as a pipe, read again.
    makePipe (libraryIndex);
    manager.getPresetManager().updateContent();

    // A user load, twice on the same track, then a real file on it: nothing waits on the pipe.
    auto& track = runner->track (2);
    const auto pipe = makePipe (folder / "pipe.wav");
    track.loadSample (pipe);
    track.loadSample (pipe);
    track.sample.clearFile();
    track.loadSample (folder / "good.wav");
    EXPECT_TRUE (gxPumpUntil ([&] { return track.sample.loaded.load(); }));
    EXPECT_GE (missingSamplesPopups (manager), 1);

    // The library's own paths: a dropped or chosen file that may become a user sample, the preview player, a
    // document.
    manager.getSampleManager().loadSample (juce::URL (pipe), 4, true);
    gxPumpPosted();
    EXPECT_EQ (manager.getSampleManager().userSamples.count (pipe), 0u);
    manager.samplePlayer.play (pipe);
    EXPECT_EQ (GxXmlValues::parseFile (pipe), nullptr);
    EXPECT_EQ (GxXmlValues::parseFile (pipe, true), nullptr);

    // A preset and the MIDI mappings.
    auto& presets = manager.getPresetManager();
    const auto presetPipe = makePipe (presets.getPresetFile ("UPipe"));
    presets.loadPreset ("UPipe", GxPresetManager::LoadingMode::full);
    manager.midiLearnManager.loadFromFile (makePipe (folder / "mappings.gxx"));

    gxPumpPosted();

    // Another user load on the same track still goes through.
    track.loadSample (folder / "good.wav");
    track.sample.clearFile();
    track.loadSample (folder / "good.wav");
    EXPECT_TRUE (gxPumpUntil ([&] { return track.sample.loaded.load(); }));
    EXPECT_TRUE (presetPipe.exists());

    runner.reset();

    // Other tests of this program may share the storage folders.
    for (const auto& file : { presetPipe, libraryIndex, storage.appDataFolder.getChildFile ("slibrary.gxx"),
                              storage.presetsFolder.getChildFile ("ImageCache").getChildFile ("cover.png") })
        (void) file.deleteFile();
}
