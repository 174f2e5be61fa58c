#include "gui/panels/GxThumbnailView.h"

#include "core/GxColours.h"
#include "gui/panels/GxPanelTestSupport.h"
#include "support/GxSyntheticMouse.h"

namespace
{
constexpr int viewW = 1000, viewH = 200;

/** A view of track 3's sample, laid out and painted once so that the mouse handlers know the geometry. */
struct ThumbnailFixture : GxPanelFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (giveSample (2));
        manager.setSelectedTrack (3);
        view = std::make_unique<GxThumbnailView> (manager);
        view->setBounds (0, 0, viewW, viewH);
        paint();
    }

    juce::Image paint() { return view->createComponentSnapshot (view->getLocalBounds(), false, 1.0f); }

    /** A press at x, then drags through each of the given x positions, then the release. */
    void dragFrom (float x, std::initializer_list<float> through)
    {
        const juce::Point<float> down (x, 100.0f);
        view->mouseDown (gxMouseEvent (*view, down, down));
        for (const auto to : through)
            view->mouseDrag (gxMouseEvent (*view, { to, 100.0f }, down));
        view->mouseUp (gxMouseEvent (*view, { through.size() > 0 ? *(through.end() - 1) : x, 100.0f }, down));
    }

    GxSample& sample() { return manager.getTrack (2).sample; }

    std::unique_ptr<GxThumbnailView> view;
};
} // namespace

TEST_F (ThumbnailFixture, ZoomShiftsAndStretchesTheWholeSample)
{
    struct Case
    {
        juce::uint8 left, right;
        float x0, width;
    };
    // Inner width 940 between margins of 30; a zoom shifts the sample left by its left edge and stretches it.
    const Case cases[] = { { 0, 100, 30.0f, 940.0f }, { 50, 100, 30.0f - 500.0f, 1440.0f }, { 0, 50, 30.0f, 1440.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.left) + ".." + juce::String (c.right));
        sample().waveform.setZoomLeft (c.left, false);
        sample().waveform.setZoomRight (c.right);
        paint();
        EXPECT_FLOAT_EQ (view->getWaveformLeft(), c.x0);
        EXPECT_FLOAT_EQ (view->getWaveformWidth(), c.width);
    }
}

TEST_F (ThumbnailFixture, APressGrabsAMarkerFromElevenPercentLeftToFivePercentRightOfIt)
{
    sample().setStartPosition (0.5);
    paint();
    const auto drawnStart = 30.0f + 0.5f * 940.0f;

    struct Case
    {
        float offsetPercent;
        bool grabs;
    };
    const Case cases[] = { { -9.0f, true }, { -10.9f, true }, { -11.5f, false }, { 4.0f, true }, { 6.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offsetPercent);
        const juce::Point<float> at (drawnStart + c.offsetPercent * viewW / 100.0f, 100.0f);
        view->mouseDown (gxMouseEvent (*view, at, at));
        EXPECT_EQ (view->isStartGrabbed(), c.grabs);
        view->mouseUp (gxMouseEvent (*view, at, at));
    }
}

TEST_F (ThumbnailFixture, DraggedMarkersStopAtEachOtherAndAtTheEdges)
{
    sample().setStartPosition (0.2);
    sample().setEndPosition (0.6);
    paint();
    const auto at = [] (double v) { return (float) (v * 940.0); }; // the grab position of a marker

    dragFrom (at (0.2), { at (0.4), at (0.9) });
    EXPECT_DOUBLE_EQ (sample().startPosition.load(), 0.6);

    sample().setStartPosition (0.2);
    paint();
    dragFrom (at (0.6), { 2000.0f });
    EXPECT_DOUBLE_EQ (sample().endPosition.load(), 1.0);

    dragFrom (at (0.2), { -500.0f });
    EXPECT_DOUBLE_EQ (sample().startPosition.load(), 0.0);
}

TEST_F (ThumbnailFixture, MarkersOnTopOfEachOtherFollowTheDirectionOfTheDrag)
{
    sample().setStartPosition (0.5);
    sample().setEndPosition (0.5);
    paint();
    const auto grab = 0.5f * 940.0f;

    dragFrom (grab, { grab - 94.0f });
    EXPECT_NEAR (sample().startPosition.load(), 0.4 - 30.0 / 940.0, 1e-6);
    EXPECT_DOUBLE_EQ (sample().endPosition.load(), 0.5);

    sample().setStartPosition (0.5);
    paint();
    dragFrom (grab, { grab + 94.0f });
    EXPECT_DOUBLE_EQ (sample().startPosition.load(), 0.5);
    EXPECT_GT (sample().endPosition.load(), 0.5);
}

