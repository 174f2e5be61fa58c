#include "gui/shell/GxFocusCaret.h"

#include "gui/shell/looks/GxDefaultLAF.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
GxFocusCaret* focusCaretOf (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* caret = dynamic_cast<GxFocusCaret*> (child))
            return caret;
        if (auto* caret = focusCaretOf (*child))
            return caret;
    }
    return nullptr;
}
} // namespace

// Every rename field of the preset list, the search box and the pack fields are laid out long before anyone types
// in them; none of them may keep a blink timer running while unfocused.
TEST (GxFocusCaretTest, AnEditorWithoutTheFocusKeepsItsCaretHiddenAndStill)
{
    GxDefaultLAF look;
    juce::TextEditor editor;
    editor.setLookAndFeel (&look);
    editor.setBounds (0, 0, 200, 30);
    editor.setText ("House Classic", false);
    editor.setCaretPosition (5);

    auto* caret = focusCaretOf (editor);
    ASSERT_NE (caret, nullptr) << "the editor's look makes the caret";
    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());

    editor.insertTextAtCaret ("x");
    editor.setBounds (0, 0, 300, 40);
    EXPECT_FALSE (caret->isBlinking()) << "moving the caret of an unfocused editor starts nothing";

    editor.setLookAndFeel (nullptr);
}

TEST (GxFocusCaretTest, ACaretWithoutAnOwnerShowsAndBlinksAsJucesDoes)
{
    GxFocusCaret caret (nullptr);
    caret.setCaretPosition ({ 10, 2, 1, 16 });

    EXPECT_TRUE (caret.isVisible());
    EXPECT_TRUE (caret.isBlinking());
    EXPECT_EQ (caret.getBounds(), juce::Rectangle<int> (10, 2, 2, 16));

    ASSERT_TRUE (gxPumpUntil ([&] { return ! caret.isVisible(); })) << "the blink hides it for a moment";
    ASSERT_TRUE (gxPumpUntil ([&] { return caret.isVisible(); }));
}
