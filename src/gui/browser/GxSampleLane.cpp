/*
 * Runs one track's strip in the library panel: it builds the buttons, turns clicks and drops into
 * track, sample and preset actions, and paints and lays out the result. Button clicks write to the
 * track or sample, and listener callbacks bring changes back into the toggles without notifying,
 * so the two directions do not loop. Drags are first tested for interest, then light the lanes
 * they would fill, and load on release. Loads, clears, solo and mute each run between beginAction
 * and endAction. The panel, manager and sample are borrowed pointers that the lane uses until its
 * destructor has finished.
 */
#include "gui/browser/GxSampleLane.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "gui/browser/GxChooser.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"

// The sample pointer is taken once here and kept, while the track is looked up again by index at
// each use.
GxLibraryPanel::SampleLane::SampleLane (juce::uint8 index, GxLibraryPanel* ownerPanel)
    : trackIndex (index),
      owner (ownerPanel),
      manager (&ownerPanel->manager),
      sample (&ownerPanel->manager.getTrack (index).sample),
      dropFilter (ownerPanel->manager.formatManager)
{
    setOpaque (true);
    setComponentID ("sLComponent");

    const auto& track = manager->getTrack (trackIndex);
    buildTrackButton();
    buildSoloAndMute (track);
    buildSampleTools (track);
    buildSampleButton();

    // The casts give the braced list one common element type. sampleButton is dereferenced here,
    // so buildSampleButton() has to run before this loop.
    for (juce::Component* part :
         { (juce::Component*) &trackButton, (juce::Component*) &soloButton, (juce::Component*) &muteButton,
           (juce::Component*) &diceButton, (juce::Component*) &lockButton, (juce::Component*) &clearButton,
           (juce::Component*) sampleButton.get() })
        addAndMakeVisible (*part);

    // Registered last, so that a callback finds every button already built. The destructor undoes
    // both registrations.
    manager->getTrack (trackIndex).addListener (this);
    sample->addListener (this);
}

void GxLibraryPanel::SampleLane::buildTrackButton()
{
    trackButton.setButtonText (juce::String (trackIndex + 1));
    trackButton.setLookAndFeel (&owner->trackButtonLAF);
    trackButton.setComponentID ("sLTrack");
    // onClick would fire only after the release, but auditioning has to start on the press and end
    // on the release, so state changes are watched instead. They also arrive when the mouse merely
    // passes over the button; the second condition makes those do nothing while no audition is
    // held and nothing plays.
    trackButton.onStateChange = [this]
    {
        if (trackButton.getState() == juce::Button::buttonDown)
        {
            manager->samplePlayer.play (juce::File (sample->getFilePath()));
            auditioning = true;
        }
        else if (auditioning || manager->samplePlayer.isPlaying())
        {
            // Also when the file is still being read: a quick release must not let it start afterwards.
            manager->samplePlayer.stopAudition();
            auditioning = false;
        }
    };
}

void GxLibraryPanel::SampleLane::buildSoloAndMute (const GxTrack& track)
{
    owner->plainButtonLAF.textOnColour = GxColours::orangeControl;
    for (auto* button : { &soloButton, &muteButton })
    {
        button->setLookAndFeel (&owner->plainButtonLAF);
        button->setClickingTogglesState (true);
    }
    // The toggles start from the track's current values. Without notification, so that building
    // the lane does not run the click handlers and record an action.
    soloButton.setToggleState (track.solo.load(), juce::dontSendNotification);
    muteButton.setToggleState (track.mute.load(), juce::dontSendNotification);
    soloButton.setComponentID ("sLSolo");
    muteButton.setComponentID ("sLMute");
    soloButton.onClick = [this]
    {
        // The button has already flipped itself when onClick runs, so getToggleState() is the new
        // value. The action bracket encloses the change to the track.
        manager->actionManager.beginAction();
        manager->getTrack (trackIndex).setSolo (soloButton.getToggleState());
        manager->actionManager.endAction();
    };
    muteButton.onClick = [this]
    {
        manager->actionManager.beginAction();
        manager->getTrack (trackIndex).setMute (muteButton.getToggleState());
        manager->actionManager.endAction();
    };
}

