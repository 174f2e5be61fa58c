/*
 * Checks the preset list as a whole: which presets it shows and in what order, how stepping,
 * selection, opening, deleting and dragging work on them, and how its row components are reused
 * and destroyed. The list takes its contents from the preset manager and its filter whenever it is
 * rebuilt, so the tests change the library or the filter and then look at identifiers rather than
 * row numbers. Mouse input is made up as events and handed straight to the row components, which
 * exist only for rows in view; tests that use them therefore give the list a size and a row height
 * first.
 */
#include "gui/browser/GxPresetList.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxPresetComponent.h"
#include "support/GxSyntheticMouse.h"

namespace
{
/** A preset list over a fresh library holding "FZero State" and the user presets "UA", "UB" and "UC". */
class GxPresetListTest : public GxPackTest
{
protected:
    GxPresetList& makeList()
    {
        build();
        list = std::make_unique<GxPresetList> (manager());
        list->setVisible (true);
        // Saved out of order on purpose, so that the expected order can only come from the list's
        // own sorting. "UB" comes last and is thereby the loaded preset when a test begins.
        for (auto* identifier : { "UC", "UA", "UB" })
            EXPECT_TRUE (presets().savePreset (identifier, {}));
        // The list was created before the presets were saved, so it has to be rebuilt to show
        // them.
        list->updateContent (false);
        return *list;
    }

    // Destroys the list while the base class's manager it was built on still exists.
    ~GxPresetListTest() override { list.reset(); }

    juce::String step (int direction)
    {
        list->loadNextPreset ((juce::int8) direction);
        // When a step loads nothing, this is still the preset loaded before, so callers can tell
        // the two apart only by the name.
        return presets().loadedPreset;
    }

    void addPackWith (const juce::String& name, std::initializer_list<const char*> members) { addPack (name, members); }

    std::unique_ptr<GxPresetList> list;
};
} // namespace

TEST_F (GxPresetListTest, ListsFactoryThenUserPresetsInTheLibrarysOrderAndFollowsItsChanges)
{
    makeList();
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UA", "UB", "UC" }));

    // "UAB" sorts between "UA" and "UB", so it ends up in the place that "UB" leaves.
    ASSERT_TRUE (presets().savePreset ("UAB", {}));
    presets().removePreset ("UB", false);
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UA", "UAB", "UC" }));
}

TEST_F (GxPresetListTest, StepsInListOrderAndWrapsBothWays)
{
    makeList();
    presets().loadPreset ("UA", GxPresetManager::LoadingMode::full);

    struct Case
    {
        int direction;
        const char* loaded;
    };
    // Starting from "UA", two steps reach the last row and the third wraps to the factory preset
    // at the top. The first step back wraps to the end again.
    const Case cases[] = { { 1, "UB" }, { 1, "UC" }, { 1, "FZero State" }, { -1, "UC" }, { -1, "UB" } };
    for (const auto& c : cases)
        EXPECT_EQ (step (c.direction), c.loaded);
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetListTest, LoadsTheNeighbourWithItsSettings)
{
    makeList();
    savePresetWithVolume ("UA", 0.25f);
    presets().loadPreset ("UC", GxPresetManager::LoadingMode::full);
    // Neither the volume set here nor any other but the 0.25 saved in "UA" can pass the check
    // below, so it proves that the settings came along with the name.
    manager().setMasterVolume (0.7f);

    EXPECT_EQ (step (-1), "UB");
    EXPECT_EQ (step (-1), "UA");
    EXPECT_NEAR (volume(), 0.25f, 1.0e-4f);
    EXPECT_TRUE (presets().previewedPreset.isEmpty());
}

TEST_F (GxPresetListTest, ALoadedPresetThatIsNotListedStepsToTheFirstItem)
{
    makeList();
    for (const auto direction : { 1, -1 })
    {
        // As a state restored from elsewhere may name it.
        presets().loadedPreset = "UNot Here";
        // Both directions land on the first row. Stepping back does not wrap to the last one,
        // because there is no current row to step from.
        EXPECT_EQ (step (direction), "FZero State") << direction;
    }
}

