/*
 * Builds the editor from its panels, lays them out in proportion to its size and decides which are
 * on show. Two independent states drive this: the manager's editor panel, mirrored by
 * currentEditorPanelChanged, chooses what fills the grid's area, while currentExtraPanel names the
 * one panel brought in over the rest. Clicks arrive in buttonClicked, which hides the open extra
 * panel before another is shown. Slides end at bounds that resized has stored, so a layout has to
 * come before them. Size changes go back to the manager, which supplies the size for the next
 * editor.
 */
#include "gui/shell/GxEditor.h"

#include "core/GxColours.h"
#include "core/GxHosting.h"
#include "core/GxPluginMessageThread.h"
#include "core/GxPopupController.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/panels/GxMidiMappingPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/panels/GxSampleEditorPanel.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/panels/GxVolumeMixerPanel.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/sequencer/GxHeaderPanel.h"
#include "gui/sequencer/GxSequencerPanel.h"
#include "gui/shell/GxInfoPanel.h"
#include "gui/shell/GxMask.h"
#include "gui/shell/GxPaint.h"
#include "gui/shell/GxPart.h"
#include "library/presets/GxPresetManager.h"

namespace
{
// One duration for the sliding panels and for the collapse of the whole editor.
constexpr int slideMilliseconds = 150;

} // namespace

//==============================================================================
GxEditor::Exterior::Exterior()
{
    // GxEditor::resized lays the exterior over the whole editor, so if it took clicks, the panels
    // under it would get none.
    setInterceptsMouseClicks (false, false);
}

void GxEditor::Exterior::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // At 1024 by 768 the border is 4.096, the top 56.832 and the corner radius 12.288, so the hole
    // runs from (4.096, 56.832) to (1019.904, 763.904).
    const auto border = w * 0.4f * 0.01f;
    const auto top = 7.4f * h * 0.01f;
    const auto corner = h * 1.6f * 0.01f;
    // The border comes from the width, so in a very wide and flat editor the height left for the
    // hole could fall below zero without the clamps.
    const auto hole = juce::Rectangle<float> (border, top, std::max (0.0f, w - 2.0f * border),
                                              std::max (0.0f, std::max (0.0f, std::max (0.0f, h) - top) - border));

    frame.clear();
    frame.addRectangle (0.0f, 0.0f, w, h);
    frame.addRoundedRectangle (hole.getX(), hole.getY(), hole.getWidth(), hole.getHeight(), corner);
    // Even-odd: the inner window cuts a hole, leaving only the band around it.
    frame.setUsingNonZeroWinding (false);

    // Whole pixels inside, and one more for the antialiased edge.
    const auto inside = [] (juce::Rectangle<float> r)
    {
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (r.getX()), (int) std::ceil (r.getY()),
                                                         (int) std::floor (r.getRight()),
                                                         (int) std::floor (r.getBottom()))
            .reduced (1);
    };
    // The two areas form a cross inside the hole that leaves out its rounded corners: one gives up
    // the corner radius at top and bottom, the other at left and right. At 1024 by 768 they run
    // from (6, 71) to (1018, 750) and from (18, 58) to (1006, 762).
    clearWide = inside (hole.reduced (0.0f, corner));
    clearTall = inside (hole.reduced (corner, 0.0f));
}

void GxEditor::Exterior::paint (juce::Graphics& g)
{
    // The clip has to fit as a whole into one of the two areas. One that crosses an edge, or
    // spreads over both arms of the cross without fitting in either, fills the frame as usual.
    const auto clip = g.getClipBounds();
    if (clearWide.contains (clip) || clearTall.contains (clip))
        return;

    g.setColour (GxColours::editorBackground);
    g.fillPath (frame);
}

