#include "core/GxTrack.h"

#include "core/GxTrackHost.h"

#include <algorithm>
#include <random>
#include <utility>

namespace
{
// The shuffles of disintegration and remixing run on a minimal-standard engine seeded from one draw of the track's
// own random source: the draw taken as unsigned, modulo 2^31 - 1, with 0 (which the engine cannot leave) as 1.
std::uint_fast32_t minimalStandardSeed (int draw)
{
    const auto seed = (std::uint_fast32_t) ((juce::uint32) draw % 2147483647u);
    return seed == 0 ? 1u : seed;
}
} // namespace

void GxTrack::setTemporarilyRandom (bool on, bool notify)
{
    if (lockTrack || dice.lockSteps)
        return;

    if (on)
    {
        {
            const juce::ScopedLock sl (criticalSection);

            // A second switch-on must not save the random pattern over the user's own.
            if (! temporarilyRandom)
                std::copy_n (steps.begin(), stepsInUse (manager), temporaryBackup.begin());

            temporarilyRandom = true;
        }

        // Outside the lock: Smart generation reads a preset file, and the audio thread waits on this lock.
        randomizeAll (true);
    }
    else
    {
        {
            const juce::ScopedLock sl (criticalSection);

            // Nothing was saved since the mode last ended (infinity may end it without restoring): the backup is
            // old.
            if (! temporarilyRandom)
                return;

            std::copy_n (temporaryBackup.begin(), stepsInUse (manager), steps.begin());
            temporarilyRandom = false;
        }

        tell (Told::pattern);
    }

    if (notify)
        tell (Told::temporarilyRandom);
}

//==============================================================================
void GxTrack::setInfinity (bool on, bool notify)
{
    if (! on && readLocked (disintegrationActive))
        setDisintegrationActive (false);

    {
        const juce::ScopedLock sl (criticalSection);

        if (on == infinity)
            return;

        infinity = on;

        if (on)
            infinityCount = 0;
    }

    if (notify)
        tell (Told::infinity);
}

void GxTrack::setInfinityTimes (juce::uint8 times, bool notify)
{
    {
        const juce::ScopedLock sl (criticalSection);

        infinityTimes = times;

        if (disintegrationActive)
            disintegrationCountdown = (juce::uint8) (disintegrationCounter + 1);
    }

    if (notify)
        tell (Told::infinityTimes);
}

void GxTrack::setDisintegrationActive (bool on)
{
    if (on)
    {
        // A running disintegration ends completely, with all it tells, before the new one starts.
        if (readLocked (disintegrationActive))
            setDisintegrationActive (false);

        {
            const juce::ScopedLock sl (criticalSection);

            // Silently: the infinity listeners hear the disintegration state below instead.
            infinity = false;
            disintegrationActive = true;
            disintegrationCountdown = (juce::uint8) (disintegrationCounter + 1);
        }

        tell (Told::disintegrationCounter);
    }
    else
    {
        {
            const juce::ScopedLock sl (criticalSection);

            // The countdown is rearmed as setInfinityTimes does while disintegration is still on.
            if (disintegrationActive)
                disintegrationCountdown = (juce::uint8) (disintegrationCounter + 1);

            disintegrationActive = false;
        }

        // Announces infinityTimes again, which the infinity listeners showed the counter in place of.
        tell (Told::infinityTimes);
    }

    tell (Told::disintegration);
}

void GxTrack::setDisintegrationCounter (juce::uint8 counter)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (! disintegrationActive)
            return;

        disintegrationCounter = counter;
        disintegrationCountdown = (juce::uint8) (counter + 1);
    }

    tell (Told::disintegrationCounter);
}

void GxTrack::runLoopStartActions()
{
    const juce::ScopedLock sl (criticalSection);
    const auto length = juce::jmin ((int) manager.sequenceLength.load(), (int) numSteps);

    if (disintegrationActive)
    {
        // A counter of 0 arms the countdown at 1, and a countdown of 0 would wrap: both end the pattern now rather
        // than divide by zero below.
        disintegrationCountdown = (juce::uint8) juce::jmax (0, (int) disintegrationCountdown - 1);

        if (disintegrationCountdown <= 1)
        {
            for (int k = 0; k < length; ++k)
                setStepActive ((juce::uint8) k, false);

            disintegrationActive = false;
            tell (Told::disintegration);
            tell (Told::infinityTimes);
        }
        else
        {
            // A fixed array: this runs on the audio thread.
            std::array<juce::uint8, numSteps> candidates {};
            int count = 0;

            for (int k = 0; k < length; ++k)
                if (steps[(size_t) k].active && ! steps[(size_t) k].lock)
                    candidates[(size_t) count++] = (juce::uint8) k;

            std::minstd_rand engine (minimalStandardSeed (random.nextInt()));

            for (int p = 0; p < count - 1; ++p)
            {
                const auto q = std::uniform_int_distribution<int> (0, count - 1 - p) (engine);
                if (q != 0)
                    std::swap (candidates[(size_t) p], candidates[(size_t) (p + q)]);
            }

            const auto toRemove = count / (int) disintegrationCountdown;
            for (int k = 0; k < toRemove; ++k)
                setStepActive (candidates[(size_t) k], false);
        }
    }

    if (infinity)
    {
        infinityCount = (juce::uint8) juce::jmin (255, infinityCount + 1);

        if (infinityCount >= infinityTimes)
        {
            randomizeAll (true);
            infinityCount = 0;

            // Told only when it changes: at one pass per loop an unchanged mode would post at every loop start.
            if (std::exchange (temporarilyRandom, false))
                tell (Told::temporarilyRandom);
        }
    }
}