void GxLibraryPanel::SampleLane::buildSampleTools (const GxTrack& track)
{
    diceButton.setImages (GxImages::get ("dice_svg"), nullptr, GxImages::get ("dicedown_svg"));
    diceButton.setComponentID ("sLDice");
    // The draw is started with a one-based track number: the lane with trackIndex 0 passes 1. The
    // addition yields an int, hence the cast back.
    diceButton.onClick = [this] { owner->randomSampleDraw.start ((juce::uint8) (trackIndex + 1)); };

    lockButton.setImages (GxImages::get ("lockinactive_svg"), nullptr, nullptr, nullptr,
                          GxImages::get ("lockactive_svg"));
    lockButton.setClickingTogglesState (true);
    lockButton.setToggleState (track.randomSampleLock, juce::dontSendNotification);
    lockButton.setComponentID ("sLDice");
    // Written straight to the track, with no action bracket, unlike solo and mute.
    lockButton.onClick = [this] { manager->getTrack (trackIndex).randomSampleLock = lockButton.getToggleState(); };

    clearButton.setImages (GxImages::get ("backspace_svg"), nullptr, GxImages::get ("backspacedown_svg"));
    clearButton.setComponentID ("sLClear");
    clearButton.onClick = [this]
    {
        // A file awaited while its drive is away is the track's as much as a loaded one.
        if (sample->getFilePath().isEmpty() && ! sampleButton->showsMissingFile())
            return;
        // Reached only when there is something to clear, so a click on an empty lane opens no
        // action.
        manager->actionManager.beginAction();
        sample->clearFile();
        manager->actionManager.endAction();
        repaint();
    };

    for (auto* button : { &diceButton, &lockButton, &clearButton })
    {
        button->setLookAndFeel (&owner->plainButtonLAF);
        button->imageMarginPercent = 33;
    }
}

void GxLibraryPanel::SampleLane::buildSampleButton()
{
    // Made before the edition check below, which dims it, and before the constructor shows it.
    sampleButton = std::make_unique<GxSampleButton> (*manager, trackIndex, owner->fileComparator, false, false);
    if constexpr (GxGlobal::isMidiEdition)
    {
        // Solo, mute and the sample lock keep working; what would audition, load, clear or pick a sample is dead.
        for (auto* sampleControl :
             { static_cast<juce::Component*> (&diceButton), static_cast<juce::Component*> (&clearButton),
               static_cast<juce::Component*> (sampleButton.get()) })
            GxInert::dim (*sampleControl);
        // The track button is disabled rather than dimmed, so it still shows the lane's number but
        // cannot be pressed to audition.
        trackButton.setEnabled (false);
    }
    sampleButton->setComponentID ("sLSample");
    sampleButton->onClick = [this] { chooseFile(); };
}

GxLibraryPanel::SampleLane::~SampleLane()
{
    // Listeners go first, so that no callback reaches a lane being taken apart. The look-and-feels
    // belong to the panel and are only referenced by the buttons, so each button lets go of its
    // own before it is destroyed.
    sample->removeListener (this);
    manager->getTrack (trackIndex).removeListener (this);
    for (juce::Button* button :
         { (juce::Button*) &trackButton, (juce::Button*) &soloButton, (juce::Button*) &muteButton,
           (juce::Button*) &diceButton, (juce::Button*) &lockButton, (juce::Button*) &clearButton })
        button->setLookAndFeel (nullptr);
}

void GxLibraryPanel::SampleLane::chooseFile()
{
    const juce::File current (sample->getFilePath());
    // Browsing starts beside the file now loaded. With no file, or one that is no longer on disk,
    // it starts in the folder last chosen from.
    const auto start = current.existsAsFile() ? current.getParentDirectory() : owner->musicFolder;
    GxChooser::launch (owner->fileChooser, "Load audio file [Track " + juce::String (trackIndex + 1) + "]..", start,
                       owner->sampleManager->audioWildcard,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, this,
                       [safe = juce::Component::SafePointer<SampleLane> (this)] (const juce::URL& url)
                       {
                           // The chooser answers later, when the lane may be gone, so the safe
                           // pointer is tested before anything is reached through it. An empty URL
                           // means nothing was chosen.
                           if (GxGlobal::isMidiEdition || safe == nullptr || url.isEmpty() || ! url.isLocalFile())
                               return;
                           const auto file = url.getLocalFile();
                           if (! file.existsAsFile())
                               return;
                           // Kept on the panel, so the next chooser opened from any lane without a
                           // file starts here.
                           safe->owner->musicFolder = file.getParentDirectory();
                           safe->manager->actionManager.beginAction();
                           safe->owner->sampleManager->loadSample (url, safe->trackIndex, true);
                           safe->manager->actionManager.endAction();
                       });
}

//==============================================================================
void GxLibraryPanel::SampleLane::setHighlight (bool on)
{
    // Repaints only on a real change, since highlights are cleared across all lanes on every drag
    // event.
    if (highlighted != on)
    {
        highlighted = on;
        repaint();
    }
}

void GxLibraryPanel::SampleLane::clearAllHighlights()
{
    // A drag can light several lanes, so ending it on one lane has to reset them all. Entries that
    // hold no lane are skipped.
    for (auto& lane : owner->lanes)
        if (lane != nullptr)
            lane->setHighlight (false);
}

