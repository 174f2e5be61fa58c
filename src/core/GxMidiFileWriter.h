#pragma once

#include "core/GxTrackBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** Standard MIDI files of the tracks' patterns: the note events of one pass through a track's range, with the swing,
    the density hits and the flam grace notes the track plays, at 960 ticks per quarter note; the tempo event; and
    the file that carries them. Works from the pattern alone and never runs the sequencer. */
class GxMidiFileWriter final
{
public:
    /** The time format of every file written here. */
    static constexpr int ticksPerQuarterNote = 960;

    /** True for a tempo the tick tables can be built from: positive and finite. */
    static bool isUsableTempo (double bpm) noexcept;

    /** Adds the notes of one pass through the track's range to sequence, in ticks from 0 (not rounded), each event
        after the last one whose time is not later than its own; sequence is not cleared. A range whose start lies
        after its end adds nothing.

        channel is the output slot's channel as stored: 0 is read as 1, above 16 as 16. bpm turns the flam delays
        into ticks; a tempo that is not usable adds nothing. Each note ends one tick before the track's next hit, so
        the notes of a track never overlap; a flam whose main hit would not begin before that end is written as the
        sequencer plays it, as the grace hit alone over the whole hit.

        The caller keeps the track from changing meanwhile (a live track's lock). Any thread; allocates. */
    static void addTrackNotes (juce::MidiMessageSequence& sequence, const GxTrackBase& track, int channel, double bpm);

    /** The tempo meta event at time 0: microseconds per quarter note, rounded, kept within the 24 bits the event
        holds. bpm must be usable. */
    static juce::MidiMessage createTempoEvent (double bpm);

    /** Writes sequence as the only track of a file of fileType (0 or 1) at 960 ticks per quarter note, with event
        times rounded to whole ticks and an end-of-track event. The target is replaced only once everything was
        written and flushed; false leaves it as it was. Any thread. */
    [[nodiscard]] static bool write (const juce::File& target, const juce::MidiMessageSequence& sequence, int fileType);

    GxMidiFileWriter() = delete;
};
