#pragma once

#include "core/GxAudioSource.h"
#include "core/GxGlobal.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class GxTransport;
class GxSampleBase;

/** The inclusive range of steps a track loops over; start <= end, both below 32. */
struct GxTrackRange
{
    juce::uint8 start = 0;
    juce::uint8 end = 15;

    /** Number of steps in the range. */
    int getLength() const noexcept { return (int) end - (int) start + 1; }

    bool operator== (const GxTrackRange&) const = default;
};

/** What the live tracks and the offline renderer's tracks share: the pattern, the looped range, the timing and mix
    values, and the playback state of the per-block sequencer.

    The fields are public to the engine. On a live track they are guarded by the track's critical section; the
    audio thread reads them while it holds that lock. */
class GxTrackBase
{
public:
    /** One step of a pattern. Seven one-byte fields, persisted byte for byte in this order. */
    struct Step
    {
        /** The step plays. */
        bool active = false;
        /** Hits per step, 0..5, an index into GxGlobal::densityValues. */
        juce::uint8 density = 0;
        /** MIDI note 0..127; 60 plays the sample at its own pitch. */
        juce::uint8 pitch = 60;
        /** Milliseconds 0..120 from a grace hit on the step time to the main hit; 0 means no grace hit. */
        juce::uint8 flam = 0;
        /** Velocity 0..127. */
        juce::uint8 volume = 100;
        /** Step pan, -50 (left) to 50 (right). */
        juce::int8 pan = 0;
        /** The step is protected from edits and randomisation. */
        bool lock = false;

        bool operator== (const Step&) const = default;
    };

    /** Number of steps in every pattern, whatever the sequence length in use. */
    static constexpr int numSteps = 32;

    /** A whole pattern. */
    using Pattern = std::array<Step, numSteps>;

    /** Starts with 32 default steps, range 0..15, step length 1/16, no shuffle, volume 0.9, centred, no
        transposition. */
    explicit GxTrackBase (GxTransport& playhead);
    /** Deletes the voice without touching the sample slot, which may already be gone. */
    virtual ~GxTrackBase();

    //==============================================================================
    /** Builds a fresh stereo voice over sampleSource, whether or not a file is loaded, and prepares it (and so the
        slot) for blocks of up to samplesPerBlock samples at the playhead's sample rate; sizes the tail to 2 x 16 and
        clears it; tailPosition = 16. Every later file plays through this voice, so the audio thread never builds
        one. Allocates: call it while no block runs. */
    virtual void prepareToPlay (int samplesPerBlock);

    /** Releases and deletes the voice (which releases the slot) and frees the tail. While no block runs. */
    virtual void releaseResources();

    /** The check at the head of a track's block: when the slot is loaded but not prepared (a file arrived after it
        was emptied), prepares the slot for the existing voice, flushes the voice and clears the tail. Allocates
        nothing; does nothing without a voice. True when it did something. Audio thread, under the track's lock. */
    bool rebuildVoiceIfNeeded();

    /** Starts a hit of the sample at buffer position info.startSample + startOffset, which lies in info's range;
        positionOffset output samples late. The pitch is the current step's (or note for an audition), moved by
        tune; the gain is the step volume's level law (its volume shifted right by one bit when half), or
        velocity / 127 for an audition; the pan is the step pan / 50, or centre for an audition. A hit that meets
        a sounding one crossfades with it over 16 samples; what of the crossfade falls after the block is finished
        by continueDeclick at the next block's head. Renders the new hit up to the end of info's range. Does
        nothing when the slot is not loaded or there is no voice.

        Audio thread (or render thread), under the track's lock; allocates nothing. */
    void setupAndStartPlayer (const juce::AudioSourceChannelInfo& info, unsigned startOffset,
                              juce::uint64 positionOffset, bool half, bool audition, juce::uint8 note,
                              juce::uint8 velocity);

    /** Renders the voice into info's range (writing it), with the hit's gain and pan; a mono sample comes out on
        both channels. Silent when no hit sounds. Audio thread (or render thread), under the track's lock. */
    void renderVoice (const juce::AudioSourceChannelInfo& info);

    /** Opens a block in which the voice renders each stretch between hits once, instead of the whole block first and
        again from every hit on. Until endBlock, continueDeclick and setupAndStartPlayer take this region and leave
        the rendering to whoever needs it next: the following hit or endBlock. withVoice: the voice plays into the
        region (renderVoice would be called); otherwise it stays as the caller cleared it, but for crossfade tails.
        The region must be clear. Audio thread (or render thread), under the track's lock; allocates nothing. */
    void beginBlock (const juce::AudioSourceChannelInfo& region, bool withVoice);

