/*
 * Drives the controls of a preset list's rows (rename field, preview button, slot combo and tag
 * combos) and checks that the library and the list both follow. Each test builds the list with
 * makeRows and fetches a row by its identifier just before using it, since a change may rebuild
 * the list and give the preset another component. Controls are worked through their own callbacks
 * or with synchronous notifications, so most effects can be checked at once; a rename needs the
 * message loop as well.
 */
#include "gui/browser/GxPresetComponent.h"

#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxPresetList.h"

namespace
{
/** The rows of a preset list 400 x 600 (every row on screen) over "FZero State" and the user presets "UA", "UB"
    and "UC". */
class GxPresetComponentTest : public GxPresetTest
{
protected:
    GxPresetList& makeRows()
    {
        build();
        for (auto* identifier : { "UA", "UB", "UC" })
            EXPECT_TRUE (presets().savePreset (identifier, {}));
        list = std::make_unique<GxPresetList> (manager());
        list->setVisible (true);
        // Row heights are percentages of this value: a closed row takes 7 percent, 42 pixels, and
        // an open one 52 percent, 312. Six rows with one open need 312 + 5 * 42 = 522 pixels and
        // still fit into the 600 set below, so each has a component.
        list->rowReferenceHeight = 600;
        list->setSize (400, 600);
        list->updateContent (false);
        return *list;
    }

    // The list was built on the base class's manager and must go while that still exists.
    ~GxPresetComponentTest() override { list.reset(); }

    /** The component that shows the preset's row now. */
    GxPresetList::PresetComponent& row (const juce::String& identifier)
    {
        auto* component = list->getComponentForRow (list->findRow (identifier));
        EXPECT_NE (component, nullptr) << identifier;
        return dynamic_cast<GxPresetList::PresetComponent&> (*component);
    }

    /** Types a name into the row's rename field and presses Return, as the user renames it; the field hears the key
        through the message loop. */
    void rename (const juce::String& identifier, const juce::String& name)
    {
        // This reference is good for the typing only. Once the messages have run, the list may
        // have been reordered, so callers look the row up again.
        auto& component = row (identifier);
        component.renameButton.onClick();
        ASSERT_TRUE (component.nameEditor.isVisible());
        component.nameEditor.setText (name, true);
        component.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        gxPumpPosted();
    }

    std::unique_ptr<GxPresetList> list;
};
} // namespace

TEST_F (GxPresetComponentTest, ARenameReordersTheListKeepingTheRowSelected)
{
    makeRows();
    presets().setFavorite ("UA", true);

    rename ("UA", "Zed");
    EXPECT_TRUE (popupTypes().empty());
    // The field takes the name without its leading letter: typing "Zed" over "UA" gives "UZed",
    // which now sorts last.
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UB", "UC", "UZed" }));
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UZed" }));
    EXPECT_TRUE (presets().getPresetFile ("UZed").existsAsFile());
    EXPECT_FALSE (presets().getPresetFile ("UA").exists());
    EXPECT_FALSE (row ("UZed").nameEditor.isVisible());
    EXPECT_TRUE (row ("UZed").favoriteButton.getToggleState()) << "the renamed preset is still a favourite";

    // While searching the list is rebuilt under the search: a name that no longer matches leaves it.
    list->filter = { "e", 0 };
    list->updateContent (false);
    ASSERT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UZed" }));
    rename ("UZed", "Box");
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State" }));
    EXPECT_TRUE (presets().userPresets.count ("UBox") > 0);
}

TEST_F (GxPresetComponentTest, ARenameToANameInUseIsRefusedAndChangesNothing)
{
    makeRows();
    const auto before = list->getIdentifiers();

    struct Case
    {
        const char* name;
        bool asksNothing; // its own name again: nothing to refuse
    };
    // The names are those of another user preset, of the factory preset, of the row itself in
    // another case, and of the row itself exactly. Only the last passes without a popup.
    const Case cases[] = { { "C", false }, { "Zero State", false }, { "b", false }, { "B", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Answers the popup left by the case before, so that popupTypes() shows only what this
        // rename asks.
        for (auto& popups = manager().getPopupController(); popups.getNumPopups() > 0;)
            popups.answer (*popups.getPopup (0), 0);
        rename ("UB", c.name);

        const auto expected =
            c.asksNothing ? std::vector<GxPopupType>() : std::vector<GxPopupType> { GxPopupType::PresetNameExists };
        EXPECT_EQ (popupTypes(), expected);
        EXPECT_EQ (list->getIdentifiers(), before);
        EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ("UB"));
        EXPECT_TRUE (presets().getPresetFile ("UB").existsAsFile());
        // The refused text must not stay in the field: it shows the preset's real name again.
        EXPECT_EQ (row ("UB").nameEditor.getText(), "B");
        EXPECT_FALSE (row ("UB").nameEditor.isVisible());
    }
}

