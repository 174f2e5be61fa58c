#include "gui/browser/GxSampleButton.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxLatePost.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "library/samples/GxSampleManager.h"

namespace
{
const juce::String allTracksText { "Selected: ALL" };
}

/** Lists and sorts a folder on a listing thread, then hands the list to the button on the message thread, if the
    button still exists. Holds the button only weakly: on a hung drive it may outlive it. */
class GxSampleButton::ListingJob final
{
public:
    ListingJob (GxSampleButton& button, const juce::String& path)
        : target (&button), currentPath (path), order (button.comparator), wildcard (GxManager::wildcardForAudioFormats)
    {}

    void run (const GxListingExecutor::ShouldStop& shouldExit)
    {
        // Listing thread.
        const auto separator = currentPath.lastIndexOfChar (juce::File::getSeparatorChar());
        juce::Array<juce::File> files;
        if (separator >= 0)
        {
            const juce::File folder (currentPath.substring (0, juce::jmax (1, separator)));
            files = listAudioFiles (folder, wildcard, order, shouldExit);
        }

        if (! shouldExit())
            GxLatePost::post (
                [button = target, path = currentPath, list = std::move (files)]
                {
                    if (auto* b = button.getComponent())
                        b->listingFinished (path, list);
                });
    }

private:
    juce::Component::SafePointer<GxSampleButton> target;
    const juce::String currentPath;
    const juce::File::NaturalFileComparator order;
    const juce::String wildcard;
};

GxSampleButton::GxSampleButton (GxManager& managerToUse, juce::uint8 index,
                                const juce::File::NaturalFileComparator& fileComparator, bool panelStyle,
                                bool forAllTracks)
    : trackIndex (index),
      manager (managerToUse),
      sampleManager (&managerToUse.getSampleManager()),
      track (&managerToUse.getTrack (index)),
      sample (&track->sample),
      comparator (fileComparator),
      controlPanelStyle (panelStyle),
      allTracks (forAllTracks)
{
    if (allTracks)
    {
        setButtonText (allTracksText);
        return;
    }

    const auto makeArrow = [this] (const juce::Drawable* normal, const juce::Drawable* down, int direction)
    {
        auto arrow = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        arrow->imageMarginPercent = 35;
        arrow->setImages (normal, nullptr, down);
        arrow->onClick = [this, direction] { stepFile (direction); };
        addAndMakeVisible (*arrow);
        return arrow;
    };

    auto& images = GxImages::images();
    previousArrow = makeArrow (images.decArrowInactive.get(), images.decArrowActive.get(), -1);
    nextArrow = makeArrow (images.incArrowInactive.get(), images.incArrowActive.get(), 1);

    sample->addListener (this);
    setButtonText (sample->getSampleName());
}

GxSampleButton::~GxSampleButton()
{
    // A listing nobody will take keeps no listing thread.
    listings->cancel (this);
    if (! allTracks)
        sample->removeListener (this);
}

void GxSampleButton::stepFile (int direction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (allTracks)
        return;

    pendingOffset += direction;
    if (listingFolder)
        return;

    const auto path = sample->getFilePath();
    if (path.isEmpty())
    {
        pendingOffset = 0;
        return;
    }

    listingFolder = true;
    // The key is the folder the job lists: a file at the top of the tree has the root as its folder.
    const auto separator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto folder = separator < 0 ? juce::String() : path.substring (0, juce::jmax (1, separator));
    listings->add (folder, this,
                   [job = std::make_shared<ListingJob> (*this, path)] (const GxListingExecutor::ShouldStop& shouldStop)
                   { job->run (shouldStop); });
}

