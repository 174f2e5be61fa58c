#pragma once

#include "core/GxFileNames.h"
#include "core/GxThreadPool.h"
#include "library/GxPresetManager.h"

#include <memory>
#include <vector>

class GxZipFile;

/** Imports a pack archive in two runs on the pool, each handing over to the message thread: the first reads and
    checks the descriptor; the message thread then refuses a pack name in use (or being imported) and otherwise
    starts the second, which unpacks the picture, the samples and the presets. The message thread finally updates
    the library. Nothing of the library is touched off the message thread. Named "import-pack"; the pool deletes
    it.

    An import never replaces anything: a sample or picture whose name is taken either is the same file already
    there, which is used again, or gets a numbered name; a preset whose name is taken gets a numbered name, and one
    named like a factory preset stands for that factory preset. An import that cannot write a file, or is stopped,
    removes every file it wrote (never one it found and used again) and adds no pack. Parts that the archive holds
    damaged, too large or not at all are left out and named in a popup once the pack is added. */
class GxPresetManager::ImportPackJob final : public GxThreadPool::Job
{
public:
    /** What the runs hand each other. */
    struct State;

    /** Queues the first run for the archive. Message thread. */
    static void start (GxPresetManager& owner, const juce::URL& archive);

    ImportPackJob (GxPresetManager& owner, std::shared_ptr<State> state);
    ~ImportPackJob() override;

    JobStatus runJob() override;

private:
    class EarlierFiles;

    /** How a step of unpack ended. */
    enum class Outcome
    {
        done,
        notWritten, ///< a file could not be written: the import is refused whole
        stopped
    };

    void readDescriptor();
    void unpack();

    // The steps of unpack.
    Outcome unpackImage();
    Outcome unpackSamples (std::vector<juce::File>& unpackedSamples);
    Outcome writePresets (const std::vector<juce::File>& unpackedSamples);

    /** Puts the entry into the folder as fileName, made unique, unless a file that was there before the import
        already holds its bytes, which is then used. placed is the file, or invalid when the entry is unusable. */
    Outcome place (int entry, const EarlierFiles& earlier, GxFileNames::UniqueNames& names,
                   const juce::String& fileName, juce::File& placed);

    /** The preset of the entry for the descriptor's "P" number index, pointed at the unpacked samples; null when the
        entry is missing, too large or no preset. */
    std::unique_ptr<juce::XmlElement> readPresetEntry (int index, const juce::XmlElement& description,
                                                       const std::vector<juce::File>& unpackedSamples);
    /** The name the preset takes: its own when no preset, factory preset or file holds it in any letter case,
        otherwise that name with the first free number. */
    juce::String freeName (const juce::String& name) const;
    bool isFreeName (const juce::String& name) const;
    Outcome writePreset (const juce::XmlElement& preset, const juce::String& name);

    /** Message thread. */
    static void descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void notWritten (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void forgetWrittenPresets (GxPresetManager& owner, const State& state);
    static void failed (GxPresetManager& owner);

    GxPresetManager& owner;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportPackJob)
};
