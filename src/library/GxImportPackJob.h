#pragma once

#include "core/GxThreadPool.h"
#include "library/GxPresetManager.h"

#include <memory>
#include <vector>

class GxZipFile;

/** Imports a pack archive in two runs on the pool, each handing over to the message thread: the first reads and
    checks the descriptor; the message thread then refuses a pack name in use (or being imported) and otherwise
    starts the second, which unpacks the picture, the samples and the presets. The message thread finally updates
    the library. Nothing of the library is touched off the message thread. Named "import-pack"; the pool deletes
    it. */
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
    void readDescriptor();
    void unpack();

    // The steps of unpack; those returning bool give false when the job was asked to stop.
    void unpackImage();
    bool unpackSamples (std::vector<juce::File>& unpackedSamples);
    bool writePresets (const std::vector<juce::File>& unpackedSamples);
    /** The preset of the entry for the descriptor's "P" number index, pointed at the unpacked samples; null when the
        entry is missing, too large or no preset. */
    std::unique_ptr<juce::XmlElement> readPresetEntry (int index, const juce::XmlElement& description,
                                                       const std::vector<juce::File>& unpackedSamples);
    /** The name the preset takes: its own, or that name with a number when an earlier preset of the pack took it. */
    juce::String nameInPack (const juce::String& name) const;
    void writePreset (const juce::XmlElement& preset, const juce::String& name);

    /** Message thread. */
    static void descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void failed (GxPresetManager& owner);

    GxPresetManager& owner;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportPackJob)
};
