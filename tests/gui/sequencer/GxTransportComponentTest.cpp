/*
 * Checks the transport strip, with its play button, tempo slider and sync button, against the
 * playhead it controls. Clicks and tempo drags have to reach the playhead, and tempo drags the
 * undo history too; changes made on the playhead have to show on the controls without being sent
 * back. The sync state decides who is in charge: while it is on, play, tempo and the space bar are
 * withdrawn from the user. makeTransport() has to run first in each test, since the other helpers
 * use the engine and the transport it sets up.
 */
#include "gui/sequencer/GxTransportComponent.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "library/GxPresetTestSupport.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

namespace
{
const juce::KeyPress spaceBar { juce::KeyPress::spaceKey };

/** Counts what the playhead tells, to see that the transport never calls it back. */
struct PlayheadCounter final : GxPlayhead::Listener
{
    void tempoChanged (double) override { ++tempoChanges; }
    int tempoChanges = 0;
};

/** The transport at its size in a 1024 by 768 editor, over a fresh library; the playhead runs free unless a test
    syncs it. */
class GxTransportComponentTest : public GxPresetTest
{
protected:
    // Sync is set before the transport is built, so the transport has to read the state at
    // construction and not wait for a notification.
    GxTransportComponent& makeTransport (bool synced = false)
    {
        build();
        playhead().setSyncToHost (synced);
        transport = std::make_unique<GxTransportComponent> (manager());
        transport->setSize (152, 50);
        return *transport;
    }

    // Lets the transport go while the engine of the base fixture still exists.
    ~GxTransportComponentTest() override { transport.reset(); }

    GxPlayhead& playhead() const { return engine->playhead; }
    GxActionManager& history() const { return manager().actionManager; }
    GxTransportSlider& slider() const { return *transport->tempoSlider; }

    /** Presses the tempo, moves it by each offset in turn (pixels, upwards positive) and releases it. */
    void dragTempo (std::initializer_list<float> offsets)
    {
        const juce::Point<float> start { 30.0f, 25.0f };
        slider().mouseDown (gxMouseEvent (slider(), start, start));
        auto position = start;
        for (const auto offset : offsets)
        {
            // Offsets count from the press, not from the previous move: 4, 11, 17, 30 ends 30
            // pixels up, not 62. An empty list makes a plain click.
            position = start.translated (0.0f, -offset);
            slider().mouseDrag (gxMouseEvent (slider(), position, start));
        }
        slider().mouseUp (gxMouseEvent (slider(), position, start));
    }

    void clickPlay()
    {
        // The click is posted as a message, so it takes effect when the queue is pumped below.
        transport->playButton->triggerClick();
        gxPumpPosted();
    }

    std::unique_ptr<GxTransportComponent> transport;
};
} // namespace

TEST_F (GxTransportComponentTest, ChildrenFollowTheWorkedLayout)
{
    makeTransport();
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Neighbours overlap on purpose in these numbers: the tempo starts at 38 although play ends at
    // 50, and ends at 107 although sync starts at 105.
    const Case cases[] = { { "sync", transport->syncButton.get(), { 105, 0, 47, 50 } },
                           { "play", transport->playButton.get(), { 0, 0, 50, 50 } },
                           { "tempo", transport->tempoSlider.get(), { 38, 0, 69, 50 } } };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;

    // Smaller than its parts: nothing gets a negative size.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 40), juce::Point<int> (40, 0) })
    {
        // Shares taken away from so small a size could fall below zero, so the sizes are checked
        // here and not the positions.
        transport->setSize (size.x, size.y);
        for (const auto& c : cases)
        {
            EXPECT_GE (c.component->getWidth(), 0) << c.name;
            EXPECT_GE (c.component->getHeight(), 0) << c.name;
        }
    }
}

