/*
 * Builds and lays out the control strip for the selected track, or for all tracks when the
 * selection is 0, and keeps its widgets in step with the manager. User input runs from the widget
 * callbacks to controlsManager, the tracks or the manager; changes come back through the listener
 * callbacks, which set the widgets without notification so that they do not return as new edits.
 * The children must exist before the manager's callbacks arrive, because these use them unchecked.
 * Layout works in percentages of the panel size, and some children take their place from siblings
 * placed earlier. Plain components with command IDs lie over some controls, and those for the
 * dice, modes and infinity are shown while MIDI learn is active.
 */
#include "gui/control/GxControlPanel.h"

#include "core/GxColours.h"
#include "core/GxComponentsIDs.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"
#include "gui/shell/GxPaint.h"
#include "library/samples/GxSampleManager.h"

namespace
{
/** p percent of a size, truncated, each term on its own. */
int panelPercent (float percent, int size)
{
    // Because each term is cut separately, a sum of two results can fall short of the percentage
    // of the sum: for a size of 150, 1.3 and 6.5 percent give 1 and 9, together 10, while 7.8
    // percent would give 11.
    return (int) ((float) size * percent / 100.0f);
}

juce::String percentText (double value, bool rounded)
{
    // A value of 49.6 gives "50%" when rounded and "49%" when truncated.
    return juce::String (rounded ? juce::roundToInt (value) : (int) value) + "%";
}

bool diceLock (const GxDice& dice, GxSequencerMode mode)
{
    // A mode without a case of its own counts as Pan. applyLockToTracks falls back in the same
    // way, so the lock that is read is the one that was written.
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return dice.lockSteps;
        case GxSequencerMode::Density:
            return dice.lockDensity;
        case GxSequencerMode::Pitch:
            return dice.lockPitch;
        case GxSequencerMode::Flam:
            return dice.lockFlam;
        case GxSequencerMode::Volume:
            return dice.lockVolume;
        case GxSequencerMode::Pan:
        default:
            return dice.lockPan;
    }
}

/** Lists the folders of a random-sample click on the pool and hands the lists to the panel, if it still exists. */
/** The space bar starts the transport: a button of the strip holding the keyboard focus would take it instead. */
void keepOffTheKeyboard (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    // The recursion covers the children present at the time of the call. A button added later
    // keeps its focus behaviour unless this is called for it too.
    for (auto* child : component.getChildren())
        keepOffTheKeyboard (*child);
}

std::unique_ptr<juce::Component> makeOverlay (const juce::String& id)
{
    // A new component is invisible, and the callers add it with addChildComponent, which leaves it
    // so until setVisible is called. The caller owns it and has to give it bounds with
    // placeOverlay or setBounds.
    auto overlay = std::make_unique<juce::Component>();
    overlay->setComponentID (id);
    return overlay;
}
} // namespace

//==============================================================================
GxControlPanel::Background::Background (GxControlPanel& owner) : panel (owner)
{
    // The picture is cached, so paint runs again only after a repaint or a change of size.
    // Anything that alters what paint reads therefore has to call background->repaint(), as
    // sequencerModeChanged and currentEditorPanelChanged do. Mouse clicks pass through to the
    // panel.
    setOpaque (true);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

// Draws from the bounds of the panel's other children, so these must be built and placed before
// the first paint. Their coordinates fit without conversion, because the background covers the
// panel from 0, 0.
void GxControlPanel::Background::paint (juce::Graphics& g)
{
    ++paintCount;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    GxPaint::backgroundGradient (g, this);

    // The cast selects the overload that takes an alpha from 0 to 255; a plain int would be
    // ambiguous between that one and the float overload. 0x80 is about half opaque.
    const auto wellColour = GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80);
    g.setColour (wellColour);
    const auto& shuffle = panel.shuffleSlider->getBounds();
    g.fillRoundedRectangle (0.657f * w, (float) shuffle.getY(), 0.258f * w, (float) shuffle.getHeight(), 0.01f * h);
    // The well of the MIDI edition's dead random-sample dice recedes further.
    if constexpr (GxGlobal::isMidiEdition)
        g.setColour (GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x40));
    const auto& random = panel.randomSampleButton->getBounds();
    g.fillRoundedRectangle (0.075f * w, (float) random.getY(), 0.21f * w, (float) random.getHeight(), 0.01f * h);

    const auto ix = 0.0053f * w;
    const auto iy = 0.00145f * h;
    // The area leaves a margin of ix at the sides and about 27 percent of the height free below it
    // for the lower rows. For 1000 by 400, ix is 5.3 and iy 0.58, so the area starts at y 5.88 and
    // is 989.4 wide and 280.82 high. The limits at 0 keep a tiny panel from giving a negative
    // size.
    const juce::Rectangle<float> area (ix, ix + iy, juce::jmax (0.0f, w - 2.0f * ix),
                                       juce::jmax (0.0f, h - 2.0f * ix - 0.27f * h - iy));

    // With no active window the shadow keeps the offset of the previous paint.
    if (auto* window = juce::TopLevelWindow::getActiveTopLevelWindow())
        shadow.offset = GxPaint::shadowOffsetForWindow (window->getWidth(), window->getHeight());
    juce::Path outline;
    // The shadow's corner radius is derived from both heights, the fill's from the panel height
    // alone. At 1000 by 400 they come to about 18.0 and 17.4, close enough for the two outlines to
    // match.
    outline.addRoundedRectangle (area, 0.016f * h * area.getHeight() / 100.0f);
    // Drawn before the fill, so the fill covers what falls under the area and only the rim of the
    // shadow stays visible.
    shadow.drawForPath (g, outline);

    g.setColour (GxColours::controlBackground);
    g.fillRoundedRectangle (area, 0.0436f * h);

    g.setColour (GxColours::controlButtonBackground);
    // The toggle's bounds are relative to the dice panel; adding the dice panel's position turns
    // them into coordinates of this panel. The corner radius of half the height below gives fully
    // rounded ends.
    const auto toggle = panel.dicePanel->fixedRangeToggle->getBounds() + panel.dicePanel->getPosition();
    g.fillRoundedRectangle (toggle.toFloat(), 0.5f * (float) toggle.getHeight());

    // The discs follow the bounds set by placeRoundButtons, which makes these four buttons square,
    // so each ellipse is a circle.
    for (auto* round : { static_cast<juce::Component*> (panel.arrayOfSequencesButton.get()),
                         static_cast<juce::Component*> (panel.lockModeButton.get()),
                         static_cast<juce::Component*> (panel.resetAllButton.get()),
                         static_cast<juce::Component*> (panel.temporarilyRandomButton.get()) })
        g.fillEllipse (round->getBounds().toFloat());

    // The shadow under ALL depends on the editor panel, so the cached picture is stale as soon as
    // that changes; currentEditorPanelChanged repaints this spot.
    if (panel.manager.getCurrentEditorPanel() == GxEditorPanel::None)
        GxPaint::shadow (g, shadow, panel.allButton->getBounds(), 50.0f);
}