TEST_F (GxPresetListTest, AnEmptyListLoadsNothing)
{
    makeList();
    // Empties the library behind the list's back, and then the record of events, so that anything
    // recorded later was caused by the step alone.
    presets().factoryPresets.clear();
    presets().userPresets.clear();
    recorder.events.clear();

    // No preset is left to load, so the loaded one stays "UB", the last that makeList saved.
    EXPECT_EQ (step (1), "UB");
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetListTest, APresetRenamedUnseenIsLoadedByItsNewName)
{
    makeList();
    presets().loadPreset ("UA", GxPresetManager::LoadingMode::full);
    ASSERT_EQ (list->getIdentifiers().size(), 4);

    // Renaming a preset that is not loaded tells nobody.
    presets().renamePreset ("UB", "UBee");
    // The list has not been rebuilt since makeList and was last filled when the preset was still
    // "UB". The step has to find the new name by itself, for loading the old one would fail.
    ASSERT_TRUE (presets().userPresets.count ("UBee") > 0);

    EXPECT_EQ (step (1), "UBee");
    EXPECT_TRUE (popupTypes().empty());
}

//==============================================================================
TEST_F (GxPresetListTest, ListsTheShownFolderInNaturalOrder)
{
    makeList();
    // The numbers and the lower-case "Ubeat 1" show that digits compare as numbers and case does
    // not count: 1, 2, 10, and not 1, 10, 2.
    for (auto* identifier : { "UBeat 10", "UBeat 2", "Ubeat 1" })
        ASSERT_TRUE (presets().savePreset (identifier, {}));
    presets().setFavorite ("UBeat 10", true);
    presets().setSmart ("UA", true);
    addPackWith ("Kit", { "UC", "UBeat 2" });

    struct Case
    {
        GxPresetManager::FolderId folder;
        juce::int16 pack;
        juce::StringArray expected;
    };
    using F = GxPresetManager::FolderId;
    // Index -1 goes with the folders that are not packs. With the pack folder it means that no
    // existing pack is chosen, so the list is empty.
    const Case cases[] = {
        { F::all, -1, { "FZero State", "UA", "UB", "Ubeat 1", "UBeat 2", "UBeat 10", "UC" } },
        { F::factory, -1, { "FZero State" } },
        { F::user, -1, { "UA", "UB", "Ubeat 1", "UBeat 2", "UBeat 10", "UC" } },
        { F::favorites, -1, { "UBeat 10" } },
        { F::smart, -1, { "UA" } },
        { F::pack, 0, { "UBeat 2", "UC" } },
        { F::pack, -1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.folder);
        // Changing the folder rebuilds the list by itself, so no updateContent is needed here.
        presets().setBrowserFolder (c.folder, c.pack);
        EXPECT_EQ (list->getIdentifiers(), c.expected);
    }
}

