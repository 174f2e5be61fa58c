/*
 * Checks the sounds and presets embedded in the factory archive against measured limits. The
 * fixture tests install the archive into temporary folders, then measure the WAV files, compare
 * them with what the generator renders, and load the presets into an engine to read their steps.
 * The later tests install into the default home instead, so they run only in a process of their
 * own and must install before they build a processor. They go on through the engine: load a
 * preset, pump until its samples are in, export or render, and measure the result. Folder and
 * sound names tie the parts together, so a renamed sound or folder has to be renamed here too.
 */
#include "engine/GxProcessorHarness.h"
#include "factory/GxKitAnalysis.h"
#include "support/GxTestSupport.h"

#include "GxFactoryArchive.h"
#include "GxKitSynth.h"
#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "library/packs/GxFactoryContent.h"
#include "library/presets/GxPresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace
{
/** The embedded archive, installed into folders of the test's own. */
class GxFactoryKitTest : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so the installation runs again before each
    // one. A failed ASSERT in here keeps the test body from running.
    void SetUp() override
    {
        const auto report = GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size(),
                                                              music.getFile(), data.getFile());
        ASSERT_EQ (report.failed, 0);
        ASSERT_GT (report.written, 0);
    }

    juce::File samplesFolder() const { return music / "Factory Samples"; }

    // Searches the sound folders recursively and sorts, because the file system promises no order.
    // An empty installation gives an empty list, and loops over it then check nothing; the floor
    // on the total in EveryFolderHoldsSoundsUnderPlainNames covers that case.
    juce::Array<juce::File> kit() const
    {
        auto files = samplesFolder().findChildFiles (juce::File::findFiles, true, "*.wav");
        files.sort();
        return files;
    }

    // Looks in the one folder only, unlike kit(), which goes down into subfolders.
    juce::Array<juce::File> presets() const
    {
        auto files = (data / "Presets/Factory").findChildFiles (juce::File::findFiles, false, "*.gxp");
        files.sort();
        return files;
    }

    // The samples go under music and the presets under data. Presets name their samples relative
    // to music, for example "Factory Samples/Kicks/...".
    GxTempFolder music, data;
};
} // namespace

TEST_F (GxFactoryKitTest, EverySoundMeetsTheQualityFloor)
{
    // A converter reproduces the wave between the samples too: its peak, not the samples', must leave a decibel.
    const auto ceiling = juce::Decibels::decibelsToGain (-1.0f);
    // As gains, the floor is 0.1 and the ceiling above about 0.891. The floor is held against the
    // sample peak, the ceiling against the true peak.
    const auto quietest = juce::Decibels::decibelsToGain (-20.0f);

    for (const auto& file : kit())
    {
        SCOPED_TRACE (file.getRelativePathFrom (samplesFolder()).toStdString());
        const auto audio = GxKitAnalysis::read (file);
        const auto& s = audio.samples;
        // An ASSERT leaves the whole test, so an empty sound also ends the checks of the files
        // after it. The EXPECTs below carry on and report all that is wrong with a sound.
        ASSERT_FALSE (s.empty());

        EXPECT_EQ (audio.sampleRate, 48000.0);
        EXPECT_EQ (audio.bitsPerSample, 24);
        EXPECT_EQ (audio.channels, 1);
        EXPECT_LE (GxKitAnalysis::truePeak (s), ceiling) << GxKitAnalysis::truePeak (s);
        EXPECT_GE (GxKitAnalysis::peak (s), quietest) << GxKitAnalysis::peak (s);
        // A constant offset can lean either way, hence the absolute value; 0.001 is 60 dB below
        // full scale.
        EXPECT_LT (std::abs (GxKitAnalysis::mean (s)), 0.001);
        // 48 samples make one millisecond only at the 48000 Hz expected above.
        EXPECT_LT (GxKitAnalysis::onset (s), 48) << "onset after the first millisecond";
        EXPECT_LT (GxKitAnalysis::tailPeak (s, 48), juce::Decibels::decibelsToGain (-60.0f)) << "audible at the end";

        // The parent folder decides which spectral check applies; sounds outside the kick and hat
        // folders get neither.
        const auto folder = file.getParentDirectory().getFileName();
        if (folder == "Kicks")
        {
            EXPECT_GE (GxKitAnalysis::energyShare (s, 48000.0, 0.0, 150.0), 0.4);
        }
        if (folder == "Closed Hats" || folder == "Open Hats")
        {
            // 24000 Hz is half the sample rate, so the band reaches from 4 kHz to the top of the
            // spectrum.
            EXPECT_GE (GxKitAnalysis::energyShare (s, 48000.0, 4000.0, 24000.0), 0.4);
        }
    }
}

