// Builds the factory content in the build folder: synthesizes the drum kit, writes the factory presets through the
// engine's own state writer, and packs both into the archive the program carries.
//
// Usage: gx_factory_content <output folder>
// Writes <output>/Music/Factory Samples/..., <output>/Data/Presets/Factory/... and <output>/FactoryContent.zip.

#include "GxFactoryPresets.h"
#include "GxKitSynth.h"

#include "core/GxGlobal.h"
#include "core/GxLook.h"
#include "engine/GxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
using GxFactoryPresets::Role;

// Eight one-shots that each peak at -1 dBFS sum far above full scale: the table gives each track's balance, and this
// scales the whole mix down so that the busiest bars of a preset still leave room.
constexpr float mixHeadroom = 0.5f;

// Zip entries carry a time; a fixed one keeps the archive's bytes a function of its content alone.
const juce::Time archiveTime (2024, 0, 1, 0, 0);

/** The engine writes its scratch files (the default preset, the library index) into a home of its own. */
void useScratchHome()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/gxfactory-XXXXXX";
    std::string path = pattern.toStdString();
    if (mkdtemp (path.data()) == nullptr)
        std::abort();
    setenv ("HOME", path.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");
}

bool writeKit (const juce::File& samplesFolder)
{
    for (const auto& sound : GxKitSynth::catalogue())
    {
        const auto file = samplesFolder.getChildFile (sound.folder).getChildFile (sound.name + ".wav");
        if (! GxKitSynth::writeWav (GxKitSynth::renderFinished (sound), file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }
    }
    return true;
}

GxTrackBase::Step stepFor (char symbol)
{
    GxTrackBase::Step step;
    step.active = symbol != '.';
    step.volume = symbol == 'X' ? 127 : (symbol == 'o' ? 72 : (symbol == 'r' ? 92 : 104));
    step.density = symbol == 'r' ? 1 : 0;
    return step;
}

int countHits (const char* pattern)
{
    int hits = 0;
    for (auto* c = pattern; *c != 0; ++c)
        hits += *c != '.' ? 1 : 0;
    return hits;
}

/** The randomiser of one track: what its role lets the dice change, and within which ranges. */
void setDice (GxDice& dice, Role role, int hits, int length)
{
    const auto locksPattern = hits > 0 && (role == Role::anchor || role == Role::backbeat);
    dice.setLockSteps (locksPattern);
    dice.setLockDensity (locksPattern);
    dice.storeLockPitch (role != Role::hats);
    dice.setLockPan (role == Role::anchor || role == Role::backbeat);

    // An empty track (the start-up kit) gets the count a first roll of its role should play.
    const std::array<juce::Range<int>, 5> emptyCounts { { { 3, 5 }, { 2, 3 }, { 6, 10 }, { 2, 4 }, { 1, 2 } } };
    const auto widen = [&] (int below, int above)
    { return juce::Range<int> (std::max (1, hits - below), std::min (length, hits + above)); };
    const juce::Range<int> counts[] = { widen (0, 0), widen (0, 0), widen (3, 4), widen (2, 2), widen (1, 2) };
    dice.setSteps (hits == 0 ? emptyCounts[(size_t) role] : counts[(int) role]);

    const juce::Range<int> volumes[] = { { 110, 127 }, { 96, 127 }, { 55, 115 }, { 65, 120 }, { 70, 115 } };
    dice.setVolume (volumes[(int) role]);
    dice.setDensity (role == Role::hats ? juce::Range<int> (0, 2) : juce::Range<int> (0, role == Role::fill ? 3 : 1));
    dice.setDenseSteps (role == Role::hats ? 2 : (role == Role::anchor ? 0 : 1));
    dice.setPitch ({ 58, 62 });
    dice.setPan (role == Role::hats || role == Role::groove ? juce::Range<int> (-12, 12) : juce::Range<int> (0, 0));
    dice.setFlam ({ 12, 34 });
    dice.setFlamSteps (role == Role::backbeat ? 1 : 0);
}

bool applyPreset (GxProcessor& processor, const GxFactoryPresets::Preset& preset)
{
    auto& manager = processor.manager;
    processor.playhead.tempo = preset.tempo;
    manager.setSequenceLength ((juce::uint8) preset.length);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        const auto& def = preset.tracks[(size_t) t];
        if ((int) std::strlen (def.pattern) != preset.length)
        {
            std::cerr << preset.name << ": track " << t + 1 << " has a pattern of the wrong length\n";
            return false;
        }

        auto& track = manager.getTrack (t);
        track.setRange ({ 0, (juce::uint8) (preset.length - 1) }, true);
        for (int s = 0; s < preset.length; ++s)
            track.setStep ((juce::uint8) s, stepFor (def.pattern[s]));
        track.setVolume (def.volume * mixHeadroom);
        track.setPan ((juce::int8) def.pan);
        track.setShuffle (preset.shuffle);
        setDice (track.dice, def.role, countHits (def.pattern), preset.length);
    }
    return true;
}