//==============================================================================
GxControlPanel::GxControlPanel (GxManager& managerToUse)
    : manager (managerToUse), controlsManager (managerToUse.controlsManager)
{
    setOpaque (true);
    buildChildren();

    // Registered after buildChildren, because the callbacks use the widgets without testing for
    // null. The destructor has to undo both of these and the three registrations per track made in
    // buildSampleButtons.
    manager.addListener (this);
    manager.midiLearnManager.addListener (this);

    const auto all = allButton->getToggleState();
    sampleEditButton->setButtonText (all ? "SELECT A CHANNEL" : "SAMPLE EDIT");
    sampleEditButton->setEnabled (! all);

    if constexpr (GxGlobal::isMidiEdition)
        for (auto* sampleControl :
             { static_cast<juce::Component*> (randomSampleButton.get()),
               static_cast<juce::Component*> (allSampleButton.get()), static_cast<juce::Component*> (mixerButton.get()),
               static_cast<juce::Component*> (sampleEditButton.get()) })
            GxInert::dim (*sampleControl);

    updateLockState();
    // Comes last in the constructor, when all children have been added, since it walks the tree as
    // it stands now.
    keepOffTheKeyboard (*this);
}

GxControlPanel::~GxControlPanel()
{
    // The manager and its tracks hold plain pointers to this panel. Each registration is undone
    // here before any widget goes, or a later change would call into a destroyed object.
    manager.midiLearnManager.removeListener (this);
    manager.removeListener (this);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.sample.removeListener (this);
        track.removeListener (this);
        track.dice.listeners.remove (this);
    }

    // The look objects belong to this panel, and a component does not own the look it points to.
    // Clearing the pointers first means that no direct child refers to a look while the members
    // are being destroyed, whatever their order.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

// The order of the calls is also the stacking order, since a child added later lies above the
// earlier ones. Each overlay is therefore added after the control it covers.
void GxControlPanel::buildChildren()
{
    background = std::make_unique<Background> (*this);
    addAndMakeVisible (*background);

    sequenceLengthSwitch = std::make_unique<GxSequenceLengthSwitch> (manager);
    sequenceLengthSwitch->setComponentID (GxComponentsIDs::sequenceLengthSwitch);
    addAndMakeVisible (*sequenceLengthSwitch);

    const auto selected = manager.selectedTrack.load();
    allButton = std::make_unique<juce::TextButton> ("ALL");
    allButton->setComponentID (GxComponentsIDs::allTracksSelector);
    allButton->setLookAndFeel (&trackSelectorLook);
    allButton->setClickingTogglesState (true);
    allButton->setTriggeredOnMouseDown (true);
    // A toggling button in a radio group can be clicked on but not off. ALL is in the group only
    // while it is on, so clicking it again leaves it on; while it is off it belongs to no group
    // and a click turns it on. selectedTrackChanged keeps this up.
    allButton->setRadioGroupId (selected == 0 ? allRadioGroup : 0);
    allButton->setToggleState (selected == 0, juce::dontSendNotification);
    allButton->addListener (this);
    addAndMakeVisible (*allButton);

    allSampleButton = std::make_unique<GxSampleButtonMainPanel> (manager, 0, fileComparator, true);
    addAndMakeVisible (*allSampleButton);
    // This button shares its place with the per-track sample buttons. Selection 0 shows this one
    // and selection n shows the button of track index n - 1, so one of them is visible at a time.
    allSampleButton->setVisible (selected == 0);

    dicePanel = std::make_unique<GxDicePanel> (manager);
    addAndMakeVisible (*dicePanel);

    // Each overlay carries the name of a MIDI command as its ID: entries from 1 on belong to the
    // dice and entries from 7 on to the mode buttons. The order of midiCommands must match
    // modeDiceButtons and modeButtons, which placeDiceArea pairs by the same k. The two runs stay
    // apart for up to six overlays.
    for (size_t k = 0; k < diceOverlays.size(); ++k)
    {
        diceOverlays[k] = makeOverlay (GxGlobal::midiCommands[1 + k].name);
        addChildComponent (*diceOverlays[k]);
        editorModeOverlays[k] = makeOverlay (GxGlobal::midiCommands[7 + k].name);
        addChildComponent (*editorModeOverlays[k]);
    }

    diceController = std::make_unique<GxDiceController> (manager);
    diceController->diceButton->addListener (this);
    addAndMakeVisible (*diceController);

    buildButtons();
    buildTrackControls();
    buildOverlays();
}

void GxControlPanel::buildButtons()
{
    buildDiceButtons();
    buildSampleButtons();
    buildModeButtons();
}

void GxControlPanel::buildDiceButtons()
{
    auto& images = GxImages::images();

    temporarilyRandomButton =
        std::make_unique<juce::DrawableButton> ("temporarilyRemixButton", juce::DrawableButton::ImageFitted);
    temporarilyRandomButton->setComponentID (GxComponentsIDs::temporarilyRandom);
    temporarilyRandomButton->setImages (GxImages::get ("smallDiceInactive_svg"), nullptr,
                                        GxImages::get ("smallDiceWhite_svg"));
    temporarilyRandomButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    temporarilyRandomButton->setTriggeredOnMouseDown (true);
    temporarilyRandomButton->addListener (this);
    // The effect lasts from press to release, which a click callback cannot tell apart. The work
    // is done in mouseDown and mouseUp, and buttonClicked has no branch for this button. The false
    // leaves out events of nested children.
    temporarilyRandomButton->addMouseListener (this, false);
    addAndMakeVisible (*temporarilyRandomButton);

    resetAllButton = std::make_unique<juce::DrawableButton> ("reset", juce::DrawableButton::ImageFitted);
    resetAllButton->setComponentID (GxComponentsIDs::resetAll);
    resetAllButton->setImages (images.resetDice.get(), nullptr, images.resetDiceDown.get());
    resetAllButton->addListener (this);
    addAndMakeVisible (*resetAllButton);
}

