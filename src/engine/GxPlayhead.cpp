#include "engine/GxPlayhead.h"

#include "core/GxHosting.h"

#include <cmath>

GxPlayhead::GxPlayhead (juce::AudioProcessor& owner) : processor (owner), syncToHost (! gxIsStandaloneProgram())
{}

void GxPlayhead::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (processor.getCallbackLock());

    // The rate comes from the device or the host; a broken one would make every length meaningless.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    computeLengths();
}

void GxPlayhead::ensureLengths()
{
    const juce::ScopedLock sl (processor.getCallbackLock());

    if (wholeNoteLength <= 0.0)
        computeLengths();
}

void GxPlayhead::setSyncToHost (bool sync)
{
    {
        const juce::ScopedLock sl (processor.getCallbackLock());

        if (sync == syncToHost.load())
            return;

        syncToHost = sync;
    }

    listeners.call ([this] (Listener& l) { l.syncToHostChanged (syncToHost.load()); });
}

void GxPlayhead::setPlaying (bool play)
{
    {
        const juce::ScopedLock sl (processor.getCallbackLock());

        // Without a host the tracks must begin at their first step, so every start rewinds, running or not.
        if (play && ! syncToHost.load())
            position = 0;

        if (play == playing.load())
            return;

        playing = play;
        computeLengths();
    }

    listeners.call ([play] (Listener& l) { l.transportChanged (play); });
}

void GxPlayhead::setTempo (double bpm)
{
    // A tempo of zero, below zero or not finite would make every length infinite or NaN. Hosts that report no
    // tempo send 0, so the last good tempo stays in force.
    if (! (bpm > 0.0 && std::isfinite (bpm)))
        return;

    {
        const juce::ScopedLock sl (processor.getCallbackLock());

        const auto oldTempo = tempo.load();

        if (bpm == oldTempo)
            return;

        if (! syncToHost.load())
        {
            // The same number of beats at the new tempo; a synced position comes from the host at the next block.
            // Limited so that an extreme ratio cannot overflow the sample counter.
            const auto rescaled = std::floor ((double) position.load() * oldTempo / bpm);
            position = (juce::int64) juce::jlimit (-9.0e18, 9.0e18, rescaled);
        }

        tempo = bpm;
        computeLengths();
    }

    listeners.call ([this] (Listener& l) { l.tempoChanged (tempo.load()); });
}

void GxPlayhead::computeLengths() noexcept
{
    wholeNoteLength = 240.0 / tempo.load() * sampleRate.load();

    for (size_t i = 0; i < noteLength.size(); ++i)
    {
        noteLength[i] = wholeNoteLength * GxGlobal::noteFactors[i];
        pairLength[i] = 2.0 * noteLength[i];
    }
}
