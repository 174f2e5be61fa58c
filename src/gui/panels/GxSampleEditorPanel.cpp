/*
 * Binds a set of controls to the selected track: fades and lock on its sample, tune and preview on
 * the track, and zoom on its waveform. User edits go straight to the model, and slider drags are
 * wrapped in one action. The panel listens to every track permanently and filters reports by the
 * current selection, so choosing another track needs no new registration, only a refresh of the
 * controls. Values from the model are set without notification, which keeps them from coming back
 * as edits.
 */
#include "gui/panels/GxSampleEditorPanel.h"

#include "core/GxColours.h"
#include "core/GxComponentsIDs.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
constexpr juce::uint8 editorPreviewNote = 60;
constexpr juce::uint8 editorPreviewVelocity = 100;

// Turns fractions of the panel's size into pixels, truncating: x = 0.204 at w = 1010 is 206.
juce::Rectangle<int> relative (float w, float h, float x, float y, float width, float height)
{
    return { (int) (w * x), (int) (h * y), (int) (w * width), (int) (h * height) };
}
} // namespace

GxSampleEditorPanel::GxSampleEditorPanel (GxManager& managerToUse) : manager (managerToUse)
{
    // The grid's track buttons beside the panel stay clickable where the panel has no control.
    setInterceptsMouseClicks (false, true);
    fadeLook.trackColour = GxColours::sliderFadeBackground;

    waveformView = std::make_unique<GxThumbnailView> (manager);
    addAndMakeVisible (*waveformView);

    buildButtons();
    buildFades();

    // Empty components that carry the start and end identifiers and give the MIDI-learn boxes
    // their bounds. They are added hidden and become visible only while learning is on.
    startTarget = std::make_unique<juce::Component>();
    startTarget->setComponentID (GxComponentsIDs::startSample);
    endTarget = std::make_unique<juce::Component>();
    endTarget->setComponentID (GxComponentsIDs::endSample);
    addChildComponent (*startTarget);
    addChildComponent (*endTarget);

    zoomBar = std::make_unique<GxRangeBar> (manager, true);
    zoomBar->setBackgroundColour (GxColours::sliderFadeBackground);
    addAndMakeVisible (*zoomBar);
    zoomBar->addListener (this);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.sample.addListener (this);
        track.addListener (this);
        track.sample.waveform.addListener (this);
    }
    manager.addListener (this);
    manager.midiLearnManager.addListener (this);

    // The first fill uses the same path as a later change of selection. It writes to the sliders,
    // the lock button and the zoom bar, so all of them must exist by now.
    selectedTrackChanged (manager.selectedTrack.load());
}

GxSampleEditorPanel::~GxSampleEditorPanel()
{
    // Callbacks use the controls, so every registration is undone before any control is destroyed.
    manager.midiLearnManager.removeListener (this);
    manager.removeListener (this);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.sample.waveform.removeListener (this);
        track.removeListener (this);
        track.sample.removeListener (this);
    }
    zoomBar->removeListener (this);

    // A component does not own its look, so each one is detached before the looks are destroyed.
    for (auto* button : { closeButton.get(), lockButton.get(), resetButton.get(), previewButton.get() })
        button->setLookAndFeel (nullptr);
    fadeInSlider->setLookAndFeel (nullptr);
    fadeOutSlider->setLookAndFeel (nullptr);
}

void GxSampleEditorPanel::buildButtons()
{
    // Neighbouring controls have square corners where they meet: LOCK on its right and RESET on
    // its left, and PREVIEW on its right, where the tune control follows.
    resetLook.curveTopLeft = resetLook.curveBottomLeft = false;
    lockLook.curveTopRight = lockLook.curveBottomRight = false;
    previewLook.curveTopRight = previewLook.curveBottomRight = false;
    previewLook.textOnColour = GxColours::whiteText;
    previewLook.textOffsetPercent = -10.0f;
    previewLook.showPlayImage = true;

    closeButton = std::make_unique<juce::TextButton>();
    closeButton->setLookAndFeel (&closeLook);
    closeButton->onClick = [this] { manager.setCurrentEditorPanel (GxEditorPanel::None); };

    lockButton = std::make_unique<juce::TextButton> ("LOCK");
    lockButton->setLookAndFeel (&lockLook);
    lockButton->setClickingTogglesState (true);
    lockButton->onClick = [this]
    {
        if (auto* track = selectedTrack())
            track->sample.setLockParams (lockButton->getToggleState());
    };

    resetButton = std::make_unique<juce::TextButton> ("RESET");
    resetButton->setLookAndFeel (&resetLook);
    resetButton->onClick = [this] { resetClicked(); };

    previewButton = std::make_unique<juce::TextButton> ("PREVIEW");
    previewButton->setLookAndFeel (&previewLook);
    // Preview needs both press and release, which a click handler would not tell apart.
    previewButton->onStateChange = [this] { previewStateChanged(); };

    tuneControl = std::make_unique<GxTuneComponent>();
    // The tune slider shares the listener with the fades, so sliderValueChanged tells them apart
    // by address.
    tuneControl->slider->addListener (this);

    // The casts give the braced list one element type, without which it could not be deduced.
    for (auto* child : { (juce::Component*) closeButton.get(), (juce::Component*) previewButton.get(),
                         (juce::Component*) tuneControl.get(), (juce::Component*) lockButton.get(),
                         (juce::Component*) resetButton.get() })
    {
        child->setWantsKeyboardFocus (false);
        addAndMakeVisible (child);
    }
}