void GxLibraryPanel::SampleLane::highlightFrom (int count)
{
    clearAllHighlights();
    // Lanes wrap past the last one: with eight tracks, a count of 3 from trackIndex 6 lights lanes
    // 6, 7 and 0. The cap stops a lane being visited twice. filesDropped() uses the same formula,
    // so the lit lanes are the ones that get files.
    for (int k = 0; k < juce::jmin (count, GxGlobal::numTracks); ++k)
        owner->lanes[(size_t) ((trackIndex + k) % GxGlobal::numTracks)]->setHighlight (true);
}

namespace
{
bool isPresetDescription (const juce::var& description)
{
    // getArray() gives null for anything that is not an array, which is how a sample's string
    // description is told from a preset's.
    const auto* array = description.getArray();
    if (array == nullptr || array->isEmpty())
        return false;
    const auto first = array->getReference (0).toString();
    return first.startsWith ("pF") || first.startsWith ("pU");
}

/** The file of a sample description; an empty path (a button without a file) gives none. */
juce::File sampleOf (const juce::var& description)
{
    if (! description.isString())
        return {};
    const auto text = description.toString();
    if (! text.startsWith ("sf"))
        return {};
    // Drops the "sf" marker. What remains must be an absolute path before a juce::File is made
    // from it, because juce::File does not accept relative ones; "sf" alone leaves an empty text
    // and so gives no file.
    const auto path = text.substring (2);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

bool GxLibraryPanel::SampleLane::isInterestedInDragSource (const SourceDetails& details)
{
    // In the MIDI edition a lane takes no drag at all: a preset belongs on the list, and samples do not exist.
    if constexpr (GxGlobal::isMidiEdition)
        return false;
    return sampleOf (details.description) != juce::File() || isPresetDescription (details.description);
}

void GxLibraryPanel::SampleLane::itemDragEnter (const SourceDetails& details)
{
    // A preset concerns the whole set of tracks, so every lane lights; a sample goes to this lane
    // alone.
    if (isPresetDescription (details.description))
        highlightFrom (GxGlobal::numTracks);
    else if (sampleOf (details.description) != juce::File())
        setHighlight (true);
}

void GxLibraryPanel::SampleLane::itemDragExit (const SourceDetails&)
{
    clearAllHighlights();
}

void GxLibraryPanel::SampleLane::itemDropped (const SourceDetails& details)
{
    if (isPresetDescription (details.description))
    {
        // The array and its first element are known to exist, since isPresetDescription() has just
        // checked them. Only the leading "p" is cut, so "pF..." becomes "F..." and the F or U
        // stays part of the identifier.
        const auto identifier = details.description.getArray()->getReference (0).toString().substring (1);
        owner->presetList->loadPresetAsOneStep (identifier, GxPresetManager::LoadingMode::full);
    }
    else if (const auto file = sampleOf (details.description); file != juce::File() && ! GxGlobal::isMidiEdition)
    {
        manager->actionManager.beginAction();
        owner->sampleManager->loadSample (juce::URL (file), trackIndex, false);
        manager->actionManager.endAction();
    }
    // A drop is not followed by an exit, so the highlights are cleared here for every outcome.
    clearAllHighlights();
}

//==============================================================================
bool GxLibraryPanel::SampleLane::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! GxGlobal::isMidiEdition && dropFilter.isInterestedIn (files);
}

void GxLibraryPanel::SampleLane::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Counts only the files the filter accepts, at most one per track, so files of other kinds in
    // the same drag light no lane.
    highlightFrom (dropFilter.acceptedFiles (files, GxGlobal::numTracks).size());
}

void GxLibraryPanel::SampleLane::fileDragMove (const juce::StringArray& files, int, int)
{
    highlightFrom (dropFilter.acceptedFiles (files, GxGlobal::numTracks).size());
}

void GxLibraryPanel::SampleLane::fileDragExit (const juce::StringArray&)
{
    clearAllHighlights();
}

void GxLibraryPanel::SampleLane::filesDropped (const juce::StringArray& files, int, int)
{
    if constexpr (GxGlobal::isMidiEdition)
        return;

    // One file per lane at most: a ninth file would race the first one for the same track.
    const auto accepted = dropFilter.acceptedFiles (files, GxGlobal::numTracks);
    // A drop with no accepted file opens no action.
    if (! accepted.isEmpty())
    {
        // One bracket around the whole loop puts all the files of a drop into a single action.
        manager->actionManager.beginAction();
        for (int k = 0; k < accepted.size(); ++k)
            owner->sampleManager->loadSample (juce::URL (juce::File (accepted[k])),
                                              (juce::uint8) ((trackIndex + k) % GxGlobal::numTracks), true);
        manager->actionManager.endAction();
    }
    clearAllHighlights();
}

