#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop until the condition holds or the time runs out; true when it held.
    Posted calls from other threads arrive while this waits. Message thread only. */
bool gxPumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000);

/** Runs the message loop until every call posted before this one has been delivered, including those posted from
    real-time code. */
void gxPumpPosted();

/** For a test of state a process holds once for good (a thread that runs until the end, a one-time installation),
    which the tests run before it in the same process may have changed already. Returns true in a copy of the test
    program that runs only the current test, with a home of its own: there the test goes on. Anywhere else it starts
    that copy, waits for it and reports its failures (or its skip) as the current test's, then returns false: the test
    returns at once, leaving this process's state as it found it.

        if (! gxRunsInProcessOfItsOwn())
            return;

    Message thread only. */
bool gxRunsInProcessOfItsOwn();

/** Writes a short silent mono WAV file (44.1 kHz, 16 bit), creating its folder; false when it could not be
    written. */
bool gxWriteSilentWav (const juce::File& file, int numSamples = 441);

/** A fresh folder for one test, deleted with its contents when the object goes. */
class GxTempFolder final
{
public:
    GxTempFolder();
    ~GxTempFolder();

    const juce::File& getFile() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (GxTempFolder)
};
