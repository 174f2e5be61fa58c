/*
 * Edits a track's step pattern, from single values to whole-pattern work such as shifting, erasing
 * and copying, and passes the dice functions on to GxPatternGenerator. The setters for one step
 * value go through editStep, which checks the locks, changes the step under criticalSection and
 * announces it through notifyStepChanged after its own hold on the lock ends. Whole-pattern
 * functions follow the same order: write under the lock, then tell. Resetting, erasing, copying
 * and shifting reach only as far as the host's sequence length, while loadPattern replaces the
 * entire pattern.
 */
#include "core/GxTrack.h"

#include "core/GxPatternGenerator.h"
#include "core/GxTrackHost.h"

#include <algorithm>

namespace
{
// The unlocked steps in use form one ring and move one place along it; the locked ones stay pinned, so nothing is
// lost or doubled and a shift the other way undoes this one.
void rotateUnlockedSteps (GxTrackBase::Pattern& steps, int length, bool left) noexcept
{
    // Holds the indices of the unlocked steps in ascending order. With length 4 and step 1 locked
    // it is 0, 2, 3, so a left shift moves step 2 to 0, step 3 to 2 and the old step 0 to 3.
    std::array<juce::uint8, GxTrackBase::numSteps> ring {};
    int count = 0;

    for (int i = 0; i < length; ++i)
        if (! steps[(size_t) i].lock)
            ring[(size_t) count++] = (juce::uint8) i;

    // With no unlocked step, at (count - 1) would index before the ring; with a single one there
    // is nowhere to move.
    if (count < 2)
        return;

    const auto at = [&] (int k) -> GxTrackBase::Step& { return steps[ring[(size_t) k]]; };

    if (left)
    {
        // A copy, not a reference: the first pass of the loop overwrites this place.
        const auto first = at (0);
        for (int k = 0; k < count - 1; ++k)
            at (k) = at (k + 1);
        at (count - 1) = first;
    }
    else
    {
        const auto last = at (count - 1);
        // Runs downwards so that each step is read before its own place is overwritten.
        for (int k = count - 1; k > 0; --k)
            at (k) = at (k - 1);
        at (0) = last;
    }
}
} // namespace

int GxTrack::stepsInUse (const GxTrackHost& manager) noexcept
{
    // The clamp lets the result serve directly as an element count for a Pattern, whatever the
    // host's length holds.
    return juce::jlimit (0, (int) numSteps, (int) manager.sequenceLength.load());
}

//==============================================================================
template <typename Edit>
void GxTrack::editStep (juce::uint8 step, bool respectLocks, Edit&& edit)
{
    // The index is checked even when locks are ignored, because it subscripts the array and later
    // becomes a bit position.
    if (step >= numSteps || (respectLocks && lockTrack))
        return;

    {
        const juce::ScopedLock sl (criticalSection);
        auto& stored = steps[step];

        // The edit reports whether it stored anything; false ends here without a notification. It
        // runs under the lock, so it should stay short.
        if ((respectLocks && stored.lock) || ! edit (stored))
            return;
    }

    notifyStepChanged (step);
}

void GxTrack::notifyStepChanged (juce::uint8 step)
{
    // While a batch is open, changes are collected as one bit per step instead of being told. Step
    // 5 sets bit 5 (value 32), and changing it again leaves the mask as it is, so repeated edits
    // merge.
    if (batchDepth.load() > 0)
    {
        heldSteps.fetch_or (juce::uint32 (1) << step);
        return;
    }

    // The step index is the one value of this callback that a posted call must keep from the moment of the change.
    listeners.call ([this, step] (Listener& l) { l.stepChanged (index, step); });
}

// Also called by runLoopStartActions, which already holds criticalSection; this relies on the lock
// being re-entrant.
void GxTrack::setStepActive (juce::uint8 step, bool active)
{
    editStep (step, true,
              [active] (Step& s)
              {
                  if (s.active == active)
                      return false;
                  s.active = active;
                  return true;
              });
}