void GxControlPanel::buildSampleButtons()
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& button = sampleButtons[(size_t) i];
        button = std::make_unique<GxSampleButtonMainPanel> (manager, (juce::uint8) i, fileComparator, false);
        if constexpr (GxGlobal::isMidiEdition)
            GxInert::dim (*button);
        // IDs count from 1 and track indices from 0: index 0 gets "s1". The selection counts from
        // 1 in the same way, because its 0 means all tracks.
        button->setComponentID ("s" + juce::String (i + 1));
        addAndMakeVisible (*button);
        button->setVisible (manager.selectedTrack.load() == i + 1);

        auto& track = manager.getTrack (i);
        // Three registrations per track, for the sample, the track itself and its dice. The
        // destructor removes the same three, so a listener added here needs its counterpart there.
        track.sample.addListener (this);
        track.addListener (this);
        track.dice.listeners.add (this);
    }

    sampleEditButton = std::make_unique<juce::TextButton> ("SAMPLE EDIT");
    sampleEditButton->setComponentID (GxComponentsIDs::sampleEditor);
    sampleEditButton->setLookAndFeel (&sampleEditLook);
    sampleEditButton->setTriggeredOnMouseDown (true);
    sampleEditButton->addListener (this);
    addAndMakeVisible (*sampleEditButton);
}

void GxControlPanel::buildModeButtons()
{
    arrayOfSequencesButton = std::make_unique<GxDrawableButton> ("reset", juce::DrawableButton::ImageFitted);
    arrayOfSequencesButton->setComponentID (GxComponentsIDs::arrayOfSequences);
    // The last argument is the picture for the toggled-on state. This button does not toggle by
    // itself when clicked, unlike the lock button below.
    arrayOfSequencesButton->setImages (GxImages::get ("array_svg"), nullptr, nullptr, nullptr,
                                       GxImages::get ("arrayClicked_svg"));
    arrayOfSequencesButton->imageMarginPercent = 27;
    arrayOfSequencesButton->setTriggeredOnMouseDown (true);
    arrayOfSequencesButton->addListener (this);
    addAndMakeVisible (*arrayOfSequencesButton);

    lockModeButton = std::make_unique<GxDrawableButton> ("lockMode", juce::DrawableButton::ImageFitted);
    lockModeButton->setImages (GxImages::get ("lockinactive_svg"), nullptr, nullptr, nullptr,
                               GxImages::get ("lockactive_svg"));
    lockModeButton->setClickingTogglesState (true);
    lockModeButton->imageMarginPercent = 27;
    lockModeButton->addListener (this);
    addAndMakeVisible (*lockModeButton);

    randomSampleButton = std::make_unique<GxDrawableButton> ("randomSample", juce::DrawableButton::ImageFitted);
    randomSampleButton->setComponentID (GxComponentsIDs::randomSample);
    randomSampleButton->setImages (GxImages::get ("smallDiceRed_svg"), nullptr, GxImages::get ("smallDiceWhite_svg"));
    randomSampleButton->imageMarginPercent = 31;
    randomSampleButton->addListener (this);
    addAndMakeVisible (*randomSampleButton);
}

void GxControlPanel::buildTrackControls()
{
    const auto& shown = manager.getTrack (shownTrackIndex());

    buildRangeAndShift (shown);
    buildQuantizationAndShuffle (shown);
    buildInfinity (shown);
    // A track's lock counts only while that track alone is selected. With ALL the first track
    // supplies the values shown, but its lock must not block the controls of the whole strip.
    showTrackLocked (manager.selectedTrack.load() != 0 && shown.lockTrack.load());
}

void GxControlPanel::buildRangeAndShift (const GxTrack& shown)
{
    rangeBar = std::make_unique<GxRangeBar> (manager, false);
    // The values are set before the listener is added and without notification, so that building
    // the strip does not write anything back to the tracks.
    rangeBar->setMin (shown.range.start, juce::dontSendNotification);
    rangeBar->setMax (shown.range.end, juce::dontSendNotification);
    rangeBar->addListener (this);
    addAndMakeVisible (*rangeBar);

    firstStepOverlay = makeOverlay (GxComponentsIDs::firstStep);
    addChildComponent (*firstStepOverlay);
    lastStepOverlay = makeOverlay (GxComponentsIDs::lastStep);
    addChildComponent (*lastStepOverlay);

    shiftComponent = std::make_unique<GxShiftComponent> (manager);
    addAndMakeVisible (*shiftComponent);
    shiftLeftOverlay = makeOverlay (GxComponentsIDs::shiftLeft);
    addChildComponent (*shiftLeftOverlay);
    shiftRightOverlay = makeOverlay (GxComponentsIDs::shiftRight);
    addChildComponent (*shiftRightOverlay);
}

void GxControlPanel::buildQuantizationAndShuffle (const GxTrack& shown)
{
    quantizationBox = std::make_unique<juce::ComboBox>();
    quantizationBox->setComponentID (GxComponentsIDs::quantization);
    quantizationBox->setLookAndFeel (&quantizationLook);
    quantizationBox->addItemList (GxGlobal::noteLengthStrings, 1);
    // ComboBox keeps ID 0 for "nothing selected", so the items start at ID 1 and a stored
    // quantization of 0 is item 1. comboBoxChanged takes the 1 off again. noteLengthStrings must
    // list the lengths in the order of GxNoteLength.
    quantizationBox->setSelectedId (shown.quantization + 1, juce::dontSendNotification);
    quantizationBox->addListener (this);
    addAndMakeVisible (*quantizationBox);

    shuffleSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    shuffleSlider->setComponentID (GxComponentsIDs::shuffle);
    shuffleSlider->setLookAndFeel (&shuffleLook);
    // An interval of 0 makes the slider continuous, so the shuffle may hold fractions that
    // percentText cuts or rounds for display.
    shuffleSlider->setRange (0.0, 100.0, 0.0);
    shuffleSlider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    shuffleSlider->setValue (shown.shuffle, juce::dontSendNotification);
    shuffleSlider->addListener (this);
    addAndMakeVisible (*shuffleSlider);

    shuffleLabel = std::make_unique<juce::Label> ("ShuffleLabel", "Shuffle");
    shuffleLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*shuffleLabel);
    shuffleValueLabel =
        std::make_unique<juce::Label> ("ShuffleValueLabel", percentText (shuffleSlider->getValue(), true));
    shuffleValueLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*shuffleValueLabel);
    for (auto* label : { shuffleLabel.get(), shuffleValueLabel.get() })
    {
        label->setColour (juce::Label::textColourId, GxColours::whiteText);
        // The labels let clicks through, as they only display text.
        label->setInterceptsMouseClicks (false, false);
    }
}

