#pragma once

#include "core/GxThreadPool.h"
#include "library/GxPresetManager.h"

/** Writes one pack to an archive: the picture, the preset files, each sample they use once, and the descriptor
    "pack.gxx" last, every entry stored uncompressed. Works on its own copy of the pack, so later edits do not touch
    a running export. Runs on the pool, named "export-pack"; the pool deletes it. */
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
    GxPresetManager& owner;
    const Pack pack;
    const juce::File target;
    std::function<void()> onFinished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPackJob)
};
