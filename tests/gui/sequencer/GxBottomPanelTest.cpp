#include "gui/sequencer/GxBottomPanel.h"

#include "core/GxColours.h"
#include "library/GxPresetTestSupport.h"
#include "support/GxSyntheticMouse.h"

namespace
{
/** The bar at 1000 by 60 pixels over a fresh library. */
class GxBottomPanelTest : public GxPresetTest
{
protected:
    GxBottomPanel& makeBar()
    {
        build();
        bar = std::make_unique<GxBottomPanel> (manager());
        bar->setSize (1000, 60);
        return *bar;
    }

    ~GxBottomPanelTest() override { bar.reset(); }

    void press (int slot)
    {
        auto& button = bar->getButton (slot);
        bar->mouseDown (gxMouseEvent (button, { 2.0f, 2.0f }, { 2.0f, 2.0f }));
    }

    /** The release is reported for the pressed button wherever the pointer is. */
    void release (int slot)
    {
        auto& button = bar->getButton (slot);
        bar->mouseUp (gxMouseEvent (button, { 500.0f, 2.0f }, { 2.0f, 2.0f }));
    }

    std::unique_ptr<GxBottomPanel> bar;
};
} // namespace

TEST_F (GxBottomPanelTest, SlotsShowPlusOrTheirNumberWithTooltipsAndIdentifiers)
{
    build();
    presets().fastPresets[4] = "UGroove";
    bar = std::make_unique<GxBottomPanel> (manager());

    EXPECT_EQ (bar->getButton (0).getButtonText(), "+");
    EXPECT_EQ (bar->getButton (0).getTooltip(), "Save Preset 1");
    EXPECT_EQ (bar->getButton (4).getButtonText(), "5");
    EXPECT_EQ (bar->getButton (4).getTooltip(), "Groove");
    EXPECT_EQ (bar->getButton (15).getComponentID(), "fp16");
}

TEST_F (GxBottomPanelTest, PressOnPlusSavesAtOnceAndItsReleaseLoadsNothing)
{
    makeBar();
    recorder.events.clear();

    press (2);
    EXPECT_EQ (presets().fastPresets[2], "UPreset 1");
    EXPECT_EQ (bar->getButton (2).getButtonText(), "3");
    EXPECT_EQ (bar->getButton (2).getTooltip(), "Preset 1");
    EXPECT_FALSE (bar->isLongPressArmed());

    recorder.events.clear();
    release (2);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
}

TEST_F (GxBottomPanelTest, ClickOnAFilledSlotLoadsItKeepingTheSamples)
{
    makeBar();
    savePresetWithVolume ("UGroove", 0.25f);
    presets().setAssignedFastPresetForPreset ("UGroove", 5);
    manager().setMasterVolume (0.8f);

    press (5);
    EXPECT_TRUE (bar->isLongPressArmed());
    release (5);

    EXPECT_FALSE (bar->isLongPressArmed());
    EXPECT_NEAR (volume(), 0.25f, 1.0e-4f);
    EXPECT_EQ (presets().loadedFastPreset, 5);
    EXPECT_EQ (bar->getCurrentSlot(), 5);
    EXPECT_TRUE (bar->getButton (5).getToggleState());
}

TEST_F (GxBottomPanelTest, LongPressSavesOverTheSlotGlowsAndSwallowsTheRelease)
{
    makeBar();
    savePresetWithVolume ("UGroove", 0.25f);
    presets().setAssignedFastPresetForPreset ("UGroove", 3);
    manager().setMasterVolume (0.6f);

    press (3);
    bar->timerCallback();
    auto& button = bar->getButton (3);
    EXPECT_FLOAT_EQ (button.getGlowLevel(), 1.0f);
    EXPECT_TRUE (button.isAnimating());

    manager().setMasterVolume (0.1f);
    release (3);
    EXPECT_NEAR (volume(), 0.1f, 1.0e-4f);

    // The glow fades over 25 ticks of 20 ms, then the unlit slot stops animating.
    for (int tick = 0; tick < 26; ++tick)
        button.timerCallback();
    EXPECT_LE (button.getGlowLevel(), 0.0f);
    // The slot stays lit (it holds the loaded preset): it pulses while the transport runs, and stopped it keeps one
    // colour without a timer.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_FALSE (button.isAnimating());
    engine->playhead.setPlaying (true);
    EXPECT_TRUE (button.isAnimating());
    engine->playhead.setPlaying (false);
    EXPECT_FALSE (button.isAnimating());

    presets().loadPreset ("UGroove", GxPresetManager::LoadingMode::keepSamples);
    EXPECT_NEAR (volume(), 0.6f, 1.0e-4f);
}

