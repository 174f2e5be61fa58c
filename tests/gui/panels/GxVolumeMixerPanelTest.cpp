/*
 * Drives the volume mixer panel with made-up mouse events, button clicks and peak values, and
 * checks what reaches the track model, the undo history, the host and the screen. The fixtures
 * build the panel over a shared manager, so a test acts on a strip and reads the model back, or
 * changes the model and reads the strip. Button clicks are only posted, so gxPumpPosted has to run
 * before their effect shows. Host tests put a listener on the processor and compare the order of
 * its events. Meter tests set a track's peaks and call tick themselves, while the last ones work
 * on the clock that the meters share.
 */
#include "gui/panels/GxVolumeMixerPanel.h"

#include "core/GxRealtimeScope.h"
#include "engine/GxControlsManager.h"
#include "engine/GxExposedParameter.h"
#include "core/GxColours.h"
#include "gui/panels/GxPanelTestSupport.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "gui/shell/GxPaint.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
/** What a host hears: gesture begins and ends and value changes, by parameter index. */
struct HostLog final : juce::AudioProcessorListener
{
    // The value is left out of the log, since the tests compare only which parameter spoke and in
    // what order.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("change " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
    // Pure virtual in the JUCE listener, so it has to be overridden; such changes leave no entry
    // in the log.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::StringArray events;
};

struct MixerFixture : GxPanelFixture
{
    void SetUp() override { build(); }

    // Kept apart from SetUp so that a test or a derived fixture can prepare the processor or the
    // model first and open the mixer afterwards.
    void build()
    {
        panel = std::make_unique<GxVolumeMixerPanel> (manager);
        panel->setBounds (0, 0, 1014, 440);
    }

    /** A vertical drag of a volume bar through the given pixel offsets from its middle. */
    static void dragVolume (GxVolumeChannelView& strip, std::initializer_list<float> offsets)
    {
        auto& bar = *strip.volumeSlider;
        const auto from = bar.getLocalBounds().getCentre().toFloat();
        // Called through juce::Component, where the mouse handlers are public; being virtual, they
        // still run the bar's own override.
        static_cast<juce::Component&> (bar).mouseDown (gxMouseEvent (bar, from, from));
        auto last = from;
        for (const auto dy : offsets)
        {
            // Each offset counts from the press point, not from the previous move: 40, 80, 20 ends
            // 20 pixels below the middle.
            last = from.translated (0.0f, dy);
            static_cast<juce::Component&> (bar).mouseDrag (gxMouseEvent (bar, last, from));
        }
        // The release happens where the last move ended, or at the press point if no offsets were
        // given.
        static_cast<juce::Component&> (bar).mouseUp (gxMouseEvent (bar, last, from));
    }

    // The index counts from zero and is not checked, so strip (0) belongs to "Track1".
    GxVolumeChannelView& strip (int index) { return *panel->strips[(size_t) index]; }

    std::unique_ptr<GxVolumeMixerPanel> panel;
};

/** The same, loaded as a plug-in whose host listens. */
struct PluginMixerFixture : MixerFixture
{
    // Replaces the base SetUp instead of calling it: the host must already listen when the panel
    // is built, so that anything sent during construction is logged too.
    void SetUp() override
    {
        engine.processor.addListener (&host);
        build();
    }
    // The processor keeps a plain pointer to the listener, and host is destroyed before the engine
    // in the base fixture, so it has to be taken off here.
    void TearDown() override { engine.processor.removeListener (&host); }

    // Being a member, it is in place before SetUp runs and therefore before the panel is built.
    GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    HostLog host;
};
} // namespace

