#pragma once

#include "core/GxPopupController.h"
#include "core/GxThreadPool.h"
#include "library/presets/GxPresetManager.h"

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
        outgrew the zip format's 32-bit sizes, or the running pool job was asked to stop. A write to the stream that
        failed leaves its errno in getWriteError. Any thread. */
    [[nodiscard]] bool writeArchive (juce::OutputStream& out);

    /** The errno of the write to the stream that failed the last writeArchive; 0 when none failed (the pack's own
        files, its size or a stop failed it). */
    int getWriteError() const noexcept { return writeError; }

    /** The popup that tells why an export's file could not be written, by the errno the drive answered: each
        cause in its own words, only a full disk or quota called a full drive; PackExportFailed alone for a cause
        nobody named. */
    static GxPopupType popupFor (int errorNumber) noexcept;

private:
    struct Archive;

    /** Writes the archive to the target; false, with the errno that tells why (0 for no cause of the drive's),
        when it was not written. */
    bool writeTarget (int& errorNumber);
    void report (bool written, int errorNumber) const;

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
    int writeError = 0;
    // Where the popup says the failure happened: the file, or the name the drive cannot hold.
    juce::File failedFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPackJob)
};
