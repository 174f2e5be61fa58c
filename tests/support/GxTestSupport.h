#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop until the condition holds or the time runs out; true when it held.
    Posted calls from other threads arrive while this waits. Message thread only. */
bool gxPumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop until every call posted before this one has been delivered, including those posted from
    real-time code. */
void gxPumpPosted();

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