TEST_F (GxPresetComponentTest, ThePreviewButtonAuditionsItsPresetAndAPressOnTheAuditionedOneEndsIt)
{
    makeRows();
    const auto press = [this] (const char* identifier) { row (identifier).previewButton.onClick(); };

    press ("UA");
    EXPECT_EQ (presets().previewedPreset, "UA");
    EXPECT_TRUE (row ("UA").previewButton.getToggleState());

    press ("UB");
    EXPECT_EQ (presets().previewedPreset, "UB");
    EXPECT_FALSE (row ("UA").previewButton.getToggleState());
    EXPECT_TRUE (row ("UB").previewButton.getToggleState());
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UB" }));

    press ("UB");
    EXPECT_TRUE (presets().previewedPreset.isEmpty());
    // With the preview ended, no row may keep its button lit, not only the one pressed last.
    for (auto* identifier : { "FZero State", "UA", "UB", "UC" })
        EXPECT_FALSE (row (identifier).previewButton.getToggleState()) << identifier;
}

TEST_F (GxPresetComponentTest, ChoosingASlotHeldByAnotherPresetMovesItAndTheOtherRowShowsNone)
{
    makeRows();
    // The synchronous notification runs the combo's handler before the call returns, so the slots
    // can be checked right after it.
    const auto choose = [this] (const char* identifier, int id)
    { row (identifier).fastPresetCombo.setSelectedId (id, juce::sendNotificationSync); };

    choose ("UA", 5); // slot "4", index 3
    EXPECT_EQ (presets().getAssignedFastPresetForPreset ("UA"), 3);

    choose ("UB", 5);
    EXPECT_EQ (presets().getAssignedFastPresetForPreset ("UB"), 3);
    EXPECT_EQ (presets().getAssignedFastPresetForPreset ("UA"), -1);
    EXPECT_EQ (row ("UA").fastPresetCombo.getSelectedId(), 1) << "the other row shows \"-\"";
    // Id 1 is "-" and the slots start at id 2, so an id is the slot's index plus two: index 3 is
    // id 5.
    EXPECT_EQ (row ("UB").fastPresetCombo.getSelectedId(), 5);

    // "-" frees the slot.
    choose ("UB", 1);
    EXPECT_EQ (presets().getAssignedFastPresetForPreset ("UB"), -1);
    EXPECT_TRUE (presets().fastPresets[3].isEmpty());
}

TEST_F (GxPresetComponentTest, ATagChangeRebuildsAListFilteredByTagAndTheRowLeavesIt)
{
    makeRows();
    ASSERT_TRUE (presets().savePreset ("UDeep", { 0, 5, 0 }));
    ASSERT_TRUE (presets().savePreset ("UKick", { 5, 0, 0 }));
    // The tag is found in whichever place it stands: "UDeep" has 5 as its second tag and "UKick"
    // as its first.
    list->filter = { {}, 5 }; // "Bass"
    list->updateContent (false);
    ASSERT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep", "UKick" }));
    // The tag combos carry the preset's tags only while the row is open.
    list->setRowOpen (list->findRow ("UDeep"), true, false);
    auto& tags = row ("UDeep").tagCombos;
    // A combo's id is the tag plus one, because id 0 means nothing is selected in a ComboBox: tag
    // 5 is id 6.
    ASSERT_EQ (tags[1].getSelectedId(), 6);

    tags[1].setSelectedId (3, juce::sendNotificationSync); // "Ambient", tag 2
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UKick" }));
    // Reads the file itself, which shows that the tag was saved and not only changed in memory.
    // The default of -1 would tell a missing attribute from a tag.
    auto written = juce::parseXML (presets().getPresetFile ("UDeep"));
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getIntAttribute ("t1", -1), 2);

    // Filtered by the new tag it is listed again.
    list->filter = { {}, 2 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep" }));
}
