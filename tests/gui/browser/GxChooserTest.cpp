/*
 * Checks where a file chooser opens, how a typed save name gets its extension, and when replacing
 * a file needs the user's consent. Where a chooser is launched, a scoped responder answers in
 * place of the user, and the static lastStart and lastFlags tell what the launch used. A save
 * target gets its extension first; the completed name is then looked up on disk, and the callback
 * receives it at once or after a yes.
 */
#include "gui/browser/GxChooser.h"

#include "core/GxPopupController.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

// The start is found by climbing from the wanted location to the first folder that exists. The
// root does not count as one, so a path with nothing else above it falls back to the home folder.
TEST (GxChooserTest, AChooserOpensInTheNearestFolderThatExists)
{
    GxTempFolder folder;
    ASSERT_TRUE ((folder / "Here").createDirectory().wasOk());
    ASSERT_TRUE ((folder / "Here/kept.tmpack").replaceWithText ("x"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File nowhere ("/gx-nowhere-at-all/Documents");
    // Were this parent there, the climb would end in it and the two home folder cases would prove
    // nothing.
    ASSERT_FALSE (nowhere.getParentDirectory().exists());

    struct Case
    {
        const char* what;
        juce::File location;
        // When saving, the last part of the path is a file name and is put back after the climb:
        // "Gone/Documents/My Walk Pack" becomes "My Walk Pack" in the temporary folder. Otherwise
        // the whole path is a folder.
        bool saving;
        juce::File start;
    };
    const Case cases[] = {
        { "an existing folder", folder / "Here", false, folder / "Here" },
        { "a missing folder", folder / "Here/Gone", false, folder / "Here" },
        { "a missing folder two levels down", folder / "Gone/Documents", false, folder.getFile() },
        { "a name in an existing folder", folder / "Here/My Walk Pack", true, folder / "Here/My Walk Pack" },
        { "an existing file", folder / "Here/kept.tmpack", true, folder / "Here/kept.tmpack" },
        { "a name in a missing folder", folder / "Gone/Documents/My Walk Pack", true, folder / "My Walk Pack" },
        { "a folder with nothing but the root above", nowhere, false, home },
        { "a name with nothing but the root above", nowhere.getChildFile ("My Walk Pack"), true,
          home.getChildFile ("My Walk Pack") },
        { "no location", {}, false, home },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (GxChooser::startFor (c.location, c.saving), c.start);
    }

    // A launch opens there, whoever answers.
    GxChooser::ScopedResponder responder ([] (const juce::String&) { return juce::URL(); });
    std::unique_ptr<juce::FileChooser> holder;
    GxChooser::launch (holder, "Save", folder / "Gone/Documents/My Walk Pack", "*.tmpack",
                       juce::FileBrowserComponent::saveMode, nullptr, [] (const juce::URL&) {});
    gxPumpPosted();
    EXPECT_EQ (GxChooser::lastStart, folder / "My Walk Pack");
}

// The extension is appended, not swapped for what follows the last dot: "Walk.v2" would otherwise
// lose its "v2". Only an ending that matches counts, in upper or lower case, so "Walk.tmpack.zip"
// gets a second one.
TEST (GxChooserTest, ASavedNameGetsItsExtensionUnlessItEndsInIt)
{
    const juce::File in ("/tmp/packs");
    struct Case
    {
        const char* named;
        const char* saved;
    };
    const Case cases[] = {
        { "My Walk Pack", "My Walk Pack.tmpack" },
        { "My Walk Pack.tmpack", "My Walk Pack.tmpack" },
        { "Walk.v2", "Walk.v2.tmpack" },
        { "Walk.TMPACK", "Walk.TMPACK" },
        { "Walk.tmpack.zip", "Walk.tmpack.zip.tmpack" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.named);
        EXPECT_EQ (GxChooser::withExtension (in.getChildFile (c.named), "tmpack"), in.getChildFile (c.saved));
    }
}

TEST (GxChooserTest, AnExistingFileIsReplacedOnlyAfterOurQuestionWhateverTheNameTyped)
{
    // The chooser itself no longer asks: a name typed with its extension must be asked about here too.
    struct Case
    {
        const char* typed;
        // A nullptr means that no file stands in the way.
        const char* existing;
        const char* written;
        bool asks;
    };
    const Case cases[] = {
        { "Walk", "Walk.tmpack", "Walk.tmpack", true },        { "Walk.tmpack", "Walk.tmpack", "Walk.tmpack", true },
        { "Walk.TMPACK", "Walk.TMPACK", "Walk.TMPACK", true }, { "Walk", nullptr, "Walk.tmpack", false },
        { "Walk.tmpack", nullptr, "Walk.tmpack", false },
    };

    for (const auto& c : cases)
    {
        // Each case runs once per answer; where nothing is asked, both runs must end in the same
        // write.
        for (const auto yes : { false, true })
        {
            SCOPED_TRACE (juce::String (c.typed) + (yes ? " yes" : " no"));
            // A new folder and popup controller for each run keep files and questions of an
            // earlier one out of the counts.
            GxTempFolder folder;
            if (c.existing != nullptr)
            {
                ASSERT_TRUE ((folder / c.existing).replaceWithText ("the earlier export"));
            }
            GxPopupController popups;
            juce::Array<juce::File> written;

            GxChooser::confirmSaveTarget (juce::URL (folder / c.typed), "tmpack", popups,
                                          [&] (const juce::File& file) { written.add (file); });

            // The count is asserted because the code below takes popup 0.
            ASSERT_EQ (popups.getNumPopups(), c.asks ? 1 : 0);
            if (c.asks)
            {
                auto* question = popups.getPopup (0);
                EXPECT_EQ (question->getType(), GxPopupType::ReplaceExportFile);
                // The question must name the completed file: typing "Walk" asks about
                // "Walk.tmpack".
                EXPECT_TRUE (question->getMessageText().contains ((folder / c.written).getFullPathName()));
                EXPECT_TRUE (written.isEmpty()) << "nothing written before the answer";
                popups.answer (*question, yes ? 1 : 0);
            }

            // Without a question the callback must already have run by now; with one, only a yes
            // lets it run.
            const auto expectWrite = ! c.asks || yes;
            EXPECT_EQ (written,
                       expectWrite ? juce::Array<juce::File> { folder / c.written } : juce::Array<juce::File>());
        }
    }
}

// The launch is given the overwrite warning flag on purpose and must remove it, or the user would
// be asked twice about one file, here and by confirmSaveTarget(). The flag for selecting files
// must survive, which shows that only the warning is taken out.
TEST (GxChooserTest, TheFrameworksOwnQuestionIsNeverAsked)
{
    GxChooser::ScopedResponder responder ([] (const juce::String&) { return juce::URL(); });
    std::unique_ptr<juce::FileChooser> holder;
    GxChooser::launch (holder, "Save", juce::File::getSpecialLocation (juce::File::tempDirectory), "*.mid",
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting,
                       nullptr, [] (const juce::URL&) {});
    gxPumpPosted();

    EXPECT_EQ (GxChooser::lastFlags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_NE (GxChooser::lastFlags & juce::FileBrowserComponent::canSelectFiles, 0);
}