void GxControlPanel::buildInfinity (const GxTrack& shown)
{
    infinityComponent = std::make_unique<GxInfinityComponent>();
    // The button and the slider are children of infinityComponent, yet this panel listens to them
    // directly; buttonClicked and sliderValueChanged recognise them by their addresses.
    infinityComponent->onOffButton->setToggleState (shown.infinity, juce::dontSendNotification);
    infinityComponent->countSlider->setValue (shown.infinityTimes, juce::dontSendNotification);
    infinityComponent->onOffButton->addListener (this);
    infinityComponent->countSlider->addListener (this);
    addAndMakeVisible (*infinityComponent);
    infinityOnOffOverlay = makeOverlay (GxComponentsIDs::infinityOnOff);
    addChildComponent (*infinityOnOffOverlay);
    infinityStepOverlay = makeOverlay (GxComponentsIDs::infinityStep);
    addChildComponent (*infinityStepOverlay);
}

void GxControlPanel::buildOverlays()
{
    mixerButton = std::make_unique<juce::TextButton> ("MIXER");
    mixerButton->setComponentID (GxComponentsIDs::mixer);
    mixerButton->setLookAndFeel (&panelButtonLook);
    mixerButton->setTriggeredOnMouseDown (true);
    mixerButton->addListener (this);
    addAndMakeVisible (*mixerButton);

    exportButton = std::make_unique<juce::TextButton> ("EXPORT");
    exportButton->setLookAndFeel (&panelButtonLook);
    addAndMakeVisible (*exportButton);

    disintegrationButton =
        std::make_unique<juce::DrawableButton> ("disintegrationButton", juce::DrawableButton::ImageFitted);
    disintegrationButton->setComponentID (GxComponentsIDs::disintegration);
    disintegrationButton->setLookAndFeel (&disintegrationLook);
    auto& images = GxImages::images();
    disintegrationButton->setImages (images.disintegrationOff.get(), nullptr, nullptr, nullptr,
                                     images.disintegrationOn.get());
    disintegrationButton->setClickingTogglesState (true);
    disintegrationButton->setToggleState (manager.getTrack (shownTrackIndex()).disintegrationActive,
                                          juce::dontSendNotification);
    disintegrationButton->addListener (this);
    addAndMakeVisible (*disintegrationButton);

    lockResetComponent = std::make_unique<GxLockResetComponent> (manager);
    addAndMakeVisible (*lockResetComponent);
    lockActiveOverlay = makeOverlay (GxComponentsIDs::lockActive);
    addChildComponent (*lockActiveOverlay);
    resetLockOverlay = makeOverlay (GxComponentsIDs::resetLock);
    addChildComponent (*resetLockOverlay);

    resetModeButton = std::make_unique<juce::TextButton> ("reset");
    resetModeButton->setTooltip ("resetMode");
    resetModeButton->addListener (this);
    addAndMakeVisible (*resetModeButton);

    // The background is opaque and as large as the panel, so it has to lie beneath all other
    // children or it would hide them.
    background->toBack();
}

//==============================================================================
juce::uint8 GxControlPanel::shownTrackIndex() const noexcept
{
    // Loaded once, so that the test and the subtraction see the same value even if the selection
    // changes in between. Selection 3 gives index 2; selection 0, meaning all tracks, gives index
    // 0.
    const auto selected = manager.selectedTrack.load();
    return selected == 0 ? 0 : (juce::uint8) (selected - 1);
}

bool GxControlPanel::isShownTrack (juce::uint8 track) const noexcept
{
    // With ALL selected this is true for track 0, so the strip follows changes of the first track
    // in that state.
    return track == shownTrackIndex();
}

void GxControlPanel::placeOverlay (juce::Component& overlay, juce::Component& target)
{
    // The target may sit deeper in the tree, such as a button within the dice panel, so its own
    // bounds would be in the wrong coordinates. getLocalArea converts them to this panel's. The
    // target must already have its final bounds.
    overlay.setBounds (getLocalArea (&target, target.getLocalBounds()));
}

void GxControlPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // For a height of 400 the four values are 38, 43, 307 and 44.
    const ControlPanelRows rows { panelPercent (9.5f, h), panelPercent (10.9f, h), panelPercent (76.8f, h),
                                  panelPercent (11.0f, h) };

    // The top row has to come first, because placeRoundButtons takes its size and y position from
    // the mixer button. sequencerModeChanged also calls this method directly, with the panel's
    // size unchanged.
    placeTopRowAndRangeBar (w, h, rows);
    placeTrackRow (w, h, rows);
    placeDiceArea (w, h, rows);
    placeRoundButtons (w);
    placeLowerRow (w, h, rows);
    placeLockReset (w, h);
    background->setBounds (0, 0, w, h);
}

