/*
 * Builds the eight-track sequencer view and keeps it in step with the manager. Clicks on a row's
 * buttons go to the manager or its controlsManager, and listener callbacks set the buttons without
 * notification, so that a change from elsewhere does not look like a new click. While the
 * transport runs, a follower has the rows update their positions. Dragging one track onto another
 * copies it, and dropped files are loaded into successive tracks, wrapping after the last.
 */
#include "gui/sequencer/GxSequencerPanel.h"

#include "core/GxColours.h"
#include "core/GxComponentsIDs.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"
#include "engine/GxControlsManager.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxPaint.h"
#include "gui/shell/GxLookMetrics.h"
#include "library/samples/GxSampleManager.h"

namespace
{
constexpr juce::uint8 noTrack = 255;
// Some loops count to numRows and others to the arrays' own size, so the two have to agree:
// highlightDropRows reads its numRows flags for every entry of rows.
constexpr int numRows = 8;

} // namespace

//==============================================================================
GxSequencerPanel::Background::Background (GxSequencerPanel& owner) : panel (owner)
{
    // Opaque means the framework paints nothing behind this component, so the gradient in paint
    // has to fill the whole bounds. Buffering keeps the result as a picture until a repaint is
    // asked for.
    setOpaque (true);
    setBufferedToImage (true);
}

void GxSequencerPanel::Background::paint (juce::Graphics& g)
{
    GxPaint::backgroundGradient (g, this);

    // The first selector's visibility stands for all eight. Their bounds are used unchanged
    // because the background lies at the origin of the grid that holds them.
    if (panel.selector[0]->isVisible())
        for (auto& button : panel.selector)
            GxPaint::shadow (g, shadow, button->getBounds().toFloat(), 50.0f);
}

//==============================================================================
GxSequencerPanel::GxSequencerPanel (GxManager& managerToUse) : manager (managerToUse)
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (grid);

    background = std::make_unique<Background> (*this);
    grid.addAndMakeVisible (*background);

    for (int i = 0; i < numRows; ++i)
        buildRow (i);

    // Registered after every row is built, because the callbacks reach for rows and buttons
    // without checking for null.
    manager.addListener (this);
    for (int i = 0; i < numRows; ++i)
        manager.getTrack (i).addListener (this);
    manager.playhead.addListener (this);

    for (auto& line : dots)
    {
        line = std::make_unique<GxLineDots>();
        grid.addAndMakeVisible (*line);
    }

    setAlphaSampleLoaded();
    // A transport that is already running may send no transportChanged, so a panel created during
    // playback starts following by itself.
    if (manager.playhead.playing.load())
        follow.start (*this);
}

// The order of adding matters: a later child lies above an earlier one.
void GxSequencerPanel::buildRow (int i)
{
    const auto index = (size_t) i;
    auto& track = manager.getTrack (i);
    track.sample.addListener (this);

    rows[index] = std::make_unique<GxTrackView> (manager, manager.playhead, track);
    rows[index]->showRange (track.range);
    rows[index]->setMode (manager.sequencerMode);
    grid.addAndMakeVisible (*rows[index]);

    buildSoloAndMute (i, track);
    buildEraseAndDrag (i);
    buildLockAndSelector (i, track);

    // Above the grid's buffered picture, not in it, and over nothing but the window's background, which it paints
    // itself: a meter that moves at every frame repaints its own bars alone, and the picture stays as it was.
    meters[index] = std::make_unique<GxVolumeMeterView> (manager, (juce::uint8) i);
    meters[index]->setPaintsGround (true);
    addAndMakeVisible (*meters[index]);
}

