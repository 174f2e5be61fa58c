#include "GxPluginHost.h"

#include "GxFactoryArchive.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** Where an archive entry belongs below this user's folders; an invalid file for an entry of no known root. */
juce::File placeOf (const juce::String& entryName)
{
    const auto vendor = [] (juce::File::SpecialLocationType root)
    { return juce::File::getSpecialLocation (root).getChildFile ("Quellafonic").getChildFile ("Trommix 3"); };

    if (entryName.startsWith ("Music/"))
        return vendor (juce::File::userMusicDirectory)
            .getChildFile (entryName.fromFirstOccurrenceOf ("/", false, false));
    if (entryName.startsWith ("Data/"))
        return vendor (juce::File::userApplicationDataDirectory)
            .getChildFile (entryName.fromFirstOccurrenceOf ("/", false, false));
    return {};
}

/** The archive's entries that are not yet at their place with the archive's bytes. */
juce::StringArray entriesNotInPlace()
{
    juce::MemoryInputStream stream (GxFactoryArchive::data(), GxFactoryArchive::size(), false);
    juce::ZipFile archive (stream);
    juce::StringArray missing;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (entry->filename.endsWithChar ('/'))
            continue;

        juce::MemoryBlock expected, found;
        if (std::unique_ptr<juce::InputStream> in { archive.createStreamForEntry (i) })
            in->readIntoMemoryBlock (expected);

        const auto place = placeOf (entry->filename);
        if (place == juce::File() || ! place.loadFileAsData (found) || found != expected)
            missing.add (entry->filename);
    }

    return missing;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace

// The test process starts in an empty home, as a user's first session with the plug-in does: once a host has used
// an instance, the kit and the factory presets are there, each file as the archive has it (the default preset too,
// which the engine writes from its own state while the factory folder lacks it).
TEST (GxPluginFactoryContentTest, AHostedInstanceUsedOncePutsTheFactoryContentInPlace)
{
    for (const auto format : { GxPluginHost::Format::vst3, GxPluginHost::Format::lv2 })
    {
        SCOPED_TRACE (GxPluginHost::nameOf (format).toStdString());
        juce::String error;
        auto instance = GxPluginHost::instantiate (format, 44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        GxPluginHost::MovingPlayHead playHead;
        GxPluginHost::run (*instance, playHead, 512, [] (int) { return 512; });

        juce::StringArray missing;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                missing = entriesNotInPlace();
                return missing.isEmpty();
            }))
            << missing.size() << " entries not in place, the first: " << missing[0];
    }
}