namespace
{
/** The measures of one folder of the kit, sound by sound, in file-name order. */
struct GxKitFolderMeasures
{
    // The name at index i belongs to the values at index i in the vectors below, so nothing here
    // may be sorted or filtered on its own.
    juce::StringArray names;
    std::vector<double> loudness, body, mids, decayMs, darkening, bestMatch;
    std::vector<std::vector<double>> profiles;

    // Takes the values by copy, because sorting the original would break its match with names. Of
    // 1, 2, 9 the middle index is 1 and counts twice, giving 2; of 1, 2, 4, 9 the entries at 2 and
    // 1 average to 3. An empty list gives 0 without being indexed.
    double median (std::vector<double> values) const
    {
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.empty() ? 0.0 : 0.5 * (values[middle] + values[values.size() % 2 == 1 ? middle : middle - 1]);
    }

    // The name must stand in names exactly, without the file extension, since the index found is
    // used unchecked.
    double of (const std::vector<double>& values, const juce::String& name) const
    {
        return values[(size_t) names.indexOf (name)];
    }
};

// Works in two passes: the first measures each file by itself, the second compares the profiles,
// which needs all of them gathered. An empty folder gives empty vectors, whose medians are 0.
GxKitFolderMeasures measureKitFolder (const juce::File& folder)
{
    GxKitFolderMeasures m;
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();
    for (const auto& file : files)
    {
        const auto audio = GxKitAnalysis::read (file);
        const auto& s = audio.samples;
        m.names.add (file.getFileNameWithoutExtension());
        m.loudness.push_back (GxKitAnalysis::hitLoudness (s, audio.sampleRate));
        m.body.push_back (GxKitAnalysis::bandVersusLoudest (s, audio.sampleRate, 60.0, 200.0));
        m.mids.push_back (GxKitAnalysis::bandVersusLoudest (s, audio.sampleRate, 200.0, 1000.0));
        // decayTime answers in seconds and the limits are in milliseconds, so 0.15 becomes 150.
        m.decayMs.push_back (1000.0 * GxKitAnalysis::decayTime (s, audio.sampleRate));
        m.darkening.push_back (GxKitAnalysis::darkening (s, audio.sampleRate));
        m.profiles.push_back (GxKitAnalysis::semitoneProfile (s, audio.sampleRate));
    }
    for (size_t i = 0; i < m.profiles.size(); ++i)
    {
        // A sound is not compared with itself, as that would be a perfect match and hide the
        // others. The only sound of a folder keeps 0.
        double best = 0;
        for (size_t j = 0; j < m.profiles.size(); ++j)
            if (i != j)
                best = std::max (best, GxKitAnalysis::similarity (m.profiles[i], m.profiles[j]));
        m.bestMatch.push_back (best);
    }
    return m;
}
} // namespace

TEST_F (GxFactoryKitTest, EachFolderIsOneLoudness)
{
    // Swapping a sound for another of its folder keeps the mix: the loudest 400 ms of each, K-weighted.
    for (const auto& folder : GxKitSynth::folders())
    {
        SCOPED_TRACE (folder.toStdString());
        const auto m = measureKitFolder (samplesFolder().getChildFile (folder));
        // The folder's own median is the reference, so folders may differ in loudness from one
        // another. With a median of -14, sounds from -15.5 to -12.5 pass, which puts two sounds of
        // a folder at most 3 dB apart.
        const auto median = m.median (m.loudness);
        for (size_t i = 0; i < m.loudness.size(); ++i)
            EXPECT_NEAR (m.loudness[i], median, 1.5) << m.names[(int) i];
    }
}

