#pragma once

#include "core/GxTrackHost.h"

#include <juce_core/juce_core.h>

namespace juce
{
class AudioFormatManager;
}

/** What the preset and sample libraries need of the engine beyond what the tracks need: its state document and its
    transport. The engine's manager implements it. */
class GxLibraryHost : public GxTrackHost
{
public:
    /** Writes the engine into root (whose tag is the caller's); with preset set, only what a preset holds. Message
        thread. */
    virtual void saveStateToXml (juce::XmlElement* root, bool preset) = 0;

    /** Applies a document written by saveStateToXml. Any thread. */
    virtual void loadStateFromXml (juce::XmlElement* root, bool preset) = 0;

    /** True while the transport runs. Any thread. */
    virtual bool isTransportPlaying() const noexcept = 0;

    /** Starts or stops the transport. Any thread; takes the audio lock. */
    virtual void setTransportPlaying (bool play) = 0;

    /** Every audio format the engine opens. */
    virtual juce::AudioFormatManager& getFormatManager() noexcept = 0;

protected:
    GxLibraryHost() = default;
    ~GxLibraryHost() override = default;
};