TEST_F (GxBottomPanelTest, OnlyTheLoadedSlotIsLitAndItPulsesWithTheBeat)
{
    build();
    presets().loadedFastPreset = 1;
    bar = std::make_unique<GxBottomPanel> (manager());
    EXPECT_TRUE (bar->getButton (1).getToggleState());
    EXPECT_FALSE (bar->getButton (1).isAnimating()) << "a slot lit while stopped has nothing to animate";
    EXPECT_TRUE (gxColoursNear (bar->getButton (1).getPulseColour(), GxColours::gradientLeft, 4));

    savePresetWithVolume ("UFour", 0.1f);
    savePresetWithVolume ("USeven", 0.2f);
    savePresetWithVolume ("UNone", 0.3f);
    presets().fastPresets[4] = "UFour";
    presets().fastPresets[6] = "USeven";

    // Loading quick preset 7 lights only slot 7; a preset in no slot switches every slot off.
    for (auto [identifier, lit] : { std::pair<const char*, int> { "USeven", 6 }, { "UNone", 255 }, { "UFour", 4 } })
    {
        presets().loadPreset (identifier, GxPresetManager::LoadingMode::keepSamples);
        EXPECT_EQ (bar->getCurrentSlot(), lit);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (bar->getButton (i).getToggleState(), i == lit) << identifier << " " << i;
    }
    EXPECT_FALSE (bar->getButton (1).isAnimating());

    // On the beat the lit slot is the gradient's left colour, half-way through it the right one.
    auto& button = bar->getButton (4);
    engine->playhead.setPlaying (true);
    const auto samplesPerBeat = 60.0 / engine->playhead.tempo.load() * engine->playhead.sampleRate.load();
    for (auto [phase, colour] : { std::pair { 0.0, GxColours::gradientLeft }, { 0.5, GxColours::gradientRight } })
    {
        engine->playhead.position.store ((juce::int64) (samplesPerBeat * (3.0 + phase)));
        button.timerCallback();
        EXPECT_TRUE (gxColoursNear (button.getPulseColour(), colour, 4)) << phase;
    }
}

TEST_F (GxBottomPanelTest, TheLitSlotRepaintsOnlyWhenItsColourChanges)
{
    /** Counts the repaints asked of the component it caches, which needs no window. */
    struct RepaintCounter final : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
        void releaseResources() override {}
        int count = 0;
    };

    build();
    presets().loadedFastPreset = 4;
    presets().fastPresets[4] = "UFour";
    bar = std::make_unique<GxBottomPanel> (manager());
    auto& button = bar->getButton (4);
    auto* counter = new RepaintCounter();
    button.setCachedComponentImage (counter); // owned by the button

    // Stopped, the beat phase stays at 0: at most the first tick finds a new colour.
    for (int tick = 0; tick < 5; ++tick)
        button.timerCallback();
    EXPECT_LE (counter->count, 1);

    // Playing, each tick at another place in the beat repaints.
    engine->playhead.setPlaying (true);
    const auto samplesPerBeat = 60.0 / engine->playhead.tempo.load() * engine->playhead.sampleRate.load();
    counter->count = 0;
    for (const auto phase : { 0.1, 0.2, 0.3 })
    {
        engine->playhead.position.store ((juce::int64) (samplesPerBeat * (3.0 + phase)));
        button.timerCallback();
    }
    EXPECT_EQ (counter->count, 3);

    // A glow after a long-press save repaints every tick until it has faded.
    counter->count = 0;
    button.startGlow();
    button.timerCallback();
    EXPECT_EQ (counter->count, 1);
}

TEST_F (GxBottomPanelTest, SlotsAreSquaresLaidOutProportionally)
{
    makeBar();
    for (auto size : { juce::Point<int> (1000, 60), juce::Point<int> (2000, 120) })
    {
        bar->setSize (size.x, size.y);
        const auto& first = bar->getButton (0).getBounds();
        const auto& last = bar->getButton (15).getBounds();
        EXPECT_EQ (first.getWidth(), first.getHeight());
        EXPECT_NEAR (first.getWidth(), size.y * 0.52, 1.0);
        EXPECT_NEAR (first.getX(), size.x * 0.14 + (size.x * 0.72 / 16 - size.y * 0.52) / 2, 1.0);
        EXPECT_LE (last.getRight(), juce::roundToInt (size.x * (0.14 + 0.72)));
    }
}