TEST_F (GxPresetListTest, SearchAndTagNarrowTheListAndTheStepsFollowThem)
{
    makeList();
    ASSERT_TRUE (presets().savePreset ("UDeep KICK", { 0, 5, 0 }));
    ASSERT_TRUE (presets().savePreset ("UKick Room", { 3, 0, 0 }));
    list->updateContent (false);

    // The text is found anywhere in the name and in either case: at the end of "Deep KICK" and at
    // the start of "Kick Room".
    list->filter = { "kick", 0 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep KICK", "UKick Room" }));

    // The only "f" in "FZero State" is the letter in front of the name, so the search looks at the
    // whole identifier.
    list->filter = { "f", 0 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State" }));

    // An empty text matches everything and leaves the tag to decide. Only "UDeep KICK" carries tag
    // 5.
    list->filter = { {}, 5 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep KICK" }));

    // The header's arrows step through what the list shows, wrapping.
    list->filter = { "kick", 0 };
    presets().loadPreset ("UKick Room", GxPresetManager::LoadingMode::full);
    EXPECT_EQ (step (1), "UDeep KICK");
    EXPECT_EQ (step (-1), "UKick Room");
    EXPECT_EQ (step (-1), "UDeep KICK");
}

TEST_F (GxPresetListTest, ARebuildKeepsTheFirstSelectedRowAndItsOpenness)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    list->selectRow (list->findRow ("UB"), true);
    // The second argument says whether the other rows are deselected, so "UC" joins "UB" here and
    // two rows are selected before the rebuild.
    list->selectRow (list->findRow ("UC"), false);
    list->setRowOpen (list->findRow ("UB"), true, false);

    // True asks the rebuild to keep the selection, of which only the first row survives. The call
    // with false further down drops that too.
    list->updateContent (true);
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UB" }));
    const auto kept = list->findRow ("UB");
    EXPECT_EQ (list->getOpenRow(), kept);
    // An open row takes 52 percent of the reference height: 600 * 52 / 100 = 312.
    EXPECT_EQ (list->getItemHeight (kept), 600 * 52 / 100);
    // The rows below the open one move down by what it grew.
    EXPECT_EQ (list->getRowTop (kept + 1) - list->getRowTop (kept), 600 * 52 / 100);

    list->updateContent (false);
    EXPECT_TRUE (list->getSelectedIdentifiers().isEmpty());
}

TEST_F (GxPresetListTest, OpeningARowClosesTheOtherAndAnimatesBothToTheirHeights)
{
    makeList();
    list->rowReferenceHeight = 1000;
    const auto a = list->findRow ("UA");
    const auto b = list->findRow ("UB");
    list->setRowOpen (a, true, false);

    // Without the third argument the change is animated, so the heights are waited for below: 7
    // percent for the row that closes and 52 for the one that opens.
    list->setRowOpen (b, true);
    EXPECT_EQ (list->getOpenRow(), b);
    // Opening a row also preloads its preset, without waiting for the animation to end.
    EXPECT_EQ (presets().preloadedPreset, "UB");
    ASSERT_TRUE (gxPumpUntil (
        [&] { return list->getRow (a).heightPercent == 7 && list->getRow (b).heightPercent == 52; }, 5000));
}

TEST_F (GxPresetListTest, EveryLoadOfTheBrowserIsOneUndoStep)
{
    makeList();
    gxSaveMarkedPreset (manager(), "UMarked");
    list->updateContent (false);

    for (auto mode : { GxPresetManager::LoadingMode::full, GxPresetManager::LoadingMode::keepSamples })
    {
        // Also checks the pass before: its single undo must have taken back all that the load
        // changed, or the step would still be on here.
        ASSERT_FALSE (gxFirstStepOn (manager()));
        list->loadPresetAsOneStep ("UMarked", mode);
        EXPECT_TRUE (gxFirstStepOn (manager()));
        // One undo has to be enough. If the load had been recorded as several steps, part of the
        // marked preset would remain.
        manager().actionManager.undo();
        EXPECT_FALSE (gxFirstStepOn (manager())) << (int) mode;
    }
}

TEST_F (GxPresetListTest, ADeleteAnsweredAfterARebuildDeletesThePresetAskedAbout)
{
    makeList();
    for (auto* identifier : { "UB", "UC", "FZero State" })
        list->selectRow (list->findRow (identifier), false);

    // The key asks about every selected user preset, never a factory one.
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Three rows are selected, but there are only two questions, since "FZero State" is a factory
    // preset.
    ASSERT_EQ (manager().getPopupController().getNumPopups(), 2);

    presets().setBrowserFolder (GxPresetManager::FolderId::user, -1); // rebuilds: the rows asked from are gone
    // The questions come in list order, so yes goes to "UB" and no to "UC". The rebuild has moved
    // "UB" from row 2 to row 1 and put "UC" on row 2, so an answer that went by the old row number
    // would delete the wrong preset.
    gxAnswerPopup (manager(), 1);
    gxAnswerPopup (manager(), 0);

    EXPECT_FALSE (presets().getPresetFile ("UB").exists());
    EXPECT_TRUE (presets().getPresetFile ("UC").existsAsFile());
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UA", "UC" }));
}

TEST_F (GxPresetListTest, ADeleteAnsweredAfterTheListWentChangesNothing)
{
    makeList();
    list->askToDeletePreset ("UA");
    // The question outlives the list that asked it. A later yes must neither reach the destroyed
    // list nor delete the preset.
    list.reset();
    gxAnswerPopup (manager(), 1);
    EXPECT_TRUE (presets().getPresetFile ("UA").existsAsFile());
}

//==============================================================================
namespace
{
using PresetComponent = GxPresetList::PresetComponent;

PresetComponent& shownRow (GxPresetList& list, const juce::String& identifier)
{
    // Looks the component up anew at each call, because rows change components when the list
    // scrolls or is rebuilt.
    auto* component = list.getComponentForRow (list.findRow (identifier));
    EXPECT_NE (component, nullptr) << identifier;
    return dynamic_cast<PresetComponent&> (*component);
}

void clickWith (juce::Component& component, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (10.0f, 5.0f);
    // The event gives the same point and time for the press and for now, one click and no
    // dragging, so the row takes it as a plain click. The left button is added to whatever
    // modifier keys the caller passes.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at,
                              mods.withFlags (juce::ModifierKeys::leftButtonModifier),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, &component, &component, now, at, now, 1, false);
    component.mouseDown (e);
    component.mouseUp (e);
}
} // namespace

TEST_F (GxPresetListTest, AComponentHandedToAnotherRowShowsNothingOfTheOldOne)
{
    makeList();
    // A view one closed row high: one component serves every row it scrolls past.
    list->rowReferenceHeight = 600;
    // A closed row is 600 * 7 / 100 = 42 pixels high, so the view has room for exactly one.
    list->setSize (400, 42);
    const auto b = list->findRow ("UB");
    // Brings "UB" to the top of the view, since only rows in view have a component.
    list->getViewport().setViewPosition (0, list->getRowTop (b));
    auto& component = shownRow (*list, "UB");

    // Gives "UB" samples and tags to show, and together with the open row, the favourite and the
    // rename under way below, something in each control that the next row must not inherit.
    presets().preloadedPreset = "UB";
    presets().preloadedSamples[0] = "/nowhere/kick.wav";
    presets().preloadedTags = { 3, 0, 0 };
    list->setRowOpen (b, true, false);
    presets().setFavorite ("UB", true);
    component.renameButton.onClick();
    ASSERT_TRUE (component.renameButton.isVisible() && component.nameEditor.isVisible());
    ASSERT_TRUE (component.expandButton.getToggleState());

    list->getViewport().setViewPosition (0, 0);
    // The same object now stands for another preset. Without this check the expectations below
    // might look at a fresh component, which would pass them without having dropped anything.
    ASSERT_EQ (&shownRow (*list, "FZero State"), &component);
    EXPECT_EQ (component.identifier, "FZero State");
    EXPECT_FALSE (component.renameButton.isVisible());
    EXPECT_FALSE (component.deleteButton.isVisible());
    EXPECT_FALSE (component.nameEditor.isVisible());
    EXPECT_FALSE (component.expandButton.getToggleState());
    EXPECT_FALSE (component.favoriteButton.getToggleState());
    // The row is closed, so its tag combos select nothing and cannot be used.
    for (auto& combo : component.tagCombos)
        EXPECT_TRUE (combo.getSelectedId() == 0 && ! combo.isEnabled());
    for (auto& button : component.sampleButtons)
        EXPECT_EQ (button->file, juce::File());

    // The dropped rename changed nothing.
    EXPECT_TRUE (presets().getPresetFile ("UB").existsAsFile());
}

TEST_F (GxPresetListTest, ClicksShiftClicksKeysAndADoubleClickActOnTheRowsShown)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);

    clickWith (shownRow (*list, "UC"), {});
    // Shift selects everything between the row clicked before and this one, here upwards, so "UB"
    // comes in without being clicked.
    clickWith (shownRow (*list, "UA"), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UA", "UB", "UC" }));
    clickWith (shownRow (*list, "UB"), {});
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UB" }));

    struct Case
    {
        juce::KeyPress key;
        const char* selected;
        const char* open;
    };
    // Each key goes on from the state the last one left, starting with "UB" selected and no row
    // open. Return opens "UC"; Home then moves the selection but leaves "UC" open; Right opens the
    // selected row, which closes "UC"; Left closes it again.
    const Case cases[] = { { juce::KeyPress (juce::KeyPress::downKey), "UC", "" },
                           { juce::KeyPress (juce::KeyPress::returnKey), "UC", "UC" },
                           { juce::KeyPress (juce::KeyPress::homeKey), "FZero State", "UC" },
                           { juce::KeyPress (juce::KeyPress::rightKey), "FZero State", "FZero State" },
                           { juce::KeyPress (juce::KeyPress::leftKey), "FZero State", "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_TRUE (list->keyPressed (c.key));
        EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray (c.selected));
        const auto open = list->getOpenRow();
        // A negative index means that no row is open, which the table writes as an empty text.
        EXPECT_EQ (open < 0 ? juce::String() : list->getRow (open).identifier, c.open);
    }

    auto doubleClicked = 0;
    list->onPresetDoubleClicked = [&] { ++doubleClicked; };
    auto& row = shownRow (*list, "UA");
    // A real double click would bring two presses first; here only the last event is sent, so
    // loading and the callback are both the work of this handler.
    row.mouseDoubleClick (gxMouseEvent (row, { 10.0f, 5.0f }, { 10.0f, 5.0f }, 2));
    EXPECT_EQ (presets().loadedPreset, "UA");
    EXPECT_EQ (doubleClicked, 1);
}