bool writePreset (const GxFactoryPresets::Preset& preset, const juce::File& folder)
{
    GxProcessor processor;
    if (! applyPreset (processor, preset))
        return false;

    juce::XmlElement root (GxGlobal::presetXmlTag);
    processor.manager.saveStateToXml (&root, true);
    // The pitches play the kit as synthesized; the MIDI edition sends each track's own note in their place.
    root.setAttribute (GxGlobal::samplePitchesAttribute, 1);

    // The samples are named below the music root, where the program puts the kit.
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        root.setAttribute ("s" + juce::String (t),
                           "Factory Samples/" + juce::String (preset.tracks[(size_t) t].sound) + ".wav");

    for (size_t i = 0; i < 3; ++i)
    {
        const auto tag = i < preset.tags.size() ? GxLook::presetTags.indexOf (preset.tags[i]) : 0;
        if (tag < 0)
        {
            std::cerr << preset.name << ": unknown tag " << preset.tags[i] << "\n";
            return false;
        }
        root.setAttribute ("t" + juce::String ((int) i), tag);
    }

    const auto file = folder.getChildFile (juce::String (preset.name) + ".gxp");
    return folder.createDirectory().wasOk() && (! file.exists() || file.deleteFile()) && root.writeTo (file);
}

bool writeArchive (const juce::File& root, const juce::File& archive)
{
    juce::Array<juce::File> files;
    for (const auto* top : { "Music", "Data" })
    {
        auto found = root.getChildFile (top).findChildFiles (juce::File::findFiles, true);
        found.sort();
        files.addArray (found);
    }

    // Stored, not deflated: audio shrinks by a tenth at most, and inflating would be most of a first start's work.
    juce::ZipFile::Builder builder;
    for (const auto& file : files)
        builder.addEntry (new juce::FileInputStream (file), 0, file.getRelativePathFrom (root), archiveTime);

    archive.deleteFile();
    juce::FileOutputStream out (archive);
    return out.openedOk() && builder.writeToStream (out, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: gx_factory_content <output folder>\n";
        return 2;
    }

    useScratchHome();
    // The presets are the standalone program's: no plug-in-only settings in them.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    output.getChildFile ("Music").deleteRecursively();
    output.getChildFile ("Data").deleteRecursively();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        const auto kitOk = writeKit (output.getChildFile ("Music/Factory Samples"));
        auto presetsOk = kitOk;
        for (const auto& preset : GxFactoryPresets::all())
            presetsOk = presetsOk && writePreset (preset, output.getChildFile ("Data/Presets/Factory"));

        if (! presetsOk || ! writeArchive (output, output.getChildFile ("FactoryContent.zip")))
            result = 1;
    }

    juce::File (juce::String (getenv ("HOME"))).deleteRecursively();
    return result;
}
