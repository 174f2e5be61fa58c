#pragma once

#include "core/GxDice.h"
#include "core/GxGlobal.h"
#include "core/GxTrackBase.h"

#include <juce_core/juce_core.h>

#include <memory>

class GxTrack;

/** The randomiser's algorithms behind GxTrack's and GxDice's generation operations: Pure, Remix and Smart
    generation of whole patterns, the per-parameter randomisers and the dice's step sequences.

    Everything that may run on the audio thread (the infinity re-roll calls GxTrack::randomizeAll there) works in
    fixed-size buffers and never allocates. Smart generation reads a preset file, so it happens on the message
    thread only: called on any other thread, Smart generation remixes the pattern instead (and, like Remix, leaves
    it alone while the dice's steps lock is on).

    Smart generation reads and parses the preset before it takes the track's critical section and writes the
    pattern under it, so the audio thread never waits for the disk; a caller that holds the critical section around
    the call gives that up.

    Draws: Pure generation and the per-parameter randomisers use the dice's random source, Remix and the choice of
    a smart preset the track's own. Both are drawn from under the track's critical section. */
class GxPatternGenerator final
{
public:
    using Pattern = GxTrackBase::Pattern;

    GxPatternGenerator() = delete;

    /** See GxTrack::randomizeAll. */
    static void randomizeAll (GxTrack& track, bool notify);
    /** See GxTrack::randomizePattern. */
    static void randomizePattern (GxTrack& track, Pattern& pattern);
    /** See GxTrack::remixPattern. */
    static void remixPattern (GxTrack& track, Pattern& pattern);
    /** The per-parameter randomisers of GxTrack; mode names the parameter. */
    static void randomizeParameter (GxTrack& track, GxSequencerMode mode, bool notify);

    /** See GxDice::getStepsSequence. */
    static void getStepsSequence (GxDice& dice, GxDice::StepFlags& out, bool linearGroup);
    /** See GxDice::getDensitySequence. */
    static void getDensitySequence (GxDice& dice, GxDice::StepValues& out);
    /** See GxDice::getFlamSequence. */
    static void getFlamSequence (GxDice& dice, GxDice::StepValues& out);

    /** True where a smart preset may be read from disk: on the message thread, or anywhere in a program without an
        event loop (which runs on one thread). */
    static bool canReadPresets();

private:
    static void remix (GxTrack& track, Pattern& pattern);
    static void pure (GxTrack& track, Pattern& pattern);
    static std::unique_ptr<juce::XmlElement> readSmartPreset (GxTrack& track);
    static void applySmartPreset (const GxTrack& track, Pattern& pattern, const juce::XmlElement& document);
    static void restartDisintegration (GxTrack& track);
    // Draws one step parameter into the unlocked steps in use; the caller holds the track's lock.
    static void storeRandomParameter (GxTrack& track, GxSequencerMode mode);
};