TEST_F (GxTransportComponentTest, InTheStandaloneProgramSyncIsHiddenIgnoresClicksAndThePillStopsShort)
{
    struct Case
    {
        bool standalone;
        bool syncShown;
        bool pillUnderSync;
    };
    for (const auto c : { Case { true, false, false }, Case { false, true, true } })
    {
        SCOPED_TRACE (c.standalone ? "standalone" : "plug-in");
        // Has to be in place before the transport is built and stay until the end of the round,
        // since the tests look at a transport made under this wrapper type.
        GxScopedWrapperType wrapper (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                  : juce::AudioProcessor::wrapperType_VST3);
        // makeTransport() runs build() again, so the transport tied to the previous round's
        // manager goes first.
        transport.reset();
        makeTransport();

        EXPECT_EQ (transport->syncButton->isVisible(), c.syncShown);
        bool takesClicks = false, childrenTakeClicks = false;
        transport->syncButton->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_EQ (takesClicks, c.syncShown);

        // The transport alone, without its children: only the pill is painted.
        juce::Image image (juce::Image::ARGB, 152, 50, true);
        juce::Graphics g (image);
        transport->paint (g);
        EXPECT_TRUE (gxColoursNear (image.getPixelAt (60, 25), GxColours::controlButtonBackground));
        EXPECT_TRUE (gxColoursNear (image.getPixelAt (104, 25), GxColours::controlButtonBackground)) << "inside 71 %";
        // 71 % of the width of 152 is about 108, so x = 125 is beyond the short pill and, in the
        // plug-in, under the sync button.
        EXPECT_EQ (gxColoursNear (image.getPixelAt (125, 25), GxColours::controlButtonBackground), c.pillUnderSync);
        EXPECT_EQ (image.getPixelAt (60, 5).getAlpha(), 0) << "above the pill";
    }
}

TEST_F (GxTransportComponentTest, OneTempoDragIsOneUndoStepOfWholeBeats)
{
    makeTransport();
    playhead().setTempo (120.0);
    const auto writeIndex = history().getWriteIndex();

    // 30 pixels up is 30/3000 of the range of 989: 9.89, snapped to a whole number on every move.
    dragTempo ({ 4.0f, 11.0f, 17.0f, 30.0f });

    // 120 + 9.89 = 129.89, which snaps to 130.
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 130.0);
    EXPECT_DOUBLE_EQ (slider().getValue(), 130.0);
    // Four moves, one step: the gesture opens an action that the release closes, which the next
    // check confirms.
    EXPECT_EQ (history().getWriteIndex(), writeIndex + 1);
    EXPECT_FALSE (history().isActionOpen());

    history().undo();
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 120.0);
    // Undo changes the playhead, and the slider has to follow it there and back.
    EXPECT_DOUBLE_EQ (slider().getValue(), 120.0);
    history().redo();
    EXPECT_DOUBLE_EQ (slider().getValue(), 130.0);
}

TEST_F (GxTransportComponentTest, ATempoGestureThatChangesNothingAddsNoUndoStep)
{
    makeTransport();
    playhead().setTempo (120.0);
    dragTempo ({ 30.0f });
    ASSERT_DOUBLE_EQ (playhead().tempo.load(), 130.0);
    const auto writeIndex = history().getWriteIndex();

    // A click, and a move too small to reach the next whole beat.
    for (const auto& offsets : { std::initializer_list<float> {}, std::initializer_list<float> { 1.0f } })
    {
        // One pixel is 989 / 3000 = 0.33 beats, so 130.33 snaps back to 130 and the gesture ends
        // where it began.
        dragTempo (offsets);
        EXPECT_DOUBLE_EQ (playhead().tempo.load(), 130.0);
        EXPECT_EQ (history().getWriteIndex(), writeIndex);
        EXPECT_FALSE (history().isActionOpen());
    }

    // Ctrl+Z then undoes the drag before them, not an empty step.
    history().undo();
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 120.0);
}

TEST_F (GxTransportComponentTest, TempoStaysBetweenTenAndNineHundredNinetyNine)
{
    makeTransport();
    // 5000 pixels are 5000 / 3000 * 989, about 1648 beats, more than the whole range, so the drag
    // hits the limit from wherever it starts.
    dragTempo ({ 5000.0f });
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 999.0);
    dragTempo ({ -5000.0f });
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 10.0);
}

