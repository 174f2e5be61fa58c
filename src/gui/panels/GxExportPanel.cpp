/*
 * Builds nine rows of drag buttons and two buttons that export all tracks through a save dialog. A
 * dialog export runs in steps: exportWithChooser() builds the request, launchChooser asks,
 * chosen() remembers the folder and has the target confirmed, and exportTo() calls the manager.
 * Callbacks with safe pointers join the steps, so deleting the panel in between ends the chain
 * quietly. Layout comes before painting, since paint() takes the caption and close disc positions
 * from the buttons' bounds.
 */
#include "gui/panels/GxExportPanel.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"
#include "gui/browser/GxChooser.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"

namespace
{
constexpr int allTracksRow = 8;
} // namespace

GxExportPanel::GxExportPanel (GxManager& managerToUse) : manager (managerToUse)
{
    lastExportFolder = GxStorage::getInstance().exportedLoopsFolder.getFullPathName();
    setOpaque (true);

    for (int row = 0; row < 9; ++row)
    {
        // Rows 0 to 7 become tracks 1 to 8, and row 8 becomes track 0, which stands for all
        // tracks.
        const auto track = (juce::uint8) (row == allTracksRow ? 0 : row + 1);
        audioButtons[(size_t) row] = std::make_unique<GxAudioExportButton> (manager, track);
        midiButtons[(size_t) row] = std::make_unique<GxMidiExportButton> (manager, track);
        addAndMakeVisible (*audioButtons[(size_t) row]);
        addAndMakeVisible (*midiButtons[(size_t) row]);
    }

    auto makeChooserButton = [this] (const juce::String& text, bool audio)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setLookAndFeel (&buttonLook);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
        // Only the audio choice is dimmed in the MIDI edition; the MIDI one stays as it is.
        if (audio && GxGlobal::isMidiEdition)
            GxInert::dim (*button);
        button->onClick = [this, audio] { exportWithChooser (audio); };
        return button;
    };
    exportAudioFileButton = makeChooserButton ("Export as Audio file..", true);
    exportMidiFileButton = makeChooserButton ("Export as MIDI file..", false);

    closeButton = std::make_unique<GxDrawableButton> ("close", juce::DrawableButton::ImageFitted);
    closeButton->setImages (GxImages::get ("closedown_svg"), nullptr, GxImages::get ("close_svg"));
    closeButton->imageMarginPercent = 37;
    closeButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*closeButton);

    // The lambda is kept in a field of this panel, so the plain this pointer stays valid while it
    // is stored there.
    launchChooser = [this] (const ChooserRequest& request, std::function<void (const juce::URL&)> done)
    { launchFileChooser (request, std::move (done)); };
}

GxExportPanel::~GxExportPanel()
{
    // buttonLook is declared after the buttons and so is destroyed before them. Detaching it here
    // keeps them from pointing to a look that no longer exists.
    exportAudioFileButton->setLookAndFeel (nullptr);
    exportMidiFileButton->setLookAndFeel (nullptr);
}

//==============================================================================
juce::String GxExportPanel::chooserNameAt (bool audio, juce::Time time)
{
    // The time is written with dots, as a colon is not allowed in Windows file names.
    return juce::String (audio ? "Trommix Loop " : "Trommix Sequence ") + time.formatted ("(%Y.%m.%d-%H.%M)");
}

juce::File GxExportPanel::getExportFolder() const
{
    // The string is tested before a juce::File is made from it, because that class expects an
    // absolute path. The existence check covers a folder deleted or unmounted since the last
    // export.
    if (lastExportFolder.isNotEmpty() && juce::File::isAbsolutePath (lastExportFolder)
        && juce::File (lastExportFolder).exists())
        return juce::File (lastExportFolder);
    return GxStorage::getInstance().exportedLoopsFolder;
}

void GxExportPanel::exportWithChooser (bool audio)
{
    ChooserRequest request;
    request.title = audio ? "Export loop as audio file.." : "Export sequence as MIDI file..";
    request.defaultFile = getExportFolder().getChildFile (chooserNameAt (audio, clock()));
    request.filter = audio ? "*.wav" : "*.mid";

    launchChooser (request,
                   [safe = juce::Component::SafePointer<GxExportPanel> (this), audio] (const juce::URL& result)
                   {
                       if (auto* panel = safe.getComponent())
                           panel->chosen (audio, result);
                   });
}

void GxExportPanel::launchFileChooser (const ChooserRequest& request, std::function<void (const juce::URL&)> done)
{
    // The chooser is a field because a juce::FileChooser has to stay alive until its asynchronous
    // dialog has answered.
    GxChooser::launch (chooser, request.title, request.defaultFile, request.filter, GxChooser::saveFlags, nullptr,
                       std::move (done));
}

void GxExportPanel::chosen (bool audio, const juce::URL& result)
{
    // A location that is not a local file is treated like a cancel, since both exports write to a
    // juce::File.
    if (result.isEmpty() || ! result.isLocalFile())
    {
        // A cancel forgets the folder, so the next export starts in the exported-loops folder again.
        lastExportFolder = {};
        return;
    }

    // Remembered before the confirmation, so the folder is kept even if the target is then
    // declined or the export fails.
    lastExportFolder = result.getLocalFile().getParentDirectory().getFullPathName();
    // The export starts only from the confirmation's callback and writes to the file handed back
    // there, not directly to the chosen result.
    GxChooser::confirmSaveTarget (
        result, audio ? "wav" : "mid", manager.getPopupController(),
        [safe = juce::Component::SafePointer<GxExportPanel> (this), audio] (const juce::File& file)
        {
            if (auto* panel = safe.getComponent())
                panel->exportTo (audio, file);
        });
}