void GxSequencerPanel::buildSoloAndMute (int i, const GxTrack& track)
{
    const auto index = (size_t) i;
    auto& soloButton = *(solo[index] = std::make_unique<juce::TextButton> ("S"));
    soloButton.setLookAndFeel (&soloLook);
    soloButton.setColour (juce::TextButton::buttonOnColourId, GxColours::gradientLeft);
    soloButton.setClickingTogglesState (true);
    // Takes over the track's state without setting off onClick, which would send it straight back
    // to the controls manager.
    soloButton.setToggleState (track.solo.load(), juce::dontSendNotification);
    soloButton.onClick = [this, i]
    { manager.controlsManager.soloTrack ((juce::uint8) i, solo[(size_t) i]->getToggleState()); };
    // Each kind of button has a block of eight entries in midiCommands: selectors from 33, solo
    // from 41, mute from 49, lock from 57 and erase from 65. Row index 2 therefore takes 35, 43,
    // 51, 59 and 67.
    soloButton.setComponentID (GxGlobal::midiCommands[(size_t) (41 + i)].name);
    grid.addAndMakeVisible (soloButton);

    auto& muteButton = *(mute[index] = std::make_unique<juce::TextButton> ("M"));
    muteButton.setLookAndFeel (&muteLook);
    muteButton.setClickingTogglesState (true);
    muteButton.setToggleState (track.mute.load(), juce::dontSendNotification);
    muteButton.onClick = [this, i]
    { manager.controlsManager.muteTrack ((juce::uint8) i, mute[(size_t) i]->getToggleState()); };
    muteButton.setComponentID (GxGlobal::midiCommands[(size_t) (49 + i)].name);
    grid.addAndMakeVisible (muteButton);
}

void GxSequencerPanel::buildEraseAndDrag (int i)
{
    const auto index = (size_t) i;
    auto& images = GxImages::images();
    auto& eraseButton =
        *(erase[index] = std::make_unique<juce::DrawableButton> ("E", juce::DrawableButton::ImageFitted));
    eraseButton.setImages (images.erase.get(), nullptr, images.eraseDown.get());
    eraseButton.onClick = [this, i] { manager.controlsManager.eraseTrack ((juce::uint8) i); };
    eraseButton.setComponentID (GxGlobal::midiCommands[(size_t) (65 + i)].name);
    grid.addAndMakeVisible (eraseButton);

    // The button is given the row's view, so buildRow has to create rows[index] before it gets
    // here.
    drag[index] = std::make_unique<GxDragButton> (manager, *rows[index]);
    // Counts from 0, unlike the selector's label: "td2" belongs to the row labelled 3.
    drag[index]->setComponentID ("td" + juce::String (i));
    grid.addAndMakeVisible (*drag[index]);
}

void GxSequencerPanel::buildLockAndSelector (int i, const GxTrack& track)
{
    const auto index = (size_t) i;
    auto& images = GxImages::images();
    auto& lockButton = *(lock[index] = std::make_unique<juce::DrawableButton> ("L", juce::DrawableButton::ImageFitted));
    lockButton.setClickingTogglesState (true);
    lockButton.setToggleState (track.lockTrack.load(), juce::dontSendNotification);
    lockButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    lockButton.setImages (images.lockDiceInactive.get(), nullptr, nullptr, nullptr, images.lockDiceActive.get());
    lockButton.onClick = [this, i]
    { manager.controlsManager.lockTrack ((juce::uint8) i, lock[(size_t) i]->getToggleState()); };
    lockButton.setComponentID (GxGlobal::midiCommands[(size_t) (57 + i)].name);
    grid.addAndMakeVisible (lockButton);

    auto& selectorButton = *(selector[index] = std::make_unique<juce::TextButton> (juce::String (i + 1)));
    selectorButton.setClickingTogglesState (true);
    // selectedTrack counts from 1 and is 0 when no track is selected: 3 lights the button at index
    // 2.
    selectorButton.setToggleState (i + 1 == manager.selectedTrack.load(), juce::dontSendNotification);
    // In a radio group a click cannot switch the lit button off. With no track selected the
    // buttons stay ungrouped until selectedTrackChanged groups them.
    if (manager.selectedTrack.load() != 0)
        selectorButton.setRadioGroupId (16);
    selectorButton.setLookAndFeel (&selectorLook);
    selectorButton.setTriggeredOnMouseDown (true);
    selectorButton.addListener (this);
    // buttonClicked relies on this ID: it has to start with "t" and end in the track's number,
    // counted from 1.
    selectorButton.setComponentID (GxGlobal::midiCommands[(size_t) (33 + i)].name);
    grid.addAndMakeVisible (selectorButton);
}

GxSequencerPanel::~GxSequencerPanel()
{
    // Stopped first, so that no frame reaches the rows during the teardown.
    follow.stop();
    manager.playhead.removeListener (this);
    for (int i = 0; i < numRows; ++i)
    {
        manager.getTrack (i).removeListener (this);
        manager.getTrack (i).sample.removeListener (this);
    }
    manager.removeListener (this);

    // The looks are members of this panel and go after the buttons would; let the buttons go first.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        selector[i]->removeListener (this);
        solo[i].reset();
        mute[i].reset();
        selector[i].reset();
    }
}

