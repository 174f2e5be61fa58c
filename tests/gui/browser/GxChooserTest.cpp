#include "gui/browser/GxChooser.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

TEST (GxChooserTest, AChooserOpensInTheNearestFolderThatExists)
{
    GxTempFolder folder;
    ASSERT_TRUE ((folder / "Here").createDirectory().wasOk());
    ASSERT_TRUE ((folder / "Here/kept.tmpack").replaceWithText ("x"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File nowhere ("/gx-nowhere-at-all/Documents");
    ASSERT_FALSE (nowhere.getParentDirectory().exists());

    struct Case
    {
        const char* what;
        juce::File location;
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
