// The build runs JUCE's LV2 helper on the freshly built plug-in, and the helper builds a processor to describe it.
// The engine sets up its storage as it is built, so the helper runs with a home of its own, made for the run and
// removed after it: building the plug-in never writes into the builder's home.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// JUCE's helper, compiled with its main renamed to this.
int gxJuceLv2HelperMain (int argc, const char** argv);

int main (int argc, const char** argv)
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/gx-lv2-helper-XXXXXX";
    std::vector<char> home (pattern.begin(), pattern.end());
    home.push_back (0);

    if (mkdtemp (home.data()) == nullptr)
        return 1;

    setenv ("HOME", home.data(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    const auto result = gxJuceLv2HelperMain (argc, argv);

    std::error_code ignored;
    std::filesystem::remove_all (home.data(), ignored);
    return result;
}