//==============================================================================
void GxLibraryPanel::SampleLane::fileUpdated (GxSample*)
{
    // The bar that paint() draws at the left edge depends on the sample's file path.
    repaint();
}

void GxLibraryPanel::SampleLane::soloChanged (juce::uint8, bool on)
{
    // Silent on purpose: notifying would run onClick, which would set the track again and open
    // another action.
    soloButton.setToggleState (on, juce::dontSendNotification);
}

void GxLibraryPanel::SampleLane::muteChanged (juce::uint8, bool on)
{
    muteButton.setToggleState (on, juce::dontSendNotification);
}

void GxLibraryPanel::SampleLane::trackSampleLockedChanged (juce::uint8, bool locked)
{
    lockButton.setToggleState (locked, juce::dontSendNotification);
}

void GxLibraryPanel::SampleLane::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto dropLit = ! GxGlobal::isMidiEdition && (highlighted || sampleButton->isFileDragHighlighted());
    // The lane is declared opaque, so the whole area has to be filled before anything else is
    // drawn. The sample button's own drag highlight counts too, because a file held over that
    // child should light the lane as well.
    g.fillAll (dropLit ? GxColours::orangeControl : GxColours::libraryBrowserBackground);
    // selectedTrack counts from one, so the value 3 marks the lane with trackIndex 2. The
    // half-transparent fill lets the colour beneath show through.
    if (manager->selectedTrack.load() == trackIndex + 1)
        g.fillAll (GxColours::orangeControl.withAlpha (0.5f));

    if (const auto isAwaited = sampleButton->showsMissingFile(); isAwaited || sample->getFilePath().isNotEmpty())
    {
        // Integer arithmetic: a height of 200 leaves a gap of 2 above and below the bar, a height
        // under 100 none. The bar is 0.6% of the width, 3 pixels at 500, and vanishes below 167.
        const auto v = H * 1 / 100;
        g.setColour (isAwaited ? GxColours::inactiveText : GxColours::orangeControl);
        g.fillRect (0, v, juce::jmin (W, (int) (W * 0.006)), juce::jmax (0, H - 2 * v));
    }
}

void GxLibraryPanel::SampleLane::resized()
{
    const auto W = getWidth(), H = getHeight();
    // Sizes are percentages in whole pixels, rounded down, and clamped so that a tiny lane yields
    // empty rather than negative bounds. At 300 by 100, m is 2, the inner area A is 296 by 96, and
    // the track button's column t is 51.
    const auto m = H * 2 / 100;
    const juce::Rectangle<int> A (m, m, juce::jmax (0, W - 2 * m), juce::jmax (0, H - 2 * m));
    const auto t = juce::jmin (A.getWidth(), W * 17 / 100);
    trackButton.setBounds (2 * m, 2 * m, juce::jmax (0, t - 2 * m), juce::jmax (0, A.getHeight() - 2 * m));

    const juce::Rectangle<int> R (m + t, m, juce::jmax (0, A.getWidth() - t), A.getHeight());
    // The right part is halved: tools above, sample button below. In the 300 by 100 example R is
    // 245 by 96 at (53, 2), so b is 48 and the sample button lands at (54, 52), 241 by 44.
    const auto b = juce::jmin (R.getHeight(), R.getHeight() * 50 / 100);
    const auto px = H * 15 / 1000, py = H * 2 / 100;
    const auto shorten = R.getWidth() * 106 / 10000;
    sampleButton->setBounds (R.getX() + px, R.getY() + R.getHeight() - b + py,
                             juce::jmax (0, R.getWidth() - 2 * px - shorten), juce::jmax (0, b - 2 * py));

    // Five equal cells share the row, slightly narrowed. They are kept in floats, so rounding does
    // not add up from cell to cell: with R 245 wide each is about 48.7.
    const auto f = (float) R.getWidth() * (1.0f - 0.006f);
    const auto cellWidth = 0.2f * f;
    const auto topHeight = (float) (R.getHeight() - b);
    const auto insetX = 0.015f * (float) H, insetY = 0.02f * (float) H;
    int cell = 0;
    for (juce::Component* part :
         { (juce::Component*) &soloButton, (juce::Component*) &muteButton, (juce::Component*) &diceButton,
           (juce::Component*) &lockButton, (juce::Component*) &clearButton })
    {
        // The list order is the order from left to right; cell advances once per part.
        const juce::Rectangle<float> area ((float) R.getX() + (float) cell++ * cellWidth, (float) R.getY(), cellWidth,
                                           topHeight);
        // The size is rounded outwards to whole pixels, then the corner is placed at the nearest
        // pixel to its exact position.
        part->setBounds (
            area.reduced (insetX, insetY)
                .getSmallestIntegerContainer()
                .withPosition (juce::roundToInt (area.getX() + insetX), juce::roundToInt (area.getY() + insetY)));
    }
}
