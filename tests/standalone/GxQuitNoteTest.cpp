#include "standalone/GxQuitNote.h"

#include "core/GxPopupController.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

// Two copies quit on a drive that does not answer, one after the other: the next start is told of every file once,
// as the latest quit found it, and only once.
TEST (GxQuitNoteTest, EachFileIsToldOnceByTheNextStartAndTheNoteGoes)
{
    GxTempFolder folder;
    const GxQuitNote note ((folder / "Trommix 3").getChildFile ("unsaved-at-quit.gxx"));
    const GxQuitNote::Entry settings { "the settings", juce::File ("/home/u/.config/state.gxx"), true, std::nullopt };
    const GxQuitNote::Entry mappings { "the MIDI mappings", juce::File ("/home/u/.config/MidiMappings.gxx"), true,
                                       std::nullopt };
    const GxQuitNote::Entry refusedSettings { "the settings", settings.target, false, true };
    const GxQuitNote::Entry otherSettings { "the settings", juce::File ("/home/v/.config/state.gxx"), false, false };

    ASSERT_TRUE (note.add ({ settings, mappings }));
    ASSERT_TRUE (note.add ({ refusedSettings, otherSettings }));

    const auto told = note.take();
    EXPECT_EQ (told, (std::vector<GxQuitNote::Entry> { mappings, refusedSettings, otherSettings }));
    EXPECT_FALSE (((folder / "Trommix 3").getChildFile ("unsaved-at-quit.gxx")).exists());
    EXPECT_TRUE (note.take().empty());

    const auto text = GxQuitNote::describe (told);
    EXPECT_TRUE (text.contains ("the MIDI mappings (the drive did not answer):\r\n/home/u/.config/MidiMappings.gxx"));
    EXPECT_TRUE (text.contains ("the settings (the drive refused it):\r\n/home/u/.config/state.gxx"));
    const GxPopupController::Popup popup (GxPopupType::QuitSaveFailed, text, {});
    EXPECT_TRUE (popup.getMessageText().contains (text));
    EXPECT_EQ (popup.getTitleText(), "Error");
}

// The note is read as a file from outside: what no quit of this program writes tells nothing, and the note goes all
// the same, so that it is not read at every start.
TEST (GxQuitNoteTest, ANoteThatIsNotOursTellsOnlyWhatAQuitCouldHaveWritten)
{
    juce::String many;
    for (int i = 0; i < 100; ++i)
        many << "<File name=\"file " << i << "\" path=\"/f/" << i << "\"/>";

    const struct
    {
        const char* what;
        juce::String content;
        size_t told;
    } cases[] = {
        { "not a document", "\x01\x02 not xml <<", 0 },
        { "cut short", "<Quellafonic.Trommix3_UnsavedAtQuit><File name=\"a\" path=\"/a", 0 },
        { "another document", "<Other><File name=\"a\" path=\"/a\"/></Other>", 0 },
        { "entries without a whole path or a name",
          "<Quellafonic.Trommix3_UnsavedAtQuit><File name=\"a\" path=\"rel/a\"/><File path=\"/b\"/>"
          "<File name=\"c\" path=\"/c\"/></Quellafonic.Trommix3_UnsavedAtQuit>",
          1 },
        { "more entries than a quit writes",
          "<Quellafonic.Trommix3_UnsavedAtQuit>" + many + "</Quellafonic.Trommix3_UnsavedAtQuit>",
          (size_t) GxQuitNote::maxEntries },
    };

    for (const auto& c : cases)
    {
        GxTempFolder folder;
        const auto file = folder / "unsaved-at-quit.gxx";
        ASSERT_TRUE (file.replaceWithText (c.content));
        EXPECT_EQ (GxQuitNote (file).take().size(), c.told) << c.what;
        EXPECT_FALSE (file.exists()) << c.what;
    }
}

// The folder comes from the environment: only a whole path to a folder that is there is taken. Without one nothing
// is noted, and the quit is told on standard error alone.
TEST (GxQuitNoteTest, TheNoteIsKeptOnlyInARuntimeFolderThatIsThere)
{
    GxTempFolder folder;
    EXPECT_EQ (GxQuitNote::fileIn (folder.getFile().getFullPathName().toRawUTF8()),
               (folder / "Trommix 3").getChildFile ("unsaved-at-quit.gxx"));

    for (const auto* value : { (const char*) nullptr, "", "relative/run", "/no/such/runtime/folder" })
        EXPECT_EQ (GxQuitNote::fileIn (value), juce::File()) << (value != nullptr ? value : "(unset)");

    EXPECT_FALSE (GxQuitNote (juce::File()).add ({ { "the settings", juce::File ("/s"), true, std::nullopt } }));
    EXPECT_TRUE (GxQuitNote (juce::File()).take().empty());
}

// A version from before is said to be kept only of a file that had one: a first run has none to keep, and of a
// drive that never answered it is not known. What the quit learnt survives the note.
TEST (GxQuitNoteTest, AVersionFromBeforeIsSaidToBeKeptOnlyOfAFileThatHadOne)
{
    struct Case
    {
        const char* what;
        std::optional<bool> hadVersion;
        const char* says;
    };
    const Case cases[] = {
        { "first run", false, "There was no version of it before." },
        { "a version there", true, "Its version from before was kept." },
        { "the drive never told", std::nullopt, "Its version from before, if there was one, was kept." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const GxQuitNote note (folder / "unsaved-at-quit.gxx");
        const GxQuitNote::Entry settings { "the settings", juce::File ("/home/u/.config/state.gxx"), false,
                                           c.hadVersion };
        ASSERT_TRUE (note.add ({ settings }));
        const auto told = note.take();
        ASSERT_EQ (told, std::vector<GxQuitNote::Entry> { settings });

        const GxPopupController::Popup popup (GxPopupType::QuitSaveFailed, GxQuitNote::describe (told), {});
        const auto& message = popup.getMessageText();
        EXPECT_TRUE (message.contains ("/home/u/.config/state.gxx\r\n" + juce::String (c.says))) << message;
        EXPECT_EQ (message.contains ("kept"), c.hadVersion != std::optional<bool> (false)) << message;
    }
}
