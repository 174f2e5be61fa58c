#pragma once

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "library/presets/GxPresetManager.h"
#include "library/store/GxStoreWorker.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** Writes down every notification of the preset library as "callback:argument". */
/** Waits until every change of the library index handed to the pool is written and what follows it has answered,
    then rereads the index, which then happens at once: updateContent itself never waits for the pool. The bound is
    for a loaded machine writing an index of a hundred thousand entries under a sanitizer. */
inline void gxUpdateOnceWritten (GxPresetManager& presets)
{
    EXPECT_TRUE (gxPumpUntil ([&presets] { return ! presets.isWritingIndex(); }, 60000));
    gxPumpPosted();
    presets.updateContent();
}

struct GxPresetEventRecorder final : GxPresetManager::Listener
{
    void loadedPresetChanged (const juce::String& identifier) override { events.add ("loaded:" + identifier); }
    void previewedPresetChanged (const juce::String& identifier) override { events.add ("previewed:" + identifier); }
    void preloadedPresetUpdated (const juce::String& identifier) override { events.add ("preloaded:" + identifier); }
    void loadedFastPresetChanged (juce::int8 slot) override { events.add ("fast:" + juce::String (slot)); }
    void presetsFolderChanged() override { events.add ("folder"); }
    void favoritePresetsUpdated() override { events.add ("favorites"); }
    void smartPresetsUpdated() override { events.add ("smart"); }
    void assignedFastPresetChanged (const juce::String& identifier, int slot) override
    {
        events.add ("assigned:" + identifier + ":" + juce::String (slot));
    }
    void packsUpdated() override { events.add ("packs"); }
    void packImageUpdated (juce::int16 index) override { events.add ("image:" + juce::String (index)); }

    juce::StringArray events;
};

/** Every test starts without a presets folder and builds its engine once the folders are as it wants them; the
    recorder hears the library from then on. */
class GxPresetTest : public ::testing::Test
{
protected:
    GxPresetTest() { clearPresetsFolder(); }

    ~GxPresetTest() override
    {
        engine.reset();
        clearPresetsFolder();
    }

    /** A record or checkpoint that outlasts its library's end still lands: the last one of a library that went
        before is waited for, or it would write into the folder cleared for the next. False when that wait ran out. */
    bool clearPresetsFolder()
    {
        const auto isQuiet = gxPumpUntil ([] { return ! GxStoreWorker::isAnyStepRunning(); });
        presetsFolder.deleteRecursively();
        return isQuiet;
    }

    GxPresetManager& build()
    {
        engine = std::make_unique<GxTestEngine>();
        // The start's clean-up of stopped imports runs on a thread of its own; tests begin once it is over.
        EXPECT_TRUE (gxPumpUntil ([this] { return ! presets().isCleaningUpAfterStoppedImports(); }, 30000));
        presets().addListener (&recorder);
        return presets();
    }

    GxPresetManager& presets() const { return engine->manager.getPresetManager(); }
    GxManager& manager() const { return engine->manager; }

    std::vector<GxPopupType> popupTypes() const
    {
        std::vector<GxPopupType> types;
        auto& popups = manager().getPopupController();
        for (int i = 0; i < popups.getNumPopups(); ++i)
            types.push_back (popups.getPopup (i)->getType());
        return types;
    }

    /** Writes a preset file by hand: the root with the given attributes ("name=value" pairs) and no children. */
    static void writePresetFile (const juce::File& file, const juce::StringPairArray& attributes,
                                 const juce::String& tag = GxGlobal::presetXmlTag)
    {
        juce::XmlElement root (tag);
        for (const auto& key : attributes.getAllKeys())
            root.setAttribute (key, attributes[key]);

        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (root.writeTo (file));
    }

    static std::unique_ptr<juce::XmlElement> readFile (const juce::File& file) { return juce::parseXML (file); }

    /** Saves the current state under the identifier with the master volume as its mark. */
    void savePresetWithVolume (const juce::String& identifier, float volume)
    {
        manager().setMasterVolume (volume);
        ASSERT_TRUE (presets().savePreset (identifier, {}));
    }

    float volume() const { return manager().masterVolume.load(); }

    const juce::File presetsFolder = GxStorage::getInstance().presetsFolder;
    GxPresetEventRecorder recorder;
    std::unique_ptr<GxTestEngine> engine;
};
