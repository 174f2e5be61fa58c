#pragma once

#include "core/GxThreadPool.h"
#include "library/GxPresetManager.h"

/** Writes one pack to an archive: the picture, the preset files, each sample they use once under a name no other
    sample of the pack has (letter case ignored), and the descriptor "pack.gxx" last, every entry stored
    uncompressed. Works on its own copy of the pack, so later edits do not touch a running export. Runs on the pool,
    named "export-pack"; the pool deletes it. */
class GxPresetManager::ExportPackJob final : public GxThreadPool::Job
{
public:
    ExportPackJob (GxPresetManager& owner, const Pack& pack, const juce::File& target,
                   std::function<void()> onFinished);

    JobStatus runJob() override;

    /** Builds the whole archive of the pack into the stream; false when any read or write failed, the archive
        outgrew the zip format's 32-bit sizes, or the running pool job was asked to stop. Any thread. */
    [[nodiscard]] bool writeArchive (juce::OutputStream& out);

private:
    struct Archive;

    // The steps of writeArchive. addPresets gives false when the job was asked to stop.
    void addImage (Archive& archive, juce::XmlElement& root) const;
    bool addPresets (Archive& archive, juce::XmlElement& presetsElement);
    /** The index in the archive's sample list of the sample a preset stores, -1 for none or one that is no audio. */
    static int sampleIndex (Archive& archive, const juce::String& storedPath);
    static void addSamples (Archive& archive, juce::XmlElement& samplesElement);

    GxPresetManager& owner;
    const Pack pack;
    const juce::File target;
    std::function<void()> onFinished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPackJob)
};