TEST_F (GxTransportComponentTest, APlayheadChangeShowsWithItsHundredthsAndIsNotSentBack)
{
    makeTransport();
    PlayheadCounter counter;
    playhead().addListener (&counter);
    const auto writeIndex = history().getWriteIndex();

    playhead().setTempo (123.45);
    playhead().setPlaying (true);

    EXPECT_EQ (slider().getTextFromValue (slider().getValue()), "123.45");
    EXPECT_TRUE (transport->playButton->getToggleState());
    // A slider that sent its value back to the playhead could cause a second notification; one
    // means that the change went one way.
    EXPECT_EQ (counter.tempoChanges, 1);
    EXPECT_EQ (history().getWriteIndex(), writeIndex);
    EXPECT_FALSE (history().isActionOpen());

    // The hundredths stay until the user drags, which moves from them to a whole number.
    dragTempo ({ 3.0f });
    // 3 pixels are 0.99 beats: 123.45 + 0.99 = 124.44, which snaps to 124.
    EXPECT_DOUBLE_EQ (playhead().tempo.load(), 124.0);
    // The counter is a local variable and the playhead lives on after it, so it has to be taken
    // off the list here.
    playhead().removeListener (&counter);
}

TEST_F (GxTransportComponentTest, PlayAndTheSpaceBarToggleTheTransportWhileNotSynced)
{
    makeTransport();
    EXPECT_TRUE (transport->playButton->isRegisteredForShortcut (spaceBar));

    clickPlay();
    EXPECT_TRUE (playhead().playing.load());
    EXPECT_TRUE (transport->playButton->getToggleState());
    clickPlay();
    EXPECT_FALSE (playhead().playing.load());
    EXPECT_FALSE (transport->playButton->getToggleState());
}

TEST_F (GxTransportComponentTest, WhileSyncedTheHostOwnsPlayTempoAndTheSpaceBar)
{
    makeTransport (true);
    EXPECT_TRUE (transport->syncButton->getToggleState());
    EXPECT_FALSE (transport->playButton->isRegisteredForShortcut (spaceBar));
    // Both start as true, so the false checked below has to come from the slider.
    bool takesClicks = true, childrenTakeClicks = true;
    slider().getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);

    clickPlay();
    // The click is delivered but must not start the playhead, because the host decides about play.
    EXPECT_FALSE (playhead().playing.load());

    // Turning sync off (here by the toggle, as a plug-in user would) gives both back.
    transport->syncButton->triggerClick();
    gxPumpPosted();
    EXPECT_FALSE (playhead().syncToHost.load());
    EXPECT_TRUE (transport->playButton->isRegisteredForShortcut (spaceBar));
    slider().getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_TRUE (takesClicks);
    // The slider takes the mouse itself and keeps its child components out of it.
    EXPECT_FALSE (childrenTakeClicks);

    // A second notification of the same state registers the shortcut once only.
    transport.reset();
    // Built directly, since makeTransport() would run build() again; this one takes over the
    // manager with sync already off.
    transport = std::make_unique<GxTransportComponent> (manager());
    playhead().setSyncToHost (true);
    playhead().setSyncToHost (false);
    EXPECT_TRUE (transport->playButton->isRegisteredForShortcut (spaceBar));
}

TEST_F (GxTransportComponentTest, PlayEndsAnAuditionInsteadOfTogglingTheTransport)
{
    makeTransport();
    // The transport runs before the audition starts, so a click that toggled it by mistake would
    // show as a stop.
    playhead().setPlaying (true);
    presets().previewPreset ("FZero State");
    // Fatal on failure: without a running audition the next click would be an ordinary stop and
    // the test would prove nothing.
    ASSERT_EQ (presets().previewedPreset, "FZero State");

    clickPlay();

    EXPECT_TRUE (presets().previewedPreset.isEmpty());
    EXPECT_TRUE (playhead().playing.load()) << "the audition ended, the transport was left alone";

    // With the audition over, play stops the transport again.
    clickPlay();
    EXPECT_FALSE (playhead().playing.load());
}
