#pragma once

#include "core/GxGlobal.h"

#include <array>
#include <atomic>

/** What the tracks read of the transport: the device rate, the tempo, the tables that turn each of the twelve step
    lengths into samples, and the sample clock of an audio export.

    The engine's playhead derives from it and is the only writer; tracks hold it by reference, so a tempo change
    reaches them at once without the core knowing who drives the clock. The tables are written only under the
    processor's callback lock and read by code that holds it or runs on the audio thread. */
class GxTransport
{
public:
    /** Device sample rate in Hz; written under the callback lock, read from any thread. */
    std::atomic<double> sampleRate { 44100.0 };

    /** Samples per step, by GxNoteLength. Written under the callback lock only. */
    std::array<double, GxGlobal::numNoteLengths> noteLength {};
    /** Samples per pair of steps (the unit over which swing applies), by GxNoteLength. Written under the callback
        lock only. */
    std::array<double, GxGlobal::numNoteLengths> pairLength {};

    /** Beats per minute; always positive and finite. */
    std::atomic<double> tempo { 120.0 };

    /** Sample position of the next export block, written by the render thread; separate from the live clock. */
    std::atomic<juce::int64> renderPosition { 0 };

protected:
    GxTransport() = default;
    ~GxTransport() = default;

    JUCE_DECLARE_NON_COPYABLE (GxTransport)
};
