/*
 * Checks, case by case, which file system is reported for a path after a series of sightings. Each
 * case feeds its sightings in order into a fresh object, looks up the expected paths, then
 * compares how many places are held apart from their folder. Order matters, since a later sighting
 * can replace an earlier one or end a place's being apart.
 */
#include "library/samples/GxPlaceFileSystems.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST (GxPlaceFileSystemsTest, AnswersForEachPlaceWhatItWasLastSeenOn)
{
    struct Remember
    {
        const char* path;
        const char* fileSystem;
        // Chooses setIfUnknown over set; being last with a default, it can be left out of a row.
        bool onlyIfUnknown = false;
    };
    struct Case
    {
        const char* name;
        std::vector<Remember> remembered;
        // Path and the file system it must give; an empty one means that none is known.
        std::vector<std::pair<const char*, const char*>> expected;
        // How many places differ from what their folder is on: with a.wav and b.wav on A and
        // link.wav on B, only link.wav counts, giving 1.
        size_t placesApart;
    };

    // In the mount point case, /media/usb is seen first and settles U for what lies in /media, so
    // /media/card on C is the one apart. In the nested case, /kit itself gives nothing: the
    // sightings concern what lies inside it, not the folder it lies in.
    const Case cases[] = {
        { "the files of a folder share its file system",
          { { "/kit/a.wav", "A" }, { "/kit/b.wav", "A" } },
          { { "/kit/a.wav", "A" }, { "/kit/b.wav", "A" }, { "/other/a.wav", "" } },
          0 },
        { "a link leading off its folder's file system is kept apart",
          { { "/kit/a.wav", "A" }, { "/kit/link.wav", "B" }, { "/kit/b.wav", "A" } },
          { { "/kit/a.wav", "A" }, { "/kit/link.wav", "B" }, { "/kit/b.wav", "A" } },
          1 },
        { "a place seen again on its folder's file system is no longer apart",
          { { "/kit/a.wav", "A" }, { "/kit/link.wav", "B" }, { "/kit/link.wav", "A" } },
          { { "/kit/link.wav", "A" } },
          0 },
        { "a place apart seen on yet another file system",
          { { "/kit/a.wav", "A" }, { "/kit/link.wav", "B" }, { "/kit/link.wav", "C" } },
          { { "/kit/link.wav", "C" }, { "/kit/a.wav", "A" } },
          1 },
        { "a folder inside another has a file system of its own",
          { { "/kit/a.wav", "A" }, { "/kit/share/b.wav", "S" } },
          { { "/kit/share/b.wav", "S" }, { "/kit/share/c.wav", "S" }, { "/kit/c.wav", "A" }, { "/kit", "" } },
          0 },
        { "an added folder lies on its own file system, a mount point on another than its parent's",
          { { "/media/usb", "U" }, { "/media/card", "C" } },
          { { "/media/usb", "U" }, { "/media/card", "C" } },
          1 },
        { "nothing remembered from an empty file system", { { "/kit/a.wav", "" } }, { { "/kit/a.wav", "" } }, 0 },
        { "only where nothing is remembered yet",
          { { "/kit/a.wav", "A" }, { "/kit/a.wav", "B", true }, { "/new/a.wav", "N", true } },
          { { "/kit/a.wav", "A" }, { "/new/a.wav", "N" } },
          0 },
        { "paths beyond ASCII",
          { { "/Proben/Überflüssig/Schlag ß.wav", "Ü" }, { "/Proben/Überflüssig/ñ.wav", "Ü" } },
          { { "/Proben/Überflüssig/Schlag ß.wav", "Ü" },
            { "/Proben/Überflüssig/ñ.wav", "Ü" },
            { "/Proben/Uberflussig/ñ.wav", "" } },
          0 },
    };

    for (const auto& c : cases)
    {
        GxPlaceFileSystems places;
        for (const auto& remember : c.remembered)
        {
            // Some rows hold characters beyond ASCII, which juce::String's plain char constructor
            // does not accept, so the bytes are decoded as UTF-8 here and again for the lookups.
            const auto path = juce::String::fromUTF8 (remember.path);
            const auto fileSystem = juce::String::fromUTF8 (remember.fileSystem);
            if (remember.onlyIfUnknown)
                places.setIfUnknown (path, fileSystem);
            else
                places.set (path, fileSystem);
        }

        for (const auto& [path, fileSystem] : c.expected)
            EXPECT_EQ (places.find (juce::String::fromUTF8 (path)), juce::String::fromUTF8 (fileSystem))
                << c.name << ": " << path;
        EXPECT_EQ (places.placesApart(), c.placesApart) << c.name;
    }
}
