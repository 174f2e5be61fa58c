/*
 * Drives the header panel over a freshly built engine manager and checks its layout, buttons,
 * learn label and painting. The fixture builds the manager, then the header on top of it, so each
 * test calls makeHeader() before touching a button or the label. Commands travel from a button
 * through the message queue to the manager, whose volume or listener calls show the result; learn
 * mode travels the other way, from the learn manager to the label. Button clicks and fades need
 * the queue pumped before their results can be checked, while label text and visibility are read
 * straight after the call.
 */
#include "gui/sequencer/GxHeaderPanel.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "library/GxPresetTestSupport.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

namespace
{
using AssignState = GxMidiLearnManager::MidiLearnAssignedState;

/** Counts the collapse requests the header sends. */
struct CollapseCounter final : GxManager::Listener
{
    void collapsedChanged() override { ++collapses; }
    int collapses = 0;
};

/** Counts the clicks a button reports to its listeners. */
struct HeaderClickCounter final : juce::Button::Listener
{
    // Ignores which button was clicked, so a test needs one counter for each button it tells
    // apart.
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

/** The header at its size in a 1024 by 768 editor, over a fresh library and without a preset list. */
class GxHeaderPanelTest : public GxPresetTest
{
protected:
    GxHeaderPanel& makeHeader()
    {
        build();
        header = std::make_unique<GxHeaderPanel> (manager(), nullptr);
        header->setSize (1014, 56);
        return *header;
    }

    ~GxHeaderPanelTest() override
    {
        // The header goes first, then the fades. The animator belongs to the desktop and outlives
        // the fixture, so a fade left running would carry over into the next test; false stops
        // animations where they are instead of jumping to their end.
        header.reset();
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    }

    static void click (juce::Button& button)
    {
        // triggerClick() only posts the click, so without pumping the queue the button's handler
        // would not have run when this returns.
        button.triggerClick();
        gxPumpPosted();
    }

    GxMidiLearnManager& learn() const { return manager().midiLearnManager; }
    juce::Label& label() const { return *header->infoLabel; }
    // Asks about the label alone, so another component's animation does not count as a fade.
    bool isFading() const { return juce::Desktop::getInstance().getAnimator().isAnimating (header->infoLabel.get()); }