void GxSampleEditorPanel::buildFades()
{
    auto makeSlider = [this]
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        // The sliders work in percent while the sample stores fractions from 0 to 1;
        // sliderValueChanged and showFade convert between the two.
        slider->setRange (0.0, 100.0);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setLookAndFeel (&fadeLook);
        slider->addListener (this);
        addAndMakeVisible (*slider);
        return slider;
    };
    auto makeLabel = [this] (const juce::String& text, bool isValue)
    {
        auto label = std::make_unique<juce::Label>();
        label->setText (text, juce::dontSendNotification);
        // The captions and values overlap the ends of the sliders, so they must let the mouse
        // through.
        label->setInterceptsMouseClicks (false, false);
        if (isValue)
        {
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::textColourId, GxColours::orangeControl);
        }
        addAndMakeVisible (*label);
        return label;
    };

    fadeInSlider = makeSlider();
    fadeOutSlider = makeSlider();
    fadeInLabel = makeLabel ("Fade IN", false);
    fadeOutLabel = makeLabel ("Fade OUT", false);
    fadeInValue = makeLabel ({}, true);
    fadeOutValue = makeLabel ({}, true);
}

//==============================================================================
GxTrack* GxSampleEditorPanel::selectedTrack() const noexcept
{
    // The selection counts from 1 while getTrack counts from 0. A value outside 1..numTracks, such
    // as 0, means that no track is selected.
    const auto t = manager.selectedTrack.load();
    if (t < 1 || t > GxGlobal::numTracks)
        return nullptr;
    return &manager.getTrack (t - 1);
}

GxTrack* GxSampleEditorPanel::loadedTrack() const noexcept
{
    // The handlers that edit or audition a sample use this, so one null test covers both no
    // selection and an empty track.
    auto* track = selectedTrack();
    return track != nullptr && track->sample.loaded.load() ? track : nullptr;
}

bool GxSampleEditorPanel::isSelected (const GxSample* sample) const noexcept
{
    // Compared by address, since each track holds its own sample object.
    const auto* track = selectedTrack();
    return track != nullptr && sample == &track->sample;
}

// The lock button depends on loaded alone, because a locked sample must still be unlockable.
// Loaded and locked therefore leaves LOCK enabled while the fades and the tune are disabled.
void GxSampleEditorPanel::applyEnablingRule()
{
    const auto* track = selectedTrack();
    if (track == nullptr)
        return;

    const auto loaded = track->sample.loaded.load();
    const auto editable = loaded && ! track->sample.lockParams.load();
    fadeInSlider->setEnabled (editable);
    fadeOutSlider->setEnabled (editable);
    tuneControl->setEnabled (editable);
    lockButton->setEnabled (loaded);
}

//==============================================================================
void GxSampleEditorPanel::previewStateChanged()
{
    // Hovering changes the button's state too, so only a change between held and not held goes on.
    const auto down = previewButton->getState() == juce::Button::buttonDown;
    if (down == previewDown)
        return;

    previewDown = down;
    if (auto* track = loadedTrack())
        track->setPreviewed (down, editorPreviewNote, editorPreviewVelocity);
}

void GxSampleEditorPanel::resetClicked()
{
    auto* track = loadedTrack();
    if (track == nullptr)
        return;

    // A reset also ends the lock. The controls are not touched here; they follow through the
    // change callbacks, as they do for any other edit.
    track->sample.setLockParams (false);
    track->sample.resetParams();
    track->setTune (0);
    track->sample.waveform.resetZoom();
}

//==============================================================================
void GxSampleEditorPanel::sliderValueChanged (juce::Slider* slider)
{
    auto* track = loadedTrack();
    if (track == nullptr)
        return;

    // The percentage becomes a fraction, so a slider at 25 stores 0.25. Nothing is stored for a
    // track without a sample.
    if (slider == fadeInSlider.get())
        track->sample.setFadeIn (slider->getValue() * 0.01);
    else if (slider == fadeOutSlider.get())
        track->sample.setFadeOut (slider->getValue() * 0.01);
    else if (slider == tuneControl->slider.get())
        track->setTune ((int) slider->getValue());
}