void GxSampleButton::listingFinished (const juce::String& currentPath, const juce::Array<juce::File>& files)
{
    const auto offset = pendingOffset;
    pendingOffset = 0;
    listingFolder = false;

    if (files.size() < 2 || offset % files.size() == 0)
        return;
    // The track was cleared or given another file while the folder was read: that choice stands.
    if (sample->getFilePath() != currentPath)
        return;

    // File names are case-sensitive here, so only the exact path is the current file.
    int position = -1;
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName() == currentPath)
        {
            position = i;
            break;
        }

    const auto& target = files.getReference (wrappedIndex (position, offset, files.size()));
    if constexpr (GxGlobal::isMidiEdition)
        return;
    manager.actionManager.beginAction();
    sampleManager->loadSample (juce::URL (target), trackIndex, true);
    manager.actionManager.endAction();
}

juce::Array<juce::File> GxSampleButton::listAudioFiles (const juce::File& folder, const juce::String& wildcard,
                                                        juce::File::NaturalFileComparator order,
                                                        const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, wildcard, juce::File::findFiles))
    {
        if (shouldStop && shouldStop())
            return files;
        files.add (entry.getFile());
    }

    files.sort (order);
    return files;
}

int GxSampleButton::wrappedIndex (int position, int offset, int count) noexcept
{
    if (count <= 0)
        return -1;
    // A missing file stands just before the first one going forward and just after the last one going back.
    if (position < 0 && offset < 0)
        position = count;
    return (((position + offset) % count) + count) % count;
}

void GxSampleButton::fileUpdated (GxSample*)
{
    setButtonText (sample->getSampleName());

    // Also for an unchanged name: the file the track awaits, which shows in its place, may have changed.
    repaint();
}

juce::String GxSampleButton::getShownName() const
{
    if (allTracks || getButtonText().isNotEmpty())
        return getButtonText();

    if (! showsMissingFile())
        return {};

    return juce::File (sample->getAwaitedPath()).getFileNameWithoutExtension() + missingMark;
}

bool GxSampleButton::showsMissingFile() const
{
    // Read when painting: the slot names its awaited file only once it has told of the failed load.
    return ! GxGlobal::isMidiEdition && ! allTracks && getButtonText().isEmpty()
           && sample->getAwaitedPath().isNotEmpty();
}

void GxSampleButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto height = bounds.getHeight();
    const auto corner = height * 0.08f;
    const bool down = isDown();

    if (! controlPanelStyle)
    {
        const auto fill = down ? GxColours::controllerInactive : GxColours::buttonBackground;
        // The MIDI edition's lane buttons are dead: their well lets the lane show through.
        g.setColour (GxGlobal::isMidiEdition ? fill.withAlpha ((juce::uint8) 0x80) : fill);
    }
    if (! controlPanelStyle || fileDragHighlight)
    {
        if (controlPanelStyle)
            g.setColour (GxColours::controllerInactive);
        g.fillRoundedRectangle (bounds, corner);
    }

    const auto textColour = showsMissingFile() ? GxColours::inactiveText : GxColours::whiteText;
    g.setColour (down || fileDragHighlight ? textColour.withAlpha ((juce::uint8) 0x80) : textColour);

    const auto name = getShownName();
    if (name.isNotEmpty())
    {
        g.setFont (GxFonts::bold (height * 0.35f, 0.1f));
        const auto edge = (int) (0.03f * (float) getWidth() + height);
        const juce::Rectangle<int> area (edge, 0, juce::jmax (0, getWidth() - 2 * edge), getHeight());
        g.drawFittedText (name, area,
                          controlPanelStyle ? juce::Justification::centred : juce::Justification::centredLeft, 1, 1.0f);
    }
    else
    {
        g.setFont (GxFonts::bold (height * 0.51f, 0.1f));
        g.drawFittedText ("+", getLocalBounds(), juce::Justification::centred, 1);
    }
}

void GxSampleButton::resized()
{
    if (allTracks)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto side = juce::jmin (width, height);
    previousArrow->setBounds (0, 0, side, height);
    const auto side2 = juce::jmin (width - side, height);
    nextArrow->setBounds (width - side2, 0, side2, height);
}