TEST_F (MixerFixture, StripsCarryTheLearnIdentifiersAndFollowTheLayout)
{
    // Identifiers number the tracks from one while the strips are indexed from zero, so strip (2)
    // carries "Pan Track3".
    EXPECT_EQ (strip (0).getComponentID(), "Volume Track1");
    EXPECT_EQ (strip (7).getComponentID(), "Volume Track8");
    EXPECT_EQ (panel->masterStrip->getComponentID(), "Volume Master");
    EXPECT_EQ (panel->resetButton->getComponentID(), "Reset Mixer");
    EXPECT_EQ (strip (2).panSlider->getComponentID(), "Pan Track3");

    EXPECT_EQ (strip (0).getBounds(), juce::Rectangle<int> (179, 29, 64, 396));
    EXPECT_EQ (strip (1).getX(), 179 + 64);
    EXPECT_EQ (panel->masterStrip->getBounds(), juce::Rectangle<int> (774, 29, 64, 396));
    // The master has no pan, so code that walks over the strips must expect a null panSlider
    // there.
    EXPECT_EQ (panel->masterStrip->panSlider, nullptr);
}

TEST_F (MixerFixture, AVolumeDragIsOneUndoStep)
{
    auto& t = manager.getTrack (3);
    const auto before = undoSteps();

    dragVolume (strip (3), { 40.0f, 80.0f, 20.0f });

    EXPECT_NE (t.volume, 0.9f);
    EXPECT_EQ (undoSteps(), before + 1);
    // One undo has to return to the value before the press, not to that of an earlier move in the
    // same drag.
    manager.actionManager.undo();
    EXPECT_FLOAT_EQ (t.volume, 0.9f);
}

TEST_F (MixerFixture, DoubleClickResetsTheVolumeAsOneStepEvenWhenUnchanged)
{
    // The volume is held as a function because it must be read after the double click, and because
    // a track and the master keep it in different places.
    struct Case
    {
        GxVolumeChannelView* strip;
        std::function<float()> volume;
    };
    const Case cases[] = {
        { &strip (1), [&] { return manager.getTrack (1).volume; } },
        { panel->masterStrip.get(), [&] { return manager.masterVolume.load(); } },
    };

    for (const auto& c : cases)
    {
        // Starting at 0.3 shows the reset itself; starting at 0.9, already the default, shows that
        // a step is recorded even though the value stays the same.
        for (const auto start : { 0.3, 0.9 })
        {
            SCOPED_TRACE (start);
            c.strip->volumeSlider->setValue (start, juce::sendNotificationSync);
            // Counted after setValue, so that a step made by preparing the slider is not taken for
            // the reset's.
            const auto before = undoSteps();
            const auto at = c.strip->volumeSlider->getLocalBounds().getCentre().toFloat();
            // The strip receives the call while the event names the slider as its component. The
            // same call naming the meter or the mute button must leave the volume alone, as the
            // next test checks.
            c.strip->mouseDoubleClick (gxMouseEvent (*c.strip->volumeSlider, at, at, 2));
            EXPECT_FLOAT_EQ (c.volume(), 0.9f);
            EXPECT_EQ (undoSteps(), before + 1);
        }
    }
}

TEST_F (MixerFixture, DoubleClicksOnTheMeterAndButtonsStayTheirs)
{
    // Any value other than the default 0.9 will do, since a wrong reset would otherwise go
    // unnoticed.
    manager.getTrack (0).setVolume (0.2f);
    for (juce::Component* child :
         { (juce::Component*) strip (0).meter.get(), (juce::Component*) strip (0).muteButton.get() })
    {
        const juce::Point<float> at (1.0f, 1.0f);
        strip (0).mouseDoubleClick (gxMouseEvent (*child, at, at, 2));
    }
    EXPECT_FLOAT_EQ (manager.getTrack (0).volume, 0.2f);
}

TEST_F (MixerFixture, PanTextsBothWays)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Negative is left and positive is right, with the sign turned into the letter; a fraction is
    // not shown, so -12.4 reads "L12".
    for (const auto& c : { Case { -50, "L50" }, Case { 0, "C" }, Case { 50, "R50" }, Case { -12.4, "L12" } })
        EXPECT_EQ (GxVolumeChannelView::panText (c.value), c.text);

    // Typed text is read more loosely than it is written: either case of the letter is accepted,
    // and a bare number counts as right, so "20" gives 20.
    for (const auto& c :
         { Case { -20, "l20" }, Case { 20, "r20" }, Case { 20, "20" }, Case { 0, "c" }, Case { -7, "L7" } })
        EXPECT_EQ (GxVolumeChannelView::panValue (c.text), c.value) << c.text;
}