//==============================================================================
void GxSequencerPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto x0 = std::min (w, GxLookMetrics::percentOf (w, 5.2f));
    const auto d = GxLookMetrics::percentOf (w, 1.25f);
    const auto columnWidth = std::max (0, x0 - 2 * d);
    const auto rowsWidth = std::max (0, w - x0 - GxLookMetrics::percentOf (w, 6.7f));
    rowHeight = (float) h * 12.2f * 0.01f;
    // rowHeight keeps its fraction for itemDragMove, while the layout uses whole pixels. At a
    // height of 1000 a row is about 122, so eight take 976 and leave a strip of 24 below.
    const auto wholeRow = (int) rowHeight;

    const auto m1 = GxLookMetrics::percentOf (w, 1.0f);
    const auto m2 = GxLookMetrics::percentOf (h, 1.0f);
    const auto b = (int) std::min ((float) h * 7.0f * 0.01f, (float) w * 7.0f * 0.01f);
    const auto edgeIndent = GxLookMetrics::percentOf (w, 0.81f);

    // The grid shares the panel's origin, so one set of coordinates serves its children, the
    // meters, which belong to the panel itself, and the positions of drags.
    grid.setBounds (getLocalBounds());

    auto top = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto height = std::min (wholeRow, std::max (0, h - top));
        rows[i]->setBounds (x0, top, rowsWidth, height);
        rows[i]->setPanelHeight ((float) h);

        const auto cell =
            juce::Rectangle<int> (d + m1, top + m2, std::max (0, columnWidth - 2 * m1), std::max (0, height - 2 * m2));
        // An odd height leaves the extra pixel to the mute half. A button bigger than its half
        // gets a negative offset and overhangs it on both sides: a half of 51 with b at 70 gives
        // -9.
        const auto h2 = std::min (cell.getHeight(), cell.getHeight() / 2);
        const auto xS = GxLookMetrics::percentOf (w, 2.5f) + d + m1 + (cell.getWidth() - b) / 2;
        solo[i]->setBounds (xS, cell.getY() + (h2 - b) / 2, b, b);
        mute[i]->setBounds (xS, cell.getY() + h2 + (cell.getHeight() - h2 - b) / 2, b, b);

        const auto buttonY = top + (height - b) / 2;
        erase[i]->setBounds (GxLookMetrics::percentOf (w, 92.0f), buttonY, b, b);
        erase[i]->setEdgeIndent (edgeIndent);
        lock[i]->setBounds (GxLookMetrics::percentOf (w, 94.64f), buttonY, b, b);
        lock[i]->setEdgeIndent (edgeIndent);
        drag[i]->setBounds (GxLookMetrics::percentOf (w, 96.8f), buttonY, b, b);
        selector[i]->setBounds (GxLookMetrics::percentOf (w, 0.7f), buttonY, b, b);
        meters[i]->setBounds (GxLookMetrics::percentOf (w, 99.5f), top + GxLookMetrics::percentOf (h, -2.4f),
                              std::max (0, GxLookMetrics::percentOf (w, 1.5f)), std::max (0, height));
        top += height;
    }

    // The rows run from about 5.2 to 93.3 percent of the width, and a quarter of that is about 22,
    // so the lines fall near the quarter marks at 27.2, 49.3 and 71.3.
    const float dotPositions[] = { 27.0f, 49.0f, 71.0f };
    for (size_t k = 0; k < dots.size(); ++k)
        dots[k]->setBounds (GxLookMetrics::percentOf (w, dotPositions[k]), GxLookMetrics::percentOf (h, 6.0f),
                            std::max (0, GxLookMetrics::percentOf (w, 0.3f)),
                            std::max (0, GxLookMetrics::percentOf (h, 86.0f)));

    // With the selectors visible the background is a strip of about 8 percent, wide enough for
    // them: they start at 0.7 and are at most 7 wide. Otherwise it fills the panel. The visibility
    // is read here, so a change of it needs another call of resized.
    background->setBounds (0, 0, std::max (0, w - (selector[0]->isVisible() ? GxLookMetrics::percentOf (w, 92.0f) : 0)),
                           h);
}