void GxSampleEditorPanel::sliderDragStarted (juce::Slider*)
{
    // Opened here and closed in sliderDragEnded, so the many values of one drag belong to a single
    // action. The two must stay paired.
    manager.actionManager.beginAction();
}

void GxSampleEditorPanel::sliderDragEnded (juce::Slider*)
{
    manager.actionManager.endAction();
}

//==============================================================================
void GxSampleEditorPanel::selectedTrackChanged (juce::uint8 t)
{
    // t counts from 1, so 0 is rejected before t - 1 is used as an index.
    if (t < 1 || t > GxGlobal::numTracks)
        return;

    auto& track = manager.getTrack (t - 1);
    // The listener callbacks are reused as setters. They compare against manager.selectedTrack, so
    // the manager must already hold t when this runs, or they would ignore the new track.
    fadeInChanged (&track.sample);
    fadeOutChanged (&track.sample);
    transposeChanged ((juce::uint8) (t - 1), track.tune);
    lockButton->setToggleState (track.sample.lockParams.load(), juce::dontSendNotification);
    applyEnablingRuleWhileShown();
    showZoom (track.sample.waveform);
}

void GxSampleEditorPanel::showFade (juce::Slider& slider, juce::Label& label, double fraction)
{
    // The slider keeps the exact value and the label rounds it: a fraction of 0.256 sets the
    // slider to 25.6 and the text to "26 %".
    const auto percent = fraction * 100.0;
    slider.setValue (percent, juce::dontSendNotification);
    label.setText (juce::String (juce::roundToInt (percent)) + " %", juce::dontSendNotification);
}

void GxSampleEditorPanel::fadeInChanged (GxSample* sample)
{
    // Reports arrive from the samples of all tracks; those of unselected ones are dropped.
    if (isSelected (sample))
        showFade (*fadeInSlider, *fadeInValue, sample->fadeIn.load());
}

void GxSampleEditorPanel::fadeOutChanged (GxSample* sample)
{
    if (isSelected (sample))
        showFade (*fadeOutSlider, *fadeOutValue, sample->fadeOut.load());
}

void GxSampleEditorPanel::lockParamsChanged (GxSample* sample)
{
    if (! isSelected (sample))
        return;

    lockButton->setToggleState (sample->lockParams.load(), juce::dontSendNotification);
    applyEnablingRuleWhileShown();
}

void GxSampleEditorPanel::fileUpdated (GxSample*)
{
    // The sample that changed is ignored, because the rule reads the selected track itself and
    // gives the same result if another one changed.
    applyEnablingRuleWhileShown();
}

void GxSampleEditorPanel::applyEnablingRuleWhileShown()
{
    // A hidden panel is brought up to date by the editor when it shows it.
    if (isVisible())
        applyEnablingRule();
}

void GxSampleEditorPanel::transposeChanged (juce::uint8 track, int semitones)
{
    // track counts from 0 and the selection from 1, so track 2 matches selection 3.
    if (track + 1 == manager.selectedTrack.load())
        tuneControl->slider->setValue (semitones, juce::dontSendNotification);
}

void GxSampleEditorPanel::midiLearnActiveChanged (bool active)
{
    // The flags change together with learning, so outside it these components take no clicks from
    // what lies beneath them.
    startTarget->setVisible (active);
    endTarget->setVisible (active);
}

//==============================================================================
void GxSampleEditorPanel::showZoom (const GxWaveform& waveform)
{
    // Showing the model's zoom is no edit: the bar neither reports it back nor opens an undo step.
    zoomBar->setMin (waveform.zoomLeft.load(), juce::dontSendNotification);
    zoomBar->setMax (waveform.zoomRight.load(), juce::dontSendNotification);
}

void GxSampleEditorPanel::zoomUpdated (juce::uint8 track)
{
    if (track + 1 == manager.selectedTrack.load())
        showZoom (manager.getTrack (track).sample.waveform);
}

void GxSampleEditorPanel::rangeMinAdjusted (juce::uint8 value)
{
    // Zoom asks for a selected track only, so it also works when that track has no sample.
    if (auto* track = selectedTrack())
        track->sample.waveform.setZoomLeft (value, true);
}

void GxSampleEditorPanel::rangeMaxAdjusted (juce::uint8 value)
{
    if (auto* track = selectedTrack())
        track->sample.waveform.setZoomRight (value);
}

void GxSampleEditorPanel::rangeAdjusted (juce::uint8 start, juce::uint8 end)
{
    if (auto* track = selectedTrack())
    {
        // Both ends are set in turn, the left one first and with a different second argument than
        // when it moves alone.
        track->sample.waveform.setZoomLeft (start, false);
        track->sample.waveform.setZoomRight (end);
    }
}

