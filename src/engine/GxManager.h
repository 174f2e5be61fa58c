#pragma once

#include "core/GxGlobal.h"
#include "core/GxListenerList.h"
#include "core/GxSamplePlayer.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "core/GxTrackHost.h"
#include "engine/GxActionManager.h"
#include "engine/GxArrayOfRemixesManager.h"
#include "engine/GxControlsManager.h"
#include "engine/GxEditorState.h"
#include "engine/GxMidiLearnManager.h"
#include "engine/GxMidiManager.h"
#include "library/GxLibraryHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class GxOfflineProcessor;
class GxPlayhead;
class GxPopupController;
class GxPresetManager;
class GxSampleManager;

/** The engine object: builds and owns the tracks and the engine's services, and holds the global settings
    (selected track, sequencer mode, dice mode, sequence length, master volume, extra panel, editor size, the
    lock of the MIDI output notes). The setters run on the message thread, the audio thread or a host thread;
    listeners always hear about changes on the message thread. */
class GxManager final : public GxLibraryHost
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sequencerModeChanged (GxSequencerMode) {}
        virtual void selectedTrackChanged (juce::uint8) {}
        virtual void wasRandomized() {}
        virtual void randomizeSamples() {}
        virtual void collapsedChanged() {}
        virtual void sequenceLengthChanged (juce::uint8) {}
        virtual void currentEditorPanelChanged (GxEditorPanel) {}
        virtual void masterVolumeChanged (float) {}
        virtual void diceModeChanged (GxDiceMode) {}
        virtual void lockMidiOutputNotesChanged (bool) {}
        /** The output (a track or the main bus) turned from silence to a level a meter shows. */
        virtual void outputStartedSounding() {}
    };

    /** Builds the engine. The processor's callback lock becomes the engine's audio lock; it may be null only
        where no audio runs at all (tests of the model). */
    GxManager (juce::AudioProcessor* processor, GxPlayhead& playhead);
    ~GxManager() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void setMasterVolume (float volume);

    /** Tells outputStartedSounding. Audio thread, allocation-free (posted through the real-time call queue). */
    void tellOutputStartedSounding();

    /** The extra panel that covers the sequencer. Refused when unchanged; tells currentEditorPanelChanged. Any
        thread. */
    void setCurrentEditorPanel (GxEditorPanel panel);
    GxEditorPanel getCurrentEditorPanel() const noexcept { return editorState.get().panel; }

    /** The editor's size, which a new editor takes and every resize writes back; saved with the state. Tells
        nobody. Any thread. */
    void setEditorSize (int width, int height) noexcept { editorState.setSize (width, height); }
    int getEditorWidth() const noexcept { return editorState.get().width; }
    int getEditorHeight() const noexcept { return editorState.get().height; }

    void setLockMidiOutputNotes (bool locked);
    void setDiceMode (GxDiceMode mode);
    /** Always notifies, and closes any open extra panel. */
    void setSequencerMode (GxSequencerMode mode);
    /** 0 selects all tracks, 1..8 one track. */
    void setSelectedTrack (juce::uint8 track);
    void randomizeSamples();
    /** Growing copies steps 0..15 to 16..31; shrinking moves or clips ranges and steps and clamps the dice.
        Lengths other than 16 and 32 are refused. Holds the audio lock across the change of the tracks; the
        listeners hear of it once the lock is let go. */
    void setSequenceLength (juce::uint8 length);

    /** Keeps no state: the editor owns the collapsed state and toggles it when told collapsedChanged. */
    void setCollapsed();

    /** Renders a loop of track 1..8, or of every audible track for 0, into a stereo 24-bit WAV file at the device
        sample rate, on the offline renderer's thread (GxOfflineProcessor::startRendering). onFinished is told once,
        later, on the message thread: true when the file now holds the whole loop; otherwise the file is left as it
        was. An export asked for while another runs is refused. Message thread only. */
    void exportToAudioFile (juce::uint8 track, const juce::File& file, std::function<void (bool)> onFinished);

    /** Writes one pass of track 1..8 (muted or not), or of every track that is not muted for 0, as a standard MIDI
        file at 960 ticks per quarter note: the current tempo first, then each track's notes on its MIDI output
        channel, in one track chunk of a type 0 file for one track or a type 1 file for all. The tracks are read
        under the processor's callback lock, which is let go before the file is written.

        True once the file was written and flushed. False, with the file left as it was, when it could not be
        written, the track number is above 8, or the tempo is not positive and finite. Reports nothing to the user.
        Message thread. */
    [[nodiscard]] bool exportToMidiFile (const juce::File& file, juce::uint8 track);

    /** Writes the engine into root (whose tag is the caller's). With preset set, only what a preset holds. Reads
        the model without a lock; message thread. */
    void saveStateToXml (juce::XmlElement* root, bool preset) override;

    /** Applies a document written by saveStateToXml. Values are checked against their ranges; a newer document
        version is refused with its popup. The sequence length and the tracks are stored under one hold of the
        processor's callback lock, so no block plays half a document; files are checked and the listeners told
        with no lock held. A track whose sample file is named again keeps it sounding. Any thread. */
    void loadStateFromXml (juce::XmlElement* root, bool preset) override;

    /** Every track loads the sample a document named while it was not there, if it is back now; one still away
        stays awaited without a word (GxTrack::loadAwaitedSample). The files are looked for on the pool. Message
        thread. */
    void loadAwaitedSamples();

    GxTrack& getTrack (int index) const noexcept override { return *tracks[(size_t) index]; }

    /** Holds back the notifications of all eight tracks while it lives (a GxTrack::NotificationBatch on each); they
        are told in track order when it goes. Opened before the audio lock is taken, it lets a change of several
        tracks go in under one hold of that lock and be told once the lock is let go. Not on the audio thread. */
    class AllTracksBatch final
    {
    public:
        explicit AllTracksBatch (const GxManager& manager);
        ~AllTracksBatch();

    private:
        std::array<std::optional<GxTrack::NotificationBatch>, GxGlobal::numTracks> batches;

        JUCE_DECLARE_NON_COPYABLE (AllTracksBatch)
    };

    /** The queue of messages and questions for the user; the editor shows it. Any thread may add to it. */
    GxPopupController& getPopupController() const noexcept override { return *popupController; }

    /** The preset library; built after the tracks, so not to be used while they are being built. */
    GxPresetManager& getPresetManager() const noexcept { return *presetManager; }

    /** The sample library; built after the preset library. */
    GxSampleManager& getSampleManager() const noexcept { return *sampleManager; }

    /** The offline renderer of the audio export; the export controls stop a running render through it. */
    GxOfflineProcessor& getOfflineProcessor() const noexcept { return *offlineProcessor; }

    /** The preset library as the smart dice mode sees it. */
    const GxSmartPresetSource& getSmartPresets() const noexcept override;

    /** The controls manager. */
    GxTrackControls& getTrackControls() noexcept override;

    /** The processor's callback lock; a lock of the engine's own when there is no processor. */
    const juce::CriticalSection& getAudioLock() const noexcept override;

    bool isTransportPlaying() const noexcept override;
    void setTransportPlaying (bool play) override;
    juce::AudioFormatManager& getFormatManager() noexcept override { return formatManager; }

    juce::AudioProcessor* const processor;
    GxPlayhead& playhead;

    /** The preview player of the library browser; opens files with formatManager, declared later but only used
        once the engine is built. */
    GxSamplePlayer samplePlayer { formatManager, *this };

    /** The undo history. Editing code brackets each undoable gesture or command with its beginAction and
        endAction. */
    GxActionManager actionManager { *this };

    /** MIDI devices, output slots and the dispatch of incoming MIDI. */
    GxMidiManager midiManager { *this };

    /** The MIDI-learn table, read from its file here. */
    GxMidiLearnManager midiLearnManager { *this, controlsManager };

    /** The command layer the panels, MIDI learn, the host and the readers edit the engine through. */
    GxControlsManager controlsManager { *this, processor };

    /** The remix bank. */
    GxArrayOfRemixesManager arrayOfRemixesManager { *this };

    juce::AudioFormatManager formatManager;

    // The settings the model reads (selected track, sequence length, dice mode, locked output notes) and the thread
    // pool are GxTrackHost's.
    GxSequencerMode sequencerMode = GxSequencerMode::Steps;
    std::atomic<float> masterVolume { 0.9f };
    juce::Random random;

    /** Every format the sample slots can open, as a wildcard for folder listings. */
    static juce::String wildcardForAudioFormats;

