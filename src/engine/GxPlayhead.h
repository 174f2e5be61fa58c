#pragma once

#include "core/GxGlobal.h"
#include "core/GxListenerList.h"
#include "core/GxTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The transport: tempo, running state, whether the host's transport is followed, and the sample clock, with the
    tables that turn each of the twelve step lengths into samples (the rate, tempo and tables are the GxTransport
    the tracks read; only the playhead writes them, tempo only through setTempo).

    The processor owns one playhead and drives its clock: the block procedure advances or copies `position` and,
    while synced, calls setPlaying and setTempo once per block. Every setter takes the processor's callback lock,
    under which the block procedure runs, so a change made on the message thread lands between two blocks. The
    fields that other threads read (the interface, the offline renderer) are atomics; the length tables are written
    only under the callback lock and read by code that holds it or runs on the audio thread. Listeners are called on
    the message thread, at once when the change is made there and posted otherwise. */
class GxPlayhead final : public GxTransport
{
public:
    /** Observes the transport. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The host-sync switch changed; a posted call carries the switch as it is when delivered. */
        virtual void syncToHostChanged (bool /*sync*/) {}
        /** The transport started or stopped; carries the value given to setPlaying, also when posted. */
        virtual void transportChanged (bool /*playing*/) {}
        /** The tempo changed; a posted call carries the tempo as it is when delivered. */
        virtual void tempoChanged (double /*tempo*/) {}
    };

    /** The owner is the audio processor whose callback lock guards every change. Host sync starts on, except in our
        standalone program (see gxIsStandaloneProgram). The length tables stay zero until prepare() or
        ensureLengths() runs. */
    explicit GxPlayhead (juce::AudioProcessor& owner);

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Stores the device sample rate and recomputes the length tables; the processor calls it from prepareToPlay,
        before the first block. A rate that is not positive and finite keeps the previous one. Takes the callback
        lock. */
    void prepare (double newSampleRate);

    /** Works the length tables out at the current rate when nothing has prepared them yet, as when no audio device
        runs; prepared tables stay as they are. Takes the callback lock. */
    void ensureLengths();

    /** Follows the host's transport and tempo, or not. Unchanged: nothing happens and nobody is told. Any thread;
        takes the callback lock, and tells the listeners once it is let go. */
    void setSyncToHost (bool sync);

    /** Starts or stops the transport. A start while not synced rewinds `position` to 0, even when the transport is
        already running; only a change of the running state is told. Any thread (the audio
        thread at each block while synced); takes the callback lock, and tells the listeners once it is let go. */
    void setPlaying (bool play);

    /** Sets the tempo in beats per minute and recomputes the length tables. While not synced the position is
        rescaled to the same musical position at the new tempo. An unchanged tempo, or one that is not positive and
        finite (a host that reports none sends 0), changes nothing and is not told. Any thread (the audio thread at
        each block while synced); takes the callback lock, and tells the listeners once it is let go. */
    void setTempo (double bpm);

    /** An audio export is running; written and read by the offline renderer only. */
    std::atomic<bool> rendering { false };

    /** Sample position of the first sample of the current block; may be negative when a host reports a position
        before zero. Written by the audio thread (and by the setters) under the callback lock; read from any
        thread. */
    std::atomic<juce::int64> position { 0 };

    /** Samples per whole note: 240 / tempo × sampleRate. Written under the callback lock only. */
    double wholeNoteLength = 0.0;

    /** The owner, whose callback lock guards every change. */
    juce::AudioProcessor& processor;

    /** Follow the host's transport and tempo; changed only through setSyncToHost. */
    std::atomic<bool> syncToHost;
    /** The transport runs; changed only through setPlaying. */
    std::atomic<bool> playing { false };

private:
    // Caller holds the callback lock.
    void computeLengths() noexcept;

    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPlayhead)
};
