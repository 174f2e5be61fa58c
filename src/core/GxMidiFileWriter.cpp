#include "core/GxMidiFileWriter.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// The largest value the three data bytes of a tempo event hold.
constexpr double slowestTempoEventValue = 0xFFFFFF;

void addNote (juce::MidiMessageSequence& sequence, int channel, int note, int velocity, double onTick, double offTick)
{
    sequence.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity).withTimeStamp (onTick));
    sequence.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0).withTimeStamp (offTick));
}

/** One step's note as it is written at every hit: its pitch, its velocities and its flam in ticks. */
struct MidiFileStepNote
{
    int channel, note, velocity, graceVelocity;
    double flamTicks;
};

// The notes of one hit from t, hitTicks long: the main note, or the grace note before it as the flam asks. Returns
// where the next hit begins.
double addHitNotes (juce::MidiMessageSequence& sequence, const MidiFileStepNote& n, double t, double hitTicks)
{
    const auto nextHit = t + hitTicks;

    if (n.flamTicks <= 0.0)
    {
        addNote (sequence, n.channel, n.note, n.velocity, t, nextHit - 1.0);
    }
    else if (n.flamTicks < hitTicks)
    {
        // A note ends one tick before the next one begins, but never before it begins itself: a main hit
        // less than a tick before the next hit, or a grace note of less than a tick, lasts no time at all.
        const auto mainTick = t + n.flamTicks;
        addNote (sequence, n.channel, n.note, n.graceVelocity, t, std::max (t, mainTick - 1.0));
        addNote (sequence, n.channel, n.note, n.velocity, mainTick, std::max (mainTick, nextHit - 1.0));
    }
    else
    {
        // The main hit would fall at or after the next hit and start after its own end, leaving it sounding
        // on. The sequencer never plays such a main hit either: only the grace hit sounds.
        addNote (sequence, n.channel, n.note, n.graceVelocity, t, nextHit - 1.0);
    }

    return nextHit;
}
} // namespace

bool GxMidiFileWriter::isUsableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0;
}

void GxMidiFileWriter::addTrackNotes (juce::MidiMessageSequence& sequence, const GxTrackBase& track, int channel,
                                      double bpm)
{
    if (! isUsableTempo (bpm) || track.range.start > track.range.end)
        return;

    const auto lengthIndex = juce::jlimit (0, GxGlobal::numNoteLengths - 1, (int) track.activeQuantization);
    // A whole note is four quarter notes and a pair is two steps.
    const auto pairTicks = GxGlobal::noteFactors[(size_t) lengthIndex] * 8.0 * ticksPerQuarterNote;
    const auto midiChannel = juce::jlimit (1, 16, channel);

    // A second holds bpm / 60 quarter notes: 16 x bpm ticks. This is the flam's share of a pair at the playhead's
    // lengths, without needing those lengths to have been computed yet.
    const auto ticksPerMillisecond = 0.001 * bpm / 60.0 * ticksPerQuarterNote;

    // Times must never run backwards, whatever a stray shuffle value left in swing.
    auto share = std::isfinite (track.swing) ? juce::jlimit (0.0, 1.0, track.swing) : 0.5;
    auto t = 0.0;
    const auto lastStep = std::min ((int) track.range.end, GxTrackBase::numSteps - 1);

    for (int s = track.range.start; s <= lastStep; ++s, share = 1.0 - share)
    {
        const auto& step = track.steps[(size_t) s];
        const auto stepTicks = pairTicks * share;

        if (! step.active)
        {
            t += stepTicks;
            continue;
        }

        const int hits = GxGlobal::densityValues[(size_t) std::min ((int) step.density, GxGlobal::numDensities - 1)];
        const auto hitTicks = stepTicks / hits;
        const MidiFileStepNote stepNote { midiChannel, step.pitch & 0x7F, std::min ((int) step.volume, 127),
                                          std::min (step.volume >> (track.flamHalfVelocity ? 1 : 0), 127),
                                          step.flam * ticksPerMillisecond };

        for (int hit = 0; hit < hits; ++hit)
            t = addHitNotes (sequence, stepNote, t, hitTicks);
    }
}

juce::MidiMessage GxMidiFileWriter::createTempoEvent (double bpm)
{
    jassert (isUsableTempo (bpm));

    // Below about 3.58 BPM the microseconds no longer fit the event's 24 bits; cutting off the top bits would
    // write a much faster tempo.
    const auto microsecondsPerQuarterNote = juce::jlimit (1.0, slowestTempoEventValue, std::round (60000000.0 / bpm));
    return juce::MidiMessage::tempoMetaEvent ((int) microsecondsPerQuarterNote).withTimeStamp (0.0);
}

bool GxMidiFileWriter::write (const juce::File& target, const juce::MidiMessageSequence& sequence, int fileType)
{
    jassert (fileType == 0 || fileType == 1);

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (sequence);

    return GxSafeFile::write (target, [&] (juce::OutputStream& out) { return midiFile.writeTo (out, fileType); });
}
