#include "library/GxPresetManager.h"

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"

namespace
{
const juce::String presetExtension { ".gxp" };

// A name from an identifier may come from a library index or an archive written elsewhere; it must stay a plain
// file name so that no identifier reaches a file outside its folder.
bool isPlainName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('.') || name.containsAnyOf ("/\\"))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}
} // namespace

GxPresetManager::GxPresetManager (GxManager& managerToUse)
    : manager (managerToUse),
      factoryFolder (GxStorage::getInstance().presetsFolder.getChildFile ("Factory")),
      userFolder (GxStorage::getInstance().presetsFolder.getChildFile ("User")),
      imageCacheFolder (GxStorage::getInstance().presetsFolder.getChildFile ("ImageCache")),
      libraryFile (GxStorage::getInstance().presetsFolder.getChildFile ("library.gxx"))
{
    // An existing folder counts as made; after the first failure the later folders are not tried.
    for (const auto* folder : { &factoryFolder, &userFolder, &imageCacheFolder })
    {
        if (folder->createDirectory().failed())
        {
            manager.getPopupController().addPopupMessage (GxPopupType::PresetSystemFailed, {});
            break;
        }
    }

    scanFolder (factoryFolder, factoryPrefix, factoryPresets);

    // The default preset "Zero State" is written here once presets can be saved, and the library index is read
    // after the user folder once it exists.
    updateUserPresets();
}

GxPresetManager::~GxPresetManager() = default;

void GxPresetManager::updateUserPresets()
{
    userPresets.clear();
    scanFolder (userFolder, userPrefix, userPresets);
}

void GxPresetManager::scanFolder (const juce::File& folder, juce::juce_wchar prefix, PresetSet& presets)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
    {
        const auto name = file.getFileNameWithoutExtension();

        // getPresetFile refuses such names, so listing them would offer presets that cannot be opened.
        if (isPlainName (name))
            presets.insert (juce::String::charToString (prefix) + name);
    }
}

bool GxPresetManager::isFactoryPreset (const juce::String& identifier) noexcept
{
    return identifier[0] == factoryPrefix;
}

juce::String GxPresetManager::getPresetName (const juce::String& identifier)
{
    // juce::String indexes code points, so a prefix of several UTF-8 bytes is removed whole.
    return identifier.substring (1);
}

juce::File GxPresetManager::getPresetFile (const juce::String& identifier) const
{
    const auto name = getPresetName (identifier);
    if (! isPlainName (name))
        return {};

    const auto& folder = isFactoryPreset (identifier) ? factoryFolder : userFolder;
    const auto file = folder.getChildFile (name + presetExtension);

    // getChildFile takes a name starting with "~" as a path in the home folder.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

void GxPresetManager::previewPreset (const juce::String&)
{
}

void GxPresetManager::setLoadedPreset (const juce::String&)
{
}
