#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Names that come from outside (typed by the user, read from an index or an archive) and the files they may name.
    Any thread. */
namespace GxFileNames
{
/** True for a name that can only ever name a file directly inside a folder: not empty, not starting with "." (so
    neither "." nor ".." nor a hidden file), without "/" or "\" and without control characters. */
bool isPlainName (const juce::String& name);

/** The file called name + extension directly inside the folder, or an invalid juce::File when the name is not plain
    or would lead anywhere else. */
juce::File childInside (const juce::File& folder, const juce::String& name, const juce::String& extension = {});

/** Held by every writer that picks a free name in a shared folder and then writes it, from the choice until the
    file is in place, so that two jobs never pick the same name. */
juce::CriticalSection& uniqueNameLock();

/** Hands out free names in a folder the way juce::File::getNonexistentSibling does ("kick.wav", then "kick(2).wav",
    "kick(3).wav" ...), remembering the numbers it gave, so that thousands of equal names cost one look-up each
    rather than one per name given before. Not thread-safe; one per job. */
class UniqueNames final
{
public:
    explicit UniqueNames (const juce::File& folderToFill) : folder (folderToFill) {}

    /** The first name, starting from fileName, that names nothing in the folder. Numbers once skipped are not
        tried again. An invalid juce::File for a name that is not plain. */
    juce::File next (const juce::String& fileName);

private:
    const juce::File folder;
    std::map<juce::String, int> lastNumbers;
};
} // namespace GxFileNames