TEST_F (ThumbnailFixture, ADragIsOneUndoStepAndAClickNone)
{
    const auto before = undoSteps();
    dragFrom (0.0f, {});
    EXPECT_EQ (undoSteps(), before);

    dragFrom (0.0f, { 100.0f, 200.0f, 300.0f });
    EXPECT_EQ (undoSteps(), before + 1);

    manager.actionManager.undo();
    EXPECT_DOUBLE_EQ (sample().startPosition.load(), 0.0);
}

TEST_F (ThumbnailFixture, ALockedSampleIgnoresTheMouse)
{
    sample().setLockParams (true);
    const auto before = undoSteps();

    dragFrom (0.0f, { 300.0f });

    EXPECT_DOUBLE_EQ (sample().startPosition.load(), 0.0);
    EXPECT_FALSE (view->isStartGrabbed());
    EXPECT_EQ (undoSteps(), before);
}

TEST_F (ThumbnailFixture, TheRegionIsDrawnInTheGradientOnlyBetweenTheMarkers)
{
    sample().setStartPosition (0.5);
    const auto image = paint();
    const juce::Rectangle<int> left (40, 0, 400, 180), right (600, 0, 300, 180);

    EXPECT_EQ (gxCountPixelsNear (image, left, GxColours::gradientLeft, 40), 0);
    EXPECT_GT (gxCountPixelsNear (image, right, GxColours::gradientRight, 60)
                   + gxCountPixelsNear (image, right, GxColours::gradientLeft, 60),
               0);
}

TEST_F (ThumbnailFixture, ChangingAWaveformAfterTheViewIsGoneIsSafe)
{
    sample().waveform.setZoomLeft (10, true);
    view.reset();

    // Calls posted before the view went and changes made after it must both come to nothing.
    sample().waveform.setZoomLeft (20, true);
    sample().waveform.resetZoom();
    gxPumpPosted();
    EXPECT_FALSE (sample().waveform.onChange);
}

TEST_F (ThumbnailFixture, AFinishedOverviewOnThePoolRepaintsTheView)
{
    const auto before = view->getWaveformRepaints();
    ASSERT_TRUE (giveSample (2, 8820));
    EXPECT_TRUE (gxPumpUntil ([&] { return view->getWaveformRepaints() > before; }));
}

TEST_F (ThumbnailFixture, ChangingTheShownTrackMidAuditionEndsTheLineAndItsClock)
{
    ASSERT_TRUE (giveSample (4));
    // Both voices half way through their samples, as if sounding (a loaded sample rests at its end, where no line
    // is drawn).
    for (auto* voice : { &sample(), &manager.getTrack (4).sample })
        voice->setNextReadPosition (voice->getTotalLength() / 2);
    // The line is whitish over any colour of the waveform; nothing else drawn comes near white.
    const auto lineCount = [this]
    {
        const auto image = paint();
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += p.getAlpha() > 200 && std::min ({ p.getRed(), p.getGreen(), p.getBlue() }) > 170 ? 1 : 0;
            }
        return count;
    };

    // The view paints into its cached image: the line shows once the clock has repainted it.
    auto& auditioned = manager.getTrack (2);
    auditioned.setPreviewed (true, 60, 100);
    ASSERT_TRUE (view->isFollowingPlayLine());
    ASSERT_TRUE (gxPumpUntil ([&] { return lineCount() > 0; }));

    manager.setSelectedTrack (5);
    EXPECT_FALSE (view->isFollowingPlayLine());
    EXPECT_EQ (lineCount(), 0) << "the audition of track 3 draws its line over track 5's sample";

    // The end of that audition, told for a track no longer shown, and another one of it leave the view alone.
    auditioned.setPreviewed (false, 60, 0);
    auditioned.setPreviewed (true, 60, 100);
    EXPECT_FALSE (view->isFollowingPlayLine());
    EXPECT_EQ (lineCount(), 0);
    auditioned.setPreviewed (false, 60, 0);

    // The shown track's own audition still draws it.
    manager.getTrack (4).setPreviewed (true, 60, 100);
    EXPECT_TRUE (view->isFollowingPlayLine());
    EXPECT_TRUE (gxPumpUntil ([&] { return lineCount() > 0; }));
    manager.getTrack (4).setPreviewed (false, 60, 0);
    EXPECT_FALSE (view->isFollowingPlayLine());
}
