/*
 * Checks which dragged paths a filter lets through, using a temporary folder that the fixture
 * fills anew for each test with silent audio files, near misses and a directory. The tests ask
 * about single paths, then about a whole drag, and last about the list of files to take from it.
 */
#include "gui/shell/GxAudioFileDropFilter.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
struct DropFilterFixture : testing::Test
{
    DropFilterFixture()
    {
        formats.registerBasicFormats();
        EXPECT_TRUE (gxWriteSilentWav (folder / "kick.wav"));
        EXPECT_TRUE (gxWriteSilentWav (folder / "SNARE.WAV"));
        EXPECT_TRUE ((folder / "notes.txt").replaceWithText ("not audio"));
        // A folder with an audio extension: the name alone would pass, so the kind of entry has to
        // decide.
        EXPECT_TRUE ((folder / "sub.wav").createDirectory());
        // Names that fooled a test on the last characters of the path: "av" and "if" are inside the wildcard.
        EXPECT_TRUE ((folder / "take.wav.bak").replaceWithText ("x"));
        EXPECT_TRUE ((folder / "x.av").replaceWithText ("x"));
        EXPECT_TRUE ((folder / "noextension").replaceWithText ("x"));
    }

    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }

    juce::AudioFormatManager formats;
    GxTempFolder folder;
    // Built with formats, which is declared earlier and therefore outlives it. The constructor
    // body registers the formats after this, so the filter has to consult the manager when it is
    // asked.
    GxAudioFileDropFilter filter { formats };
};
} // namespace

TEST_F (DropFilterFixture, AcceptsOnlyExistingRegularFilesOfAKnownAudioFormat)
{
    struct Case
    {
        juce::String path;
        bool accepted;
    };
    const Case cases[] = {
        { path ("kick.wav"), true },
        { path ("SNARE.WAV"), true }, // extensions match in any case
        { path ("notes.txt"), false },
        { path ("sub.wav"), false }, // a folder
        { path ("missing.wav"), false },
        { path ("take.wav.bak"), false },
        { path ("x.av"), false },
        { path ("noextension"), false },
        { "kick.wav", false }, // relative
        { "", false },
        { "wav", false },
        { "/", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filter.accepts (c.path), c.accepted) << c.path;
}

TEST_F (DropFilterFixture, RefusesAPipeWithAnAudioName)
{
    const auto pipe = path ("pipe.wav");
    // The pipe exists under a .wav name but is not a regular file; opening one for reading can
    // block until something writes to it.
    ASSERT_EQ (mkfifo (pipe.toRawUTF8(), 0600), 0);
    EXPECT_FALSE (filter.accepts (pipe));
}

TEST_F (DropFilterFixture, InterestFollowsTheFirstPathAndTheListKeepsOrderAndLimit)
{
    EXPECT_TRUE (filter.isInterestedIn ({ path ("kick.wav"), path ("notes.txt") }));
    EXPECT_FALSE (filter.isInterestedIn ({ path ("notes.txt"), path ("kick.wav") }));
    EXPECT_FALSE (filter.isInterestedIn ({}));

    const juce::StringArray dragged { path ("SNARE.WAV"), path ("notes.txt"), path ("kick.wav"), path ("kick.wav") };
    EXPECT_EQ (filter.acceptedFiles (dragged),
               juce::StringArray (path ("SNARE.WAV"), path ("kick.wav"), path ("kick.wav")));
    // The limit counts accepted files, not dragged ones: notes.txt is skipped without using up a
    // place, so 2 still yields SNARE.WAV and one kick.wav.
    EXPECT_EQ (filter.acceptedFiles (dragged, 2), juce::StringArray (path ("SNARE.WAV"), path ("kick.wav")));
    EXPECT_TRUE (filter.acceptedFiles (dragged, 0).isEmpty());
}
