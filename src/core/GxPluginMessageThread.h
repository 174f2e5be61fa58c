#pragma once

#include <cstdint>

/** The message thread that JUCE runs for a plug-in whose host does not drive an event loop of its own (on Linux,
    while no editor is open). That thread looks for messages a thousand times a second, sleeping a millisecond in
    between, which alone costs more than everything else of an idle instance. Given timer slack, the kernel lets each
    of those sleeps run on by up to that much, so the thread wakes about fifty times a second instead; a message then
    waits at most that long longer (about two blocks of 512 frames at 48 kHz), while no editor shows anything: with an
    editor open the host drives the loop instead.

    Leaves every other thread alone: a standalone program's or a JUCE host's message thread sleeps in the kernel
    until there is work. */
class GxPluginMessageThread final
{
public:
    /** How long each sleep of the thread may run on, in nanoseconds. */
    static constexpr std::uint64_t timerSlackNs = 20'000'000;

    /** Gives the calling thread its timer slack if it is JUCE's plug-in message thread; whether it was. Message
        thread. */
    static bool relaxIfJuceOwned();

    /** Posts relaxIfJuceOwned() to the message thread, whichever thread runs it now (JUCE starts a new one when a
        host stops driving the loop). Any thread but a real-time one. */
    static void relaxLater();
};