void GxControlPanel::placeTopRowAndRangeBar (int w, int h, const ControlPanelRows& rows)
{
    mixerButton->setBounds (panelPercent (3.7f, w), rows.topY, panelPercent (11.0f, w), rows.topHeight);
    exportButton->setBounds (panelPercent (71.0f, w), rows.topY, panelPercent (11.0f, w), rows.topHeight);
    disintegrationButton->setBounds (panelPercent (63.5f, w), rows.topY, panelPercent (5.2f, w), rows.topHeight);
    disintegrationButton->setEdgeIndent (panelPercent (3.7f, h));

    // The bar gets 14 percent of the height less a margin of 3 percent above and below: for 400
    // that is 56 - 2 * 12 = 32, from y 358 to 390.
    const auto barHeight = juce::jmin (h, panelPercent (14.0f, h)) - 2 * panelPercent (3.0f, h);
    rangeBar->setBounds (panelPercent (1.3f, w) + panelPercent (6.5f, w), panelPercent (89.5f, h),
                         panelPercent (83.8f, w), barHeight);
    // The offset is half of the panel's width, not of the bar's, so the two overlays leave a gap.
    // At a width of 1000 the bar is 838 wide; the first overlay covers 0 to 338 and the last 500
    // to 838, both measured within the bar.
    const auto halfW = panelPercent (50.0f, w);
    firstStepOverlay->setBounds (
        getLocalArea (rangeBar.get(), juce::Rectangle<int> (0, 0, rangeBar->getWidth() - halfW, barHeight)));
    lastStepOverlay->setBounds (
        getLocalArea (rangeBar.get(), juce::Rectangle<int> (halfW, 0, rangeBar->getWidth() - halfW, barHeight)));
}

void GxControlPanel::placeTrackRow (int w, int h, const ControlPanelRows& rows)
{
    infinityComponent->setBounds (panelPercent (84.0f, w), rows.topY, panelPercent (12.5f, w), rows.topHeight);
    placeOverlay (*infinityOnOffOverlay, *infinityComponent->onOffButton);
    placeOverlay (*infinityStepOverlay, *infinityComponent->countSlider);

    const auto lowY = rows.lowY;
    const auto lowH = rows.lowHeight;
    // Both sides are taken from the height, which keeps the button square at any width.
    allButton->setBounds (panelPercent (1.3f, w), lowY, panelPercent (18.5f, h), panelPercent (18.5f, h));
    // All tracks' buttons and the ALL variant get the same rectangle; visibility alone decides
    // which one is seen.
    for (auto& button : sampleButtons)
        button->setBounds (panelPercent (11.8f, w), lowY, panelPercent (16.2f, w), lowH);
    allSampleButton->setBounds (panelPercent (11.8f, w), lowY, panelPercent (16.2f, w), lowH);
    randomSampleButton->setBounds (panelPercent (8.5f, w), lowY, lowH, lowH);
}

void GxControlPanel::placeDiceArea (int w, int h, const ControlPanelRows& rows)
{
    // setBounds lays out the dice panel's children at once when its size changes, so it must
    // precede the loop, where placeOverlay reads the bounds of those children.
    dicePanel->setBounds (0, panelPercent (31.1f, h), w, panelPercent (36.0f, h));
    for (size_t k = 0; k < diceOverlays.size(); ++k)
    {
        placeOverlay (*diceOverlays[k], *dicePanel->modeDiceButtons[k]);
        placeOverlay (*editorModeOverlays[k], *dicePanel->modeButtons[k]);
    }

    sequenceLengthSwitch->setBounds (panelPercent (17.0f, w), rows.topY, panelPercent (7.9f, w), rows.topHeight);
    // Centred across the panel: at a width of 1000 the controller is 110 wide and starts at (1000
    // - 110) / 2 = 445.
    diceController->setBounds ((w - panelPercent (11.0f, w)) / 2, panelPercent (7.0f, h), panelPercent (11.0f, w),
                               panelPercent (39.0f, h));
}

void GxControlPanel::placeRoundButtons (int w)
{
    // The round buttons' indents follow the width left between the panel's side margins.
    const auto c =
        juce::jmax (0, juce::jmax (0, juce::jmax (0, w - 2 * panelPercent (4.9f, w)) - panelPercent (0.4f, w))
                           - panelPercent (3.6f, w));
    // The mixer button's height, set in placeTopRowAndRangeBar, is the diameter of all four round
    // buttons.
    const auto round = mixerButton->getHeight();
    resetAllButton->setBounds (panelPercent (32.4f, w), mixerButton->getY(), round, round);
    // At a panel width of 1000, c is 1000 - 98 - 4 - 36 = 862, which makes this indent 17 and the
    // one of temporarilyRandomButton 25.
    resetAllButton->setEdgeIndent (panelPercent (2.0f, c));
    arrayOfSequencesButton->setBounds (panelPercent (27.4f, w), resetAllButton->getY(), round, round);
    lockModeButton->setBounds (panelPercent (37.5f, w), resetAllButton->getY(), round, round);
    temporarilyRandomButton->setBounds (panelPercent (59.0f, w), resetAllButton->getY(), round, round);
    temporarilyRandomButton->setEdgeIndent (panelPercent (3.0f, c));
}

void GxControlPanel::placeLowerRow (int w, int h, const ControlPanelRows& rows)
{
    const auto lowY = rows.lowY;
    const auto lowH = rows.lowHeight;
    shuffleSlider->setBounds (panelPercent (72.9f, w), lowY, panelPercent (14.3f, w), lowH);
    // The font size grows with the panel height, 14 for a height of 400, so it has to be set anew
    // on each layout.
    const auto labelFont = GxFonts::nexaBold (3.5f * (float) h / 100.0f, 0.1f);
    shuffleLabel->setBounds (panelPercent (66.7f, w), shuffleSlider->getY(), panelPercent (5.0f, w),
                             shuffleSlider->getHeight());
    shuffleLabel->setFont (labelFont);
    shuffleValueLabel->setBounds (panelPercent (87.1f, w), shuffleLabel->getY(), shuffleLabel->getWidth(),
                                  shuffleLabel->getHeight());
    shuffleValueLabel->setFont (labelFont);

    quantizationBox->setBounds (panelPercent (41.4f, w), lowY, panelPercent (10.4f, w), lowH);
    shiftComponent->setBounds (panelPercent (52.4f, w), lowY, panelPercent (12.9f, w), lowH);
    // shiftComponent has its bounds by now, so its two buttons can be measured for their overlays.
    placeOverlay (*shiftLeftOverlay, *shiftComponent->shiftLeftButton);
    placeOverlay (*shiftRightOverlay, *shiftComponent->shiftRightButton);

    sampleEditButton->setBounds (panelPercent (29.2f, w), quantizationBox->getY(), panelPercent (11.8f, w),
                                 quantizationBox->getHeight());
}