void GxTrack::setStepDensity (juce::uint8 step, juce::uint8 density)
{
    // A value outside the dice range is dropped, not clamped, and nothing is told.
    if (! GxGlobal::diceRange[GxSequencerMode::Density].contains (density))
        return;

    editStep (step, true,
              [density] (Step& s)
              {
                  if (s.density == density)
                      return false;
                  s.density = density;
                  return true;
              });
}

void GxTrack::setStepPitch (juce::uint8 step, juce::uint8 pitch)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Pitch].contains (pitch))
        return;

    // No compare here: an unchanged pitch is stored and told as well.
    editStep (step, true,
              [pitch] (Step& s)
              {
                  s.pitch = pitch;
                  return true;
              });
}

void GxTrack::setStepVolume (juce::uint8 step, juce::uint8 stepVolume)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Volume].contains (stepVolume))
        return;

    editStep (step, true,
              [stepVolume] (Step& s)
              {
                  if (s.volume == stepVolume)
                      return false;
                  s.volume = stepVolume;
                  return true;
              });
}

void GxTrack::setStepPan (juce::uint8 step, juce::int8 stepPan)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Pan].contains (stepPan))
        return;

    editStep (step, true,
              [stepPan] (Step& s)
              {
                  if (s.pan == stepPan)
                      return false;
                  s.pan = stepPan;
                  return true;
              });
}

void GxTrack::setStepFlam (juce::uint8 step, juce::uint8 flam)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Flam].contains (flam))
        return;

    editStep (step, true,
              [flam] (Step& s)
              {
                  if (s.flam == flam)
                      return false;
                  s.flam = flam;
                  return true;
              });
}

void GxTrack::setStepLock (juce::uint8 step, bool lock)
{
    // Passes false for respectLocks: otherwise a locked step could never be unlocked through here.
    editStep (step, false,
              [lock] (Step& s)
              {
                  if (s.lock == lock)
                      return false;
                  s.lock = lock;
                  return true;
              });
}

void GxTrack::setStep (juce::uint8 step, const Step& newStep)
{
    // Replaces the whole step including its lock flag, so neither the step's lock nor the track's
    // stops it. The values are stored without the range checks of the single setters.
    editStep (step, false,
              [&newStep] (Step& s)
              {
                  if (s == newStep)
                      return false;
                  s = newStep;
                  return true;
              });
}

//==============================================================================
void GxTrack::reset()
{
    if (lockTrack)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        // Ends the lock-steps mode as well, which is why lockStepsMode is told below alongside the
        // pattern.
        clearStepLocks();

        Step defaults;
        defaults.pitch = GxGlobal::defaultPitch[(size_t) juce::jmin ((int) index, GxGlobal::numTracks - 1)];
        // Step locks do not protect against a reset; steps beyond the sequence length keep their
        // contents.
        std::fill_n (steps.begin(), stepsInUse (manager), defaults);
    }

    tell (Told::lockStepsMode);
    tell (Told::pattern);
}

void GxTrack::resetLockSteps()
{
    {
        const juce::ScopedLock sl (criticalSection);
        clearStepLocks();
    }

    tell (Told::lockStepsMode);
}

// The caller holds criticalSection, as reset and resetLockSteps do, and tells lockStepsMode after
// releasing it.
void GxTrack::clearStepLocks()
{
    lockStepsModeActive = false;
    std::for_each_n (steps.begin(), stepsInUse (manager), [] (Step& s) { s.lock = false; });
}

void GxTrack::erase()
{
    if (lockTrack)
        return;

    {
        const juce::ScopedLock sl (criticalSection);
        // Stays false when all steps in use are locked; the pattern is then unchanged and a
        // sounding hit may ring on.
        auto anyUnlocked = false;

        std::for_each_n (steps.begin(), stepsInUse (manager),
                         [&anyUnlocked] (Step& s)
                         {
                             if (s.lock)
                                 return;

                             s.active = false;
                             anyUnlocked = true;
                         });

        // The audio thread renders under this lock, so the hit ends before its next block.
        if (anyUnlocked)
            sample.sounding = false;
    }

    tell (Told::pattern);
}

void GxTrack::resetStep (juce::uint8 step)
{
    if (lockTrack || step >= numSteps)
        return;

    {
        const juce::ScopedLock sl (criticalSection);
        // Overrides the step's own lock, and uses the plain Step defaults rather than the
        // per-track pitch that reset fills in.
        steps[step] = Step {};
    }

    notifyStepChanged (step);
}

