#include "engine/GxProcessorHarness.h"
#include "factory/GxKitAnalysis.h"
#include "support/GxTestSupport.h"

#include "GxFactoryArchive.h"
#include "GxKitSynth.h"
#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "library/GxFactoryContent.h"
#include "library/GxPresetManager.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace
{
/** The embedded archive, installed into folders of the test's own. */
class GxFactoryKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto report = GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size(),
                                                              music.getFile(), data.getFile());
        ASSERT_EQ (report.failed, 0);
        ASSERT_GT (report.written, 0);
    }

    juce::File samplesFolder() const { return music / "Factory Samples"; }

    juce::Array<juce::File> kit() const
    {
        auto files = samplesFolder().findChildFiles (juce::File::findFiles, true, "*.wav");
        files.sort();
        return files;
    }

    juce::Array<juce::File> presets() const
    {
        auto files = (data / "Presets/Factory").findChildFiles (juce::File::findFiles, false, "*.gxp");
        files.sort();
        return files;
    }

    GxTempFolder music, data;
};
} // namespace

TEST_F (GxFactoryKitTest, EverySoundMeetsTheQualityFloor)
{
    const auto allowedPeak =
        juce::Range<float> (juce::Decibels::decibelsToGain (-1.5f), juce::Decibels::decibelsToGain (-0.5f));

    for (const auto& file : kit())
    {
        SCOPED_TRACE (file.getRelativePathFrom (samplesFolder()).toStdString());
        const auto audio = GxKitAnalysis::read (file);
        const auto& s = audio.samples;
        ASSERT_FALSE (s.empty());

        EXPECT_EQ (audio.sampleRate, 48000.0);
        EXPECT_EQ (audio.bitsPerSample, 24);
        EXPECT_EQ (audio.channels, 1);
        EXPECT_TRUE (allowedPeak.contains (GxKitAnalysis::peak (s))) << GxKitAnalysis::peak (s);
        EXPECT_LT (std::abs (GxKitAnalysis::mean (s)), 0.001);
        EXPECT_LT (GxKitAnalysis::onset (s), 48) << "onset after the first millisecond";
        EXPECT_LT (GxKitAnalysis::tailPeak (s, 48), juce::Decibels::decibelsToGain (-60.0f)) << "audible at the end";

        const auto folder = file.getParentDirectory().getFileName();
        if (folder == "Kicks")
        {
            EXPECT_GE (GxKitAnalysis::energyShare (s, 48000.0, 0.0, 150.0), 0.4);
        }
        if (folder == "Closed Hats" || folder == "Open Hats")
        {
            EXPECT_GE (GxKitAnalysis::energyShare (s, 48000.0, 4000.0, 24000.0), 0.4);
        }
    }
}

TEST_F (GxFactoryKitTest, EveryFolderHoldsSoundsUnderPlainNames)
{
    std::map<juce::String, int> perFolder;
    for (const auto& file : kit())
    {
        ++perFolder[file.getParentDirectory().getFileName()];
        // "Kick 03 Deep.wav": words, a two-digit number, maybe more words.
        const auto words = juce::StringArray::fromTokens (file.getFileNameWithoutExtension(), " ", {});
        const auto numbered =
            std::any_of (words.begin(), words.end(),
                         [] (const juce::String& w) { return w.length() == 2 && w.containsOnly ("0123456789"); });
        EXPECT_TRUE (numbered) << file.getFileName();
        EXPECT_EQ (file.getFileName().trim(), file.getFileName());
    }

    int total = 0;
    for (const auto& folder : GxKitSynth::folders())
    {
        EXPECT_GE (perFolder[folder], 3) << folder;
        total += perFolder[folder];
    }
    EXPECT_EQ (perFolder.size(), (size_t) GxKitSynth::folders().size());
    EXPECT_GE (total, 64);
}

TEST_F (GxFactoryKitTest, NoTwoSoundsAlike)
{
    std::map<std::vector<int>, juce::String> seen;
    for (const auto& file : kit())
    {
        const auto audio = GxKitAnalysis::read (file);
        const auto [where, isNew] =
            seen.emplace (GxKitAnalysis::fingerprint (audio.samples, audio.sampleRate), file.getFileName());
        EXPECT_TRUE (isNew) << file.getFileName() << " sounds like " << where->second;
    }
}

TEST_F (GxFactoryKitTest, TheGeneratorGivesTheShippedBytesEveryTime)
{
    GxTempFolder scratch;
    for (const auto& sound : GxKitSynth::catalogue())
    {
        SCOPED_TRACE (sound.name.toStdString());
        const auto first = scratch / "first.wav", second = scratch / "second.wav";
        ASSERT_TRUE (GxKitSynth::writeWav (GxKitSynth::renderFinished (sound), first));
        ASSERT_TRUE (GxKitSynth::writeWav (GxKitSynth::renderFinished (sound), second));

        juce::MemoryBlock a, b, shipped;
        ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
        ASSERT_TRUE (
            samplesFolder().getChildFile (sound.folder).getChildFile (sound.name + ".wav").loadFileAsData (shipped));
        EXPECT_EQ (a, b);
        EXPECT_EQ (a, shipped);
    }
}

//==============================================================================
namespace
{
int activeSteps (GxTrack& track, int length)
{
    int count = 0;
    for (int s = 0; s < length; ++s)
        count += track.steps[(size_t) s].active ? 1 : 0;
    return count;
}
} // namespace

