/*
 * Derives the application's folders from two per-user roots as plain paths, and turns stored
 * sample paths into files.
 */
#include "core/GxStorage.h"

namespace
{
juce::File vendorFolder (juce::File::SpecialLocationType root)
{
    // The macOS "Application Support" level has no counterpart under ~/.config.
    return juce::File::getSpecialLocation (root).getChildFile ("Quellafonic").getChildFile ("Trommix 3");
}
} // namespace

GxStorage& GxStorage::getInstance()
{
    static GxStorage instance;
    return instance;
}

// The sub-folders are built from the two roots, so the roots must stay declared before them in the
// class.
GxStorage::GxStorage()
    : appDataFolder (vendorFolder (juce::File::userApplicationDataDirectory)),
      musicFolder (vendorFolder (juce::File::userMusicDirectory)),
      factorySamplesFolder (musicFolder.getChildFile ("Factory Samples")),
      importedSamplesFolder (musicFolder.getChildFile ("Imported Samples")),
      exportedLoopsFolder (musicFolder.getChildFile ("Exported Loops")),
      presetsFolder (appDataFolder.getChildFile ("Presets"))
{}

juce::File GxStorage::resolveSamplePath (const juce::String& storedPath) const
{
    // A path that is absolute on this platform comes back as itself; "Kits\Kick.wav" becomes
    // Kits/Kick.wav below the music root.
    return musicFolder.getChildFile (storedPath.replaceCharacter ('\\', '/'));
}