//==============================================================================
GxSequencerPanel::Grid::Grid (GxSequencerPanel& owner) : panel (owner)
{
    setInterceptsMouseClicks (false, true);
    setBufferedToImage (true);
}

void GxSequencerPanel::Grid::paintOverChildren (juce::Graphics& g)
{
    const auto& lock = panel.lock;
    if (lock[0] == nullptr || ! lock[0]->isVisible())
        return;

    // A soft orange glow on every locked track.
    for (auto& button : lock)
    {
        if (! button->getToggleState())
            continue;

        const auto area = button->getBounds().toFloat();
        // The fade ends on the diagonal, 12 percent in from the top left corner. For a button of
        // 70 that point is 26.6 from the centre both ways, a radius of about 37.6, so a trace of
        // colour still reaches the round edge at 35.
        const auto reach = area.getHeight() * 12.0f * 0.01f;
        g.setGradientFill (juce::ColourGradient (GxColours::orangeControl.withAlpha ((juce::uint8) 0x33),
                                                 area.getCentre(), juce::Colours::transparentBlack,
                                                 { area.getX() + reach, area.getY() + reach }, true));
        g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
    }
}

void GxSequencerPanel::setAlphaSampleLoaded()
{
    for (int i = 0; i < numRows; ++i)
        drag[(size_t) i]->setAlpha (manager.getTrack (i).hasLoadedSample() ? 1.0f : 0.4f);
}

//==============================================================================
void GxSequencerPanel::buttonClicked (juce::Button* button)
{
    const auto id = button->getComponentID();
    // When a radio group switches, the button going off can report a click too; the toggle test
    // lets only the one going on select its track.
    if (id.startsWith ("t") && button->getToggleState())
        manager.setSelectedTrack ((juce::uint8) id.getTrailingIntValue());
}

void GxSequencerPanel::selectedTrackChanged (juce::uint8 track)
{
    for (size_t i = 0; i < selector.size(); ++i)
    {
        selector[i]->setRadioGroupId (track == 0 ? 0 : 16, juce::dontSendNotification);
        selector[i]->setToggleState (track != 0 && (int) i + 1 == track, juce::dontSendNotification);
    }
}

void GxSequencerPanel::soloChanged (juce::uint8 track, bool on)
{
    // Solo, mute and lock count tracks from 0, unlike selectedTrackChanged; numbers past the end
    // are ignored.
    if (track < solo.size())
        solo[track]->setToggleState (on, juce::dontSendNotification);
}

void GxSequencerPanel::muteChanged (juce::uint8 track, bool on)
{
    if (track < mute.size())
        mute[track]->setToggleState (on, juce::dontSendNotification);
}

void GxSequencerPanel::lockTrackChanged (juce::uint8 track, bool on)
{
    if (track >= lock.size())
        return;
    lock[track]->setToggleState (on, juce::dontSendNotification);
    // The glow is painted over the children, around the button only.
    grid.repaint (lock[track]->getBounds());
}

void GxSequencerPanel::sequencerModeChanged (GxSequencerMode mode)
{
    for (auto& row : rows)
        row->setMode (mode);
}

void GxSequencerPanel::sequenceLengthChanged (juce::uint8)
{
    for (auto& row : rows)
        row->updateSequenceLength();
}

void GxSequencerPanel::currentEditorPanelChanged (GxEditorPanel)
{
    background->repaint (0, 0, std::min (GxLookMetrics::percentOf (getWidth(), 7.0f), background->getWidth()),
                         std::min (getHeight(), background->getHeight()));
}

void GxSequencerPanel::fileUpdated (GxSample*)
{
    setAlphaSampleLoaded();
}

void GxSequencerPanel::transportChanged (bool playing)
{
    // A stopped transport moves no mark: a clock left running would be called at every frame for nothing.
    if (playing)
    {
        follow.start (*this);
        return;
    }

    // Stopped before the marks are cleared, so that no later frame can set them again.
    follow.stop();
    for (auto& row : rows)
        row->cleanStepPositions();
}

void GxSequencerPanel::followPlayhead()
{
    for (auto& row : rows)
        row->updatePosition();
}

//==============================================================================
bool GxSequencerPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("td");
}