void GxExportPanel::exportTo (bool audio, const juce::File& file)
{
    if (! audio)
    {
        // The MIDI export returns its success directly, while the audio export below reports
        // through a callback once the render is over.
        if (! manager.exportToMidiFile (file, 0))
            reportFailure (file);
        return;
    }

    manager.exportToAudioFile (0, file,
                               [safe = juce::Component::SafePointer<GxExportPanel> (this), file] (bool ok)
                               {
                                   if (auto* panel = safe.getComponent(); panel != nullptr && ! ok)
                                       panel->reportFailure (file);
                               });
}

void GxExportPanel::reportFailure (const juce::File& file)
{
    manager.getPopupController().add (GxPopupType::LoopExportFailed, file.getFullPathName());
}

void GxExportPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double clicks that began on a child component are ignored. Triggering closeButton sends this
    // way of closing through the same path as a click on it.
    if (e.eventComponent == this)
        closeButton->triggerClick();
}

//==============================================================================
void GxExportPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    const auto closeSide = (int) (fh * 0.044f);
    closeButton->setBounds ((int) (fw * 0.945f), (int) (fh * 0.034f), closeSide, closeSide);

    const auto buttonW = (int) (fw * 0.2f);
    const auto shift = (int) (fw * 0.06f);
    const auto half = w / 2;
    // Each column is centred in its half and then moved towards the middle by shift. A width of
    // 1000 gives buttons of 200 at 210 and 590, so 210 stays free on both outer sides.
    const int columns[] = { shift + (half - buttonW) / 2, half - shift + (w - half - buttonW) / 2 };

    const auto areaH = (int) (fh * 0.6f);
    auto area = juce::Rectangle<int> (0, (h - areaH) / 2, w, areaH);
    const auto slotH = (int) (fh * 0.057f);
    const auto offset = (int) (fh * 0.0134f);

    // At a height of 1000 the area starts at 200 and a slot is 57 high, so the rows stand at 213,
    // 270 and so on to 612. The last one ends at 669, clear of the all-tracks row at 740. The
    // minimum keeps slots from reaching past the area.
    for (int row = 0; row < allTracksRow; ++row)
    {
        const auto slot = area.removeFromTop (std::min (slotH, area.getHeight()));
        audioButtons[(size_t) row]->setBounds (columns[0], slot.getY() + offset, buttonW, slot.getHeight());
        midiButtons[(size_t) row]->setBounds (columns[1], slot.getY() + offset, buttonW, slot.getHeight());
    }

    const auto allY = (int) (fh * 0.74f);
    // Position and size are copied from row 0, so this has to follow the loop that places it.
    audioButtons[allTracksRow]->setBounds (audioButtons[0]->getBounds().withY (allY));
    midiButtons[allTracksRow]->setBounds (midiButtons[0]->getBounds().withY (allY));

    const auto insetX = (int) (fw * 0.01f);
    const auto insetY = (int) (fh * 0.008f);
    const auto chooserY = (int) (fh * 0.8f) + insetY;
    using Placement = std::pair<juce::Component*, juce::Component*>;
    // The dialog buttons sit under their columns, slightly smaller than a drag button: in a panel
    // of 1000 by 1000 they are 180 by 41 at a y of 808.
    for (auto [button, column] : { Placement { exportAudioFileButton.get(), audioButtons[0].get() },
                                   Placement { exportMidiFileButton.get(), midiButtons[0].get() } })
        button->setBounds (column->getX() + insetX, chooserY, column->getWidth() - 2 * insetX,
                           column->getHeight() - 2 * insetY);
}

void GxExportPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (GxColours::controllerBackground);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (h * 0.019f, 0.1f));
    g.drawText ("Export WAV/MIDI", juce::Rectangle<float> (0.0f, 0.0f, w, h * 0.138f), juce::Justification::centred,
                true);

    g.setColour (GxColours::headerBackground);
    // Children paint after their parent, so this disc ends up behind the close icon.
    g.fillEllipse (closeButton->getBounds().toFloat());

    g.setColour (GxColours::controlBackground);
    const auto dividerW = w * 0.0011f;
    const auto dividerH = h * 0.697f;
    g.fillRoundedRectangle (juce::Rectangle<float> (dividerW, dividerH).withCentre ({ w * 0.5f, h * 0.5f }),
                            w * 0.0001f);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (h * 0.015f, 0.1f));
    // A caption uses its button's bounds moved up by this much, with the text at the bottom edge.
    // At a height of 1000 the box for row 0 runs from 143 to 200, which leaves 13 between the text
    // box and the button at 213.
    const auto lift = h * 0.07f;
    for (auto* button : { (juce::Component*) audioButtons[0].get(), (juce::Component*) midiButtons[0].get() })
        g.drawText ("Stems", button->getBounds().toFloat().translated (0.0f, -lift), juce::Justification::centredBottom,
                    false);
    for (auto* button :
         { (juce::Component*) audioButtons[allTracksRow].get(), (juce::Component*) midiButtons[allTracksRow].get() })
        g.drawText ("All Stems", button->getBounds().toFloat().translated (0.0f, -lift),
                    juce::Justification::centredBottom, false);
}
