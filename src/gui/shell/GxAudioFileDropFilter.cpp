#include "gui/shell/GxAudioFileDropFilter.h"

#include <filesystem>
#include <system_error>

GxAudioFileDropFilter::GxAudioFileDropFilter (juce::AudioFormatManager& formats) : formatManager (formats)
{}

bool GxAudioFileDropFilter::accepts (const juce::String& path) const
{
    // juce::File asserts on relative paths, and a drop from outside always names absolute ones.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    if (file.getFileExtension().isEmpty()
        || formatManager.findFormatForFileExtension (file.getFileExtension()) == nullptr)
        return false;

    // A pipe or a device under an audio name would block the decoder that opens it.
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), error) && ! error;
}

bool GxAudioFileDropFilter::isInterestedIn (const juce::StringArray& paths) const
{
    return ! paths.isEmpty() && accepts (paths[0]);
}

juce::StringArray GxAudioFileDropFilter::acceptedFiles (const juce::StringArray& paths, int maxFiles) const
{
    juce::StringArray accepted;
    for (const auto& path : paths)
    {
        if (maxFiles >= 0 && accepted.size() >= maxFiles)
            break;
        if (accepts (path))
            accepted.add (path);
    }
    return accepted;
}
