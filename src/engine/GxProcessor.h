#pragma once

#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

class GxTrack;
class GxTrackMidiOutput;

/** The audio processor: owns the transport and the engine, and its processBlock is the sequencer.

    Once per block it follows the host's transport (while synced) or runs its own clock, renders the sample preview
    player, and works through the eight tracks in index order: the step clock finds, sample by sample, where steps,
    density sub-hits and flam hits fall and starts the track's voice there, the track's MIDI notes are written at
    their sample positions, the loop-start actions run, and the mute/solo gain, track volume and pan are applied
    before the track is metered and mixed into the main output and into its own output. Each track's notes then go
    to its MIDI output slot.

    A stopped engine costs next to nothing: once a block has found every track at rest (stopped, its voice rung out,
    no note to end, no fade or audition left), the blocks after it leave the tracks alone for as long as the
    transport stands and no audition is asked for. They still clear the output, pass the MIDI on, handle the input
    and what waits for the host, and run the clock. What changed on a track meanwhile is taken up by the first block
    that walks it again, before it plays.

    Outputs: bus 0 "Output" carries the main mix, buses 1..8 "Track 1".."Track 8" each carry one track without the
    master volume. Every bus is stereo when created; mono is accepted on each, and the track buses may be disabled.

    What the interface reads while blocks run is atomic: the master and track peaks, each track's playingStep and
    recordStep. None of it is announced: the interface polls. The only notifications raised inside a block are the
    rare ones of the called model operations (transport and tempo changes while synced, the loop-start actions);
    they are posted to the message thread. */
class GxProcessor final : public juce::AudioProcessor
{
public:
    /** Declares the nine buses and builds the playhead, then the engine. Never blocks, opens a device or shows
        anything: plug-in tooling constructs processors at build time. */
    GxProcessor();
    ~GxProcessor() override;

    //==============================================================================
    /** "Trommix 3". */
    const juce::String getName() const override;

    /** Sets the playhead's sample rate, prepares the tracks and the preview player and sizes every buffer, so that
        blocks of up to samplesPerBlock samples run without allocating. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    /** Ends the notes still sounding: their note-offs go to the devices at once and, for the tracks that reach the
        host, into the next block. Nothing else changes. Any thread; takes the callback lock. */
    void reset() override;

    using juce::AudioProcessor::processBlock;
    /** The sequencer; audio thread, under the callback lock. The outgoing MIDI is the incoming MIDI without
        system-exclusive messages. A block longer than the prepared size is rendered too (its buffers grow once). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    using juce::AudioProcessor::processBlockBypassed;
    /** Silence, and the incoming MIDI passed on untouched; the sequencer stands still and the notes that were
        sounding end at the block's first sample. Audio thread, under the callback lock. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Every output bus mono or stereo; the track buses may also be disabled, the main bus not. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** A new GxEditor for this processor. Message thread. Defined with the editor, as the engine does not include
        the interface. */
    juce::AudioProcessorEditor* createEditor() override;
    /** False only in a build without the interface. */
    bool hasEditor() const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** Empty, but "Untitled" in the LV2 build, whose description lists the program as a preset by this name. */
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    /** The whole engine as a state document under the root "Quellafonic.Trommix3_State", in the framework's
        binary XML wrapper. Ends a running preset audition first. Any thread the host uses. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Applies a chunk written by getStateInformation; a chunk that does not parse, is nested absurdly deep or has
        another root tag is ignored. A "v" of 257 and above is read as version 1. Any thread the host uses. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Where the tracks' notes go: the engine's MIDI output slots from construction on; null sends them nowhere.
        The object is not owned and must outlive its use here: set it to null before destroying it. Any thread;
        takes the callback lock. */
    void setTrackMidiOutput (GxTrackMidiOutput* output);

private:
    /** Taken by the destructor where the host destroys the plug-in off the message thread, and let go only once the
        engine has gone: declared before it, it is destroyed after it. */
    std::optional<juce::MessageManagerLock> teardownHold;

public:
    //==============================================================================
    /** The transport; constructed before the engine. */
    GxPlayhead playhead;
    /** The engine; its tracks are sequenced here. */
    GxManager manager;

    /** Peak magnitude of main-output channels 0 and 1 after the master volume, over the last block. Written by the
        audio thread, read by the meters. */
    std::atomic<float> masterPeakLeft { 0.0f };
    std::atomic<float> masterPeakRight { 0.0f };

    /** The least peak that a meter shows; the manager tells outputStartedSounding when any peak reaches it after a
        block where none did. */
    static constexpr float audibleLevel = 0.01f;

private:
    struct TrackHooks;

    static BusesProperties makeBuses();

    // Where a bus's channels lie in the block's buffer; no channels when the bus is disabled.
    struct BusChannels
    {
        int first = 0;
        int count = 0;
    };

    // The framework calls this whenever the layout of the buses changes; blocks then find the buses here instead of
    // asking the framework once per track.
    void processorLayoutsChanged() override;
    void updateBusChannels() noexcept;
    /** The channels of bus in buffer, none when the buffer lacks them. */
    int busChannelCount (const juce::AudioBuffer<float>& buffer, int bus) const noexcept;
    juce::AudioBuffer<float> busBuffer (juce::AudioBuffer<float>& buffer, int bus) const noexcept;