void GxTrack::copyFromOther (const GxTrack* other)
{
    if (other == nullptr)
        return;

    // Taken from this track's host, so steps past the current length keep this track's own
    // contents.
    const auto length = stepsInUse (manager);

    // A copy first, so the two tracks' locks are never held together and no order between them can matter.
    Pattern otherSteps;
    GxTrackRange otherRange;
    GxNoteLength otherQuantization;
    float otherVolume;
    juce::int8 otherPan;
    double otherShuffle;
    int otherDelay;
    {
        const juce::ScopedLock sl (other->criticalSection);
        otherSteps = other->steps;
        otherRange = other->range;
        otherQuantization = other->quantization;
        otherVolume = other->volume;
        otherPan = other->pan;
        otherShuffle = other->shuffle;
        otherDelay = other->delay.load();
    }

    {
        const juce::ScopedLock sl (criticalSection);

        // Whole steps are copied, lock flags included; this track's own locks do not hold them
        // back.
        std::copy_n (otherSteps.begin(), length, steps.begin());

        // The other track's range lies inside the 32 steps; a playing track carries on from its sounding step.
        if (isValidRange (otherRange))
        {
            // Must come before the assignment below, while the old range is still in place next to
            // the new one.
            keepRunningStep (otherRange);
            range = otherRange;
        }

        quantization = otherQuantization;
        activeQuantization = otherQuantization;
        volume = otherVolume;
        pan = otherPan;
        shuffle = otherShuffle;
        // Swing is derived from shuffle and must change with it: shuffle 0 gives 0.5, shuffle 100
        // gives 0.75.
        swing = 0.5 + otherShuffle / 400.0;
    }

    // The audio thread takes the callback lock before any track lock, so it is taken here with no track lock held.
    manager.withAudioLock ([this, otherDelay] { delay = otherDelay; });

    tell (Told::pattern);
    tell (Told::range);
    tell (Told::quantization);
    tell (Told::volume);
    // Passes the copied value along instead of having it read back from the track, where it may
    // have changed since the lock was released.
    notifyPanChanged (otherPan);
    tell (Told::shuffle);
    tell (Told::delay);
}

void GxTrack::shiftLeft()
{
    shift (true);
}

void GxTrack::shiftRight()
{
    shift (false);
}

void GxTrack::shift (bool left)
{
    // Two locks block a shift, the track's and the dice's step lock; locks on single steps only
    // pin those steps.
    if (lockTrack || dice.lockSteps)
        return;

    {
        const juce::ScopedLock sl (criticalSection);
        rotateUnlockedSteps (steps, stepsInUse (manager), left);
    }

    tell (Told::pattern);
}

void GxTrack::loadPattern (const Pattern& pattern)
{
    {
        const juce::ScopedLock sl (criticalSection);
        // Takes the pattern as it stands, with its lock flags and the steps beyond the sequence
        // length, and without asking lockTrack.
        steps = pattern;
    }

    tell (Told::pattern);
}

//==============================================================================
void GxTrack::randomizeAll (bool notify)
{
    // Reached both with criticalSection held, from runLoopStartActions on the audio thread, and
    // without it, from setTemporarilyRandom.
    GxPatternGenerator::randomizeAll (*this, notify);
}

void GxTrack::randomizePattern (Pattern& pattern)
{
    GxPatternGenerator::randomizePattern (*this, pattern);
}

void GxTrack::remixPattern (Pattern& pattern)
{
    GxPatternGenerator::remixPattern (*this, pattern);
}

void GxTrack::randomizeSteps (bool notify)
{
    // This function and the single-parameter ones below differ only in the mode they pass, which
    // selects the step value to randomize.
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Steps, notify);
}

void GxTrack::randomizeDensity (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Density, notify);
}

void GxTrack::randomizePitch (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Pitch, notify);
}

void GxTrack::randomizeVolume (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Volume, notify);
}

void GxTrack::randomizePan (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Pan, notify);
}

void GxTrack::randomizeFlam (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Flam, notify);
}
