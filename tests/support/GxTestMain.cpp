#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
/** Gives the test process a home of its own, so no test reads or writes the real user's files. */
class GxTemporaryHome final
{
public:
    GxTemporaryHome()
    {
        // A test that runs a second copy of itself as another process hands that copy its own home, so both share
        // the storage as two copies of the program would; the first one removes it.
        if (const char* shared = std::getenv (sharedHomeVariable); shared != nullptr && *shared != 0)
        {
            setenv ("HOME", shared, 1);
            unsetenv (sharedHomeVariable);
            return;
        }

        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/gxhome-XXXXXX";
        path.assign (pattern.begin(), pattern.end());
        path.push_back (0);

        if (mkdtemp (path.data()) == nullptr)
            std::abort();

        setenv ("HOME", path.data(), 1);
        // The music and data folders must follow the temporary home too.
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_MUSIC_DIR");
    }

    ~GxTemporaryHome()
    {
        if (! path.empty())
            juce::File (juce::String (path.data())).deleteRecursively();
    }

    static constexpr const char* sharedHomeVariable = "GX_TEST_SHARED_HOME";

private:
    std::vector<char> path;
};
} // namespace

int main (int argc, char** argv)
{
    GxTemporaryHome home;
    testing::InitGoogleTest (&argc, argv);

    // Tests read the library's files soon after a change: the journals are folded into them almost at once, here
    // and in the copies of the program the tests start. Tests of the quiet time set their own.
    setenv ("GX_CHECKPOINT_QUIET_MS", "20", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