//==============================================================================
namespace
{
/** A pointer event at a position of the component, the press having been at down, with modifier keys. */
juce::MouseEvent pointerAt (juce::Component& component, juce::Point<float> at, juce::Point<float> down,
                            juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    // The last argument tells JUCE whether the mouse has been dragged: it is true as soon as the
    // position differs from that of the press. The position of the press is passed too, and the
    // distance of a drag is measured from it.
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), at, mods.withFlags (juce::ModifierKeys::leftButtonModifier),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, down, now, 1, at != down);
}

/** Pixels of a sample button's name (right of its play icon) close to a colour. */
int namePixelsNear (juce::Component& button, juce::Colour colour)
{
    // The image starts out transparent, so any pixel of the wanted colour was painted by the
    // button.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintEntireComponent (g, false);
    // The part left out is 2.8 times the button's height wide and holds the play icon, whose
    // colours must not count as the name's. The last argument allows for small differences from
    // antialiasing.
    return gxCountPixelsNear (image, image.getBounds().withTrimmedLeft ((int) (2.8f * (float) button.getHeight())),
                              colour, 12);
}
} // namespace

TEST_F (GxPresetListTest, ASampleButtonAuditionsFromItsLeftAndCarriesItsFileFromTheRest)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's sample buttons neither play nor carry";

    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    GxTempFolder samples;
    ASSERT_TRUE (gxWriteSilentWav (samples / "kick.wav", 44100));
    const auto b = list->findRow ("UB");
    list->setRowOpen (b, true, false);
    // Lets everything that opening the row has posted run first, so that none of it comes in after
    // the fields are set by hand below.
    gxPumpPosted();
    // As if the preset named that sample on track 1 and none on track 2.
    presets().preloadedPreset = "UB";
    presets().preloadedSamples[0] = (samples / "kick.wav").getFullPathName();
    presets().preloadedSamples[1] = {};
    auto& row = shownRow (*list, "UB");
    // The row was filled when it opened, before the samples were set by hand, so it has to be
    // shown again to take them over.
    row.show (b);
    auto& filled = *row.sampleButtons[0];
    auto& empty = *row.sampleButtons[1];
    ASSERT_EQ (filled.file, samples / "kick.wav");
    EXPECT_EQ (filled.getTooltip(), (samples / "kick.wav").getFullPathName());
    ASSERT_GT (filled.getHeight(), 0);
    // The play zone scales with the button's height. The two presses, at 2.4 and 2.6 heights from
    // the left, lie close on either side of its edge.
    const auto H = (float) filled.getHeight();

    // Held in the play zone: it plays, shows its name in the loaded colour, and moving starts no drag.
    const juce::Point<float> play (2.4f * H, 0.5f * H);
    // The count is zero before the press, so the pixels found while the button is held come from
    // the press.
    EXPECT_EQ (namePixelsNear (filled, GxColours::libraryLoadedPreset), 0);
    filled.mouseDown (pointerAt (filled, play, play));
    EXPECT_TRUE (filled.playing);
    EXPECT_GT (namePixelsNear (filled, GxColours::libraryLoadedPreset), 0);
    // The pointer ends far outside the play zone, but what counts is where the press began.
    filled.mouseDrag (pointerAt (filled, play.translated (200.0f, 0.0f), play));
    EXPECT_FALSE (filled.dragStarted);
    filled.mouseUp (pointerAt (filled, play, play));
    EXPECT_FALSE (filled.playing);
    EXPECT_EQ (namePixelsNear (filled, GxColours::libraryLoadedPreset), 0);

    // Pressed further right: the first movement starts the drag, carrying the file.
    const juce::Point<float> rest (2.6f * H, 0.5f * H);
    filled.mouseDown (pointerAt (filled, rest, rest));
    EXPECT_FALSE (filled.playing);
    // A single pixel is enough here, whereas a preset row has to be moved more than a tenth of the
    // list's width.
    filled.mouseDrag (pointerAt (filled, rest.translated (1.0f, 0.0f), rest));
    EXPECT_TRUE (filled.dragStarted);
    // The description is "sf" followed by the full path. Without a sample only the "sf" is left,
    // as the empty button shows below.
    EXPECT_EQ (filled.makeDragDescription().toString(), "sf" + (samples / "kick.wav").getFullPathName());
    const auto image = filled.makeDragImage();
    EXPECT_EQ (image.getBounds(), filled.getLocalBounds());
    filled.mouseUp (pointerAt (filled, rest, rest));
    EXPECT_FALSE (filled.dragStarted);

    // Without a sample: "---", nothing in the loaded colour even while held.
    EXPECT_EQ (empty.makeDragDescription().toString(), "sf");
    empty.mouseDown (pointerAt (empty, play, play));
    EXPECT_EQ (namePixelsNear (empty, GxColours::libraryLoadedPreset), 0);
    EXPECT_GT (namePixelsNear (empty, GxColours::inactiveText), 0);
    empty.mouseUp (pointerAt (empty, play, play));
    EXPECT_FALSE (empty.playing);
}

