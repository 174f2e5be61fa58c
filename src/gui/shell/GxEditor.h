#pragma once

#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/shell/looks/GxDefaultLAF.h"
#include "gui/shell/GxPopupView.h"
#include "gui/shell/GxProcessLook.h"
#include "gui/shell/GxTooltipKeeper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class GxBottomPanel;
class GxControlPanel;
class GxExportPanel;
class GxHeaderPanel;
class GxInfoPanel;
class GxLibraryPanel;
class GxMask;
class GxMidiMappingPanel;
class GxPadsPanel;
class GxProcessor;
class GxSampleEditorPanel;
class GxSequencerPanel;
class GxSettingsPanel;
class GxVolumeMixerPanel;

/** The processor's editor: the one top-level component of the interface, in the standalone program and in the
    plug-in. It builds and owns every panel, stacks them in a fixed order, lays them out in proportion to its own
    4:3 size, slides the extra panels in and out and follows the manager's covering panel. Every resize is written
    back to the manager, so the next editor opens at the same size.

    Created by GxProcessor::createEditor and deleted before the processor. Message thread only. */
class GxEditor final : public juce::AudioProcessorEditor,
                       private juce::Button::Listener,
                       private GxManager::Listener,
                       private GxMidiLearnManager::Listener,
                       private juce::ComponentListener
{
public:
    /** Which sliding panel is open; at most one at a time. */
    enum ExtraPanel : juce::uint8
    {
        ExtraPanelNone = 0,
        ExtraPanelInfo = 1,
        ExtraPanelLibrary = 2,
        ExtraPanelSettings = 3,
        ExtraPanelMidiLearn = 4,
        ExtraPanelExport = 5
    };

    /** The rounded window frame painted over the content. It takes no clicks and keeps its path from one resize to
        the next, so the panels sliding underneath never make it rebuild it. A repaint that lies wholly inside the
        frame's hole (a meter, a playing step) paints nothing here: the frame covers the whole editor, so without
        that every repaint anywhere would draw it again. */
    class Exterior final : public juce::Component
    {
    public:
        Exterior();
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        juce::Path frame;
        // The hole without its rounded corners, as a wide and a tall rectangle: a repaint inside either misses the
        // band.
        juce::Rectangle<int> clearWide, clearTall;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Exterior)
    };

    /** Builds every panel, restores the manager's stored size and covering panel, and shows popups queued while no
        editor existed. Every sliding panel starts closed. */
    explicit GxEditor (GxProcessor&);
    ~GxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The sliding panel that is open. */
    ExtraPanel getCurrentExtraPanel() const noexcept { return currentExtraPanel; }

    /** The children, for the standalone holder (which hands the settings panel its devices) and for tests. */
    GxHeaderPanel& getHeader() const noexcept { return *header; }
    GxControlPanel& getControlPanel() const noexcept { return *controlPanel; }
    GxSequencerPanel& getSequencerPanel() const noexcept { return *sequencerPanel; }
    GxBottomPanel& getBottomPanel() const noexcept { return *bottomPanel; }
    GxSampleEditorPanel& getSampleEditorPanel() const noexcept { return *sampleEditorPanel; }
    GxVolumeMixerPanel& getMixerPanel() const noexcept { return *mixerPanel; }
    GxPadsPanel& getPadsPanel() const noexcept { return *padsPanel; }
    GxMask& getMask() const noexcept { return *mask; }
    GxSettingsPanel& getSettingsPanel() const noexcept { return *settingsPanel; }
    GxInfoPanel& getInfoPanel() const noexcept { return *infoPanel; }
    GxExportPanel& getExportPanel() const noexcept { return *exportPanel; }
    GxMidiMappingPanel& getMidiMappingPanel() const noexcept { return *midiMappingPanel; }
    GxLibraryPanel& getLibraryPanel() const noexcept { return *libraryPanel; }
    Exterior& getExterior() noexcept { return exterior; }

    /** The layer that shows the popup queue over everything else. */
    juce::Component& getPopupLayer() noexcept;

    /** The look every component without its own look uses. */
    GxDefaultLAF& getDefaultLook() noexcept { return defaultLook; }

    /** p percent of a length, in single precision, truncated toward zero: every child bound is made of these. */
    static int proportion (int length, float percent) noexcept;

    /** Where the popup layer starts: 7.4 % of the height in double precision, so at a few heights it lies one
        pixel above the header's lower edge. */
    static int popupTop (int height) noexcept;

    /** The size a collapse toggle goes to from the given size. */
    static juce::Point<int> collapseTarget (juce::Point<int> size) noexcept;

private:
    /** The panels always on view, and the sample editor, mixer and pads that take turns in the middle. */
    void buildMainPanels();
    /** The panels that slide or show over the others; the MIDI-learn overlay comes last as it looks for the
        controls of all the others. */
    void buildExtraPanels();
    /** The frame around the panels and the header above it, with the header buttons the editor answers. */
    void buildHeader();

    void buttonClicked (juce::Button*) override;
    void collapsedChanged() override;
    void currentEditorPanelChanged (GxEditorPanel) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** Slides out whatever sliding panel is open; the caller sets currentExtraPanel afterwards. */
    void hideCurrentExtraPanel();

    /** An opener's click: closes the open panel, then opens this one through show() unless it was the one open. */
    void toggleExtraPanel (ExtraPanel panel, const std::function<void()>& show);
    void showInfoPanel();
    void showSettingsPanel();
    void showLibraryPanel (bool withPresets);
    void toggleSavePresetPanel();
    void showMidiLearn();
    void showExportPanel();
    /** The close buttons of the panels, the info panel itself and the mask behind the export panel. */
    bool closesExtraPanel (const juce::Button&);

    /** Writes the MIDI-learn table, which the settings panel's mappings list edits in place. */
    void saveMidiMappings();

    void clearPlayingMarks();
    void slide (juce::Component&, juce::Rectangle<int> target, bool useProxy);
    juce::Rectangle<int> parkedAbove (juce::Rectangle<int> shownBounds) const;
    juce::Rectangle<int> parkedRight (juce::Rectangle<int> shownBounds) const;

    Exterior exterior;
    GxProcessor& processor;
    GxManager& manager;

    std::unique_ptr<GxHeaderPanel> header;
    std::unique_ptr<GxControlPanel> controlPanel;
    std::unique_ptr<GxSequencerPanel> sequencerPanel;
    std::unique_ptr<GxBottomPanel> bottomPanel;
    std::unique_ptr<GxSampleEditorPanel> sampleEditorPanel;
    std::unique_ptr<GxVolumeMixerPanel> mixerPanel;
    std::unique_ptr<GxPadsPanel> padsPanel;
    std::unique_ptr<GxMask> mask;
    std::unique_ptr<GxSettingsPanel> settingsPanel;
    std::unique_ptr<GxInfoPanel> infoPanel;
    std::unique_ptr<GxExportPanel> exportPanel;
    std::unique_ptr<GxMidiMappingPanel> midiMappingPanel;
    GxPopupView popupView;
    std::unique_ptr<GxLibraryPanel> libraryPanel;

    ExtraPanel currentExtraPanel = ExtraPanelNone;
    juce::Rectangle<int> settingsShownBounds, infoShownBounds, libraryShownBounds, exportShownBounds;

    juce::SharedResourcePointer<GxTooltipKeeper> tooltips;
    GxDefaultLAF defaultLook;
    // In a plug-in, while this editor is open: the dialogs and questions the framework opens on their own are top
    // windows outside the editor and wear the process's default look.
    std::optional<GxProcessLook> processLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxEditor)
};