TEST_F (GxFactoryKitTest, DrumsHaveTheirBodyAndEndInTime)
{
    // The median limits describe the folder as a whole, while the longest decay binds each sound
    // in it. A few snares may ring past 150 ms, but none past 250.
    struct Case
    {
        const char* folder;
        double medianDecayMs, longestDecayMs;
        double medianBody; // 60-200 Hz against the loudest band, in dB; -200 asks nothing
    };
    const Case cases[] = {
        { "Snares", 150.0, 250.0, -6.0 },  // a tuned head under a shorter burst of wires
        { "Claps", 100.0, 150.0, -200.0 }, // separate bursts and a short room
        { "Kicks", 200.0, 800.0, -3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const auto m = measureKitFolder (samplesFolder().getChildFile (c.folder));
        EXPECT_LE (m.median (m.decayMs), c.medianDecayMs);
        for (size_t i = 0; i < m.decayMs.size(); ++i)
            EXPECT_LE (m.decayMs[i], c.longestDecayMs) << m.names[(int) i];
        EXPECT_GE (m.median (m.body), c.medianBody);
    }

    // These three kicks promise shortness by name, so they get 150 ms instead of the 800 allowed
    // to a single kick above.
    const auto kicks = measureKitFolder (samplesFolder().getChildFile ("Kicks"));
    for (const auto* shortKick : { "Kick 02 Punchy", "Kick 04 Tight", "Kick 07 Clicky" })
        EXPECT_LE (kicks.of (kicks.decayMs, shortKick), 150.0) << shortKick;
}

TEST_F (GxFactoryKitTest, HatsAndCymbalsRingEachTheirOwnWay)
{
    for (const auto* folder : { "Closed Hats", "Open Hats", "Cymbals" })
    {
        SCOPED_TRACE (folder);
        const auto m = measureKitFolder (samplesFolder().getChildFile (folder));

        // Even allowing two octaves of transposition, the closest other sound of the folder has a shape of its own.
        EXPECT_LE (m.median (m.bestMatch), 0.95);
        // The limit for a single sound is looser than the one for the median: a few near
        // neighbours are accepted as long as the folder as a whole stays varied.
        for (size_t i = 0; i < m.bestMatch.size(); ++i)
            EXPECT_LT (m.bestMatch[i], 0.985) << m.names[(int) i];
    }

    const auto open = measureKitFolder (samplesFolder().getChildFile ("Open Hats"));
    const auto classic = (size_t) open.names.indexOf ("Open Hat 01 Classic");
    const auto longHat = (size_t) open.names.indexOf ("Open Hat 02 Long");
    // Compares this pair directly, because bestMatch keeps only the highest similarity and not
    // which sound it came from. The limit is also tighter than the 0.985 above.
    EXPECT_LT (GxKitAnalysis::similarity (open.profiles[classic], open.profiles[longHat]), 0.95);
    EXPECT_LE (open.median (open.darkening), 0.9) << "the highs of open hats outlast their body";

    // Cymbals keep their mids, and darken as they decay.
    const auto cymbals = measureKitFolder (samplesFolder().getChildFile ("Cymbals"));
    EXPECT_GE (cymbals.median (cymbals.mids), -20.0);
    // Lower means the highs fade sooner, so cymbals are held to a stronger darkening than the 0.9
    // of open hats.
    EXPECT_LE (cymbals.median (cymbals.darkening), 0.7);
}

TEST_F (GxFactoryKitTest, EveryFolderHoldsSoundsUnderPlainNames)
{
    std::map<juce::String, int> perFolder;
    for (const auto& file : kit())
    {
        // The map creates a folder's count at 0 on first use, so no folder has to be entered
        // beforehand.
        ++perFolder[file.getParentDirectory().getFileName()];
        // "Kick 03 Deep.wav": words, a two-digit number, maybe more words.
        const auto words = juce::StringArray::fromTokens (file.getFileNameWithoutExtension(), " ", {});
        // "Kick 03 Deep" splits into "Kick", "03" and "Deep", and "03" satisfies the check. "Kick
        // 3" and "Kick 003" would fail, since the number must be exactly two characters long.
        const auto numbered =
            std::any_of (words.begin(), words.end(),
                         [] (const juce::String& w) { return w.length() == 2 && w.containsOnly ("0123456789"); });
        EXPECT_TRUE (numbered) << file.getFileName();
        EXPECT_EQ (file.getFileName().trim(), file.getFileName());
    }

    int total = 0;
    for (const auto& folder : GxKitSynth::folders())
    {
        // Looking up a folder without sounds adds it with a count of 0, so a missing folder fails
        // here.
        EXPECT_GE (perFolder[folder], 3) << folder;
        total += perFolder[folder];
    }
    // After the loop the map holds all the folders the generator names, so a greater size means
    // sounds lie in a folder it does not know.
    EXPECT_EQ (perFolder.size(), (size_t) GxKitSynth::folders().size());
    EXPECT_GE (total, 64);
}

TEST_F (GxFactoryKitTest, NoTwoSoundsAlike)
{
    std::map<std::vector<int>, juce::String> seen;
    for (const auto& file : kit())
    {
        const auto audio = GxKitAnalysis::read (file);
        // emplace leaves an existing entry alone and returns its position, so on a clash the
        // message can name the earlier sound as well. Only equal fingerprints clash.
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

        // Whole files are compared, header included. The first comparison shows that rendering is
        // repeatable, the second that the archive holds what the generator makes now; a change to
        // the synthesis therefore fails here until the archive carries the new bytes.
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
// Counts only the steps before length; active steps beyond it are left out. The length must not
// exceed the track's step array.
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
            // The sample paths are checked in the document itself, because this test does not wait
            // for the engine to load them.
            const auto path = root->getStringAttribute ("s" + juce::String (t));
            EXPECT_TRUE (path.startsWith ("Factory Samples/")) << path;
            EXPECT_TRUE (music.getFile().getChildFile (path).existsAsFile()) << path;
        }

        // A new processor for each preset keeps steps and tempo of the one before from counting
        // here.
        GxProcessorRunner runner (true);
        runner.processor->manager.loadStateFromXml (root.get(), true);
        const auto length = runner.processor->manager.sequenceLength.load();
        const auto tempo = runner.playhead().tempo.load();
        int tracksPlaying = 0;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            tracksPlaying += activeSteps (runner.track (t), length) > 0 ? 1 : 0;

        // This preset is meant to be empty, so it leaves before the tempo and tag checks. Its
        // sample paths have been checked by then.
        if (name == "Zero State")
        {
            EXPECT_EQ (tracksPlaying, 0);
            continue;
        }
        EXPECT_GE (tracksPlaying, 6);
        EXPECT_TRUE (tempo >= 70.0 && tempo <= 180.0) << tempo;
        for (const auto* tag : { "t0", "t1", "t2" })
        {
            // A missing attribute reads as 0, so this also demands that all three tags are
            // present.
            EXPECT_GT (root->getIntAttribute (tag), 0);
            tagsUsed.insert (root->getIntAttribute (tag));
        }
    }
    // The set keeps a tag once however many presets carry it, so this counts different tags across
    // the whole collection.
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
    // Copied before the first roll, so the counts are held against the range the preset came with.
    const auto hatRange = hats.dice.stepsRange;
    std::set<std::vector<bool>> hatPatterns;

    for (int roll = 0; roll < 20; ++roll)
    {
        // The preset is not loaded again between rolls, so each roll starts from what the last one
        // left behind.
        kick.randomizeAll (false);
        hats.randomizeAll (false);

        // The kick must keep exactly steps 0, 4, 8 and 12: losing one of them fails, and so does
        // gaining another.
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
    // Samples arrive only while messages are pumped, so the call is followed by a wait for all
    // tracks. The result is false if they are not in within the time limit.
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
    // The factory content goes into a fresh home, as at a first start.
    if (! gxRunsInProcessOfItsOwn())
        return;

    // Installed before the processor is built, since an engine started in an empty home writes a
    // default preset of its own.
    ASSERT_GT (GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size()).written, 64);
    GxProcessorRunner runner (true);
    runner.prepare (48000.0, 512);
    auto& library = runner.processor->manager.getPresetManager();

    // GX_KEEP_RENDERS names a folder that keeps the loops, for listening.
    const juce::File keep (juce::SystemStats::getEnvironmentVariable ("GX_KEEP_RENDERS", {}));
    GxTempFolder scratch;

    for (const auto& identifier : library.factoryPresets)
    {
        // Without an active step this preset would export silence and fail the lower level limit.
        if (identifier == "FZero State")
            continue;
        SCOPED_TRACE (identifier.toStdString());
        ASSERT_TRUE (loadAndWait (runner, identifier));

        const auto file = scratch / "loop.wav";
        // Stays empty until the callback runs, which tells an export still under way from one that
        // failed.
        std::optional<bool> finished;
        runner.processor->manager.exportToAudioFile (0, file, [&] (bool ok) { finished = ok; });
        ASSERT_TRUE (gxPumpUntil ([&] { return finished.has_value(); }, 60000));
        ASSERT_TRUE (*finished);

        const auto loop = GxKitAnalysis::read (file);
        // The limits of -0.1 and -12 dB correspond to peaks of about 0.989 and 0.251.
        const auto level = juce::Decibels::gainToDecibels (GxKitAnalysis::peak (loop.samples));
        EXPECT_LT (level, -0.1f) << "the mix clips";
        EXPECT_GT (level, -12.0f) << "the mix is too quiet";

        // Copies only into a folder that already exists, and a failed copy does not fail the test.
        // Dropping the identifier's first letter turns "FHouse Classic" into "House Classic.wav".
        if (keep.isDirectory())
            (void) file.copyFileTo (keep.getChildFile (identifier.substring (1) + ".wav"));
    }
}

