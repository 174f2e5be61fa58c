#include "gui/panels/GxThumbnailView.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"

#include <cmath>

namespace
{
juce::ColourGradient regionGradient (float width)
{
    return juce::ColourGradient (GxColours::gradientLeft, 0.0f, 0.0f, GxColours::gradientRight, width, 0.0f, false);
}
} // namespace

GxThumbnailView::GxThumbnailView (GxManager& managerToUse) : manager (managerToUse)
{
    setBufferedToImage (true);

    manager.addListener (this);
    selectedTrackChanged (manager.selectedTrack.load());

    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.addListener (this);
        track.sample.addListener (this);

        auto& waveform = track.sample.waveform;
        const juce::ScopedLock sl (waveform.lock);
        // Runs on whatever thread changed the waveform (a pool thread for a finished overview): it only posts.
        waveform.onChange = [safe = juce::Component::SafePointer<GxThumbnailView> (this), index = (juce::uint8) i]
        {
            juce::MessageManager::callAsync (
                [safe, index]
                {
                    if (auto* view = safe.getComponent())
                        view->waveformChanged (index);
                });
        };
    }
}

GxThumbnailView::~GxThumbnailView()
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        auto& waveform = track.sample.waveform;
        {
            // Taken under the lock the waveform calls it under: once this returns, no call is running or to come.
            const juce::ScopedLock sl (waveform.lock);
            waveform.onChange = nullptr;
        }
        track.sample.removeListener (this);
        track.removeListener (this);
    }

    manager.removeListener (this);
}

//==============================================================================
GxSample* GxThumbnailView::shownSample() const noexcept
{
    if (shownTrack < 1 || shownTrack > GxGlobal::numTracks)
        return nullptr;
    return &manager.getTrack (shownTrack - 1).sample;
}

void GxThumbnailView::selectedTrackChanged (juce::uint8 track)
{
    // The end of an audition of the track shown before would be told for a track no longer shown: left on, its
    // line would run over the new sample, and its clock with it, for good.
    if (track != shownTrack)
        showPlayLine (false);

    shownTrack = track;
    repaint();
}

void GxThumbnailView::repaintIfShown (const GxSample* sample)
{
    if (sample != nullptr && sample == shownSample())
        repaint();
}

void GxThumbnailView::startPositionChanged (GxSample* s)
{
    repaintIfShown (s);
}

void GxThumbnailView::endPositionChanged (GxSample* s)
{
    repaintIfShown (s);
}

void GxThumbnailView::fadeInChanged (GxSample* s)
{
    repaintIfShown (s);
}

void GxThumbnailView::fadeOutChanged (GxSample* s)
{
    repaintIfShown (s);
}

void GxThumbnailView::waveformChanged (juce::uint8 trackIndex)
{
    ++waveformRepaints;
    if (trackIndex + 1 == shownTrack)
        repaint();
}

void GxThumbnailView::previewChanged (juce::uint8 track, bool on)
{
    if (track + 1 != shownTrack)
        return;

    showPlayLine (on);
    if (! on)
        repaint();
}

void GxThumbnailView::showPlayLine (bool on)
{
    previewing = on;
    if (on)
        playLine.start (*this);
    else
        playLine.stop();
}

//==============================================================================
void GxThumbnailView::computeGeometry (const GxWaveform& waveform, float w, float h)
{
    const auto margin = w * 0.03f;
    const auto inner = std::max (0.0f, w - 2.0f * margin);
    zoomOffset = (int) ((float) waveform.zoomLeft.load() * w / 100.0f);
    zoomShift = (int) (((float) waveform.zoomRight.load() - 100.0f) * w / 100.0f);
    x0 = margin - (float) zoomOffset;
    // The zoom moves the whole sample left by the offset and stretches it by offset - shift pixels, so that the
    // zoomed part fills the inner width.
    fullWidth = std::max (0.0f, std::max (0.0f, (margin + inner) - x0) - (float) zoomShift);
    y0 = h * 0.092f;
    waveformHeight = std::max (0.0f, h - h * 0.25f);
}

void GxThumbnailView::paint (juce::Graphics& g)
{
    auto* sample = shownSample();
    if (sample == nullptr)
        return;

    auto& waveform = sample->waveform;
    // The overview's builder holds this lock for a whole file; a busy lock skips the frame, a later repaint draws it.
    const juce::ScopedTryLock sl (waveform.lock);
    if (! sl.isLocked() || ! waveform.ready.load())
        return;

    computeGeometry (waveform, (float) getWidth(), (float) getHeight());
    paintWaveform (g, *sample);
    paintPlayLine (g, *sample);
}