//==============================================================================
GxEditor::GxEditor (GxProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      manager (processorToUse.manager),
      popupView (processorToUse.manager.getPopupController())
{
    // JUCE's default look also serves components outside this editor, so only the standalone
    // program replaces it; in a plug-in the look is set on the editor and its children inherit it.
    if (gxIsStandaloneProgram())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
    }
    else
    {
        setLookAndFeel (&defaultLook);
        processLook.emplace (defaultLook);
    }

    // The order sets the stacking, since a child added later lies above the earlier ones: the main
    // panels, the extra panels that open over them, then the header, which hides what is parked
    // behind it.
    buildMainPanels();
    buildExtraPanels();
    buildHeader();

    // Added last so the popups stay above every panel; the view shows and hides itself with the queue.
    addChildComponent (popupView);
    popupView.showIfNeeded();

    setResizable (true, true);
    setResizeLimits (256, 144, 4096, 2304);
    // The ratio is width over height: an editor dragged to a width of 1200 becomes 900 high.
    getConstrainer()->setFixedAspectRatio (4.0 / 3.0);

    // The stored size is applied as it is, even when it is not 4:3; the limits and the ratio govern later resizes.
    setSize (manager.getEditorWidth(), manager.getEditorHeight());

    // Listening starts after setSize, so applying the stored size is not reported back to the
    // manager. setSize in turn had to wait for the panels, because it runs resized, which uses all
    // of them.
    addComponentListener (this);
    manager.addListener (this);
    manager.midiLearnManager.addListener (this);
    tooltips->watch (*this);

    // A listener hears only of later changes, so the panel already chosen in the manager is
    // applied by hand.
    currentEditorPanelChanged (manager.getCurrentEditorPanel());
}

void GxEditor::buildMainPanels()
{
    controlPanel = std::make_unique<GxControlPanel> (manager);
    controlPanel->setWantsKeyboardFocus (false);
    addAndMakeVisible (*controlPanel);
    // The editor listens to the buttons that open or close its extra panels; mode buttons such as
    // mixerButton are only mirrored, by currentEditorPanelChanged.
    part (controlPanel->exportButton).addListener (this);
    part (controlPanel->allSampleButton).addListener (this);
    for (auto& button : controlPanel->sampleButtons)
        part (button).addListener (this);

    // Added hidden, like the mixer and the pads below, until currentEditorPanelChanged shows the
    // chosen one.
    sampleEditorPanel = std::make_unique<GxSampleEditorPanel> (manager);
    addChildComponent (*sampleEditorPanel);

    sequencerPanel = std::make_unique<GxSequencerPanel> (manager);
    sequencerPanel->setWantsKeyboardFocus (false);
    addAndMakeVisible (*sequencerPanel);

    mixerPanel = std::make_unique<GxVolumeMixerPanel> (manager);
    addChildComponent (*mixerPanel);

    padsPanel = std::make_unique<GxPadsPanel> (manager);
    addChildComponent (*padsPanel);

    bottomPanel = std::make_unique<GxBottomPanel> (manager);
    addAndMakeVisible (*bottomPanel);
}

void GxEditor::buildExtraPanels()
{
    // Added after the main panels and before the sliding ones, so it covers the former and stays
    // under the latter.
    mask = std::make_unique<GxMask>();
    addChildComponent (*mask);
    mask->addListener (this);

    // This panel and the settings, export and library panels are visible even while closed:
    // position alone keeps them out of sight, and resized parks them.
    infoPanel = std::make_unique<GxInfoPanel>();
    infoPanel->setWantsKeyboardFocus (false);
    addAndMakeVisible (*infoPanel);
    infoPanel->addListener (this);

    settingsPanel = std::make_unique<GxSettingsPanel> (manager);
    addAndMakeVisible (*settingsPanel);
    part (settingsPanel->closeButton).addListener (this);

    exportPanel = std::make_unique<GxExportPanel> (manager);
    addAndMakeVisible (*exportPanel);
    part (exportPanel->closeButton).addListener (this);

    libraryPanel = std::make_unique<GxLibraryPanel> (manager);
    addAndMakeVisible (*libraryPanel);
    part (libraryPanel->closeButton).addListener (this);

    // Built last among the panels: it looks for the controls of all the others.
    midiMappingPanel = std::make_unique<GxMidiMappingPanel> (manager, *this);
    addChildComponent (*midiMappingPanel);
}

