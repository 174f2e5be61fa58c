#pragma once

#include "gui/panels/GxAudioExportButton.h"
#include "gui/panels/GxMidiExportButton.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxExtraPanelButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class GxManager;

/** The sliding "Export WAV/MIDI" panel: a column of audio drag buttons and one of MIDI drag buttons (tracks 1..8
    and all tracks), and "Export as Audio file.." and "Export as MIDI file.." that ask for a file and remember its
    folder for the next time. A failed export is reported with a popup. The rendering and writing are the
    manager's; the panel chooses files, starts exports and drags.

    Built once by the editor, which closes it through closeButton. Message thread only. */
class GxExportPanel final : public juce::Component
{
public:
    /** What a file chooser is asked; the default file has no extension, the filter names it. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File defaultFile;
        juce::String filter;
    };

    /** Opens a save chooser for the request and later tells the result: the chosen location, or an empty URL for a
        cancel. Replaced by tests, which answer without a dialog. */
    using LaunchChooser = std::function<void (const ChooserRequest&, std::function<void (const juce::URL&)>)>;

    explicit GxExportPanel (GxManager&);
    ~GxExportPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** "Trommix Loop " or "Trommix Sequence " and the time to the minute in parentheses, without extension. */
    static juce::String chooserNameAt (bool audio, juce::Time);

    /** The folder the next chooser starts in: the last one used while it exists, else the exported-loops folder. */
    juce::File getExportFolder() const;

    std::array<std::unique_ptr<GxAudioExportButton>, 9> audioButtons;
    std::array<std::unique_ptr<GxMidiExportButton>, 9> midiButtons;
    std::unique_ptr<juce::TextButton> exportAudioFileButton, exportMidiFileButton;
    std::unique_ptr<GxDrawableButton> closeButton;

    /** The folder of the last chooser's result; empty after a cancel. */
    juce::String lastExportFolder;

    LaunchChooser launchChooser;
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

private:
    void exportWithChooser (bool audio);
    void chosen (bool audio, const juce::URL& result);
    void exportTo (bool audio, const juce::File& file);
    void launchFileChooser (const ChooserRequest&, std::function<void (const juce::URL&)> done);
    void reportFailure (const juce::File&);

    GxManager& manager;
    GxExtraPanelButtonLAF buttonLook;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxExportPanel)
};
