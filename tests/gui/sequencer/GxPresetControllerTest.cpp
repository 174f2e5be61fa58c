#include "gui/sequencer/GxPresetController.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/browser/GxPresetList.h"
#include "library/GxPresetTestSupport.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

namespace
{
/** Counts the clicks a button reports to its listeners, as the editor hears them. */
struct ControllerClickCounter final : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

/** The controller at its size in a 1024 by 768 editor, with a preset list over a fresh library. */
class GxPresetControllerTest : public GxPresetTest
{
protected:
    GxPresetController& makeController()
    {
        build();
        list = std::make_unique<GxPresetList> (manager());
        controller = std::make_unique<GxPresetController> (manager(), list.get());
        controller->setSize (225, 26);
        return *controller;
    }

    ~GxPresetControllerTest() override
    {
        controller.reset();
        list.reset();
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        gxPumpPosted();
    }

    juce::String shownName() const { return controller->presetNameButton->getButtonText(); }

    std::unique_ptr<GxPresetList> list;
    std::unique_ptr<GxPresetController> controller;
};
} // namespace

TEST_F (GxPresetControllerTest, ChildrenFollowTheWorkedLayout)
{
    makeController();
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "save", controller->saveButton.get(), { 188, 0, 33, 26 } },
        { "load", controller->loadButton.get(), { 155, 0, 33, 26 } },
        // Reaching beyond the controller; its pill is inset again.
        { "name", controller->presetNameButton.get(), { -2, -2, 155, 30 } },
        { "previous", controller->previousButton.get(), { 0, 0, 23, 26 } },
        { "next", controller->nextButton.get(), { 128, 0, 23, 26 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;

    // Stacked bottom to top as listed from the name on.
    const auto& children = controller->getChildren();
    EXPECT_EQ (children.indexOf (controller->presetNameButton.get()), 0);
    EXPECT_EQ (children.indexOf (controller->saveButton.get()), 4);

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 26), juce::Point<int> (225, 0) })
    {
        controller->setSize (size.x, size.y);
        for (const auto& c : cases)
        {
            EXPECT_GE (c.component->getWidth(), 0) << c.name << " " << size.toString();
            EXPECT_GE (c.component->getHeight(), 0) << c.name << " " << size.toString();
        }
    }
}

TEST_F (GxPresetControllerTest, TheNameDropsItsPrefixAndLongNamesAreShortened)
{
    makeController();
    auto& button = *controller->presetNameButton;

    struct Case
    {
        juce::String identifier, shown;
    };
    const Case cases[] = {
        { "FZero State", "Zero State" },
        { "UMy Groove", "My Groove" },
        { "", "" },
        { "U", "" },
        // 21 characters: the name's 20 whole; 22: 19 of them and "..".
        { "U12345678901234567890", "12345678901234567890" },
        { "U123456789012345678901", "1234567890123456789.." },
        // Counted in characters, not bytes.
        { juce::String (juce::CharPointer_UTF8 ("F\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"
                                                "4567890123456789")),
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"
                                                "4567890123456789")) },
    };

    for (const auto& c : cases)
    {
        button.setPresetName (c.identifier);
        EXPECT_EQ (button.getButtonText(), c.shown) << c.identifier;
    }
}

TEST_F (GxPresetControllerTest, TheNameFollowsTheLoadedPresetButNotAnAudition)
{
    makeController();
    EXPECT_EQ (shownName(), "Zero State");

    ASSERT_TRUE (presets().savePreset ("UMy Groove", {}));
    EXPECT_EQ (shownName(), "My Groove");

    presets().previewPreset ("FZero State");
    ASSERT_EQ (presets().previewedPreset, "FZero State");
    EXPECT_EQ (shownName(), "My Groove");

    presets().loadPreset ("FZero State", GxPresetManager::LoadingMode::full);
    EXPECT_EQ (shownName(), "Zero State");
}

TEST_F (GxPresetControllerTest, LoadActsAsAClickOnTheNameUnlessItIsToggledOn)
{
    makeController();
    ControllerClickCounter nameClicks;
    controller->presetNameButton->addListener (&nameClicks);

    click (*controller->loadButton);
    ASSERT_TRUE (gxPumpUntil ([&] { return nameClicks.clicks == 1; }));
    EXPECT_TRUE (controller->presetNameButton->getToggleState()) << "a click toggles the name";

    click (*controller->loadButton);
    gxPumpPosted();
    EXPECT_EQ (nameClicks.clicks, 1);
    EXPECT_TRUE (controller->presetNameButton->getToggleState());

    controller->presetNameButton->removeListener (&nameClicks);
}

TEST_F (GxPresetControllerTest, ArrowsStepThroughThePresetList)
{
    makeController();
    ASSERT_TRUE (presets().savePreset ("UA", {}));
    ASSERT_TRUE (presets().savePreset ("UB", {}));

    // The list: "FZero State", "UA", "UB"; "UB" is loaded, having been saved last.
    click (*controller->nextButton);
    EXPECT_EQ (presets().loadedPreset, "FZero State");
    click (*controller->previousButton);
    EXPECT_EQ (presets().loadedPreset, "UB");
    click (*controller->previousButton);
    EXPECT_EQ (presets().loadedPreset, "UA");
    EXPECT_EQ (shownName(), "A");
}

TEST_F (GxPresetControllerTest, WithoutAListTheArrowsDoNothing)
{
    build();
    controller = std::make_unique<GxPresetController> (manager(), nullptr);
    recorder.events.clear();

    click (*controller->nextButton);
    click (*controller->previousButton);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
}