TEST_F (GxPresetListTest, APresetDragStartsPastATenthOfTheListWidthAndCarriesTheSelectedRowsInOrder)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    const juce::Point<float> down (10.0f, 5.0f);

    struct Case
    {
        float distance;
        bool drags;
    };
    // A tenth of the list's 400 pixels is 40, and the drag must go beyond it. The distance counts
    // in whole pixels: 40.4 rounds to 40 and starts nothing, while 40.6 rounds to 41 and does.
    for (const auto& c : { Case { 40.0f, false }, Case { 40.4f, false }, Case { 40.6f, true }, Case { 41.0f, true } })
    {
        SCOPED_TRACE (c.distance);
        auto& row = shownRow (*list, "UB");
        row.mouseDown (pointerAt (row, down, down));
        row.mouseDrag (pointerAt (row, down.translated (c.distance, 0.0f), down));
        EXPECT_EQ (row.dragStarted, c.drags);
        row.mouseUp (pointerAt (row, down, down)); // released outside every window: changes nothing
        EXPECT_FALSE (row.dragStarted);
    }

    // Three rows, shift-selected from the last: three lines, three entries in list order.
    clickWith (shownRow (*list, "UC"), {});
    auto& first = shownRow (*list, "UA");
    // With Shift held, the press itself selects the range from "UC" up to "UA" before the drag
    // begins, so the drag carries all three.
    first.mouseDown (pointerAt (first, down, down, juce::ModifierKeys::shiftModifier));
    first.mouseDrag (pointerAt (first, down.translated (100.0f, 0.0f), down, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (first.dragStarted);
    const auto carried = first.makeDragDescription();
    const auto* description = carried.getArray();
    ASSERT_NE (description, nullptr);
    // Each entry is a "p" followed by the identifier. They stand in list order although the range
    // was chosen from its end.
    EXPECT_EQ (*description, juce::Array<juce::var> ({ "pUA", "pUB", "pUC" }));
    const auto m = list->getItemHeight (-1); // a closed row
    const auto image = first.makeDragImage();
    // One line of m = 42 pixels for each preset gives a height of 126. The width is 400 - 50 - 84
    // = 266, where 1.2 * 42 = 50.4 is cut to 50.
    EXPECT_EQ (image.getHeight(), 3 * m);
    EXPECT_EQ (image.getWidth(), 400 - (int) (1.2f * (float) m) - 2 * m);
    first.mouseUp (pointerAt (first, down, down));
}

// A range chosen with Shift is dragged by pressing any of its rows, as a user does, without Shift: the press keeps the
// range, a drag carries all of it (onto a pack, say), and only a release without a drag narrows it to that row.
TEST_F (GxPresetListTest, APlainPressInsideASelectedRangeDragsTheWholeRange)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    const juce::Point<float> down (10.0f, 5.0f);
    const juce::StringArray range ({ "UA", "UB", "UC" });

    struct Case
    {
        const char* pressed;
        float dragged;
        juce::StringArray selectedAfter;
    };
    // With a threshold of 40 pixels, 100 is a drag and leaves the range selected. In the last two
    // cases, 0 and 20 pixels, the release counts as a click and selects the pressed row alone.
    const Case cases[] = { { "UB", 100.0f, range },
                           { "UA", 100.0f, range },
                           { "UC", 0.0f, juce::StringArray ("UC") },
                           { "UB", 20.0f, juce::StringArray ("UB") } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pressed) + " dragged " + juce::String (c.dragged));
        // Sets up the range anew, as the case before may have narrowed it to one row.
        clickWith (shownRow (*list, "UA"), {});
        clickWith (shownRow (*list, "UC"), juce::ModifierKeys::shiftModifier);
        ASSERT_EQ (list->getSelectedIdentifiers(), range);

        auto& row = shownRow (*list, c.pressed);
        row.mouseDown (pointerAt (row, down, down));
        // The press must not narrow the selection yet: at this point it is still open whether a
        // drag follows, and the drag needs the whole range.
        EXPECT_EQ (list->getSelectedIdentifiers(), range);
        row.mouseDrag (pointerAt (row, down.translated (c.dragged, 0.0f), down));
        if (row.dragStarted)
        {
            const auto carried = row.makeDragDescription();
            ASSERT_NE (carried.getArray(), nullptr);
            EXPECT_EQ (*carried.getArray(), juce::Array<juce::var> ({ "pUA", "pUB", "pUC" }));
        }
        row.mouseUp (pointerAt (row, down, down)); // released outside every window
        EXPECT_EQ (list->getSelectedIdentifiers(), c.selectedAfter);
    }
}

