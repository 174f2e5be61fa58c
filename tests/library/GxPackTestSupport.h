#pragma once

#include "library/GxPresetTestSupport.h"
#include "support/GxSpawnedProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>

/** Adds what the pack tests share to the preset tests: a music folder of their own, samples and presets with
    sample references, waiting for exports and imports, and reading archives with an independent reader. */
class GxPackTest : public GxPresetTest
{
protected:
    GxPackTest() { musicFolder.deleteRecursively(); }

    ~GxPackTest() override
    {
        engine.reset();
        musicFolder.deleteRecursively();
    }

    /** A short WAV file below the music root (or anywhere, for an absolute path). */
    juce::File writeSample (const juce::String& path, int numSamples = 441) const
    {
        const auto file = GxStorage::getInstance().resolveSamplePath (path);
        EXPECT_TRUE (gxWriteSilentWav (file, numSamples)) << path;
        return file;
    }

    /** Saves the current state as the preset, then points its tracks at the given samples (track -> stored path). */
    void savePresetWithSamples (const juce::String& identifier, const std::map<int, juce::String>& samples)
    {
        ASSERT_TRUE (presets().savePreset (identifier, { 1, 2, 3 }));
        const auto file = presets().getPresetFile (identifier);
        auto root = readFile (file);
        ASSERT_NE (root, nullptr);

        for (int t = 0; t < 8; ++t)
            root->removeAttribute ("s" + juce::String (t));
        for (const auto& [track, path] : samples)
            root->setAttribute ("s" + juce::String (track), path);

        ASSERT_TRUE (root->writeTo (file));
    }

    /** Adds a pack of these presets and returns its index. */
    juce::int16 addPack (const juce::String& name, std::initializer_list<const char*> members)
    {
        auto pack = std::make_unique<GxPresetManager::Pack>();
        pack->name = name;
        pack->author = "Author of " + name;
        pack->description = "About " + name;
        for (const auto* member : members)
            pack->presets.insert (member);

        EXPECT_TRUE (presets().addNewPack (pack));
        return (juce::int16) (presets().packs.size() - 1);
    }

    /** Exports and waits; true when the export reported success, false when it queued a popup instead. */
    bool exportPack (juce::int16 index, const juce::File& target)
    {
        auto finished = false;
        const auto popupsBefore = manager().getPopupController().getNumPopups();
        presets().exportPack (index, target, [&finished] { finished = true; });

        EXPECT_TRUE (gxPumpUntil (
            [&] { return finished || manager().getPopupController().getNumPopups() > popupsBefore; }, 20000));
        return finished;
    }

    /** Imports and waits until the import has reported its end; the number of onJobStarted and onJobFinished
        calls are counted. */
    void importPack (const juce::File& archive)
    {
        const auto finishedBefore = jobsFinished;
        presets().onJobStarted = [this] { ++jobsStarted; };
        presets().onJobFinished = [this] { ++jobsFinished; };
        presets().importPack (juce::URL (archive));

        EXPECT_TRUE (gxPumpUntil ([&] { return jobsFinished > finishedBefore; }, 60000));
        // Whatever the import posted besides.
        gxPumpPosted();
    }

    /** The entries of an archive as Python's zip reader sees them: "name compression size" per entry, in order. */
    static juce::StringArray listWithPython (const juce::File& archive)
    {
        GxSpawnedProcess python;
        const juce::String script = "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "assert z.testzip() is None\n"
                                    "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)\n";

        if (! python.start (juce::StringArray { "python3", "-c", script, archive.getFullPathName() }))
            return { "python3 could not be started" };

        const auto output = python.readAllProcessOutput();
        python.waitForProcessToFinish (10000);

        if (python.getExitCode() != 0)
            return { "python3 refused the archive: " + output };

        return juce::StringArray::fromLines (output.trimEnd());
    }

    /** One entry's bytes as Python's zip reader gives them. */
    static juce::String readWithPython (const juce::File& archive, const juce::String& entry)
    {
        GxSpawnedProcess python;
        const juce::String script = "import sys, zipfile\n"
                                    "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n";

        if (! python.start (juce::StringArray { "python3", "-c", script, archive.getFullPathName(), entry }))
            return {};

        return python.readAllProcessOutput();
    }

    /** Every file and folder below the folder, as paths relative to it. The desktop libraries' own cache, which
        they fill whenever they like, is left out. */
    static std::set<juce::String> listAll (const juce::File& folder)
    {
        std::set<juce::String> paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            if (const auto path = entry.getFile().getRelativePathFrom (folder); ! path.startsWith (".cache"))
                paths.insert (path);
        return paths;
    }

    const juce::File musicFolder = GxStorage::getInstance().musicFolder;
    const juce::File importedSamples = GxStorage::getInstance().importedSamplesFolder;
    int jobsStarted = 0;
    int jobsFinished = 0;
};