void GxControlPanel::placeLockReset (int w, int h)
{
    // Density and Flam show a counter at the left of the strip, which moves the lock buttons right.
    const auto mode = manager.sequencerMode;
    // At a width of 1000 the shift is 60, which moves lockResetComponent from x 742 to 802 and
    // resetModeButton by the same amount. Since this depends on the mode, a mode change needs a
    // new layout even though the size is the same.
    const auto b = (mode == GxSequencerMode::Density || mode == GxSequencerMode::Flam) ? panelPercent (6.0f, w) : 0;

    lockResetComponent->setBounds (panelPercent (74.2f, w) + b, panelPercent (52.52f, h), panelPercent (8.51f, w),
                                   panelPercent (10.2f, h));
    placeOverlay (*lockActiveOverlay, *lockResetComponent->lockButton);
    placeOverlay (*resetLockOverlay, *lockResetComponent->resetLockButton);
    resetModeButton->setBounds (panelPercent (65.8f, w) + b, lockResetComponent->getY(), panelPercent (5.8f, w),
                                lockResetComponent->getHeight());
}

//==============================================================================
void GxControlPanel::buttonClicked (juce::Button* button)
{
    // Finds the sender by address. Most branches only pass the request on, and the strip itself is
    // updated by the listener callbacks once the change has been made.
    if (button == allButton.get())
    {
        manager.setSelectedTrack (0);
    }
    else if (button == lockModeButton.get())
    {
        // The begin and end calls bracket the whole loop over the tracks, so locking all of them
        // counts as one action.
        manager.actionManager.beginAction();
        applyLockToTracks (lockModeButton->getToggleState());
        manager.actionManager.endAction();
    }
    else if (button == resetAllButton.get())
    {
        controlsManager.reset();
        // With ALL selected the strip shows the first track, so the stepper is read again from
        // track 0, after the reset has changed it.
        if (manager.selectedTrack.load() == 0)
            dicePanel->updateStepperFromTrack (0);
    }
    else if (button == diceController->diceButton.get())
    {
        controlsManager.randomAll (true);
        dicePanel->blinkDices();
    }
    else if (button == infinityComponent->onOffButton.get())
    {
        controlsManager.infinityActive (infinityComponent->onOffButton->getToggleState(), false);
    }
    else if (button == randomSampleButton.get())
    {
        if constexpr (! GxGlobal::isMidiEdition)
            randomSampleClicked();
    }
    else if (button == disintegrationButton.get())
    {
        controlsManager.disintegrationActive (disintegrationButton->getToggleState());
    }
    else if (button == mixerButton.get())
    {
        // The mixer, sample edit and array buttons do not toggle on a click, so getToggleState
        // still gives the state before the press: on closes the editor panel, off opens the
        // button's own.
        manager.setCurrentEditorPanel (mixerButton->getToggleState() ? GxEditorPanel::None : GxEditorPanel::Mixer);
    }
    else if (button == sampleEditButton.get())
    {
        manager.setCurrentEditorPanel (sampleEditButton->getToggleState() ? GxEditorPanel::None
                                                                          : GxEditorPanel::SampleEditor);
    }
    else if (button == arrayOfSequencesButton.get())
    {
        manager.setCurrentEditorPanel (arrayOfSequencesButton->getToggleState() ? GxEditorPanel::None
                                                                                : GxEditorPanel::ArrayOfSequences);
    }
    else if (button == resetModeButton.get())
    {
        resetCurrentMode();
    }
}

void GxControlPanel::randomSampleClicked()
{
    // One draw at a time: a second click while the folders are read would only repeat the first.
    if (! randomSampleDraw.isListing())
        randomSampleDraw.start (manager.selectedTrack.load());
}

void GxControlPanel::applyLockToTracks (bool locked)
{
    const auto mode = manager.sequencerMode;
    const auto selected = manager.selectedTrack.load();
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        // The selection counts from 1: selection 3 passes only i = 2, and selection 0 passes every
        // track. The caller opens and closes the action around this loop.
        if (selected != 0 && selected != i + 1)
            continue;
        auto& dice = manager.getTrack (i).dice;
        switch (mode)
        {
            case GxSequencerMode::Steps:
                dice.setLockSteps (locked);
                break;
            case GxSequencerMode::Density:
                dice.setLockDensity (locked);
                break;
            case GxSequencerMode::Pitch:
                dice.storeLockPitch (locked);
                break;
            case GxSequencerMode::Flam:
                dice.setLockFlam (locked);
                break;
            case GxSequencerMode::Volume:
                dice.setLockVolume (locked);
                break;
            case GxSequencerMode::Pan:
            default:
                dice.setLockPan (locked);
                break;
        }
    }
}

// Puts the values of the current mode back to their defaults for the selected tracks. It covers
// steps 0 to length - 1 only: with a length of 16, step 15 is the last one reset and later steps
// keep their values. Mode, selection, length and the output lock are read once, so one reset
// treats all tracks alike, and the whole loop is a single action.
void GxControlPanel::resetCurrentMode()
{
    const auto mode = manager.sequencerMode;
    const auto selected = manager.selectedTrack.load();
    const int length = manager.sequenceLength.load();
    const auto outputsLocked = manager.lockMidiOutputNotes.load();

    manager.actionManager.beginAction();
    for (int k = 0; k < GxGlobal::numTracks; ++k)
    {
        if (selected != 0 && selected != k + 1)
            continue;
        auto& track = manager.getTrack (k);
        for (int s = 0; s < length; ++s)
        {
            const auto step = (juce::uint8) s;
            switch (mode)
            {
                case GxSequencerMode::Steps:
                    track.setStepActive (step, false);
                    break;
                case GxSequencerMode::Density:
                    track.setStepDensity (step, 0);
                    break;
                case GxSequencerMode::Pitch:
                    // While the MIDI output notes are locked the pitches stay untouched. Otherwise
                    // each track returns to its own default pitch, looked up by its index, not to
                    // a common one.
                    if (! outputsLocked)
                        track.setStepPitch (step, GxGlobal::defaultPitch[(size_t) k]);
                    break;
                case GxSequencerMode::Flam:
                    track.setStepFlam (step, 0);
                    break;
                case GxSequencerMode::Volume:
                    track.setStepVolume (step, 100);
                    break;
                case GxSequencerMode::Pan:
                default:
                    track.setStepPan (step, 0);
                    break;
            }
        }
    }
    manager.actionManager.endAction();
}