void GxEditor::buildHeader()
{
    // Above the panels but below the header, so the frame covers the panels' edges.
    addAndMakeVisible (exterior);

    // The header is handed the library's own preset list, so the library panel must exist by now.
    header = std::make_unique<GxHeaderPanel> (manager, &part (libraryPanel->presetList));
    header->setWantsKeyboardFocus (false);
    addAndMakeVisible (*header);
    part (header->infoButton).addListener (this);
    part (part (header->presetController).presetNameButton).addListener (this);
    part (part (header->presetController).saveButton).addListener (this);
    part (header->learnButton).addListener (this);
    part (header->settingsButton).addListener (this);
}

GxEditor::~GxEditor()
{
    // An editor without a parent is its own top-level component, and then the call below is
    // enough.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        top->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    // The mappings list edits the table in place; whatever it changed is kept when the editor goes.
    if (currentExtraPanel == ExtraPanelSettings)
        saveMidiMappings();

    // Takes back the constructor's registrations: the manager lives on in the processor and would
    // otherwise call an editor that is gone.
    tooltips->unwatch (*this);
    removeComponentListener (this);
    manager.midiLearnManager.removeListener (this);
    manager.removeListener (this);

    // A host that drove the event loop while the editor was open hands it back to a new thread of JUCE's.
    GxPluginMessageThread::serveLater();
}

juce::Component& GxEditor::getPopupLayer() noexcept
{
    return popupView;
}

//==============================================================================
int GxEditor::proportion (int length, float percent) noexcept
{
    // The cast cuts toward zero: 0.5 percent of 1024 is 5.12 and gives 5, while -0.7 percent of
    // 768 is -5.376 and gives -5.
    return (int) ((float) length * percent * 0.01f);
}

// At a height of 500 this gives 36, where proportion with 7.4f gives 37, so the popup layer starts
// one pixel above the header's lower edge there.
int GxEditor::popupTop (int height) noexcept
{
    // The single-precision hundredth widened to double; with the double 7.4 the product falls just short of a whole
    // number at a few heights.
    return (int) ((double) height * 7.4 * (double) 0.01f);
}

// Only a size of exactly 1024 by 768 shrinks. A freely resized editor first returns to 1024 by
// 768, and the next collapse takes it to 820 by 615.
juce::Point<int> GxEditor::collapseTarget (juce::Point<int> size) noexcept
{
    if (size == juce::Point<int> (1024, 768))
        return { 820, 615 };
    return { 1024, 768 };
}

void GxEditor::paint (juce::Graphics& g)
{
    GxPaint::backgroundGradient (g, this);
}

void GxEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // At 1024 by 768 the margin is 5, which leaves an inner area of 1014 by 763.
    const auto margin = proportion (w, 0.5f);
    const auto x0 = std::min (w, margin);
    const auto innerWidth = std::max (0, w - x0 - margin);
    const auto innerHeight = std::max (0, h - margin);

    // Each band is limited to the height left by those above it, so none of the three turns
    // negative in a very low editor. At 1024 by 768 they are 56, 248 and 68 high.
    const auto headerHeight = std::min (innerHeight, proportion (h, 7.4f));
    const auto controlHeight = std::min (innerHeight - headerHeight, proportion (h, 32.3f));
    const auto barHeight = std::min (innerHeight - headerHeight - controlHeight, proportion (h, 8.9f));
    const auto sequencerLimit = proportion (h, 94.3f);
    const auto sequencerOffset = proportion (h, -0.7f);
    const auto infoTop = proportion (h, 7.4f);
    const auto coverTop = proportion (h, 35.2f);
    const auto coverBottom = proportion (h, 7.6f);
    const auto barInset = proportion (w, 0.7f);
    const auto popupY = popupTop (h);

    mask->setBounds (x0, 0, innerWidth, innerHeight);
    getPopupLayer().setBounds (0, popupY, w, std::max (0, h - popupY));
    header->setBounds (x0, 0, innerWidth, headerHeight);
    controlPanel->setBounds (x0, headerHeight, innerWidth, controlHeight);
    // The bar reaches a few pixels below the editor and overlaps the grid's lower edge; it is stacked above it.
    bottomPanel->setBounds (x0 + barInset, innerHeight + proportion (h, 0.99f) - barHeight,
                            std::max (0, innerWidth - 2 * barInset), std::max (0, barHeight));
    // At 1024 by 768 the grid starts at 304 - 5 = 299 and is 724 - 304 = 420 high. It ends at 719,
    // under the bar, which starts at 763 + 7 - 68 = 702.
    sequencerPanel->setBounds (x0, std::min (sequencerLimit, headerHeight + controlHeight) + sequencerOffset,
                               innerWidth, std::max (0, sequencerLimit - (headerHeight + controlHeight)));

    // Reads the header's height, so the header must have its new bounds by now; parkedAbove relies
    // on them as well.
    const auto belowHeader = juce::Rectangle<int> (0, header->getHeight(), w, std::max (0, h - header->getHeight()));

    // The shown bounds are kept for later slides, while the panel goes at once to the place that
    // currentExtraPanel calls for, so a closed panel stays out of view after a resize.
    settingsShownBounds = belowHeader;
    settingsPanel->setBounds (currentExtraPanel == ExtraPanelSettings ? settingsShownBounds
                                                                      : parkedRight (settingsShownBounds));
    exportShownBounds = belowHeader;
    exportPanel->setBounds (currentExtraPanel == ExtraPanelExport ? exportShownBounds
                                                                  : parkedRight (exportShownBounds));
    infoShownBounds = { 0, infoTop, w, std::max (0, h - infoTop) };
    infoPanel->setBounds (currentExtraPanel == ExtraPanelInfo ? infoShownBounds : parkedAbove (infoShownBounds));

    // At 1024 by 768 these panels run from 270 to 710 and so overlap the last 34 pixels of the
    // control panel, which ends at 304.
    const auto coverBounds =
        juce::Rectangle<int> (x0, coverTop, innerWidth, std::max (0, std::max (0, h - coverTop) - coverBottom));
    for (auto* cover : { (juce::Component*) mixerPanel.get(), (juce::Component*) sampleEditorPanel.get(),
                         (juce::Component*) padsPanel.get() })
        cover->setBounds (coverBounds);

    // This panel is shown and hidden in place rather than slid, so it needs no parked position.
    midiMappingPanel->setBounds (belowHeader);
    libraryShownBounds = belowHeader;
    libraryPanel->setBounds (currentExtraPanel == ExtraPanelLibrary ? libraryShownBounds
                                                                    : parkedAbove (libraryShownBounds));
    exterior.setBounds (getLocalBounds());
}

// At 1024 by 768 the library panel is 712 high and moves from 56 to 56 - 712 = -656.
juce::Rectangle<int> GxEditor::parkedAbove (juce::Rectangle<int> shownBounds) const
{
    // Parked behind the header, with the panel's lower edge on the header's lower edge.
    return shownBounds.withY (header->getBottom() - shownBounds.getHeight());
}

juce::Rectangle<int> GxEditor::parkedRight (juce::Rectangle<int> shownBounds) const
{
    // The panel's left edge meets the editor's right edge, so it is just out of view.
    return shownBounds.withX (getWidth());
}

//==============================================================================
void GxEditor::slide (juce::Component& component, juce::Rectangle<int> target, bool useProxy)
{
    auto& desktop = juce::Desktop::getInstance();
    // A snapshot is taken at its display's scale; without any display (a headless host) the panel moves itself.
    const auto canSnapshot = desktop.getDisplays().getPrimaryDisplay() != nullptr;
    // With a proxy JUCE moves a snapshot in the panel's place, so the panel's children are not
    // painted again at every step. The zero start and end speeds ease the movement in and out.
    desktop.getAnimator().animateComponent (&component, target, 1.0f, slideMilliseconds, useProxy && canSnapshot, 0.0,
                                            0.0);
}

