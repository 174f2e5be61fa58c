#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into a call on the message thread, so that a program stopped by its session or by
    Ctrl+C quits the ordinary way and writes its files.

    The handlers are process-wide and stay for the life of the process: install() puts them in place at the very
    start, before the message loop or anything else exists, and from then on a signal never ends the process by
    itself. The handler only writes a byte into a pipe. An instance watches that pipe from the message loop, so a
    signal that came before the instance existed (during start-up) is carried out as soon as the loop runs; a signal
    that comes after it has gone (during shutdown) is ignored. One instance at a time. */
class GxQuitSignals final
{
public:
    /** Installs the handlers and unblocks both signals for this thread (a parent may have blocked them). Only
        async-signal-safe system calls: fit for a static initialiser. Later calls do nothing. Returns false when the
        pipe could not be made; the signals then keep their previous handling. */
    static bool install();

    /** Calls install(), then has the message loop call onQuitRequested once for each burst of signals, including
        those that arrived before. Message thread. */
    explicit GxQuitSignals (std::function<void()> onQuitRequested);

    /** Stops watching; the handlers stay, so a later signal is swallowed. */
    ~GxQuitSignals();

private:
    std::function<void()> onQuit;
    int watchedFd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuitSignals)
};
