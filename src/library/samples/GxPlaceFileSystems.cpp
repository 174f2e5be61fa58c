/*
 * Look-ups try the path's own entry first and then its folder's, where the first file system set
 * for a folder stays its shared value and later differing places are stored singly.
 */
#include "library/samples/GxPlaceFileSystems.h"

// The view borrows the path's bytes, so it must not outlive that String; a path without a slash
// gives an empty folder.
std::string_view GxPlaceFileSystems::folderOf (const juce::String& path)
{
    // The bytes as the String stores them: a look-up by the million allocates nothing.
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto slash = bytes.rfind ('/');
    return slash == std::string_view::npos ? std::string_view() : bytes.substr (0, slash);
}

juce::String GxPlaceFileSystems::find (const juce::String& path) const
{
    if (const auto own = apart.find (path); own != apart.end())
        return own->second;
    const auto folder = folders.find (folderOf (path));
    return folder != folders.end() ? folder->second : juce::String();
}

void GxPlaceFileSystems::set (const juce::String& path, const juce::String& fileSystem)
{
    if (fileSystem.isEmpty())
        return;

    const auto folderPath = folderOf (path);
    auto folder = folders.find (folderPath);
    if (folder == folders.end())
        folder = folders.emplace (std::string (folderPath), fileSystem).first;

    // A place that matches its folder again must lose its own entry, as find would otherwise keep
    // answering with the old one.
    if (folder->second == fileSystem)
    {
        if (! apart.empty())
            apart.erase (path);
    }
    else
        apart.insert_or_assign (path, fileSystem);
}

void GxPlaceFileSystems::setIfUnknown (const juce::String& path, const juce::String& fileSystem)
{
    if (find (path).isEmpty())
        set (path, fileSystem);
}
