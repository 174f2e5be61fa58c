#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Decides which files dragged in from the desktop a drop target takes: existing regular files (links followed)
    whose extension a format registered with the given format manager reads. Folders, devices, pipes, missing files,
    relative paths and unknown extensions are refused. Reads the file system's metadata only, never a file's
    contents. Message thread. */
class GxAudioFileDropFilter final
{
public:
    /** The format manager must outlive the filter. */
    explicit GxAudioFileDropFilter (juce::AudioFormatManager& formats);

    /** True for a path that a drop may load. */
    bool accepts (const juce::String& path) const;

    /** What a drop target asks before it shows a drag: true when the first path is accepted. */
    bool isInterestedIn (const juce::StringArray& paths) const;

    /** The accepted paths, in their order, at most maxFiles of them (no limit when negative). */
    juce::StringArray acceptedFiles (const juce::StringArray& paths, int maxFiles = -1) const;

private:
    juce::AudioFormatManager& formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxAudioFileDropFilter)
};