void GxControlPanel::mouseDown (const juce::MouseEvent& e)
{
    // The panel also receives its own mouse events through this override, so anything that does
    // not come from the temporary-random button has to be dropped. mouseUp tests the same.
    if (e.eventComponent != temporarilyRandomButton.get())
        return;

    // The tracks are taken at the press, so a selection change while held cannot leave a track randomised.
    temporarilyRandomTracks.clear();
    const auto selected = manager.selectedTrack.load();
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        if (selected == 0 || selected == i + 1)
            temporarilyRandomTracks.push_back ((juce::uint8) i);
    controlsManager.setTemporarilyRandomForTrack (true);
}

void GxControlPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != temporarilyRandomButton.get())
        return;

    // Works from the list taken at the press: if track 3 was selected then and track 5 is now,
    // index 2 is still the one switched off. The list is cleared afterwards, so a release without
    // a press does nothing.
    for (auto index : temporarilyRandomTracks)
        manager.getTrack (index).setTemporarilyRandom (false, false);
    temporarilyRandomTracks.clear();
}

void GxControlPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != quantizationBox.get())
        return;
    manager.actionManager.beginAction();
    // Item IDs are one higher than the GxNoteLength values, so ID 1 stands for value 0.
    controlsManager.setQuantizationForTrack (manager.selectedTrack.load(),
                                             (GxNoteLength) (quantizationBox->getSelectedId() - 1), false, false);
    manager.actionManager.endAction();
}

void GxControlPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider == shuffleSlider.get())
    {
        // The percentage label is not touched here; shuffleChanged writes it when the track
        // reports its new value.
        controlsManager.shuffle (slider->getValue());
    }
    else if (slider == infinityComponent->countSlider.get())
    {
        // The minus and plus buttons change the count without a drag: each press is a gesture of its own.
        const auto ownAction = ! sliderDragging;
        // During a drag sliderDragStarted has already opened the action. Opening another one for
        // every value would split the drag up instead of keeping it as one gesture.
        if (ownAction)
            manager.actionManager.beginAction();
        controlsManager.infinitySteps ((juce::uint8) slider->getValue(), true);
        if (ownAction)
            manager.actionManager.endAction();
    }
}

void GxControlPanel::sliderDragStarted (juce::Slider* slider)
{
    // The same two sliders are tested here and in sliderDragEnded. The tests must stay alike, or
    // an action would be opened without being closed.
    if (slider != shuffleSlider.get() && slider != infinityComponent->countSlider.get())
        return;
    sliderDragging = true;
    manager.actionManager.beginAction();
}

void GxControlPanel::sliderDragEnded (juce::Slider* slider)
{
    if (slider != shuffleSlider.get() && slider != infinityComponent->countSlider.get())
        return;
    sliderDragging = false;
    manager.actionManager.endAction();
}

void GxControlPanel::rangeMinAdjusted (juce::uint8 start)
{
    controlsManager.rangeStart (start);
}

void GxControlPanel::rangeMaxAdjusted (juce::uint8 end)
{
    controlsManager.rangeEnd (end);
}

// Sets both ends in one setRange call on each selected track, whereas rangeMinAdjusted and
// rangeMaxAdjusted hand a single end to controlsManager.
void GxControlPanel::rangeAdjusted (juce::uint8 start, juce::uint8 end)
{
    const auto selected = manager.selectedTrack.load();
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        if (selected == 0 || selected == i + 1)
            manager.getTrack (i).setRange ({ start, end }, false);
}

//==============================================================================
void GxControlPanel::updateLockState()
{
    const auto mode = manager.sequencerMode;
    const auto selected = manager.selectedTrack.load();
    // With ALL the button shows on only if every track is locked for the current mode, which is
    // why the search starts from true: a single unlocked track turns it off.
    bool on = true;
    if (selected == 0)
    {
        for (int i = 0; i < GxGlobal::numTracks; ++i)
            on = on && diceLock (manager.getTrack (i).dice, mode);
    }
    else
    {
        on = diceLock (manager.getTrack (selected - 1).dice, mode);
    }
    // A notification would run buttonClicked, which writes the button's state to the selected
    // tracks. With ALL and one unlocked track, that would unlock the others.
    lockModeButton->setToggleState (on, juce::dontSendNotification);
}

void GxControlPanel::showTrackLocked (bool locked)
{
    // The range bar stops taking clicks, for itself and its children, while the other two controls
    // are disabled.
    rangeBar->setInterceptsMouseClicks (! locked, ! locked);
    quantizationBox->setEnabled (! locked);
    shuffleSlider->setEnabled (! locked);
}

// Copies the shown track's values into the widgets. Everything is set without notification, since
// the edit callbacks would otherwise write the values back to the selected tracks as if the user
// had entered them.
void GxControlPanel::loadShownTrack()
{
    const auto& track = manager.getTrack (shownTrackIndex());
    rangeBar->setMin (track.range.start, juce::dontSendNotification);
    rangeBar->setMax (track.range.end, juce::dontSendNotification);
    quantizationBox->setSelectedId (track.quantization + 1, juce::dontSendNotification);
    shuffleSlider->setValue (track.shuffle, juce::dontSendNotification);
    // The silent setValue does not lead to shuffleChanged, so the label is set by hand. It reads
    // the slider, which has limited the value to 0 to 100; 37.8 shows as "37%".
    shuffleValueLabel->setText (percentText (shuffleSlider->getValue(), false), juce::dontSendNotification);
    infinityComponent->onOffButton->setToggleState (track.infinity, juce::dontSendNotification);
    infinityComponent->countSlider->setValue (track.infinityTimes, juce::dontSendNotification);
    disintegrationButton->setToggleState (track.disintegrationActive, juce::dontSendNotification);
}

