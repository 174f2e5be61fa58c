// Reads the include lines of every unit under src/ and fails when a layer includes a layer above it:
// core < library < engine < gui (its sub-folders are one layer); standalone and plugin sit on top, apart from each
// other. Inside the library its folders are layers too: the store < packs < the preset and the sample library. Only
// the path of an include is read, so the check needs no compiler flags and runs in no time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** One include that reaches above its unit's layer, or a unit outside every layer (then included is empty). */
struct Violation
{
    std::string unit; // path below src/, with forward slashes
    int line = 0;
    std::string included;

    bool operator== (const Violation&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Violation& v)
{
    if (v.included.empty())
        return out << v.unit << ": lies in no layer (core, library, engine, gui, standalone, plugin)";

    return out << v.unit << ":" << v.line << ": includes " << v.included << ", a layer above its own";
}

/** The rank of each layer; a unit may include its own layer and those of a lower rank. */
const std::map<std::string, int>& layerRanks()
{
    static const std::map<std::string, int> ranks { { "core", 0 }, { "library", 1 },    { "engine", 2 },
                                                    { "gui", 3 },  { "standalone", 4 }, { "plugin", 4 } };
    return ranks;
}

std::string firstComponent (const fs::path& path)
{
    return path.empty() ? std::string() : path.begin()->generic_string();
}

/** The path below src/ that an include names: "engine/GxManager.h" as written, or a relative path resolved from
    the unit's own folder. */
fs::path includedPath (const fs::path& unit, const std::string& written)
{
    const fs::path path (written);

    if (written.starts_with ("./") || written.starts_with ("../"))
        return (unit.parent_path() / path).lexically_normal();

    return path;
}

/** The library's own layers, by its sub-folders: the store knows nothing of the indexes it keeps, packs and their
    placement sit on the store, and the two libraries on both, apart from each other. A unit directly in the library
    folder is one the others share. */
const std::map<std::string, int>& libraryRanks()
{
    static const std::map<std::string, int> ranks { { "", 0 },
                                                    { "store", 1 },
                                                    { "packs", 2 },
                                                    { "presets", 3 },
                                                    { "samples", 3 } };
    return ranks;
}

/** The library sub-folder of a path below src/library: "" for a unit directly in it. */
std::string librarySubLayer (const fs::path& path)
{
    auto part = path.begin();
    if (part == path.end() || ++part == path.end())
        return {};
    return std::next (part) == path.end() ? std::string() : part->generic_string();
}

bool mayInclude (const fs::path& unit, const fs::path& included)
{
    const auto ownLayer = firstComponent (unit), otherLayer = firstComponent (included);
    const auto& ranks = layerRanks();
    if (otherLayer != ownLayer)
        return ranks.at (otherLayer) < ranks.at (ownLayer);
    if (ownLayer != "library")
        return true;

    const auto own = librarySubLayer (unit), other = librarySubLayer (included);
    const auto& subRanks = libraryRanks();
    if (! subRanks.contains (own) || ! subRanks.contains (other))
        return false;
    return other == own || subRanks.at (other) < subRanks.at (own);
}

/** The violations in the text of one unit; unit is its path below src/. */
std::vector<Violation> checkUnit (const fs::path& unit, std::istream& text)
{
    const auto ownLayer = firstComponent (unit);
    const auto& ranks = layerRanks();

    if (unit.parent_path().empty() || ! ranks.contains (ownLayer))
        return { { unit.generic_string(), 0, {} } };

    // An include inside a comment or a string does not start its line with '#'.
    static const std::regex includeLine (R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");

    std::vector<Violation> found;
    std::string line;

    for (int number = 1; std::getline (text, line); ++number)
    {
        std::smatch match;
        if (! std::regex_search (line, match, includeLine))
            continue;

        const auto included = includedPath (unit, match[1].str());
        const auto otherLayer = firstComponent (included);

        // Headers of JUCE, the standard library and the generated resources lie in no layer of ours.
        if (! ranks.contains (otherLayer) || included.parent_path().empty())
            continue;

        if (! mayInclude (unit, included))
            found.push_back ({ unit.generic_string(), number, included.generic_string() });
    }

    return found;
}

/** The violations of every C and C++ unit below sourceRoot, in path order. */
std::vector<Violation> checkTree (const fs::path& sourceRoot)
{
    static const std::vector<std::string> extensions {
        ".h", ".hpp", ".hh", ".c", ".cc", ".cpp", ".cxx", ".mm", ".inl"
    };

    std::vector<fs::path> units;
    for (const auto& entry : fs::recursive_directory_iterator (sourceRoot))
        if (entry.is_regular_file()
            && std::find (extensions.begin(), extensions.end(), entry.path().extension().string()) != extensions.end())
            units.push_back (fs::relative (entry.path(), sourceRoot));

    std::sort (units.begin(), units.end());

    std::vector<Violation> found;
    for (const auto& unit : units)
    {
        std::ifstream text (sourceRoot / unit);
        const auto inUnit = checkUnit (unit, text);
        found.insert (found.end(), inUnit.begin(), inUnit.end());
    }

    return found;
}

std::vector<Violation> checkText (const std::string& unit, const std::string& text)
{
    std::istringstream stream (text);
    return checkUnit (fs::path (unit), stream);
}
} // namespace

//==============================================================================
TEST (GxLayerCheckTest, NoUnitOfTheSourcesIncludesALayerAboveIt)
{
    ASSERT_TRUE (fs::is_directory (GX_SOURCE_DIR));

    for (const auto& violation : checkTree (GX_SOURCE_DIR))
        ADD_FAILURE() << violation;
}

TEST (GxLayerCheckTest, APlantedWrongIncludeIsFoundWithItsFileAndLine)
{
    // The fixture holds allowed includes in every layer, one commented-out upward include and one real one.
    ASSERT_TRUE (fs::is_directory (GX_LAYER_FIXTURE_DIR));

    const auto found = checkTree (GX_LAYER_FIXTURE_DIR);

    ASSERT_EQ (found, (std::vector<Violation> { { "core/GxPlanted.cpp", 6, "engine/GxEngineThing.h" } }));

    std::ostringstream message;
    message << found.front();
    EXPECT_EQ (message.str(), "core/GxPlanted.cpp:6: includes engine/GxEngineThing.h, a layer above its own");
}

TEST (GxLayerCheckTest, EachLayerMayIncludeOnlyItselfAndTheLayersBelow)
{
    struct Case
    {
        const char* unit;
        const char* text;
        int violationLine; // 0: allowed
    };

    const Case cases[] = {
        { "core/A.cpp", "#include \"core/B.h\"\n#include <juce_core/juce_core.h>\n#include \"GxBinaryData.h\"", 0 },
        { "core/A.cpp", "#include \"library/B.h\"", 1 },
        { "core/A.h", "\n#include \"gui/shell/B.h\"", 2 },
        { "library/A.cpp", "#include \"core/B.h\"\n#include \"engine/B.h\"", 2 },
        { "engine/A.cpp", "#include \"library/B.h\"\n#include \"core/B.h\"\n#include \"engine/B.h\"", 0 },
        { "engine/A.cpp", "#include \"gui/panels/B.h\"", 1 },
        { "gui/shell/A.cpp", "#include \"engine/B.h\"\n#include \"gui/panels/B.h\"", 0 },
        { "gui/shell/A.cpp", "#include \"standalone/B.h\"", 1 },
        // A folder inside a layer's folder belongs to that layer.
        { "gui/shell/looks/A.cpp", "#include \"engine/B.h\"\n#include \"gui/shell/B.h\"", 0 },
        { "engine/A.cpp", "#include \"gui/shell/looks/B.h\"", 1 },
        { "engine/A.cpp", "#include \"plugin/B.h\"", 1 },
        { "standalone/A.cpp", "#include \"gui/shell/B.h\"\n#include \"engine/B.h\"", 0 },
        { "standalone/A.cpp", "#include \"plugin/B.h\"", 1 },
        { "plugin/A.cpp", "#include \"standalone/B.h\"", 1 },
        // Other spellings of the same include.
        { "core/A.cpp", "  #  include <engine/B.h>", 1 },
        { "core/A.cpp", "#include \"../engine/B.h\"", 1 },
        { "core/A.cpp", "#include \"./B.h\"\n#include \"../core/B.h\"", 0 },
        // The library's own layers.
        { "library/store/A.cpp", "#include \"library/B.h\"\n#include \"library/store/B.h\"", 0 },
        { "library/store/A.cpp", "#include \"library/presets/B.h\"", 1 },
        { "library/packs/A.cpp", "#include \"library/store/B.h\"\n#include \"library/samples/B.h\"", 2 },
        { "library/samples/A.h", "#include \"library/packs/B.h\"\n#include \"library/presets/B.h\"", 2 },
        { "library/presets/A.cpp", "#include \"../store/B.h\"\n#include \"engine/B.h\"", 2 },
        { "library/B.h", "#include \"library/store/B.h\"", 1 },
        { "engine/A.cpp", "#include \"library/samples/B.h\"", 0 },
        // Not includes at all.
        { "core/A.cpp", "// #include \"engine/B.h\"\nconst char* s = \"#include \\\"engine/B.h\\\"\";", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.unit << ": " << c.text);
        const auto found = checkText (c.unit, c.text);

        if (c.violationLine == 0)
        {
            EXPECT_TRUE (found.empty()) << found.front();
        }
        else
        {
            ASSERT_EQ (found.size(), 1u);
            EXPECT_EQ (found.front().line, c.violationLine);
        }
    }
}

TEST (GxLayerCheckTest, AUnitOutsideEveryLayerIsReported)
{
    for (const auto* unit : { "GxLoose.cpp", "util/GxHelper.h" })
    {
        SCOPED_TRACE (unit);
        const auto found = checkText (unit, "#include \"core/B.h\"");
        ASSERT_EQ (found.size(), 1u);
        EXPECT_TRUE (found.front().included.empty());
    }
}