TEST_F (MixerFixture, PanButtonsStepAndStopAtTheEnds)
{
    auto& s = strip (2);
    s.panIncButton->triggerClick();
    gxPumpPosted();
    // One click moves the pan by a single unit, here from the centre at 0 to 1.
    EXPECT_EQ (manager.getTrack (2).pan, 1);

    s.panSlider->setValue (50, juce::sendNotificationSync);
    s.panIncButton->triggerClick();
    s.panSlider->setValue (-50, juce::sendNotificationSync);
    s.panDecButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (manager.getTrack (2).pan, -50);
}

TEST_F (MixerFixture, SoloClearsMuteAndTheStripFollowsTheModel)
{
    auto& t = manager.getTrack (4);
    auto& s = strip (4);
    t.setMute (true);
    // No pumping is needed here: the button has to follow setMute at once.
    ASSERT_TRUE (s.muteButton->getToggleState());

    const auto before = undoSteps();
    s.soloButton->triggerClick();
    gxPumpPosted();

    EXPECT_TRUE (t.solo.load());
    EXPECT_FALSE (t.mute.load());
    EXPECT_FALSE (s.muteButton->getToggleState());
    // Setting solo and clearing mute belong to one user action, so a single undo step must cover
    // both.
    EXPECT_EQ (undoSteps(), before + 1);

    // Changes from elsewhere show without a call back into the model.
    manager.controlsManager.setPanForTrack (4, -30, true);
    manager.controlsManager.setVolumeForTrack (4, 0.25f, true);
    manager.controlsManager.setVolumeForMasterTrack (0.5f, true);
    EXPECT_EQ (s.panSlider->getValue(), -30.0);
    EXPECT_DOUBLE_EQ (s.volumeSlider->getValue(), 0.25);
    EXPECT_DOUBLE_EQ (panel->masterStrip->volumeSlider->getValue(), 0.5);
    // The neighbour keeps its default, which shows that a change told for track 4 reaches no other
    // strip.
    EXPECT_DOUBLE_EQ (strip (3).volumeSlider->getValue(), 0.9);
}

TEST_F (MixerFixture, ResetGivesTheDefaultMix)
{
    // Volume and pan are both moved off their defaults first, so that the reset has to change each
    // of them.
    manager.controlsManager.setVolumeForTrack (0, 0.1f, true);
    manager.controlsManager.setPanForTrack (0, 40, true);
    panel->resetButton->triggerClick();
    gxPumpPosted();
    EXPECT_DOUBLE_EQ (strip (0).volumeSlider->getValue(), 0.9);
    EXPECT_EQ (strip (0).panSlider->getValue(), 0.0);
}

TEST_F (PluginMixerFixture, AVolumeDragIsOneHostGesture)
{
    dragVolume (strip (2), { 30.0f, 60.0f, 90.0f });
    dragVolume (*panel->masterStrip, { -30.0f });

    // The shortest log that can pass holds a begin and an end for each of the two drags.
    ASSERT_GE (host.events.size(), 4);
    // Parameter 0 is the master and the tracks follow from 1, so strip (2) speaks as parameter 3.
    EXPECT_EQ (host.events[0], "begin 3");
    const auto masterBegin = host.events.indexOf ("begin 0");
    // indexOf gives -1 when the entry is absent, so this also guards the index masterBegin - 1
    // below.
    ASSERT_GT (masterBegin, 0);
    EXPECT_EQ (host.events[masterBegin - 1], "end 3");
    EXPECT_EQ (host.events[host.events.size() - 1], "end 0");
    // The search starts at entry 1, past the opening begin, and so finds any second gesture that
    // the moves might have started.
    EXPECT_EQ (host.events.indexOf ("begin 3", false, 1), -1);

    // Covers what lies between "begin 3" and "end 3". How many changes the moves produce is left
    // open; only foreign entries fail.
    for (int i = 1; i < masterBegin - 1; ++i)
        EXPECT_EQ (host.events[i], "change 3");
    EXPECT_FALSE (static_cast<GxControlsManager::ExposedParameter*> (manager.controlsManager.exposedParameters[3])
                      ->inGesture.load());
}