// loadShownTrack and updateLockState read manager.selectedTrack, not the argument, so the manager
// must have stored the new selection before it calls this.
void GxControlPanel::selectedTrackChanged (juce::uint8 selected)
{
    // ALL shows the first track too: a control that kept the last track's value would hand it to all eight.
    loadShownTrack();

    for (size_t i = 0; i < sampleButtons.size(); ++i)
        sampleButtons[i]->setVisible (selected == i + 1);

    if (selected != 0)
    {
        // Leaving the group lets the next click turn ALL on again, as at build time.
        allButton->setRadioGroupId (0, juce::dontSendNotification);
        allButton->setToggleState (false, juce::dontSendNotification);
        showTrackLocked (manager.getTrack (selected - 1).lockTrack.load());
    }
    else
    {
        allButton->setToggleState (true, juce::dontSendNotification);
        allButton->setRadioGroupId (allRadioGroup, juce::dontSendNotification);
        // Lifts the block left by a locked track that was selected before.
        showTrackLocked (false);
    }

    const auto all = allButton->getToggleState();
    allSampleButton->setVisible (all);
    // The MIDI edition's sample editor stays shut, so its button keeps the caption it was built with.
    if constexpr (! GxGlobal::isMidiEdition)
    {
        sampleEditButton->setButtonText (all ? "SELECT A CHANNEL" : "SAMPLE EDIT");
        sampleEditButton->setEnabled (! all);
    }
    // Which locks count depends on the selection as well as on the mode, so the lock button is
    // worked out anew here.
    updateLockState();
}

void GxControlPanel::sequencerModeChanged (GxSequencerMode)
{
    // Reads the mode from the manager, which therefore has to be updated before this call.
    updateLockState();
    resized();
    // resized gives the background the bounds it already has, which does not renew its cached
    // picture, so the repaint is asked for explicitly.
    background->repaint();
}

void GxControlPanel::sequenceLengthChanged (juce::uint8)
{
    // The bar's size has not changed, so setBounds would not lay it out again; its resized is
    // called directly.
    rangeBar->resized();
    rangeBar->repaint();
}

void GxControlPanel::currentEditorPanelChanged (GxEditorPanel)
{
    // Only the surroundings of ALL change, since its shadow is drawn just while no editor panel is
    // open. The margin of a tenth of the width, 100 at a width of 1000, takes in the spread of the
    // shadow and is clipped to the background.
    const auto d = panelPercent (10.0f, getWidth());
    background->repaint (allButton->getBounds().expanded (d).getIntersection (background->getLocalBounds()));
}

void GxControlPanel::wasRandomized()
{
    // Shows the button pressed and then released, as feedback for a draw. setState changes only
    // its look and does not count as a click.
    flashDownTimer.start (50, 1, [this] { randomSampleButton->setState (juce::Button::buttonDown); });
    flashUpTimer.start (100, 1, [this] { randomSampleButton->setState (juce::Button::buttonNormal); });
}

void GxControlPanel::rangeChanged (juce::uint8 track, const GxTrackRange& range)
{
    // Changes of other tracks are ignored, because loadShownTrack reads their values when they are
    // selected.
    if (! isShownTrack (track))
        return;
    rangeBar->setMin (range.start, juce::dontSendNotification);
    rangeBar->setMax (range.end, juce::dontSendNotification);
}

void GxControlPanel::quantizationChanged (juce::uint8 track, GxNoteLength length)
{
    if (isShownTrack (track))
        quantizationBox->setSelectedId (length + 1, juce::dontSendNotification);
}

void GxControlPanel::shuffleChanged (juce::uint8 track, double shuffle)
{
    if (! isShownTrack (track))
        return;
    // With ALL selected this follows track 0. A notification would send that track's value through
    // sliderValueChanged to controlsManager as a new edit.
    shuffleSlider->setValue (shuffle, juce::dontSendNotification);
    shuffleValueLabel->setText (percentText (shuffle, false), juce::dontSendNotification);
}

void GxControlPanel::infinityChanged (juce::uint8 track, bool on)
{
    if (isShownTrack (track))
        infinityComponent->onOffButton->setToggleState (on, juce::dontSendNotification);
}

void GxControlPanel::infinityTimesChanged (juce::uint8 track, juce::uint8 times)
{
    if (isShownTrack (track))
        infinityComponent->countSlider->setValue (times, juce::dontSendNotification);
}

void GxControlPanel::lockTrackChanged (juce::uint8 track, bool locked)
{
    // Compares with the selection itself, not with isShownTrack. track + 1 is never 0, so with ALL
    // selected the first track's lock does not block the strip.
    if (manager.selectedTrack.load() == track + 1)
        showTrackLocked (locked);
}

void GxControlPanel::disintegrationActiveChanged (bool on)
{
    disintegrationButton->setToggleState (on, juce::dontSendNotification);
}

void GxControlPanel::temporarilyRandomChanged (bool on)
{
    // Sets the look alone, so the button can also appear held down when the mouse is not on it.
    temporarilyRandomButton->setState (on ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

void GxControlPanel::showLock (GxSequencerMode mode, juce::uint8 track, bool locked)
{
    // Locks of other modes need no update here, as updateLockState reads them when their mode is
    // chosen.
    if (mode == manager.sequencerMode && isShownTrack (track))
        lockModeButton->setToggleState (locked, juce::dontSendNotification);
}

void GxControlPanel::fileUpdated (GxSample* sample)
{
    for (auto& button : sampleButtons)
        if (&manager.getTrack (button->getTrackIndex()).sample == sample)
        {
            const auto name = sample->getSampleName();
            // The text is set and repainted only if the name differs, which spares redraws when
            // the file changes under the same name.
            if (button->getButtonText() != name)
            {
                button->setButtonText (name);
                button->repaint();
            }
        }
}

void GxControlPanel::midiLearnActiveChanged (bool active)
{
    for (auto* overlay : { infinityOnOffOverlay.get(), infinityStepOverlay.get() })
    {
        overlay->setVisible (active);
        // In front, the overlays receive the clicks meant for the controls beneath them. The false
        // keeps them from taking the keyboard focus.
        overlay->toFront (false);
    }
    for (size_t k = 0; k < diceOverlays.size(); ++k)
    {
        diceOverlays[k]->setVisible (active);
        editorModeOverlays[k]->setVisible (active);
        diceOverlays[k]->toFront (false);
        editorModeOverlays[k]->toFront (false);
    }
}
