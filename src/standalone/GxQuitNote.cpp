#include "standalone/GxQuitNote.h"

#include "core/GxFolderLock.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr const char* rootTag = "Quellafonic.Trommix3_UnsavedAtQuit";
constexpr const char* entryTag = "File";
// Another quitting copy holds the lock only for a read and a write in memory.
constexpr int lockWaitMs = 500;
} // namespace

GxQuitNote::GxQuitNote (juce::File noteFile) : file (std::move (noteFile))
{}

juce::File GxQuitNote::defaultFile()
{
    return fileIn (std::getenv ("XDG_RUNTIME_DIR"));
}

juce::File GxQuitNote::fileIn (const char* runtime)
{
    // Only an absolute path that is a folder: the variable comes from outside.
    if (runtime == nullptr || ! juce::File::isAbsolutePath (runtime))
        return {};
    const juce::File folder (runtime);
    if (! folder.isDirectory())
        return {};
    return folder.getChildFile ("Trommix 3").getChildFile ("unsaved-at-quit.gxx");
}

std::vector<GxQuitNote::Entry> GxQuitNote::read() const
{
    std::vector<Entry> entries;
    const auto document = GxXmlValues::parseFile (file);
    if (document == nullptr || ! document->hasTagName (rootTag))
        return entries;

    for (const auto* item : document->getChildWithTagNameIterator (entryTag))
    {
        const auto path = item->getStringAttribute ("path");
        const auto name = item->getStringAttribute ("name");
        // Only what a quit of this program writes: a name to show and a whole path.
        if (name.isEmpty() || name.length() > 200 || ! juce::File::isAbsolutePath (path))
            continue;
        std::optional<bool> hadVersion;
        if (item->hasAttribute ("hadVersion"))
            hadVersion = item->getBoolAttribute ("hadVersion");
        entries.push_back ({ name, juce::File (path), item->getBoolAttribute ("unanswered"), hadVersion });
        if ((int) entries.size() == maxEntries)
            break;
    }
    return entries;
}

bool GxQuitNote::add (const std::vector<Entry>& entries) const
{
    if (file == juce::File() || entries.empty() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
    if (! lock.isHeld())
        return false;

    auto noted = read();
    for (const auto& entry : entries)
    {
        std::erase_if (noted, [&entry] (const Entry& other) { return other.target == entry.target; });
        noted.push_back (entry);
    }
    if ((int) noted.size() > maxEntries)
        noted.erase (noted.begin(), noted.end() - maxEntries);

    juce::XmlElement document (rootTag);
    for (const auto& entry : noted)
    {
        auto* item = document.createNewChildElement (entryTag);
        item->setAttribute ("name", entry.name);
        item->setAttribute ("path", entry.target.getFullPathName());
        item->setAttribute ("unanswered", entry.isUnanswered);
        if (entry.hadVersionBefore.has_value())
            item->setAttribute ("hadVersion", *entry.hadVersionBefore);
    }
    return GxSafeFile::writeXml (document, file);
}

std::vector<GxQuitNote::Entry> GxQuitNote::take() const
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
    if (! lock.isHeld())
        return {};
    auto entries = read();
    // Told once; a note that cannot be read tells nothing and goes all the same, or it would stay for ever.
    if (GxSafeFile::isRegularFile (file))
        (void) file.deleteFile();
    return entries;
}

juce::String GxQuitNote::describe (const std::vector<Entry>& entries)
{
    // A path wraps in a popup: each file stands apart, its path on a line of its own. A first run has no version
    // from before, and one whose drive never answered may have none either: only a file known to be there is said
    // to be kept.
    juce::StringArray lines;
    for (const auto& entry : entries)
    {
        const auto kept = ! entry.hadVersionBefore.has_value() ? "Its version from before, if there was one, was kept."
                          : *entry.hadVersionBefore            ? "Its version from before was kept."
                                                               : "There was no version of it before.";
        lines.add (entry.name + (entry.isUnanswered ? " (the drive did not answer):" : " (the drive refused it):")
                   + "\r\n" + entry.target.getFullPathName() + "\r\n" + kept);
    }
    return lines.joinIntoString ("\r\n\r\n");
}