TEST_F (PluginMixerFixture, OpeningTheMixerTellsTheHostNothing)
{
    panel.reset();
    manager.controlsManager.setPanForTrack (1, 20, true);
    manager.controlsManager.setVolumeForTrack (5, 0.4f, true);
    // The two settings above may have told the host something, which is not what is tested.
    host.events.clear();

    build();
    // Lets posted updates run as well, so that a message sent late by the new panel would still be
    // caught.
    gxPumpPosted();

    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    // Shows that the silence is not due to the panel ignoring the model: it did take over the pan
    // of 20.
    EXPECT_EQ (strip (1).panSlider->getValue(), 20.0);
}

TEST (GxVolumeMixerStandaloneTest, AVolumeDragInTheStandaloneProgramSendsNothingToAHost)
{
    // Declared before the engine, so the standalone type already holds while the engine is built
    // and still holds while it is destroyed.
    GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_Standalone };
    GxTestEngine engine;
    HostLog host;
    engine.processor.addListener (&host);
    {
        GxVolumeMixerPanel panel (engine.manager);
        panel.setBounds (0, 0, 1014, 440);
        auto& bar = *panel.strips[0]->volumeSlider;
        const auto from = bar.getLocalBounds().getCentre().toFloat();
        static_cast<juce::Component&> (bar).mouseDown (gxMouseEvent (bar, from, from));
        static_cast<juce::Component&> (bar).mouseDrag (gxMouseEvent (bar, from.translated (0, 50), from));
        static_cast<juce::Component&> (bar).mouseUp (gxMouseEvent (bar, from.translated (0, 50), from));
        // Proves that the drag did work, as an empty log would otherwise mean nothing. The panel
        // then goes at the end of this block, while the host is still listening.
        EXPECT_NE (engine.manager.getTrack (0).volume, 0.9f);
    }
    engine.processor.removeListener (&host);
    EXPECT_TRUE (host.events.isEmpty());
}

TEST_F (MixerFixture, MetersEaseTowardThePeaksAndDropWhileHidden)
{
    auto& t = manager.getTrack (6);
    auto& meter = *strip (6).meter;
    // Panned hard left: the right peak is silent.
    t.peakLeft = 0.8f;
    t.peakRight = 0.0f;

    meter.tick (true);
    // A tick without a time covers half the distance to the peak: 0 to 0.4, then 0.4 to 0.6 for a
    // peak of 0.8.
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.4f);
    meter.tick (true);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.6f);
    EXPECT_FLOAT_EQ (meter.getRightLevel(), 0.0f);

    const auto repaints = meter.getRepaintCount();
    // Hidden, the level falls to zero at once instead of easing, and asks for no repaint.
    meter.tick (false);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.0f);
    EXPECT_EQ (meter.getRepaintCount(), repaints);

    // Back on screen it rises from silence.
    meter.tick (true);
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.4f);
}