TEST_F (GxPresetListTest, PresetsDraggedOutOfAShownPackLeaveItUnlessDroppedOnAPackALaneOrTheList)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    addPack ("P", {});
    const juce::Point<float> down (10.0f, 5.0f);
    // The list is 400 pixels wide, so x = 500 lies beside it and x = 100 on it.
    const juce::Point<int> outside (500, 10), inside (100, 10);

    struct Case
    {
        const char* targetId; // nullptr: outside every window of the program
        juce::Point<int> at;
        GxPresetManager::FolderId shown;
        bool removes;
    };
    using Folder = GxPresetManager::FolderId;
    // Only the first case meets every condition for a removal: a pack is shown, and the release is
    // outside the list and over a component of the program that takes no presets. Each of the
    // others changes one of these.
    const Case cases[] = { { "header", outside, Folder::pack, true },  { "pack", outside, Folder::pack, false },
                           { "sLDice", outside, Folder::pack, false }, { nullptr, outside, Folder::pack, false },
                           { "header", inside, Folder::pack, false },  { "header", outside, Folder::all, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.targetId == nullptr ? "none" : c.targetId) + " " + c.at.toString());
        // Restores the members, since the first case takes two of them out.
        presets().packs[0]->presets = { "UA", "UB", "UC" };
        // Index 0 is passed for the folder of all presets too, so the last case shows that the
        // pack must really be the folder shown and not merely have its index set.
        presets().setBrowserFolder (c.shown, 0);
        list->updateContent (false);
        clickWith (shownRow (*list, "UA"), {});
        auto& row = shownRow (*list, "UB");
        // The Shift press adds "UB" to the clicked "UA", so these two are carried and "UC" is the
        // one that stays after a removal.
        row.mouseDown (pointerAt (row, down, down, juce::ModifierKeys::shiftModifier));
        row.mouseDrag (pointerAt (row, down.translated (100.0f, 0.0f), down, juce::ModifierKeys::shiftModifier));
        ASSERT_TRUE (row.dragStarted);

        juce::Component target;
        target.setComponentID (c.targetId);
        // Tells the row directly what lies under the pointer, so no window has to be on screen.
        // The mouseUp that follows ends the press as usual.
        row.releaseDragOver (c.targetId == nullptr ? nullptr : &target, c.at);
        row.mouseUp (pointerAt (row, down, down));

        const auto expected =
            c.removes ? GxPresetManager::PresetSet { "UC" } : GxPresetManager::PresetSet { "UA", "UB", "UC" };
        EXPECT_EQ (presets().packs[0]->presets, expected);
        if (c.removes)
        {
            // The list shows the removal at once, with no updateContent from the test.
            EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UC" }));
        }
    }
}

TEST_F (GxPresetListTest, RowsAreDeletedBeforeTheLooksTheyUse)
{
    makeList();
    list->rowReferenceHeight = 600;
    list->setSize (400, 600);
    auto& button = shownRow (*list, "UA").deleteButton;
    // Kept as a plain address, because after the list is gone it is only compared and not
    // followed.
    const juce::LookAndFeel* const expected = &list->plainButtonLAF;
    ASSERT_EQ (&button.getLookAndFeel(), expected);

    struct LookAtDeletion final : juce::ComponentListener
    {
        // JUCE calls this while the component is being destroyed. A component refers to its look
        // weakly, so if the look had gone first, getLookAndFeel would return another one here and
        // the comparison at the end would fail.
        void componentBeingDeleted (juce::Component& c) override { look = &c.getLookAndFeel(); }
        const juce::LookAndFeel* look = nullptr;
    } watcher;
    // The watcher is a local of this test and outlives the button, so it can stay registered until
    // the button is deleted.
    button.addComponentListener (&watcher);
    list.reset();
    EXPECT_EQ (watcher.look, expected);
}