TEST_F (GxFactoryKitTest, EveryPresetPlaysTheKitOnEightTracks)
{
    const auto files = presets();
    EXPECT_GE (files.size(), 17);

    std::set<int> tagsUsed;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        SCOPED_TRACE (name.toStdString());
        const auto root = juce::XmlDocument::parse (file);
        ASSERT_NE (root, nullptr);
        ASSERT_TRUE (root->hasTagName (GxGlobal::presetXmlTag));

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            const auto path = root->getStringAttribute ("s" + juce::String (t));
            EXPECT_TRUE (path.startsWith ("Factory Samples/")) << path;
            EXPECT_TRUE (music.getFile().getChildFile (path).existsAsFile()) << path;
        }

        GxProcessorRunner runner (true);
        runner.processor->manager.loadStateFromXml (root.get(), true);
        const auto length = runner.processor->manager.sequenceLength.load();
        const auto tempo = runner.playhead().tempo.load();
        int tracksPlaying = 0;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            tracksPlaying += activeSteps (runner.track (t), length) > 0 ? 1 : 0;

        if (name == "Zero State")
        {
            EXPECT_EQ (tracksPlaying, 0);
            continue;
        }
        EXPECT_GE (tracksPlaying, 6);
        EXPECT_TRUE (tempo >= 70.0 && tempo <= 180.0) << tempo;
        for (const auto* tag : { "t0", "t1", "t2" })
        {
            EXPECT_GT (root->getIntAttribute (tag), 0);
            tagsUsed.insert (root->getIntAttribute (tag));
        }
    }
    EXPECT_GE (tagsUsed.size(), 16u);
}

TEST_F (GxFactoryKitTest, TheDiceVariesAGrooveButKeepsItsAnchor)
{
    const auto root = juce::XmlDocument::parse (data / "Presets/Factory/House Classic.gxp");
    ASSERT_NE (root, nullptr);
    GxProcessorRunner runner (true);
    runner.processor->manager.loadStateFromXml (root.get(), true);

    auto& kick = runner.track (0);
    auto& hats = runner.track (2);
    const auto hatRange = hats.dice.stepsRange;
    std::set<std::vector<bool>> hatPatterns;

    for (int roll = 0; roll < 20; ++roll)
    {
        kick.randomizeAll (false);
        hats.randomizeAll (false);

        for (int s = 0; s < 16; ++s)
            EXPECT_EQ (kick.steps[(size_t) s].active, s % 4 == 0) << "kick step " << s;

        std::vector<bool> pattern;
        for (int s = 0; s < 16; ++s)
            pattern.push_back (hats.steps[(size_t) s].active);
        hatPatterns.insert (pattern);
        const auto count = activeSteps (hats, 16);
        EXPECT_TRUE (count >= hatRange.getStart() && count <= hatRange.getEnd()) << count;
    }
    EXPECT_GT (hatPatterns.size(), 5u);
}

namespace
{
/** Loads a preset file whole, as a double click in the library does, and waits until its samples sound. */
bool loadAndWait (GxProcessorRunner& runner, const juce::String& identifier)
{
    runner.processor->manager.getPresetManager().loadPreset (identifier, GxPresetManager::LoadingMode::full);
    return gxPumpUntil (
        [&]
        {
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                if (! runner.track (t).hasLoadedSample())
                    return false;
            return true;
        },
        30000);
}
} // namespace

TEST (GxFactoryPresetRenderTest, EveryPresetExportsALoudLoopThatDoesNotClip)
{
    ASSERT_GT (GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size()).written, 64);
    GxProcessorRunner runner (true);
    runner.prepare (48000.0, 512);
    auto& library = runner.processor->manager.getPresetManager();

    // GX_KEEP_RENDERS names a folder that keeps the loops, for listening.
    const juce::File keep (juce::SystemStats::getEnvironmentVariable ("GX_KEEP_RENDERS", {}));
    GxTempFolder scratch;

    for (const auto& identifier : library.factoryPresets)
    {
        if (identifier == "FZero State")
            continue;
        SCOPED_TRACE (identifier.toStdString());
        ASSERT_TRUE (loadAndWait (runner, identifier));

        const auto file = scratch / "loop.wav";
        std::optional<bool> finished;
        runner.processor->manager.exportToAudioFile (0, file, [&] (bool ok) { finished = ok; });
        ASSERT_TRUE (gxPumpUntil ([&] { return finished.has_value(); }, 60000));
        ASSERT_TRUE (*finished);

        const auto loop = GxKitAnalysis::read (file);
        const auto level = juce::Decibels::gainToDecibels (GxKitAnalysis::peak (loop.samples));
        EXPECT_LT (level, -0.1f) << "the mix clips";
        EXPECT_GT (level, -12.0f) << "the mix is too quiet";

        if (keep.isDirectory())
            (void) file.copyFileTo (keep.getChildFile (identifier.substring (1) + ".wav"));
    }
}

//==============================================================================
TEST (GxFactoryFirstStartTest, ZeroStateLoadsTheKitAndAClickedStepSounds)
{
    // The test's home is fresh: this is a first start.
    const auto report = GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size());
    ASSERT_GT (report.written, 64);

    GxProcessorRunner runner (true);
    auto& library = runner.processor->manager.getPresetManager();
    library.loadDefaultPreset();
    EXPECT_EQ (library.loadedPreset, "FZero State");

    ASSERT_TRUE (gxPumpUntil (
        [&]
        {
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                if (! runner.track (t).hasLoadedSample())
                    return false;
            return true;
        },
        30000));

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_TRUE (juce::File (runner.track (t).sample.getFilePath())
                         .isAChildOf (GxStorage::getInstance().factorySamplesFolder));

    runner.prepare (48000.0, 512);
    const auto silent = runner.render (4800, 512);
    EXPECT_EQ (silent.getMagnitude (0, 0, 4800), 0.0f);

    runner.activateSteps (0, 1);
    runner.playhead().setPlaying (true);
    const auto played = runner.render (4800, 512);
    EXPECT_GT (played.getMagnitude (0, 0, 4800), 0.1f);
}