//==============================================================================
void GxSampleEditorPanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Three fifths of the panel each way, centred: at 1010 by 510 the view is 606 by 306, starting
    // at x = 202.
    const auto viewBounds =
        juce::Rectangle<int> ((int) (w * 0.6f), (int) (h * 0.6f)).withCentre (getLocalBounds().getCentre());
    waveformView->setBounds (viewBounds);

    const auto side = std::max (0, (int) (h * 0.058f));
    closeButton->setBounds ((int) (w * 0.949f), (int) (h * 0.051f), side, side);

    previewButton->setBounds (relative (w, h, 0.204f, 0.108f, 0.1139f, 0.066f));
    tuneControl->setBounds (relative (w, h, 0.32f, 0.108f, 0.171f, 0.066f));
    lockButton->setBounds (relative (w, h, 0.626f, 0.108f, 0.082f, 0.066f));
    resetButton->setBounds (relative (w, h, 0.71f, 0.108f, 0.082f, 0.066f));

    layOutFades (w, h);

    const auto inset = (int) (w * 0.037f);
    // The bar starts after the inset that leaves room for the magnifier drawn in paint. At width
    // 1010 it begins at 202 + 37 = 239 and is 606 - 37 - 13 = 556 wide. The clamps keep the width
    // from going negative in a very narrow panel.
    const auto zoomWidth = std::max (0, std::max (0, viewBounds.getWidth() - inset) - (int) (w * 0.0137f));
    zoomBar->setBounds (viewBounds.getX() + inset, (int) (h * 0.794f), zoomWidth, std::max (0, (int) (h * 0.035f)));

    // These bounds become the MIDI-learn boxes of the start and end commands, left and right at
    // the same height.
    const auto targetY = (int) (h * 0.69f);
    const auto targetW = (int) (w * 0.13f);
    const auto targetH = (int) (h * 0.089f);
    startTarget->setBounds ((int) (w * 0.19f), targetY, targetW, targetH);
    endTarget->setBounds ((int) (w * 0.69f), targetY, targetW, targetH);
}

void GxSampleEditorPanel::layOutFades (float w, float h)
{
    // The font size follows the panel's height, so it is set again at each layout.
    const auto font = GxFonts::nexaBold (h * 0.022f, 0.1f);
    for (auto* label : { fadeInLabel.get(), fadeOutLabel.get(), fadeInValue.get(), fadeOutValue.get() })
        label->setFont (font);

    fadeInSlider->setBounds (relative (w, h, 0.259f, 0.868f, 0.19f, 0.0399f));
    fadeInValue->setBounds (relative (w, h, 0.42f, 0.84f, 0.11f, 0.1f));
    fadeInLabel->setBounds (relative (w, h, 0.196f, 0.84f, 0.067f, 0.1f));
    fadeOutSlider->setBounds (relative (w, h, 0.563f, 0.868f, 0.19f, 0.0399f));
    fadeOutValue->setBounds (relative (w, h, 0.724f, 0.84f, 0.11f, 0.1f));
    fadeOutLabel->setBounds (relative (w, h, 0.499f, 0.84f, 0.067f, 0.1f));
}

void GxSampleEditorPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The painted bands take their left edge and width from the waveform view, so resized must
    // have placed it first. Their vertical fractions belong with those in resized: the zoom bar at
    // 0.794 lies in the band from 0.777 to 0.843, and the fade sliders at 0.868 in the one from
    // 0.856 to 0.922.
    const auto view = waveformView->getBounds().toFloat();
    const auto band = std::max (0.0f, h * 0.066f);
    const auto corner = band * 0.21f;
    const auto inset = h * 0.022f;

    g.setColour (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (view.getX(), h * 0.777f, view.getWidth(), band, corner);

    if (auto* magnifier = GxImages::get ("magnify_svg"))
    {
        // The icon is a square inset on each side of the band: at h = 510 that is 33.66 - 22.44,
        // about 11 pixels.
        const auto side = std::max (0.0f, band - 2.0f * inset);
        magnifier->drawWithin (g, { view.getX() + w * 0.004f + inset, h * 0.777f + inset, side, side },
                               juce::RectanglePlacement::centred, 1.0f);
    }

    g.fillRoundedRectangle (view.getX(), h * 0.856f, view.getWidth(), band, corner);

    g.setColour (juce::Colour (0xB211111E));
    const auto dividerWidth = w * 0.002f;
    // The divider stands on the view's centre line, between the fade-in controls on the left and
    // the fade-out controls on the right.
    g.fillRect (view.getCentreX() - dividerWidth * 0.5f, h * 0.856f, dividerWidth, band);
}