void GxEditor::buttonClicked (juce::Button* button)
{
    // The transport's stop() would wait for the audio thread, up to a second when no device runs.
    manager.samplePlayer.stopAudition();

    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A collapse in progress ends at its target size; the sliding panels stop where they are, as they are about to
    // be sent elsewhere.
    animator.cancelAnimation (this, true);
    // This call has to come second, because it also drops an animation of the editor itself: run
    // first, it would leave a collapse half-way.
    animator.cancelAllAnimations (false);

    auto& presetName = part (part (header->presetController).presetNameButton);

    // Buttons are told apart by address, or by a component ID that starts with "s". The preset
    // name and the sample buttons share one panel, so a sample button pressed while the library
    // shows presets closes the library instead of switching its contents.
    if (button == &part (header->infoButton))
        toggleExtraPanel (ExtraPanelInfo, [this] { showInfoPanel(); });
    else if (button == &part (header->settingsButton))
        toggleExtraPanel (ExtraPanelSettings, [this] { showSettingsPanel(); });
    else if (button == &presetName || button == &part (controlPanel->allSampleButton)
             || button->getComponentID().startsWithChar ('s'))
        toggleExtraPanel (ExtraPanelLibrary, [this, presets = button == &presetName] { showLibraryPanel (presets); });
    else if (button == &part (part (header->presetController).saveButton))
        toggleSavePresetPanel();
    else if (button == &part (header->learnButton))
        toggleExtraPanel (ExtraPanelMidiLearn, [this] { showMidiLearn(); });
    else if (button == &part (controlPanel->exportButton))
        toggleExtraPanel (ExtraPanelExport, [this] { showExportPanel(); });

    // These buttons close whichever extra panel is open; with none open, hideCurrentExtraPanel
    // returns at once.
    if (closesExtraPanel (*button))
    {
        clearPlayingMarks();
        hideCurrentExtraPanel();
        currentExtraPanel = ExtraPanelNone;
    }
}

void GxEditor::toggleExtraPanel (ExtraPanel panel, const std::function<void()>& show)
{
    // Compared before anything is hidden. With the info panel open, its own button only closes it,
    // while the settings button hides it, records the settings panel as current and then runs
    // show.
    const auto wasOpen = currentExtraPanel == panel;
    hideCurrentExtraPanel();

    if (wasOpen)
    {
        currentExtraPanel = ExtraPanelNone;
        return;
    }

    // Recorded before show runs, so that a resize from here on lays the panel out at its shown
    // bounds.
    currentExtraPanel = panel;
    show();
}

void GxEditor::showInfoPanel()
{
    // The live panel slides in, without a snapshot, as the settings and library panels do;
    // hideCurrentExtraPanel asks for a snapshot on the way out.
    slide (*infoPanel, infoShownBounds, false);
    part (header->infoButton).setToggleState (true, juce::dontSendNotification);
}

void GxEditor::showSettingsPanel()
{
    // Called before the slide, so whatever it changes in the panel is in place before the first
    // movement.
    settingsPanel->prepareToShow();
    part (header->settingsButton).setToggleState (true, juce::dontSendNotification);
    slide (*settingsPanel, settingsShownBounds, false);
}

void GxEditor::showLibraryPanel (bool withPresets)
{
    libraryPanel->prepareToShow (withPresets ? GxLibraryPanel::ContentType::presets
                                             : GxLibraryPanel::ContentType::samples);
    // This button marks the library as open whether it shows presets or samples, and
    // hideCurrentExtraPanel clears it for both.
    part (part (header->presetController).presetNameButton).setToggleState (true, juce::dontSendNotification);
    slide (*libraryPanel, libraryShownBounds, false);
    manager.getPresetManager().previewPreset ({});
    part (libraryPanel->savePresetPanel).setVisible (false);
    // The parked and shown bounds have the same size, so the slide alone triggers no layout; this
    // call lays the library out again after its save form was hidden.
    libraryPanel->resized();
}

