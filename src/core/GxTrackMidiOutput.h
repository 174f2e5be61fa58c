#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the processor sends each track's notes: the MIDI output slot of each track (a device and a channel). The
    MIDI device manager implements it; the processor holds it by pointer and sends nothing without one, and each
    track holds it to learn its own channel.

    Every function may be called on the audio thread, inside the processor's block, and must neither allocate in
    the steady state nor wait on a lock held across slow work. */
class GxTrackMidiOutput
{
public:
    virtual ~GxTrackMidiOutput() = default;

    /** The channel of the track's output slot as stored, 0..16 (0 and values above 16 are treated by the caller as
        1 and 16). track is 0..7. */
    virtual int getTrackChannel (int track) const = 0;

    /** Sends one block of the track's events, positioned in samples from the block start, to the track's device,
        starting now. sampleRate converts the positions to time. Dropped when the slot has no device. */
    virtual void sendTrackMidi (int track, const juce::MidiBuffer& events, double sampleRate) = 0;

    /** Sends one message at once to the track's device; dropped when the slot has no device. */
    virtual void sendTrackMessageNow (int track, const juce::MidiMessage& message) = 0;

    /** True once after an all-notes-off was requested (the panic command); the request is cleared by the call. */
    virtual bool takeAllNotesOffRequest() = 0;

    /** The note-off that ends noteOn: same channel and note, velocity 0. Real-time safe. */
    static juce::MidiMessage makeNoteOff (const juce::MidiMessage& noteOn)
    {
        const auto channel = noteOn.getChannel(); // 0 for anything that is not a channel message
        const auto status = 0x80 + (channel > 0 ? channel - 1 : 0);
        return juce::MidiMessage (status, noteOn.getRawDataSize() > 1 ? noteOn.getRawData()[1] & 0x7f : 0, 0);
    }
};