void GxSequencerPanel::itemDragEnter (const SourceDetails& details)
{
    // The source row is the number at the end: "td5" gives 5. Passing the event on at once lights
    // the row under the pointer without waiting for the first move.
    dragSourceTrack = (juce::uint8) details.description.toString().getTrailingIntValue();
    itemDragMove (details);
}

void GxSequencerPanel::itemDragMove (const SourceDetails& details)
{
    if (rowHeight <= 0.0f)
        return;

    // Below the last row (the strip under it) there is no target row.
    const auto r = (int) ((float) details.localPosition.y / rowHeight);
    // With rows of 122, y = 300 gives 2.46 and so row 2, while y = 980 gives 8 and so noTrack.
    const auto target = (juce::uint8) (r >= 0 && r < numRows ? r : noTrack);
    if (target == dragTargetTrack)
        return;

    // The old row is unlit before dragTargetTrack is overwritten, since afterwards nothing
    // remembers it.
    if (dragTargetTrack != noTrack)
        rows[dragTargetTrack]->setHighlighted (false);
    dragTargetTrack = target;
    if (dragTargetTrack != noTrack)
        rows[dragTargetTrack]->setHighlighted (true);
}

void GxSequencerPanel::itemDragExit (const SourceDetails&)
{
    dragSourceTrack = noTrack;
    if (dragTargetTrack != noTrack)
        rows[dragTargetTrack]->setHighlighted (false);
    dragTargetTrack = noTrack;
}

void GxSequencerPanel::itemDropped (const SourceDetails& details)
{
    manager.actionManager.beginAction();
    // noTrack fails the range tests, and a track dropped on itself is not copied. The surrounding
    // begin and end run either way and so stay paired.
    if (dragSourceTrack < numRows && dragTargetTrack < numRows && dragSourceTrack != dragTargetTrack)
        manager.getTrack (dragTargetTrack).copyFromOther (&manager.getTrack (dragSourceTrack));
    manager.actionManager.endAction();
    // Called by hand because the framework may not report an exit after a drop, and last because
    // it forgets both tracks.
    itemDragExit (details);
}

//==============================================================================
bool GxSequencerPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return dropFilter.isInterestedIn (files);
}

void GxSequencerPanel::fileDragEnter (const juce::StringArray& files, int, int)
{
    fileDropCount = (juce::uint8) dropFilter.acceptedFiles (files, numRows).size();
}

void GxSequencerPanel::fileDragMove (const juce::StringArray&, int x, int y)
{
    // Off the rows, over the selectors for instance, the last start row is kept.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->getBounds().contains (x, y))
            fileDropStartRow = (juce::uint8) i;

    highlightDropRows();
}

void GxSequencerPanel::fileDragExit (const juce::StringArray&)
{
    fileDropCount = 0;
    clearHighlights();
}

void GxSequencerPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // The MIDI edition loads no samples: a drop only ends the highlight.
    if (GxGlobal::isMidiEdition || fileDropCount == 0 || fileDropStartRow >= numRows)
    {
        clearHighlights();
        fileDropCount = 0;
        return;
    }

    // More files than tracks would wrap round and load a second file over the first one of a track.
    const auto accepted = dropFilter.acceptedFiles (files, numRows);
    manager.actionManager.beginAction();
    // The files fill the tracks in order from the start row and wrap: three files dropped at row 6
    // go to tracks 6, 7 and 0.
    for (int k = 0; k < accepted.size(); ++k)
        manager.getSampleManager().loadSample (juce::URL (juce::File (accepted[k])),
                                               (juce::uint8) ((fileDropStartRow + k) % numRows), true);
    manager.actionManager.endAction();

    clearHighlights();
    fileDropCount = 0;
}

void GxSequencerPanel::highlightDropRows()
{
    // Uses the same wrap as filesDropped, so that the lit rows match the tracks it loads into; the
    // two have to change together.
    std::array<bool, numRows> lit {};
    if (fileDropStartRow < numRows)
        for (int k = 0; k < std::min<int> (fileDropCount, numRows); ++k)
            lit[(size_t) ((fileDropStartRow + k) % numRows)] = true;

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setHighlighted (lit[i]);
}

void GxSequencerPanel::clearHighlights()
{
    for (auto& row : rows)
        row->setHighlighted (false);
}