    /** Renders what the block opened by beginBlock still lacks and closes it. True when anything but silence may
        have been written into the region; false when it holds only zeros. */
    bool endBlock();

    /** At the head of a block, after renderVoice: when a crossfade began less than 16 samples before the end of
        the previous block (tailPosition <= 15), fades the new hit the rest of the way in and adds the rest of the
        old hit's tail, then tailPosition += 16. Otherwise nothing. Call it for every block, loaded or not: a tail
        left by a file change is played out here. Audio thread (or render thread), under the track's lock. */
    void continueDeclick (const juce::AudioSourceChannelInfo& info);

    /** Ends the sounding hit: clears sounding, moves the read position to the end of the file and flushes the
        voice. Silent from the next request on. Audio thread, under the track's lock. */
    void stopVoice();

    /** The level law of a step volume v (0..127): 10^(dB / 20) with dB = (v - 127) * 24 / 127, and silence at
        -24 dB and below (v = 0). */
    static float gainForStepVolume (int stepVolume) noexcept;

    /** Length of the de-click crossfade and of the tail, in samples. */
    static constexpr int tailLength = 16;

    //==============================================================================
    /** Appends to element a text node holding steps 0 .. length-1 in JUCE's base-64 form ("<byte count>.<data>"),
        seven bytes a step. A length above 32 writes the 32 steps; a length of 0 writes an empty blob. A null element
        is ignored. */
    static void serializePattern_V2 (const Pattern& steps, juce::XmlElement* element, juce::uint8 length);

