#include "GxXDesktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
// Before anything in the process touches X: JUCE leaves a host that is no JUCE application to do it.
const bool xDesktopReady = GxXDesktop::prepare();

bool isMapped (const juce::File& library)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (library.getFullPathName());
}
} // namespace

// A host done with the plug-in frees its LV2 world, which unloads the library, while threads its instances left may
// still be finishing (one may wait in a drive for ever): the library stays, and those threads end in code that is
// there. A process of its own: the other hosting tests keep the library loaded for their whole run.
TEST (GxPluginUnloadTest, TheLibraryStaysAfterTheHostUnloadsItAndItsThreadsEndInIt)
{
    const juce::File bundle (GX_PLUGIN_LV2_BUNDLE);
    const auto library = bundle.getChildFile ("libTrommix3MIDI.so");
    ASSERT_TRUE (library.existsAsFile());

    {
        juce::LV2PluginFormat format;
        juce::String uri;
        for (const auto& found : format.searchPathsForPlugins (
                 juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false))
            if (found.containsIgnoreCase ("trommix"))
                uri = found;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, uri);
        ASSERT_EQ (descriptions.size(), 1);

        for (int i = 0; i < 3; ++i)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (*descriptions[0], 44100.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
            instance->prepareToPlay (44100.0, 512);
        }
        EXPECT_TRUE (isMapped (library));
    }

    EXPECT_TRUE (isMapped (library)) << "the host's unload took the code of threads that may still run";
    // The instances' threads end now, in the library.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    SUCCEED();
}
