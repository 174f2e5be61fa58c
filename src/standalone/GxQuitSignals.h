#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into a call on the message thread, so that a program stopped by its session or by
    Ctrl+C quits the ordinary way and writes its files. The handler only writes a byte into a pipe that the message
    loop watches; the previous handlers come back when the object goes. One instance per process. */
class GxQuitSignals final
{
public:
    explicit GxQuitSignals (std::function<void()> onQuitRequested);
    ~GxQuitSignals();

private:
    std::function<void()> onQuit;
    int pipeEnds[2] { -1, -1 };
    struct SavedHandlers;
    std::unique_ptr<SavedHandlers> saved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuitSignals)
};