    /** Reads a blob written by serializePattern_V2 from element's text into steps 0 .. length-1, seven bytes a
        step, stopping when the bytes run out (a last incomplete step takes only its leading bytes). Steps not
        reached keep their content.

        Documents come from outside, so: a length above 32 is read as 32; a value outside its field's range is
        clamped into it (active and lock 0/1, density 0..5, pitch 0..127, flam 0..120, volume 0..127, pan -50..50);
        text that is not a well-formed blob (a count that is not a plain number, a character count that does not
        match it, a character outside JUCE's base-64 alphabet) changes nothing. A null element, an empty text and a
        length of 0 change nothing either. */
    static void deserializePattern_V2 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length);

    /** deserializePattern_V2 in two halves, so that a live track decodes with no lock held and only copies under
        its lock: the first decodes the element's blob text (false, blob untouched, when there is none or it is not
        a blob) and allocates; the second writes decoded bytes into the steps and never allocates. */
    [[nodiscard]] static bool decodePatternBlob (const juce::XmlElement* element, juce::MemoryBlock& blob);
    static void applyPatternBlob (Pattern& steps, const juce::MemoryBlock& blob, juce::uint8 length) noexcept;

    /** Reads the older "Steps" element: one child element per step, with the attributes "active", "density",
        "flam", "volume", "pan" and "lock"; the step pitch is left as it is. Nothing changes when the element is
        null or its number of children differs from length (a length above 32 is read as 32). Values are clamped
        into their fields' ranges as in deserializePattern_V2. */
    static void deserializePattern_V1 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length);

    //==============================================================================
    /** Transport and step-length tables. */
    GxTransport& playhead;

    /** The slot the voice plays; a live track points it at its own sample, a render copy at its copy. Not owned. */
    GxSampleBase* sampleSource = nullptr;

    /** True when the slot holds decoded audio. Lock-free; any thread. */
    bool hasLoadedSample() const noexcept;
    /** The resampling voice, built by prepareToPlay; null before it and after releaseResources. */
    std::unique_ptr<GxAudioSource> voice;

    /** The pattern. */
    Pattern steps {};
    /** Looped steps. */
    GxTrackRange range;
    /** Step length chosen by the user. */
    GxNoteLength quantization = GxNoteLength::Sixteenth;
    /** Shuffle amount 0..100 as the controls set it. */
    double shuffle = 0.0;
    /** Share of a step pair given to its first step: 0.5 + shuffle / 400. The audio path reads this, not
        shuffle. */
    double swing = 0.5;
    /** Linear track gain. */
    float volume = 0.9f;
    /** Track pan, -50..50. */
    juce::int8 pan = 0;
    /** Transposition of the sample in semitones. */
    int tune = 0;
    /** Grace hits of flam steps play at half velocity. */
    bool flamHalfVelocity = true;
    /** Block size in samples, set when playback is prepared. */
    int blockSize = 0;

    /** Playback state of the per-block sequencer; audio thread (or render thread), under the track's lock. */
    bool started = false;
    juce::uint8 currentStep = 0;
    double lastPhase = 0.0;
    juce::uint64 lastStepNumber = 0;
    /** The step length the step clock plays with; follows quantization at the first step of the range. */
    GxNoteLength activeQuantization = GxNoteLength::Sixteenth;
    /** Rotation added when a step number is mapped into the range; keeps the running step in place when the range
        changes while playing. Back to 0 whenever the clock runs on a track that is not started. */
    juce::int16 stepOffset = 0;
    /** The pair boundary a first step snapped onto, until the clock reaches it; negative when none. The few
        samples before the boundary count as the boundary, so the snapped step does not begin a second time. */
    double snapTarget = -1.0;

    //==============================================================================
    /** What the live sequencer adds to the step clock: MIDI notes, loop-start actions and auditions. A render copy
        passes no hooks. Called synchronously from runStepClock, on its thread and under the track's lock; an
        implementation must not block, and must not allocate except in loopStarted. */
    class SequencerHooks
    {
    public:
        virtual ~SequencerHooks() = default;

        /** An audition runs on the track: step starts and density sub-hits stay silent, flam hits still sound.
            Asked once per runStepClock call. */
        virtual bool isAuditioning() { return false; }

        /** A hit begins at bufferPosition: the note still sounding, if any, ends there. */
        virtual void endNote (int /*bufferPosition*/) {}

        /** A hit of the step begins at bufferPosition, after endNote at the same position. half: a grace hit of a
            flam step, whose velocity is the step's volume shifted right by one bit. */
        virtual void startNote (int /*bufferPosition*/, const Step& /*step*/, bool /*half*/) {}

        /** The first step of the range begins on a track that was already started (not at the very first step).
            Runs before that step plays, so a pattern rewritten here sounds from this step on. */
        virtual void loopStarted() {}
    };

    /** The step clock, shared by the live tracks and the offline renderer's copies.

        Runs once per sample of region, in order; the region's first sample lies at the absolute transport position
        firstPosition, each further one a sample later. For each sample it finds step starts, density sub-hits and
        flam grace hits, moves currentStep through the range (copying quantization into activeQuantization at the
        range's first step), starts the voice for each hit at that sample, late by the time already passed since
        the hit was due, and tells the hooks (null: none).

        - Pairs of steps are pairLength[activeQuantization] samples long; swing gives the first step of a pair its
          share. A tie between the two steps goes to the first.
        - A track that is not started plays its first step only when the clock lands on that step's beginning (a
          position less than 0.001 of a pair before a pair boundary snaps onto it); otherwise it waits for the next
          step start. The first step start sets started.
        - A step of density d has densityValues[d] hits; the first is the step start. A flam of f ms adds a full
          velocity hit f ms into each subdivision (measured against the unswung step length), and the subdivision's
          own hit then plays at half velocity (flamHalfVelocity).

        Call it only while the transport runs; stopping (clearing started) is the caller's. Does nothing while the
        playhead's length tables are not positive and finite. Caller holds the track's lock; audio or render thread;
        allocates nothing itself. */
    void runStepClock (juce::int64 firstPosition, const juce::AudioSourceChannelInfo& region,
                       SequencerHooks* hooks = nullptr);

    /** Lengths in samples the step clock plays with: a pair of steps, and one step without swing. */
    struct ClockLengths
    {
        double pair = 0.0;
        double step = 0.0;
    };

    /** A live track reads the playhead's tables for activeQuantization, so a tempo change applies at once; a render
        copy keeps the lengths it was made with. Read by runStepClock at every sample. */
    virtual ClockLengths getClockLengths() const noexcept;

    /** The last 16 samples of the previous hit, faded out, waiting to be mixed under the new hit; two channels
        once prepared. Audio thread, under the track's lock. */
    juce::AudioBuffer<float> tailBuffer;

    /** Read position in the fade-out tail; 16 means nothing is left to play. */
    juce::int64 tailPosition = 16;