TEST_F (MixerFixture, MetersEaseByTheTimeThatPassedWhateverTheFrameRate)
{
    auto& meter = *strip (3).meter;
    manager.getTrack (3).peakLeft = 0.8f;

    struct Case
    {
        const char* name;
        std::vector<double> ticksMs;
        float expected;
    };
    // The distance left halves every 20 ms, however the time is cut up. Two ticks of 10 ms each
    // leave about 0.707 of it, together 0.5, so 0.8 gives 0.4; any split of 40 ms leaves a quarter
    // and gives 0.6.
    const Case cases[] = {
        { "one nominal tick", { 20.0 }, 0.4f },
        { "two ticks of half the time", { 10.0, 10.0 }, 0.4f },
        { "frames of a 60 Hz display over 40 ms", { 40.0 / 3.0, 40.0 / 3.0, 40.0 / 3.0 }, 0.6f },
        { "a late frame", { 40.0 }, 0.6f },
        { "no time", { 0.0 }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A hidden tick sets the level back to zero, so each case starts from silence.
        meter.tick (false);
        for (auto ms : c.ticksMs)
            meter.tick (true, ms);
        EXPECT_NEAR (meter.getLeftLevel(), c.expected, 1.0e-5f);
    }
}

TEST_F (MixerFixture, AMeterRepaintsOnlyWhenABarMovesByAPixel)
{
    auto& t = manager.getTrack (0);
    auto& meter = *strip (0).meter;
    t.peakLeft = 0.5f;
    // After 40 halvings the bar is far less than a pixel from its peak, so further ticks have
    // nothing to show.
    for (int i = 0; i < 40; ++i)
        meter.tick (true);
    const auto settled = meter.getRepaintCount();

    for (int i = 0; i < 10; ++i)
        meter.tick (true);
    EXPECT_EQ (meter.getRepaintCount(), settled);
}

TEST_F (MixerFixture, AMeterDrawsItsBarsFromTheBottom)
{
    auto& meter = *strip (0).meter;
    // At 100 pixels wide, percentages of the width are pixels: the left bar starts at x 10 and the
    // right one at x 29.
    meter.setSize (100, 200);
    manager.getTrack (0).peakLeft = 1.0f;
    for (int i = 0; i < 30; ++i)
        meter.tick (true);

    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), false, 1.0f);
    EXPECT_GT (gxCountPixelsNear (image, { 10, 150, 8, 40 }, GxColours::whiteText), 100);
    // Only the left peak was set, so the right bar's column must stay free of the bar colour over
    // its full height.
    EXPECT_EQ (gxCountPixelsNear (image, { 29, 0, 8, 200 }, GxColours::whiteText), 0);
}

namespace
{
/** Stands in for a buffered image on a component to see the areas that component asks to repaint. */
struct RepaintLog final : juce::CachedComponentImage
{
    // Holds a reference only: the vector must outlive this object, which the component owns once
    // it has been handed over.
    explicit RepaintLog (std::vector<juce::Rectangle<int>>& areasToFill) : areas (areasToFill) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A request for the whole component is logged as a huge area from the corner, so that it
        // fails a check on the bar's column.
        areas.push_back ({ 0, 0, 1 << 20, 1 << 20 });
        // Returning true lets JUCE pass the repaint on to the parent, as it does without a cached
        // image.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>>& areas;
};

/** The gradient a window of the parent's size paints at the parent's point. */
juce::Colour windowGround (juce::Component& window, juce::Point<int> at)
{
    // The expected colour is painted here without the meter, so the test compares two separate
    // drawings.
    juce::Image image (juce::Image::RGB, window.getWidth(), window.getHeight(), false);
    juce::Graphics g (image);
    GxPaint::backgroundGradient (g, &window);
    return image.getPixelAt (at.x, at.y);
}
} // namespace

TEST_F (MixerFixture, AStripsMeterIsOpaqueOverTheWindowsGround)
{
    // Placed as in a 1024x768 window, so the gradient has to be taken from the window's corner, not the meter's.
    juce::Component window;
    window.setSize (1024, 768);
    window.addAndMakeVisible (*panel);
    panel->setBounds (5, 270, 1014, 440);

    auto& meter = *strip (3).meter;
    // JUCE skips painting what lies behind an opaque component, so the meter has to draw the
    // window's gradient itself.
    EXPECT_TRUE (meter.isOpaque());
    const auto picture = meter.createComponentSnapshot (meter.getLocalBounds(), false, 1.0f);
    // Two opposite corners, both clear of the bars, so that a gradient taken from the wrong origin
    // or height shows in at least one of them.
    for (const auto at : { juce::Point<int> (1, 1), juce::Point<int> (meter.getWidth() - 2, meter.getHeight() - 2) })
    {
        EXPECT_EQ (picture.getPixelAt (at.x, at.y).getAlpha(), 255);
        EXPECT_TRUE (gxColoursNear (picture.getPixelAt (at.x, at.y),
                                    windowGround (window, window.getLocalPoint (&meter, at)), 2));
    }
    // The fixture owns the panel and the window is local, so the panel is detached before the
    // window goes.
    window.removeChildComponent (panel.get());
}

