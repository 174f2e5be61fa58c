#pragma once

#include "core/GxGlobal.h"

#include <juce_core/juce_core.h>

#include <array>

class GxPlayhead;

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
    explicit GxTrackBase (GxPlayhead& playhead);
    virtual ~GxTrackBase() = default;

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

    /** Reads the older "Steps" element: one child element per step, with the attributes "active", "density",
        "flam", "volume", "pan" and "lock"; the step pitch is left as it is. Nothing changes when the element is
        null or its number of children differs from length (a length above 32 is read as 32). Values are clamped
        into their fields' ranges as in deserializePattern_V2. */
    static void deserializePattern_V1 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length);

    //==============================================================================
    /** Transport and step-length tables. */
    GxPlayhead& playhead;

    // The sample source and the resampling voice join here with the sample voice.

    /** The pattern. */
    Pattern steps{};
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

    // The fade-out tail buffer of the previous voice joins here with the sample voice.

    /** Read position in the fade-out tail; 16 means nothing is left to play. */
    juce::int64 tailPosition = 16;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackBase)
};
