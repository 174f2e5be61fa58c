#pragma once

#include <juce_core/juce_core.h>

/** What the interface may ask of the program that owns the MIDI input devices: whether an input is on and to turn
    it on or off. The standalone program implements it; the plug-in has none, as its host owns the inputs.
    Message thread only. */
class GxMidiInputSwitch
{
public:
    virtual ~GxMidiInputSwitch() = default;

    /** True while the input with that identifier delivers its messages to the engine. */
    virtual bool isMidiInputEnabled (const juce::String& identifier) const = 0;

    /** Turns the input with that identifier on or off; an identifier of no present input changes nothing. The
        engine receives each message of an enabled input once. */
    virtual void setMidiInputEnabled (const juce::String& identifier, bool enabled) = 0;
};