TEST_F (GxPresetControllerTest, PaintsTwoPillsAndTheName)
{
    makeController();
    juce::Image image (juce::Image::ARGB, 225, 26, true);
    {
        juce::Graphics g (image);
        controller->paint (g);
    }
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (112, 13), GxColours::controlButtonBackground));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded end";

    // The name's own pill, inset by 12 % of its height, in the inactive controller colour.
    auto& name = *controller->presetNameButton;
    juce::Image nameImage (juce::Image::ARGB, name.getWidth(), name.getHeight(), true);
    {
        juce::Graphics g (nameImage);
        name.paintButton (g, false, false);
    }
    EXPECT_TRUE (gxColoursNear (nameImage.getPixelAt (20, 6), GxColours::controllerInactive));
    EXPECT_EQ (nameImage.getPixelAt (20, 2).getAlpha(), 0) << "above the inset pill";
    EXPECT_GT (gxCountPixelsNear (nameImage, nameImage.getBounds(), GxColours::whiteText, 40), 20) << "the name";
}

// The loaded preset deleted with its pack goes on playing: the header keeps naming it, marked as deleted with a
// tooltip, during the session and after a restart from the session saved at quit; saved again, it is unmarked.
TEST_F (GxPresetControllerTest, ALoadedPresetDeletedWithItsPackKeepsItsNameMarkedAcrossARestart)
{
    makeController();
    auto& button = *controller->presetNameButton;
    ASSERT_TRUE (presets().savePreset ("UMy Groove", {}));
    EXPECT_FALSE (button.isMarkedDeleted());
    EXPECT_EQ (button.getShownText(), "My Groove");
    EXPECT_TRUE (button.getTooltip().isEmpty());

    auto pack = std::make_unique<GxPresetManager::Pack>();
    pack->name = "Grooves";
    pack->presets.insert ("UMy Groove");
    ASSERT_TRUE (presets().addNewPack (pack));
    presets().removePack (0, true);
    ASSERT_FALSE (presets().getPresetFile ("UMy Groove").exists());
    EXPECT_EQ (shownName(), "My Groove");
    EXPECT_TRUE (button.isMarkedDeleted());
    EXPECT_EQ (button.getShownText(), "My Groove (deleted)");
    EXPECT_TRUE (button.getTooltip().isNotEmpty());

    juce::XmlElement session (GxGlobal::stateXmlTag);
    manager().saveStateToXml (&session, false);
    {
        GxTestEngine restarted;
        restarted.manager.loadStateFromXml (&session, false);
        GxPresetController header (restarted.manager, nullptr);
        header.setSize (225, 26);
        EXPECT_EQ (restarted.manager.getPresetManager().loadedPreset, "UMy Groove");
        EXPECT_EQ (header.presetNameButton->getShownText(), "My Groove (deleted)");
    }

    ASSERT_TRUE (presets().savePreset ("UMy Groove", {}));
    EXPECT_FALSE (button.isMarkedDeleted());
    EXPECT_EQ (button.getShownText(), "My Groove");
}

// A file that takes the deleted preset's name (an import, a copy from elsewhere) is another preset: the header names
// what plays, marked deleted, until a preset is loaded or saved; the new file's rename does not drag it along.
TEST_F (GxPresetControllerTest, AFileOfTheDeletedPresetsNameIsNotWhatPlays)
{
    makeController();
    auto& button = *controller->presetNameButton;
    const auto file = presets().getPresetFile ("UMy Groove");

    // As the library does when it comes to the front.
    const auto relist = [this]
    {
        auto isDone = false;
        presets().updateContentInBackground ([&isDone] { isDone = true; });
        EXPECT_TRUE (gxPumpUntil ([&isDone] { return isDone; }));
    };

    struct Case
    {
        const char* what;
        std::function<void()> remove;
    };

    const Case cases[] = {
        { "deleted here", [this] { presets().removePreset ("UMy Groove", false); } },
        { "deleted elsewhere, found gone when listed",
          [file, relist]
          {
              ASSERT_TRUE (file.deleteFile());
              relist();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (presets().savePreset ("UMy Groove", {}));
        ASSERT_FALSE (button.isMarkedDeleted());

        c.remove();
        EXPECT_TRUE (button.isMarkedDeleted());

        // Another preset of the name arrives, as an import brings it.
        ASSERT_TRUE (file.replaceWithText (presets().getPresetFile ("FZero State").loadFileAsString()));
        relist();
        ASSERT_EQ (presets().userPresets.count ("UMy Groove"), 1u);
        EXPECT_TRUE (button.isMarkedDeleted());
        EXPECT_EQ (button.getShownText(), "My Groove (deleted)");

        presets().renamePreset ("UMy Groove", "UTheirs");
        EXPECT_EQ (presets().loadedPreset, "UMy Groove");
        EXPECT_TRUE (button.isMarkedDeleted());
        presets().renamePreset ("UTheirs", "UMy Groove");

        presets().loadPreset ("UMy Groove", GxPresetManager::LoadingMode::full);
        EXPECT_FALSE (button.isMarkedDeleted());
        EXPECT_EQ (button.getShownText(), "My Groove");
    }
}

// A long name gives way to the mark, which always shows whole.
TEST_F (GxPresetControllerTest, TheDeletedMarkStaysWholeBesideALongName)
{
    makeController();
    auto& button = *controller->presetNameButton;
    ASSERT_TRUE (presets().savePreset ("UA Groove With A Long Name", {}));
    presets().removePreset ("UA Groove With A Long Name", false);

    const auto shown = button.getShownText();
    EXPECT_TRUE (shown.startsWith ("A Gr")) << shown;
    EXPECT_TRUE (shown.endsWith (".. (deleted)")) << shown;
}
