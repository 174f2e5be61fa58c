#include "library/presets/GxPresetFiles.h"

#include "core/GxFileNames.h"
#include "core/GxGlobal.h"
#include "core/GxLook.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"

namespace
{
const juce::String presetFileExtension { ".gxp" };

juce::String tagAttributeOf (int index)
{
    return "t" + juce::String (index);
}
} // namespace

GxPresetFiles::GxPresetFiles (const juce::File& factoryFolderToUse, const juce::File& userFolderToUse,
                              const PresetSet& factoryPresetsToUse, const PresetSet& userPresetsToUse)
    : factoryFolder (factoryFolderToUse),
      userFolder (userFolderToUse),
      factoryPresets (factoryPresetsToUse),
      userPresets (userPresetsToUse)
{}

bool GxPresetFiles::isFactoryPreset (const juce::String& identifier) noexcept
{
    return identifier[0] == factoryPrefix;
}

juce::String GxPresetFiles::getPresetName (const juce::String& identifier)
{
    // juce::String indexes code points, so a prefix of several UTF-8 bytes is removed whole.
    return identifier.substring (1);
}

bool GxPresetFiles::isFactoryName (const juce::String& name) const
{
    return factoryPresets.count (juce::String::charToString (factoryPrefix) + name) > 0;
}

juce::File GxPresetFiles::fileIn (const juce::File& factory, const juce::File& user, const juce::String& identifier)
{
    return GxFileNames::childInside (isFactoryPreset (identifier) ? factory : user, getPresetName (identifier),
                                     presetFileExtension);
}

juce::File GxPresetFiles::fileOf (const juce::String& identifier) const
{
    return fileIn (factoryFolder, userFolder, identifier);
}

std::unique_ptr<juce::XmlElement> GxPresetFiles::read (const juce::String& identifier, bool outerOnly) const
{
    const auto file = fileOf (identifier);
    if (! file.existsAsFile())
        return {};

    auto root = GxXmlValues::parseFile (file, outerOnly);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag))
        return {};

    return root;
}

bool GxPresetFiles::write (const juce::String& identifier, const Tags& tags,
                           const std::function<void (juce::XmlElement& root)>& fillRoot) const
{
    const auto file = fileOf (identifier);
    if (file == juce::File())
        return false;

    const auto name = getPresetName (identifier);
    const auto isFactory = isFactoryPreset (identifier);

    // A user preset cannot take a factory preset's name; the set comparison ignores letter case.
    if (! isFactory && isFactoryName (name))
        return false;

    // The library holds names that differ only in case for one preset, but here file names are case-sensitive:
    // a second spelling would write a second file of which the library lists only one.
    const auto& presets = isFactory ? factoryPresets : userPresets;
    const auto listed = juce::String::charToString (isFactory ? factoryPrefix : userPrefix) + name;
    if (const auto existing = presets.find (listed); existing != presets.end() && getPresetName (*existing) != name)
        return false;

    juce::XmlElement root (GxGlobal::presetXmlTag);
    fillRoot (root);
    writeTags (root, tags);
    return GxSafeFile::writeXml (root, file);
}

bool GxPresetFiles::rewriteTags (const juce::String& identifier, const Tags& tags) const
{
    auto root = read (identifier, false);
    if (root == nullptr)
        return false;

    writeTags (*root, tags);
    return GxSafeFile::writeXml (*root, fileOf (identifier));
}

std::optional<GxPopupType> GxPresetFiles::moveUserPreset (const juce::String& oldIdentifier,
                                                          const juce::String& newIdentifier) const
{
    const auto newName = getPresetName (newIdentifier);
    if (isFactoryName (newName) || userPresets.count (newIdentifier) > 0)
        return GxPopupType::PresetNameExists;

    // Only user presets are renamed, and both names must stay plain file names inside the user folder.
    const auto userFileOf = [this] (const juce::String& identifier)
    {
        return isFactoryPreset (identifier)
                   ? juce::File()
                   : GxFileNames::childInside (userFolder, getPresetName (identifier), presetFileExtension);
    };
    const auto oldFile = userFileOf (oldIdentifier);
    const auto newFile = userFileOf (newIdentifier);
    if (oldFile == juce::File() || newFile == juce::File())
        return GxPopupType::PresetSaveFailed;

    // A file the last scan did not see would be replaced by the move.
    if (newFile.exists())
        return GxPopupType::PresetNameExists;

    if (! oldFile.moveFileTo (newFile))
        return GxPopupType::PresetSaveFailed;

    return std::nullopt;
}

bool GxPresetFiles::removeUserPreset (const juce::String& identifier) const
{
    if (isFactoryPreset (identifier))
        return false;

    const auto file = fileOf (identifier);
    return file != juce::File() && file.deleteFile();
}

juce::String GxPresetFiles::freeUserName() const
{
    // A name a factory preset or another spelling already holds would be refused by write; those are skipped too.
    for (int k = 1;; ++k)
    {
        const auto name = "Preset " + juce::String (k);
        if (! userFolder.getChildFile (name + presetFileExtension).exists() && ! isFactoryName (name)
            && userPresets.count (juce::String::charToString (userPrefix) + name) == 0)
            return name;
    }
}

GxPresetFiles::Tags GxPresetFiles::readTags (const juce::XmlElement& root)
{
    Tags tags {};

    for (size_t i = 0; i < tags.size(); ++i)
    {
        // The browser indexes its tag list with these; a value past the list is read as no tag.
        tags[i] =
            (juce::uint8) GxXmlValues::intInRange (root, tagAttributeOf ((int) i), 0, 0, GxLook::numPresetTags - 1)
                .value_or (0);
    }

    return tags;
}

void GxPresetFiles::writeTags (juce::XmlElement& root, const Tags& tags)
{
    for (size_t i = 0; i < tags.size(); ++i)
        root.setAttribute (tagAttributeOf ((int) i), (int) tags[i]);
}

std::array<juce::String, 8> GxPresetFiles::samplesOf (const juce::XmlElement& root)
{
    std::array<juce::String, 8> samples;
    const auto& musicFolder = GxStorage::getInstance().musicFolder;

    for (const auto track : GxGlobal::allTracks)
    {
        // Stored relative to the music root, or as a full path for a sample outside it.
        const auto path = root.getStringAttribute ("s" + juce::String (track));
        samples[track] =
            path.isEmpty() ? juce::String() : musicFolder.getChildFile (path.replace ("\\", "/")).getFullPathName();
    }

    return samples;
}

// The engine refuses documents of a newer format as a whole, applying nothing, so the library must not mark such a
// preset as loaded. The rule is the engine's: a missing "v" is the current format, one that is no number is refused.
bool GxPresetFiles::isNewerFormat (const juce::XmlElement& root)
{
    return ! (GxXmlValues::number (root, "v").value_or (2.0) < 3.0);
}

// Of the older versions the engine reads the patterns of the first format only: a preset of any other old version
// gives up its patterns when applied, so rewriting it from the applied state would store the previous preset's.
bool GxPresetFiles::isFirstFormat (const juce::XmlElement& root)
{
    const auto version = GxXmlValues::number (root, "v");
    return version.has_value() && *version >= 1.0 && *version < 2.0;
}