namespace
{
/** One export of the loaded preset (0 the mix, 1..8 one track) measured as K-weighted loudness, in LUFS. */
std::optional<double> exportedLoudness (GxProcessorRunner& runner, juce::uint8 track, const juce::File& file)
{
    std::optional<bool> finished;
    runner.processor->manager.exportToAudioFile (track, file, [&] (bool ok) { finished = ok; });
    // The order matters: the result is read only once it is known to be there. A timeout and a
    // failed export both give no value.
    if (! gxPumpUntil ([&] { return finished.has_value(); }, 60000) || ! *finished)
        return std::nullopt;
    const auto loop = GxKitAnalysis::read (file);
    return GxKitAnalysis::loudness (loop.channelData, loop.sampleRate);
}

/** The kit folder of the sample a track plays: "Kicks", "Snares", ... */
juce::String kitFolderOf (GxProcessorRunner& runner, int track)
{
    // Reads the folder from the path of the loaded sample, so the samples must have been loaded
    // first.
    return juce::File (runner.track (track).sample.getFilePath()).getParentDirectory().getFileName();
}
} // namespace

TEST (GxFactoryPresetRenderTest, EveryPresetKeepsItsBackbeatUpFrontAndEveryTrackHeard)
{
    // The factory content goes into a fresh home, as at a first start.
    if (! gxRunsInProcessOfItsOwn())
        return;

    ASSERT_GT (GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size()).written, 64);
    GxProcessorRunner runner (true);
    runner.prepare (48000.0, 512);
    auto& library = runner.processor->manager.getPresetManager();
    GxTempFolder scratch;
    std::optional<double> quietest, loudest;

    for (const auto& identifier : library.factoryPresets)
    {
        if (identifier == "FZero State")
            continue;
        SCOPED_TRACE (identifier.toStdString());
        ASSERT_TRUE (loadAndWait (runner, identifier));

        // The mix is measured before the tracks, because their levels are judged relative to it.
        const auto mix = exportedLoudness (runner, 0, scratch / "mix.wav");
        ASSERT_TRUE (mix.has_value());
        // The first preset sets both extremes, and later ones can only widen the span.
        quietest = std::min (quietest.value_or (*mix), *mix);
        loudest = std::max (loudest.value_or (*mix), *mix);

        // Shares of the mix, in dB: the kick's, the loudest snare's or clap's, and each rim's.
        std::optional<double> kick, backbeat;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            // Tracks count from 1 in an export, where 0 stands for the mix.
            const auto level = exportedLoudness (runner, (juce::uint8) (t + 1), scratch / "track.wav");
            ASSERT_TRUE (level.has_value());
            // Both levels are logarithmic, so the difference is the share in dB: a track at -20 in
            // a mix at -14 has a share of -6.
            const auto share = *level - *mix;
            const auto folder = kitFolderOf (runner, t);
            const auto name = juce::File (runner.track (t).sample.getFilePath()).getFileNameWithoutExtension();
            EXPECT_GT (share, -40.0) << "track " << t + 1 << " (" << name << ") is silent";

            // Only the first track with a kick counts, whereas the backbeat below takes the
            // loudest of its tracks. The -200 there merely lets the first share win.
            if (folder == "Kicks" && ! kick.has_value())
                kick = share;
            if (folder == "Snares" || folder == "Claps")
                backbeat = std::max (backbeat.value_or (-200.0), share);
            if (name.startsWith ("Rim"))
            {
                EXPECT_GT (share, -18.0) << "the rim on track " << t + 1 << " is buried";
            }
        }

        // Presets lacking a kick or a snare or clap have nothing to compare and pass. Otherwise
        // neither side may stand more than 6 dB above the other.
        if (kick.has_value() && backbeat.has_value())
        {
            EXPECT_LE (std::abs (*backbeat - *kick), 6.0) << "kick " << *kick << " dB, snare or clap " << *backbeat;
        }
    }
    // Both stay empty if no preset was measured, so an empty library fails here.
    ASSERT_TRUE (quietest.has_value() && loudest.has_value());
    EXPECT_LE (*loudest - *quietest, 4.0) << "the presets span " << *quietest << " to " << *loudest << " LUFS";
}