void GxEditor::toggleSavePresetPanel()
{
    // Within an open library the save button only shows or hides the save form; elsewhere it opens the library
    // with the form showing.
    if (currentExtraPanel == ExtraPanelLibrary)
    {
        libraryPanel->setSavePresetPanelVisible (! part (libraryPanel->savePresetPanel).isVisible());
        return;
    }

    // At most one extra panel is open at a time, so another one has to go before the library takes
    // its place.
    hideCurrentExtraPanel();
    currentExtraPanel = ExtraPanelLibrary;
    part (part (header->presetController).presetNameButton).setToggleState (true, juce::dontSendNotification);
    slide (*libraryPanel, libraryShownBounds, false);
    libraryPanel->setSavePresetPanelVisible (true);
}

void GxEditor::showMidiLearn()
{
    // Learn mode and its panel are switched on together here and off together in
    // hideCurrentExtraPanel; a change to one side needs its counterpart in the other.
    manager.midiLearnManager.setActive (true);
    midiMappingPanel->setVisible (true);
    part (header->learnButton).setToggleState (true, juce::dontSendNotification);
}

void GxEditor::showExportPanel()
{
    part (controlPanel->exportButton).setToggleState (true, juce::dontSendNotification);
    // Only this panel shows the mask. hideCurrentExtraPanel hides it whichever panel is closing,
    // so its cases need not care.
    mask->setVisible (true);
    slide (*exportPanel, exportShownBounds, true);
}

// The mask and the info panel are buttons themselves, so a click on either one closes the open
// panel.
bool GxEditor::closesExtraPanel (const juce::Button& button)
{
    const auto* b = &button;
    return b == infoPanel.get() || b == &part (settingsPanel->closeButton) || b == &part (libraryPanel->closeButton)
           || b == &part (exportPanel->closeButton) || b == mask.get();
}

// Undoes what the matching show method did but leaves currentExtraPanel as it was: each caller
// must assign the new value afterwards, or resized would put the hidden panel back at its shown
// bounds.
void GxEditor::hideCurrentExtraPanel()
{
    if (currentExtraPanel == ExtraPanelNone)
        return;

    mask->setVisible (false);

    switch (currentExtraPanel)
    {
        case ExtraPanelInfo:
            part (header->infoButton).setToggleState (false, juce::dontSendNotification);
            slide (*infoPanel, parkedAbove (infoShownBounds), true);
            break;
        case ExtraPanelLibrary:
            manager.getPresetManager().previewPreset ({});
            part (part (header->presetController).presetNameButton).setToggleState (false, juce::dontSendNotification);
            slide (*libraryPanel, parkedAbove (libraryShownBounds), true);
            // Runs as the slide out begins, without waiting for its end.
            libraryPanel->parked();
            break;
        case ExtraPanelSettings:
            part (header->settingsButton).setToggleState (false, juce::dontSendNotification);
            slide (*settingsPanel, parkedRight (settingsShownBounds), true);
            // Saved each time the settings are hidden, by the close button or because another
            // panel replaces them; the destructor handles settings still open at the end.
            saveMidiMappings();
            break;
        case ExtraPanelMidiLearn:
            manager.midiLearnManager.setActive (false);
            part (header->learnButton).setToggleState (false, juce::dontSendNotification);
            midiMappingPanel->setVisible (false);
            break;
        case ExtraPanelExport:
            part (controlPanel->exportButton).setToggleState (false, juce::dontSendNotification);
            slide (*exportPanel, parkedRight (exportShownBounds), true);
            break;
        case ExtraPanelNone:
            break;
    }
}

void GxEditor::saveMidiMappings()
{
    // A failed write leaves the previous file whole, and the program writes the table again when it quits.
    [[maybe_unused]] const auto written = manager.midiLearnManager.saveStateToXml();
}

// Runs for the closing buttons alone: a panel closed by the button that opened it leaves the marks
// as they are.
void GxEditor::clearPlayingMarks()
{
    for (auto& row : sequencerPanel->rows)
        part (row).cleanStepPositions();
}

//==============================================================================
void GxEditor::collapsedChanged()
{
    // The direction follows from the current size, not from a stored flag: 1024 by 768 goes to 820
    // by 615, and that goes back to 1024 by 768.
    const auto target = collapseTarget ({ getWidth(), getHeight() });

    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, true);
    // No proxy here: the editor itself has to change size, so that each step lays its panels out
    // again. withSize keeps the top left corner where it is.
    animator.animateComponent (this, getBounds().withSize (target.x, target.y), 1.0f, slideMilliseconds, false, 0.0,
                               0.0);
}

void GxEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Plain moves are ignored, as only the size is stored.
    if (&component != this || ! wasResized)
        return;

    // The steps of an animated collapse pass through here too, so the manager ends up with the
    // size the animation stops at.
    manager.setEditorSize (getWidth(), getHeight());
}

void GxEditor::currentEditorPanelChanged (GxEditorPanel panel)
{
    // The grid's steps show only while no panel covers them; the track buttons also stay beside
    // the sample editor. For the mixer and the pads both flags are false.
    const auto none = panel == GxEditorPanel::None;
    const auto keepsTrackButtons = none || panel == GxEditorPanel::SampleEditor;
    auto& grid = *sequencerPanel;

    // One index serves all these lists, so each must hold at least as many entries as rows.
    for (size_t i = 0; i < grid.rows.size(); ++i)
    {
        for (auto* child : { (juce::Component*) &part (grid.rows[i]), (juce::Component*) &part (grid.erase[i]),
                             (juce::Component*) &part (grid.drag[i]), (juce::Component*) &part (grid.lock[i]),
                             (juce::Component*) &part (grid.meters[i]) })
            child->setVisible (none);

        for (auto* child : { (juce::Component*) &part (grid.selector[i]), (juce::Component*) &part (grid.solo[i]),
                             (juce::Component*) &part (grid.mute[i]) })
        {
            // Raised above the other children of the grid each time they are shown; the true
            // argument also lets them take the keyboard focus.
            child->setVisible (keepsTrackButtons);
            if (keepsTrackButtons)
                child->toFront (true);
        }
    }

    for (auto& line : grid.dots)
        part (line).setVisible (none);
    // A change of visibility triggers no layout in JUCE, so the grid is asked for one directly.
    grid.resized();

    part (controlPanel->rangeBar).setVisible (none);
    part (controlPanel->allButton).setVisible (none);

    mixerPanel->setVisible (panel == GxEditorPanel::Mixer);
    // The mixer and the bottom bar hide the whole grid, whose own ground is the window's: hidden, the grid's buffered
    // picture is not drawn again under every moving meter.
    sequencerPanel->setVisible (panel != GxEditorPanel::Mixer);
    // Sent without notification, here and below, because the button only mirrors a change already
    // made and must not report it as a new one.
    part (controlPanel->mixerButton).setToggleState (panel == GxEditorPanel::Mixer, juce::dontSendNotification);

    padsPanel->setVisible (panel == GxEditorPanel::ArrayOfSequences);
    part (controlPanel->arrayOfSequencesButton).setToggleState (padsPanel->isVisible(), juce::dontSendNotification);

    sampleEditorPanel->setVisible (panel == GxEditorPanel::SampleEditor);
    part (controlPanel->sampleEditButton)
        .setToggleState (panel == GxEditorPanel::SampleEditor, juce::dontSendNotification);

    // buildMainPanels added this panel before the grid, and so beneath it; it has to be raised
    // when it opens. The mixer is the next child above the grid.
    if (panel == GxEditorPanel::SampleEditor)
    {
        // Just above the grid, whose track buttons stay in use beside it: the panel lets clicks through where it
        // has no control.
        sampleEditorPanel->toBehind (mixerPanel.get());
        sampleEditorPanel->applyEnablingRule();
    }
}

//==============================================================================
// The engine does not include the interface, so the processor's editor factory lives here, beside the editor.
juce::AudioProcessorEditor* GxProcessor::createEditor()
{
    // Held by a unique_ptr until the end, so an exception on the way cannot leak the editor.
    auto editor = std::make_unique<GxEditor> (*this);

    // A host opens and closes the editor at will; undo never reaches back past the editor the user sees.
    if (! gxIsStandaloneProgram())
        manager.actionManager.reset();

    // The caller takes over ownership and deletes the editor.
    return editor.release();
}
