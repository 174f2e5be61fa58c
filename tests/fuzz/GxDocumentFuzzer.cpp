#include "fuzz/GxFuzzDocument.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
std::string homePath;

/** Gives the fuzzer a home of its own, so no document it reads or writes lands in the real user's folders. */
void makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/gxfuzzhome-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    homePath = pattern;
    setenv ("HOME", homePath.c_str(), 1);
    // The music and data folders must follow the temporary home too.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");
}

// JUCE keeps function-local statics that come into being while inputs run, after anything registered at start-up,
// so they are destroyed before it: an orderly shutdown of JUCE and the engine at exit would use them after their
// end. libFuzzer has written all it reports by the time it exits normally (crashes end the process without exit
// handlers), so the process only removes its home and ends.
void removeHomeAndEnd()
{
    juce::File (juce::String (homePath)).deleteRecursively();
    std::_Exit (0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    makeTemporaryHome();
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = gxFuzzDocument (data, size);

    // Registered once the first input has built the engine, so it runs before the statics made so far are gone.
    static const bool endRegistered = std::atexit (removeHomeAndEnd) == 0;
    juce::ignoreUnused (endRegistered);

    // A document that leaves the engine out of range is as much a finding as a crash.
    if (result != 0)
        std::abort();

    return 0;
}
