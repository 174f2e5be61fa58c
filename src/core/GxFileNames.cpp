#include "core/GxFileNames.h"

#include "core/GxDrivePresence.h"

#include <cstring>

namespace GxFileNames
{
juce::File fileOfPath (const juce::String& path)
{
    const auto* bytes = path.toRawUTF8();
    const auto length = std::strlen (bytes);
    const auto isTidy = length > 1 && bytes[0] == '/' && bytes[length - 1] != '/'
                        && std::strstr (bytes, "./") == nullptr && std::strstr (bytes, "//") == nullptr;
    return isTidy ? juce::File::createFileWithoutCheckingPath (path) : juce::File (path);
}

bool isPlainName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('.') || name.containsAnyOf ("/\\"))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

juce::File childInside (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (! isPlainName (name))
        return {};

    const auto file = folder.getChildFile (name + extension);

    // getChildFile takes a name starting with "~" as a path in the home folder.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

DriveNameRules rulesOfFileSystemType (const juce::String& type)
{
    const auto lower = type.toLowerCase();

    // fuseblk is a whole disk read through FUSE, in practice exFAT or NTFS: both take names alike. A FUSE driver
    // that says what it is names itself after the dot ("fuse.fusefat", "fuseblk.exfat").
    if (lower == "fuseblk")
        return { true };

    const auto driver = lower.startsWith ("fuse") ? lower.fromFirstOccurrenceOf (".", false, false) : lower;
    static const juce::StringArray windowsStyle { "vfat", "msdos", "fat", "umsdos", "exfat", "ntfs", "ntfs3" };
    return { windowsStyle.contains (driver) || driver.contains ("fat") || driver.startsWith ("ntfs")
             || driver.startsWith ("exfat") };
}

DriveNameRules rulesOfFolder (const juce::File& folder)
{
    auto existing = folder;
    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    // The identity is "point type source", each field escaped so that it holds no space.
    const auto fileSystem = GxDrivePresence().fileSystemOfFolder (existing);
    return rulesOfFileSystemType (juce::StringArray::fromTokens (fileSystem, " ", {})[1]);
}

bool isAllowedOn (const juce::String& name, const DriveNameRules& rules)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return false;

    if (! rules.isWindowsStyle)
        return name.getNumBytesAsUTF8() <= 255;

    if (name.containsAnyOf ("\"*:<>?\\|") || name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return false;

    return juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) / 2 <= 255;
}

juce::CriticalSection& uniqueNameLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File UniqueNames::next (const juce::String& fileName)
{
    const auto first = childInside (folder, fileName);
    if (first == juce::File() || ! first.exists())
        return first;

    // The framework's rule: a name already ending in a bracketed number counts on from that number.
    auto prefix = first.getFileNameWithoutExtension();
    const auto suffix = first.getFileExtension();
    int number = 1;

    if (prefix.trim().endsWithChar (')'))
    {
        const auto open = prefix.lastIndexOfChar ('(');
        const auto close = prefix.lastIndexOfChar (')');

        // Nine digits at most, so that counting on never overflows.
        if (open > 0 && close > open && close - open <= 10
            && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue();
            prefix = prefix.substring (0, open);
        }
    }

    auto& last = lastNumbers[prefix + "/" + suffix];
    number = juce::jmax (number, last);

    for (;;)
    {
        const auto candidate = childInside (folder, prefix + "(" + juce::String (++number) + ")" + suffix);
        if (candidate == juce::File())
            return {};

        if (! candidate.exists())
        {
            last = number;
            return candidate;
        }
    }
}
} // namespace GxFileNames