void GxThumbnailView::paintWaveform (juce::Graphics& g, const GxSample& sample)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto& outline = sample.waveform.path;
    const auto toView = juce::AffineTransform::scale (fullWidth, waveformHeight).translated (x0, y0);

    const auto s = (float) sample.startPosition.load();
    const auto e = (float) sample.endPosition.load();
    const auto sx = x0 + s * fullWidth;
    const auto ex = x0 + e * fullWidth;
    const auto pad = w * 0.003f;

    g.setColour (GxColours::controlBackground);
    g.fillPath (outline, toView);

    {
        const juce::Graphics::ScopedSaveState region (g);
        const auto left = (int) (sx + pad);
        g.reduceClipRegion (left, 0, std::max (0, (int) (ex - pad) - left), getHeight());
        g.setGradientFill (regionGradient (w));
        g.fillPath (outline, toView);

        const auto shade = [&] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
        {
            const juce::Graphics::ScopedSaveState fade (g);
            juce::Path triangle;
            triangle.addTriangle (a, b, c);
            g.reduceClipRegion (triangle);
            g.setColour (GxColours::controlBackground.withAlpha ((juce::uint8) 0x99));
            g.fillPath (outline, toView);
        };

        const auto bottom = h * 0.845f;
        const auto fadeIn = (float) sample.fadeIn.load();
        const auto fadeOut = (float) sample.fadeOut.load();
        shade ({ sx, bottom }, { sx, 0.0f }, { sx + fadeIn * (ex - sx), 0.0f });
        shade ({ ex - pad, bottom }, { ex - pad, 0.0f }, { sx + (1.0f - fadeOut) * (ex - sx) - pad, 0.0f });
    }

    juce::Path handles;
    for (const auto p : { sx, ex })
        handles.addTriangle (p - w * 0.01f, h * 0.9f, p + w * 0.01f, h * 0.9f, p, h * 0.86f);
    g.setGradientFill (regionGradient (w));
    g.fillPath (handles);
}

void GxThumbnailView::paintPlayLine (juce::Graphics& g, const GxSample& sample)
{
    const auto length = sample.getTotalLength();
    if (! previewing || sample.fileSampleRate.load() <= 0.0 || length <= 0)
        return;

    const auto r = (float) ((double) sample.getNextReadPosition() / (double) length);
    if (r >= 1.0f)
        return;

    g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0xB2));
    g.fillRect (x0 + r * fullWidth, y0, std::max (0.0f, (float) getWidth() * 0.005f), waveformHeight);
}

//==============================================================================
bool GxThumbnailView::acceptsMouse (bool needsOverview) const noexcept
{
    const auto* sample = shownSample();
    if (sample == nullptr || sample->lockParams.load())
        return false;
    return ! needsOverview || sample->waveform.ready.load();
}

void GxThumbnailView::mouseDown (const juce::MouseEvent& e)
{
    if (! acceptsMouse (true))
        return;

    const auto* sample = shownSample();
    const auto tolerance = (float) getWidth() * 0.08f;
    const auto mx = (float) juce::roundToInt (e.position.x);
    const auto hs = (float) sample->startPosition.load() * fullWidth - (float) zoomOffset;
    const auto he = (float) sample->endPosition.load() * fullWidth - (float) zoomOffset;

    startGrabbed = hs - tolerance <= mx && mx < hs + tolerance;
    endGrabbed = he - tolerance <= mx && mx < he + tolerance;
}

void GxThumbnailView::mouseDrag (const juce::MouseEvent& e)
{
    if (! acceptsMouse (true))
        return;

    // Opened by the first movement, so a click without a drag leaves the history alone.
    manager.actionManager.beginAction();
    stepOpened = true;

    auto* sample = shownSample();
    auto moveStart = startGrabbed;

    if (startGrabbed && endGrabbed)
    {
        // Markers on top of each other: the direction of the drag decides which one follows.
        const auto distance = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
        if (distance == 0)
        {
            repaint();
            return;
        }
        moveStart = distance < 0;
    }

    if (startGrabbed || endGrabbed)
        moveMarker (*sample, moveStart, (float) juce::roundToInt (e.position.x));

    repaint();
}

void GxThumbnailView::moveMarker (GxSample& sample, bool moveStart, float mouseX)
{
    if (fullWidth <= 0.0f)
        return;

    const auto v = (double) ((mouseX - (float) getWidth() * 0.03f + (float) zoomOffset) / fullWidth);

    // The audio thread renders the region under this lock, so it never sees a start past the end.
    const juce::ScopedLock sl (sample.lock);
    const auto s = sample.startPosition.load();
    const auto e = sample.endPosition.load();

    if (moveStart)
        sample.startPosition = v < 0.0 ? 0.0 : std::min (e, v);
    else
        sample.endPosition = v < s ? s : std::min (1.0, v);
}

void GxThumbnailView::mouseUp (const juce::MouseEvent&)
{
    // Closed even when the sample was locked during the drag: a step left open would swallow the next gesture.
    if (stepOpened)
        manager.actionManager.endAction();

    stepOpened = false;
    startGrabbed = false;
    endGrabbed = false;
}