private:
    // The region the voice renders into: rendered up to renderedTo, and, while deferred, the rest follows when a hit
    // or endBlock needs it.
    struct VoiceBlock
    {
        juce::AudioBuffer<float>* buffer = nullptr;
        int start = 0, end = 0, renderedTo = 0;
        bool withVoice = false;
        bool deferred = false;
        bool sounded = false;
    };

    // A crossfade step still to be applied once the voice has rendered its samples: a gain ramp over
    // [start, start + count), then tail samples from tailFrom on added there.
    struct PendingCrossfade
    {
        bool active = false;
        int start = 0, count = 0;
        float from = 1.0f, to = 1.0f;
        bool ramp = false;
        int tailFrom = 0;
        bool clearTail = false;
    };

    // setupAndStartPlayer's steps. What the earlier hit rendered from the new hit's start on (e samples of the
    // block, diff of them left in it) becomes the faded tail, completed from the voice.
    void makeTailOfEarlierHit (const juce::AudioBuffer<float>& buffer, int hitStart, int e, int diff);
    // Sets the slot to play the hit from its region's start; returns the resampling ratio.
    double startSampleForHit (GxSampleBase& sample, int hitNote, juce::uint64 positionOffset);
    // The voice's gain and pan for the current step or an audition.
    void setHitLevels (bool half, bool audition, juce::uint8 velocity);

    // Takes info as the block, unless one is open; outside a block, info is taken as rendered already.
    void useBlock (const juce::AudioSourceChannelInfo& info);
    // The voice renders the block up to position, and a pending crossfade that is then complete is applied.
    void renderUpTo (int position);
    void applyCrossfade();

    VoiceBlock voiceBlock;
    PendingCrossfade crossfade;

    // Where an absolute position lies on the step clock.
    struct ClockPoint
    {
        // Position in pairs of steps, after the snap of a first step.
        double pairs = 0.0;
        // Steps since the timeline's start; even for the first step of a pair.
        juce::uint64 stepNumber = 0;
        // The step's share of its pair, and how far into the step the position lies, 0..1.
        double share = 0.0;
        double phase = 0.0;
    };

    // Finds position x on a grid of pairs `pair` samples long, whose first steps take the share s. A track that is
    // not started snaps a position less than 0.001 of a pair before a pair boundary onto it, and remembers the
    // boundary until the clock reaches it.
    ClockPoint locateOnClock (juce::int64 x, double pair, double s);

    // A step begins at sample i of region: moves currentStep on, runs the loop start and plays the step.
    void beginStep (const juce::AudioSourceChannelInfo& region, int i, const ClockPoint& point, double pair,
                    SequencerHooks* hooks, bool auditioning);

    // Inside a step, sample i of region may bring a density sub-hit or a flam hit.
    void playHitsInsideStep (const juce::AudioSourceChannelInfo& region, int i, const ClockPoint& point,
                             const ClockLengths& lengths, double sampleRate, SequencerHooks* hooks, bool auditioning);

    // A stretch of the clock that a full look found quiet: the samples after the look up to `until` bring nothing, as
    // long as the lengths, the shuffle, the sample rate and the current step are those it was found with. It carries
    // over into the next block when that block goes on from `lastLocated`, the sample lastPhase was taken at.
    struct QuietStretch
    {
        juce::int64 until = 0;
        juce::int64 lastLocated = -1;
        bool valid = false;
        ClockLengths lengths;
        double swing = 0.0;
        double sampleRate = 0.0;
        juce::uint8 step = 0;
        Step stepValues;
    };

    QuietStretch quietStretch;

    // runStepClock's steps: whether the stretch found in the block before goes on into this one, the place on the
    // clock the next sample is compared with, and a new stretch after a full look at x.
    bool quietStretchGoesOn (juce::int64 firstPosition, double s, double sampleRate) const;
    void rememberClockPlace (juce::int64 x, const ClockPoint& point) noexcept;
    void findQuietStretch (juce::int64 x, const ClockPoint& point, const ClockLengths& lengths, double s,
                           double sampleRate);

    // How many samples after position x certainly bring no step start, sub-hit or flam hit; 0 when unsure.
    juce::int64 countQuietSamples (juce::int64 x, double pairIndex, bool secondOfPair, double phase, double pair,
                                   double unswungStep, double sampleRate) const;

    // Starts the voice for one hit of the step clock.
    void startHit (const juce::AudioSourceChannelInfo& region, int index, juce::uint64 positionOffset, bool half);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackBase)
};