//==============================================================================
TEST (GxFactoryFirstStartTest, ZeroStateLoadsTheKitAndAClickedStepSounds)
{
    // In a fresh home this is a first start. An engine built there before the factory content would have written a
    // default preset of its own, which the installation then keeps.
    if (! gxRunsInProcessOfItsOwn())
        return;

    const auto report = GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size());
    ASSERT_GT (report.written, 64);

    GxProcessorRunner runner (true);
    auto& library = runner.processor->manager.getPresetManager();
    library.loadDefaultPreset();
    // The identifier is the preset's name with an "F" in front, the form that factoryPresets uses
    // as well.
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

    // Having samples loaded is not enough: they must come from the installed kit.
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_TRUE (juce::File (runner.track (t).sample.getFilePath())
                         .isAChildOf (GxStorage::getInstance().factorySamplesFolder));

    runner.prepare (48000.0, 512);
    // Rendered before a step is set or playback starts, this must be exact silence, so the sound
    // below can only come from what is switched on in between.
    const auto silent = runner.render (4800, 512);
    EXPECT_EQ (silent.getMagnitude (0, 0, 4800), 0.0f);

    runner.activateSteps (0, 1);
    runner.playhead().setPlaying (true);
    // 4800 samples are a tenth of a second at 48000 Hz, so the step must be heard almost at once.
    const auto played = runner.render (4800, 512);
    EXPECT_GT (played.getMagnitude (0, 0, 4800), 0.1f);
}