    void ensureBlockCapacity (int numSamples);
    void followHostTransport();
    // Whether this block can leave the tracks alone: they came to rest, the transport stands and no audition waits.
    bool canTracksRest() const noexcept;
    // The eight tracks in index order, each rendered, mixed and its notes sent; notes whether all came to rest.
    void processTracks (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int offset, int numSamples,
                        juce::int64 blockPosition);
    // True when the track came to rest in this block: the next blocks would find nothing to do for it while the
    // transport stands.
    bool processTrack (GxTrack& track, juce::AudioBuffer<float>& buffer, int offset, int numSamples,
                       juce::int64 blockPosition, bool anySolo);
    // Of a track whose block wrote only zeros: whether nothing of it can sound or send until it is started or
    // auditioned. Under the track's lock.
    static bool isAtRest (const GxTrack& track) noexcept;

public:
    // Which gain stages a track's block goes through; the mixing steps beside the processor read it too.
    struct TrackGains
    {
        bool sounded = false;      // the voice or a tail wrote something but zeros
        bool loaded = false;       // the track has a file
        bool mute = false;         // the mute/solo gain applies
        bool fadeOut = false;      // the block fades out (transport stop or audition end)
        bool volumeAndPan = false; // the track volume and pan apply (not while auditioning)
    };

private:
    // The steps of processTrack: the voice and its hits over the region, then what the end of the block leaves to
    // the gain stages.
    void renderTrackVoice (GxTrack& track, const juce::AudioSourceChannelInfo& region, bool loaded, bool playing,
                           juce::int64 regionPosition);
    TrackGains endTrackBlock (GxTrack& track, bool loaded, bool playing, juce::int64 blockPosition, int offset,
                              int numSamples);

    // The gain stages, metering and mixing of one track's block, in one pass over its samples.
    void applyGainsAndMix (GxTrack& track, const TrackGains& stages, juce::AudioBuffer<float>& buffer, int offset,
                           int numSamples);
    void stopTrack (GxTrack& track, juce::MidiBuffer& events, int offset, int numSamples);
    void updatePlayingStep (GxTrack& track, juce::int64 blockPosition);
    void passMidiThrough (juce::MidiBuffer& midi);
    void renderPreview (juce::AudioBuffer<float>& buffer, int offset, int numSamples);
    void applyMasterVolume (juce::AudioBuffer<float>& buffer);
    void tellWhenOutputStartsSounding (bool tracksRest);
    void sendTrackMidi (int trackIndex);
    void sendAllNotesOffIfRequested (juce::MidiBuffer& midi, int numSamples);

    // The host's share of the tracks' MIDI (the MIDI edition's): what waits for the block's first sample, then each
    // routed track's events.
    void beginHostMidi (juce::MidiBuffer& midi);
    void copyTrackMidiToHost (int trackIndex, juce::MidiBuffer& midi, int numSamples) const;
    void endSoundingNotes();
    void addEndedNotes (juce::MidiBuffer& midi);
    static bool reachesHost (juce::uint8 route, int trackIndex) noexcept;
    int getTrackChannel (int trackIndex) const;
    bool isPresetAuditionRunning() const;
    /** In JUCE's LV2 wrapper: has every parameter's value sent to the host with the next block. */
    void announceValuesToLv2Host();

    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> trackBuffer;
    juce::AudioBuffer<float> monoBuffer;
    juce::MidiBuffer midiScratch;
    std::array<juce::MidiBuffer, GxGlobal::numTracks> trackMidi;
    float lastMasterVolume = 1.0f;
    bool outputWasSounding = false; // audio thread
    // Whether anything was added to the main bus in this block: a block that added nothing leaves the host's buffer
    // as cleared as it found it, so an idle instance does not rewrite its outputs at every block.
    bool mainBusWritten = false;
    // The preview player renders from its start until the block after it stopped, which fades it out.
    bool previewRendering = false;
    // The last block that walked the tracks found each at rest; audio thread. False until a block after prepareToPlay
    // has looked.
    bool tracksAtRest = false;
    // Tracks that blocks left alone since they were last walked; audio thread.
    std::array<bool, GxGlobal::numTracks> restedTracks {};
    std::array<BusChannels, GxGlobal::numTracks + 1> busChannels {};
    // Channels of all buses together: a block with another number of channels finds its buses anew.
    int busChannelsTotal = -1;

    GxTrackMidiOutput* midiOutput = nullptr;
    int preparedBlockSize = 0;

    // The route the host last got notes by, so that a change ends the notes of the tracks that leave it however
    // many changes came between two blocks.
    juce::uint8 hostRoute = GxMidiManager::outputTrackAll;
    // Note-offs of notes ended outside a block, for the host's next block with samples; under the callback lock.
    std::array<juce::MidiMessage, GxGlobal::numTracks> endedNotes;
    std::array<bool, GxGlobal::numTracks> endedNotePending {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxProcessor)
};