private:
    /** Puts the attributes and children of a preset document written earlier in place of root's own. */
    static void replacePresetPart (juce::XmlElement& root, const juce::XmlElement& presetPart);

    // The parts of a saved state beyond the preset: the plug-in's locked output notes, and the session's own
    // settings (returns the preset part from before a running audition, when a host thread saves during one).
    void saveLockedOutputNotes (juce::XmlElement& root);
    std::unique_ptr<juce::XmlElement> saveSessionSettings (juce::XmlElement& root);

    // The steps of a sequence-length change: the tracks' part under the audio lock (with their notifications held
    // back), then, with the lock let go, the randomiser ranges and the announcement.
    bool storeSequenceLength (juce::uint8 length);
    void finishSequenceLengthChange();

    // The steps of loadStateFromXml.
    std::optional<int> readStateVersion (const juce::XmlElement& root);
    void loadGlobalSettings (const juce::XmlElement& root, bool preset);
    void loadLockedOutputNotes (const juce::XmlElement& root);
    void loadTracks (const juce::XmlElement& root, int version);
    void loadRemixBank (const juce::XmlElement& root, int version);
    void keepLockedOutputNotes();
    void loadSessionParts (const juce::XmlElement& root);

    GxEditorState editorState;

    // Posted calls hold a weak copy, so one that arrives after the engine is gone does nothing.
    std::shared_ptr<int> lifeToken = std::make_shared<int> (0);

    juce::CriticalSection lock;
    // Stands in for the callback lock where no processor runs blocks.
    juce::CriticalSection unusedAudioLock;
    GxListenerList<Listener> listeners;
    std::unique_ptr<GxPopupController> popupController;

    std::array<std::unique_ptr<GxTrack>, 8> tracks;
    std::unique_ptr<GxPresetManager> presetManager;
    std::unique_ptr<GxSampleManager> sampleManager;
    std::unique_ptr<GxOfflineProcessor> offlineProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxManager)
};