    std::unique_ptr<GxHeaderPanel> header;
};
} // namespace

TEST_F (GxHeaderPanelTest, ChildrenFollowTheWorkedLayout)
{
    makeHeader();
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Worked for 1014 by 56. The four squares stand 44 pixels apart (828, 872, 916, 960) and are
    // centred on half the height: 16 + 24 / 2 = 28. The label spans x from 223 to 791, across the
    // transport, the presets, undo and redo, but ends before the learn button at 828.
    const Case cases[] = {
        { "transport", header->transport.get(), { 223, 5, 152, 50 } },
        { "presets", header->presetController.get(), { 430, 15, 225, 26 } },
        { "logo", header->logoButton.get(), { 9, 4, 157, 50 } },
        { "learn", header->learnButton.get(), { 828, 16, 24, 24 } },
        { "settings", header->settingsButton.get(), { 872, 16, 24, 24 } },
        { "info", header->infoButton.get(), { 916, 16, 24, 24 } },
        { "collapse", header->collapseButton.get(), { 960, 16, 24, 24 } },
        // The two overlap by 8 pixels.
        { "undo", header->undoButton.get(), { 693, 16, 40, 24 } },
        { "redo", header->redoButton.get(), { 725, 16, 40, 24 } },
        { "label", header->infoLabel.get(), { 223, 10, 568, 36 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;

    EXPECT_EQ (header->undoButton->getEdgeIndent(), 14);
    EXPECT_EQ (header->collapseButton->getEdgeIndent(), 5);
    EXPECT_EQ (header->settingsButton->getEdgeIndent(), 4);
    EXPECT_EQ (header->logoButton->getEdgeIndent(), 3);
}

TEST_F (GxHeaderPanelTest, SquareButtonsShrinkAwayAndNothingGoesNegative)
{
    makeHeader();
    struct Case
    {
        juce::Point<int> size;
        int stripHeight, collapseSide, learnSide;
    };
    // The strip is what the margins leave of the height; the squares also share what is left of the width, from
    // the right, so in a narrow header the left ones vanish first.
    const Case cases[] = {
        { { 1014, 56 }, 24, 24, 24 }, { { 1014, 12 }, 8, 8, 8 }, { { 1014, 0 }, 0, 0, 0 },
        { { 30, 56 }, 24, 24, 0 },    { { 0, 56 }, 24, 0, 0 },   { { 0, 0 }, 0, 0, 0 },
    };

    // One header goes through all the sizes, so growing back from height 0 to 56 must restore the
    // full 24 pixel strip. The margins shrink with the height: they take 32 of 56 pixels but only
    // 4 of 12.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size.toString());
        header->setSize (c.size.x, c.size.y);
        EXPECT_EQ (header->collapseButton->getWidth(), c.collapseSide);
        EXPECT_EQ (header->collapseButton->getHeight(), c.collapseSide);
        EXPECT_EQ (header->learnButton->getWidth(), c.learnSide);
        // Undo takes the strip's height whatever the width: at 0 by 56 it is still 24 high while
        // the squares have vanished.
        EXPECT_EQ (header->undoButton->getHeight(), c.stripHeight);

        for (auto* child : header->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << child->getName();
            EXPECT_GE (child->getHeight(), 0) << child->getName();
        }
    }
}

TEST_F (GxHeaderPanelTest, UndoRedoAndCollapseAct)
{
    makeHeader();
    CollapseCounter counter;
    manager().addListener (&counter);

    EXPECT_EQ (header->undoButton->getTooltip(), "Undo");
    EXPECT_TRUE (header->redoButton->getTooltip().isEmpty());
    EXPECT_EQ (header->collapseButton->getTooltip(), "Collapse");
    // Ctrl here (JUCE's command modifier), shift added for redo.
    const auto command = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (header->undoButton->isRegisteredForShortcut (juce::KeyPress ('z', command, 0)));
    EXPECT_TRUE (header->redoButton->isRegisteredForShortcut (
        juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));
    // A shortcut matches with its exact modifiers, so the redo key must not reach undo as well.
    EXPECT_FALSE (header->undoButton->isRegisteredForShortcut (
        juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));

    // 0.8 is set before the action begins and 0.3 inside it, so one undo goes from 0.3 back to 0.8
    // and one redo returns to 0.3.
    manager().setMasterVolume (0.8f);
    manager().actionManager.beginAction();
    manager().setMasterVolume (0.3f);
    manager().actionManager.endAction();

    click (*header->undoButton);
    EXPECT_NEAR (volume(), 0.8f, 1.0e-4f);
    click (*header->redoButton);
    EXPECT_NEAR (volume(), 0.3f, 1.0e-4f);

    click (*header->collapseButton);
    EXPECT_EQ (counter.collapses, 1);
    // The counter is a local that dies before the fixture's manager, which would otherwise keep a
    // dangling listener.
    manager().removeListener (&counter);
}

TEST_F (GxHeaderPanelTest, TheLogoClicksTheInformationButton)
{
    makeHeader();
    HeaderClickCounter info, settings;
    header->infoButton->addListener (&info);
    header->settingsButton->addListener (&settings);

    click (*header->logoButton);
    // The logo's click sets off a second one on the information button, which may still be queued
    // when click() returns, hence the wait.
    ASSERT_TRUE (gxPumpUntil ([&] { return info.clicks == 1; }));
    EXPECT_EQ (settings.clicks, 0);

    header->infoButton->removeListener (&info);
    header->settingsButton->removeListener (&settings);
}

TEST_F (GxHeaderPanelTest, TheLearnLabelTellsWhatToDoNextWhileLearnIsOn)
{
    makeHeader();
    EXPECT_FALSE (label().isVisible());
    EXPECT_TRUE (label().getText().isEmpty());

    learn().setActive (true);
    EXPECT_EQ (label().getText(), "Click a control to activate it for midi learn mode.");
    EXPECT_TRUE (label().isVisible());
    EXPECT_TRUE (isFading());

    // Each state's text differs from the one shown before it, and the last case returns to the
    // opening prompt.
    const std::pair<AssignState, const char*> cases[] = {
        { AssignState::AwaitControlChange, "Move a slider/knob on your midi controller to associate it." },
        { AssignState::AwaitNote, "Press a key on your midi controller to associate it." },
        { AssignState::SelectControl, "Click a control to activate it for midi learn mode." },
    };
    for (const auto& [state, text] : cases)
    {
        learn().setShowAssingState (state);
        EXPECT_EQ (label().getText(), text);
    }

    ASSERT_TRUE (gxPumpUntil ([&] { return ! isFading(); }));
    EXPECT_FLOAT_EQ (label().getAlpha(), 1.0f);

    learn().setActive (false);
    EXPECT_TRUE (label().getText().isEmpty());
    EXPECT_FALSE (label().isVisible());
}

TEST_F (GxHeaderPanelTest, AnEqualTextRestartsNoFade)
{
    makeHeader();
    learn().setActive (true);
    // The first fade has to end here, or the check below could not tell it from a restarted one.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! isFading(); }));

    // Learn switched on again reports SelectControl again: the same text, so the shown label stays as it is.
    learn().setActive (true);
    EXPECT_FALSE (isFading());
    EXPECT_FLOAT_EQ (label().getAlpha(), 1.0f);

    learn().setActive (false);
    learn().setActive (false);
    EXPECT_FALSE (isFading());
    EXPECT_FALSE (label().isVisible());

    // With learn off, any state keeps the label empty and hidden.
    learn().setShowAssingState (AssignState::AwaitNote);
    EXPECT_TRUE (label().getText().isEmpty());
    EXPECT_FALSE (label().isVisible());
}

TEST_F (GxHeaderPanelTest, PaintsItsBackgroundAndAnOrangeLabel)
{
    makeHeader();
    juce::Image image (juce::Image::ARGB, 1014, 56, true);
    {
        juce::Graphics g (image);
        header->paint (g);
    }
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (500, 2), GxColours::headerBackground));
    // An opaque component must fill its whole area, since JUCE does not paint what lies behind it.
    EXPECT_TRUE (header->isOpaque());

    learn().setActive (true);
    juce::Image labelImage (juce::Image::ARGB, label().getWidth(), label().getHeight(), true);
    {
        juce::Graphics g (labelImage);
        // The label has just begun to fade in; true ignores its current alpha, so the colours
        // below are at full strength.
        label().paintEntireComponent (g, true);
    }
    // Half-way down the 36 pixel height and close to the left edge, the pixel shows the label's
    // fill.
    EXPECT_TRUE (gxColoursNear (labelImage.getPixelAt (6, 18), GxColours::orangeControl));
    EXPECT_EQ (labelImage.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // Counting near-white pixels with a tolerance allows for smoothed glyph edges and does not
    // depend on exact glyph positions.
    EXPECT_GT (gxCountPixelsNear (labelImage, labelImage.getBounds(), GxColours::whiteText, 40), 50) << "its text";
}