TEST_F (MixerFixture, AMeterTickRepaintsOnlyTheColumnOfTheBarThatMoved)
{
    auto& meter = *strip (2).meter;
    std::vector<juce::Rectangle<int>> areas;
    meter.setCachedComponentImage (new RepaintLog (areas));
    areas.clear(); // setting the stand-in repaints the whole meter once

    auto& t = manager.getTrack (2);
    t.peakLeft = 0.9f;
    t.peakRight = 0.0f;
    meter.tick (true);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE (areas.empty());

    // The left bar lies from 10 % to 18.5 % of the width, the right one from 29 %.
    const auto w = (float) meter.getWidth();
    for (const auto& area : areas)
    {
        // Edges are rounded outward to whole pixels: in a meter 40 wide the left bar may touch 4
        // to 8, while the right one starts at 11.
        EXPECT_GE (area.getX(), (int) std::floor (w * 0.10f));
        EXPECT_LE (area.getRight(), (int) std::ceil (w * 0.185f));
        EXPECT_LT (area.getRight(), (int) (w * 0.29f));
        EXPECT_EQ (area.getBottom(), meter.getHeight()) << "from the new top down to the meter's foot";
        // One tick takes the bar half way to 0.9, so the area must reach up to at least 0.45 of
        // the height.
        EXPECT_LE (area.getY(), meter.getHeight() - (int) (0.45f * (float) meter.getHeight()));
    }

    meter.setCachedComponentImage (nullptr);
}

TEST_F (MixerFixture, OneClockTicksEveryMeterAndForgetsMetersThatAreGone)
{
    manager.getTrack (0).peakLeft = 0.8f;
    manager.getTrack (5).peakLeft = 0.8f;
    // Both levels are raised first, so that their fall to zero can only come from the clock's
    // tick.
    strip (0).meter->tick (true);
    strip (5).meter->tick (true);
    ASSERT_GT (strip (5).meter->getLeftLevel(), 0.0f);

    // A second mixer comes and goes; its meters must leave the clock with it.
    std::make_unique<GxVolumeMixerPanel> (manager).reset();

    // No meter here is in a window, so the clock's tick drops them all.
    GxVolumeMeterView::tickAll();
    EXPECT_FLOAT_EQ (strip (0).meter->getLeftLevel(), 0.0f);
    EXPECT_FLOAT_EQ (strip (5).meter->getLeftLevel(), 0.0f);
}

TEST_F (MixerFixture, TheMeterClockSleepsThroughSilenceAndTheEngineWakesIt)
{
    // Pumps messages while it waits, since the clock needs the message thread, which is the one
    // running this test.
    const auto clockStopped = [] { return gxPumpUntil ([] { return ! GxVolumeMeterView::isClockRunning(); }, 20000); };

    // A new meter starts the clock; with nothing to show it stops again.
    ASSERT_TRUE (clockStopped()) << "silent meters keep the message thread waking";

    // The audio thread tells of the sound; the clock then runs for as long as any meter reads a peak.
    auto& track = manager.getTrack (4);
    // Set before the wake-up call, because a clock that woke to silent peaks could stop again
    // before it was seen running.
    track.peakLeft = 0.7f;
    std::thread audio (
        [this]
        {
            const GxRealtimeScope scope;
            manager.tellOutputStartedSounding();
        });
    // Joined before the assertion below, which may leave the test early: destroying a thread that
    // is still joinable ends the program.
    audio.join();
    ASSERT_TRUE (gxPumpUntil ([] { return GxVolumeMeterView::isClockRunning(); }));

    // Once silent again, and the bars eased down, it stops.
    track.peakLeft = 0.0f;
    // The stop does not come at once, as the bar first has to ease down from its level.
    EXPECT_TRUE (clockStopped());
}
