#include "library/presets/GxUserPresetListing.h"

#include "core/GxFileNames.h"

#include <filesystem>
#include <mutex>

namespace
{
const juce::String listedPresetExtension { ".gxp" };

std::mutex afterListingHookLock;
std::function<void()> afterListingHook;
} // namespace

void GxUserPresetListing::scanFolder (const juce::File& folder, juce::juce_wchar prefix, PresetSet& presets)
{
    // The framework's listing asks the file system for the details of every entry; the type that the listing itself
    // reports is enough here, and with thousands of presets those questions were most of a start-up.
    std::error_code error;
    for (std::filesystem::directory_iterator entry (folder.getFullPathName().toStdString(), error), end;
         ! error && entry != end; entry.increment (error))
    {
        std::error_code typeError;
        if (! entry->is_regular_file (typeError)) // a link counts as what it points at
            continue;

        // Extension letters in any case, as the framework's listing matched them.
        const juce::String fileName (juce::CharPointer_UTF8 (entry->path().filename().c_str()));
        if (! fileName.endsWithIgnoreCase (listedPresetExtension))
            continue;

        const auto name = fileName.dropLastCharacters (listedPresetExtension.length());

        // The library's getPresetFile refuses such names, so listing them would offer presets that cannot be opened.
        if (GxFileNames::isPlainName (name))
            presets.insert (juce::String::charToString (prefix) + name);
    }
}

void GxUserPresetListing::noteOwnChange (const juce::String& identifier, bool isThere)
{
    ++ownChanges;
    if (listingsUnderWay > 0)
        recentOwnChanges[identifier] = { ownChanges, isThere };
}

juce::uint64 GxUserPresetListing::beginListing()
{
    ++listingsUnderWay;
    return ownChanges;
}

GxUserPresetListing::PresetSet GxUserPresetListing::takeListing (PresetSet listed, juce::uint64 begunAt)
{
    // The folder as it was when the listing began, and what this copy did to it since: a preset saved meanwhile is
    // there (a quick slot's new preset would otherwise read as deleted), one removed meanwhile is not.
    for (const auto& [identifier, change] : recentOwnChanges)
    {
        if (change.first <= begunAt)
            continue;
        if (change.second)
            listed.insert (identifier);
        else
            listed.erase (identifier);
    }

    endListing();
    return listed;
}

void GxUserPresetListing::endListing()
{
    jassert (listingsUnderWay > 0);
    listingsUnderWay = juce::jmax (0, listingsUnderWay - 1);
    if (listingsUnderWay == 0)
        recentOwnChanges.clear();
}

void GxUserPresetListing::setAfterListingForTesting (std::function<void()> hook)
{
    const std::scoped_lock hold (afterListingHookLock);
    afterListingHook = std::move (hook);
}

void GxUserPresetListing::folderListed()
{
    std::function<void()> hook;
    {
        const std::scoped_lock hold (afterListingHookLock);
        hook = afterListingHook;
    }
    if (hook != nullptr)
        hook();
}
