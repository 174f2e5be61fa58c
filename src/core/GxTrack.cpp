#include "core/GxTrack.h"

#include "core/GxMidiFileWriter.h"
#include "core/GxRealtimeCallQueue.h"
#include "core/GxSafeFile.h"
#include "core/GxTrackHost.h"
#include "core/GxTrackMidiOutput.h"
#include "core/GxTransport.h"

#include <cmath>
#include <limits>

namespace
{
bool runsOnMessageThread()
{
    // Without a message manager there is no message thread, and the listener list calls at once as well.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}
} // namespace

//==============================================================================
class GxTrack::PreviewNotifier final
{
public:
    explicit PreviewNotifier (GxTrack& trackToNotify) : track (trackToNotify) {}

    /** Any thread but the message thread; never blocks for long and never allocates. */
    void push (bool on) noexcept
    {
        {
            // The fifo has one writer: should a second thread ever audition, it waits here for a few instructions.
            const juce::SpinLock::ScopedLockType sl (writeLock);
            const auto scope = fifo.write (1);

            if (scope.blockSize1 > 0)
                flags[(size_t) scope.startIndex1] = on;
        }

        GxRealtimeCallQueue::postOnce (deliveryQueued, aliveToken, [this] { deliverPending(); });
    }

    /** Message thread. Taken one at a time, so a listener that auditions from inside its callback neither sees
        an entry twice nor overtakes an older one. */
    void deliverPending()
    {
        for (;;)
        {
            bool on = false;
            {
                const auto scope = fifo.read (1);
                if (scope.blockSize1 == 0)
                    return;

                on = flags[(size_t) scope.startIndex1];
            }

            track.listeners.call ([this, on] (Listener& l) { l.previewChanged (track.index, on); });
        }
    }

private:
    static constexpr int capacity = 64;

    GxTrack& track;
    juce::SpinLock writeLock;
    juce::AbstractFifo fifo { capacity };
    std::array<bool, capacity> flags {};
    std::atomic<bool> deliveryQueued { false };
    // Deliveries still queued when the track goes find it expired and touch nothing.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewNotifier)
};

GxTrack::GxTrack (GxTrackHost& managerToUse, juce::AudioFormatManager& formatManagerToUse, juce::uint8 trackIndex,
                  GxTransport& playheadToUse, GxTrackMidiOutput* midiManagerToUse)
    : GxTrackBase (playheadToUse),
      manager (managerToUse),
      formatManager (formatManagerToUse),
      index (trackIndex),
      sample (formatManagerToUse, trackIndex, this, &managerToUse),
      midiManager (midiManagerToUse),
      // The dice seeds its own random source from the clock and the track index, then resets itself.
      dice (managerToUse, trackIndex, criticalSection),
      assignedMidiInputNote (GxGlobal::defaultAssignedMidiInputNoteByTrack[(size_t) juce::jmin (
          (int) trackIndex, GxGlobal::numTracks - 1)])
{
    jassert (trackIndex < GxGlobal::numTracks);

    sample.reset();
    sampleSource = &sample;
    previewNotifier = std::make_unique<PreviewNotifier> (*this);

    // The MIDI edition's steps start on the track's own note rather than the template's middle C.
    if constexpr (GxGlobal::isMidiEdition)
        reset();
}

GxTrack::~GxTrack()
{
    // Gone first, not in member order, where the listener list it calls would go before it: from here on a delivery
    // still queued on the real-time call queue finds the notifier's alive token expired and touches nothing.
    previewNotifier.reset();
}

//==============================================================================
void GxTrack::keepRunningStep (const GxTrackRange& newRange)
{
    if (! started)
        return;

    // The sequencer plays newStart + ((stepNumber mod length) + length + stepOffset) mod length; this offset makes
    // that formula give the sounding step for the step number in play, so playback continues from there.
    const auto newLength = (juce::uint64) newRange.getLength();
    stepOffset = (juce::int16) ((int) currentStep - ((int) newRange.start + (int) (lastStepNumber % newLength)));
}

void GxTrack::setRange (const GxTrackRange& newRange, bool force)
{
    if ((! force && lockTrack) || ! isValidRange (newRange))
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (range == newRange)
            return;

        keepRunningStep (newRange);
        range = newRange;
    }

    tell (Told::range);
}

void GxTrack::setRangeStart (juce::uint8 start, bool notify)
{
    if (lockTrack)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (start == range.start || start > range.end)
            return;

        keepRunningStep ({ start, range.end });
        range.start = start;
    }

    if (notify)
        tell (Told::range);
}

void GxTrack::setRangeEnd (juce::uint8 end, bool notify)
{
    if (lockTrack || end >= numSteps)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (end == range.end || end < range.start)
            return;

        keepRunningStep ({ range.start, end });
        range.end = end;
    }

    if (notify)
        tell (Told::range);
}

void GxTrack::setQuantization (GxNoteLength newQuantization, bool notify)
{
    // The step length indexes the playhead's tables; a number cast from outside must not run past them.
    if (lockTrack || (int) newQuantization >= GxGlobal::numNoteLengths)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (newQuantization == quantization)
            return;

        quantization = newQuantization;
        activeQuantization = newQuantization;
    }

    if (notify)
        tell (Told::quantization);
}

void GxTrack::setShuffle (double newShuffle)
{
    if (lockTrack)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (newShuffle == shuffle)
            return;

        shuffle = newShuffle;
        swing = 0.5 + newShuffle / 400.0;
    }

    tell (Told::shuffle);
}

void GxTrack::setVolume (float newVolume, bool notify)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (newVolume == volume)
            return;

        volume = newVolume;
    }

    if (notify)
        tell (Told::volume);
}

void GxTrack::setPan (juce::int8 newPan, bool notify)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (newPan == pan)
            return;

        pan = newPan;
    }

    if (notify)
        notifyPanChanged (newPan);
}

void GxTrack::setDelay (double milliseconds)
{
    // Truncating a value outside the int range (or not a number) is undefined behaviour.
    if (! std::isfinite (milliseconds) || milliseconds <= (double) std::numeric_limits<int>::min() - 1.0
        || milliseconds >= (double) std::numeric_limits<int>::max() + 1.0)
        return;

    if (milliseconds == (double) delay.load())
        return;

    // The processor's callback lock rather than the track's: no block runs while the delay changes.
    manager.withAudioLock ([this, milliseconds] { delay = (int) milliseconds; });
    tell (Told::delay);
}

void GxTrack::setTune (int semitones)
{
    // The sample slot's parameter lock also guards the transposition.
    if (sample.lockParams)
        return;

    {
        const juce::ScopedLock sl (criticalSection);

        if (semitones == tune)
            return;

        tune = semitones;
    }

    tell (Told::transpose);
}

void GxTrack::loadSample (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // Counted even when it changes nothing: the file asked for now is what the track should hold, whatever a draw
    // begun earlier finds.
    sample.markSet();

    // A pipe or device named like a sample would hold the loading job in its open for good.
    if (path.isEmpty() || ! GxSafeFile::isRegularFile (file))
    {
        sample.reportMissingFile (path);
        return;
    }

    // Checked before anything is faded: the same file again must not disturb the hit that is sounding.
    if (sample.loaded && sample.getFilePath() == path)
        return;

    if (sample.loaded && sample.sounding)
    {
        // The slot is about to go silent at once: the voice's next 16 samples become a tail that the audio thread
        // mixes in at its next block head, faded out so that the cut does not click.
        const juce::ScopedLock sl (criticalSection);

        if (voice != nullptr && tailBuffer.getNumChannels() > 0 && tailBuffer.hasBeenCleared())
        {
            voice->getNextAudioBlock (juce::AudioSourceChannelInfo (&tailBuffer, 0, tailLength),
                                      sample.numChannels == 1);

            for (int channel = 0; channel < tailBuffer.getNumChannels(); ++channel)
                tailBuffer.applyGainRamp (channel, 0, tailLength, 1.0f, 0.0f);

            tailPosition = 0;
        }

        // The old hit ends here, before the slot is emptied: the audio thread must neither play on past the tail
        // nor what the resampler has read ahead.
        stopVoice();
    }

    sample.clearFile();
    sample.loadFile (file);
}

void GxTrack::loadAwaitedSample()
{
    // The MIDI edition keeps a document's file without ever playing it.
    if constexpr (! GxGlobal::isMidiEdition)
        sample.retryAwaitedFile();
}

//==============================================================================
void GxTrack::setAssignedMidiInputNote (juce::uint8 note)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (! storeAssignedMidiInputNote (note))
            return;
    }

    tell (Told::assignedMidiInputNote);
}

bool GxTrack::storeAssignedMidiInputNote (juce::uint8 note)
{
    constexpr int highestNote = 127;
    const auto requested = juce::jmin ((int) note, highestNote);
    const auto previous = (int) assignedMidiInputNote.load();

    if (requested == previous)
        return false;

    // The other tracks' notes are atomics: read without their locks, so no two track locks are ever held together.
    const auto isTaken = [this] (int candidate)
    {
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            if (t != (int) index && (int) manager.getTrack (t).assignedMidiInputNote.load() == candidate)
                return true;

        return false;
    };

    const auto direction = requested == highestNote ? -1 : requested == 0 ? 1 : (requested >= previous ? 1 : -1);

    // Eight tracks among 128 notes: one of the two directions always finds a free note.
    auto found = requested;
    while (found >= 0 && found <= highestNote && isTaken (found))
        found += direction;

    if (found < 0 || found > highestNote)
    {
        found = requested;
        while (isTaken (found))
            found -= direction;
    }

    assignedMidiInputNote = (juce::uint8) found;
    return true;
}

void GxTrack::setPreviewed (bool on, juce::uint8 note, juce::uint8 velocity)
{
    // Note and velocity go first: the audio thread reads them once it sees the request.
    previewNote = juce::jmin (note, (juce::uint8) 127);
    previewVelocity = on ? juce::jmin (velocity, (juce::uint8) 127) : (juce::uint8) 0;
    previewRequested = on;
    previewStopRequested = ! on;

    if (! runsOnMessageThread())
    {
        previewNotifier->push (on);
        return;
    }

    // What the audio thread left waiting is older than this call and is told first.
    previewNotifier->deliverPending();
    listeners.call ([this, on] (Listener& l) { l.previewChanged (index, on); });
}

void GxTrack::setLinearGroupActive (bool on)
{
    {
        const juce::ScopedLock sl (criticalSection);
        linearGroupActive = on;
    }

    tell (Told::linearGroup);
}

//==============================================================================
void GxTrack::setSolo (bool on, bool notify)
{
    bool clearsMute = false;
    {
        const juce::ScopedLock sl (criticalSection);

        if (on == solo)
            return;

        // Mute goes first: the audio thread reads both without the lock and must never see both on.
        clearsMute = on && mute;
        if (clearsMute)
            mute = false;

        solo = on;
    }

    if (notify)
        tell (Told::solo);

    if (clearsMute)
        tell (Told::mute);
}

void GxTrack::setMute (bool on, bool notify)
{
    bool clearsSolo = false;
    {
        const juce::ScopedLock sl (criticalSection);

        if (on == mute)
            return;

        clearsSolo = on && solo;
        if (clearsSolo)
            solo = false;

        mute = on;
    }

    if (notify)
        tell (Told::mute);

    if (clearsSolo)
        tell (Told::solo);
}

void GxTrack::setLockTrack (bool on)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (on == lockTrack)
            return;

        lockTrack = on;
    }

    tell (Told::lockTrack);
}

void GxTrack::setLockStepsModeActive (bool on)
{
    {
        const juce::ScopedLock sl (criticalSection);

        if (on == lockStepsModeActive)
            return;

        lockStepsModeActive = on;
    }

    tell (Told::lockStepsMode);
}

void GxTrack::notifyPanChanged (juce::int8 newPan)
{
    if (batchDepth.load() > 0)
    {
        heldNotifications.fetch_or (bitOf (Told::pan));
        return;
    }

    // A posted call carries the pan of this change, not the one stored when it arrives.
    listeners.call ([this, newPan] (Listener& l) { l.panChanged (index, (double) newPan); });
}

//==============================================================================
juce::uint32 GxTrack::bitOf (Told kind) noexcept
{
    return juce::uint32 (1) << (int) kind;
}

void GxTrack::tell (Told kind)
{
    // While a batch is open the change is only marked: the batch tells it once, after its locks are let go.
    if (batchDepth.load() > 0)
    {
        heldNotifications.fetch_or (bitOf (kind));
        return;
    }

    announce (kind);
}

void GxTrack::announce (Told kind)
{
    // Every call reads the value the track holds when it is delivered.
    if (kind <= Told::transpose)
        announceSetting (kind);
    else if (kind <= Told::assignedMidiInputNote)
        announceSwitch (kind);
    else
        announceMode (kind);
}

void GxTrack::announceSetting (Told kind)
{
    if (kind == Told::pattern)
        listeners.call ([] (Listener& l) { l.patternChanged(); });
    else if (kind == Told::range)
        // A copy taken under the lock: a host thread loading a state may be writing the range meanwhile.
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, readLocked (range)); });
    else if (kind == Told::quantization)
        listeners.call ([this] (Listener& l) { l.quantizationChanged (index, readLocked (quantization)); });
    else if (kind == Told::shuffle)
        listeners.call ([this] (Listener& l) { l.shuffleChanged (index, readLocked (shuffle)); });
    else if (kind == Told::volume)
        listeners.call ([this] (Listener& l) { l.volumeChanged (index, (double) readLocked (volume)); });
    else if (kind == Told::pan)
        listeners.call ([this] (Listener& l) { l.panChanged (index, (double) readLocked (pan)); });
    else if (kind == Told::delay)
        listeners.call ([this] (Listener& l) { l.delayChanged (index, (double) delay.load()); });
    else if (kind == Told::transpose)
        listeners.call ([this] (Listener& l) { l.transposeChanged (index, readLocked (tune)); });
}

void GxTrack::announceSwitch (Told kind)
{
    if (kind == Told::solo)
        listeners.call ([this] (Listener& l) { l.soloChanged (index, solo.load()); });
    else if (kind == Told::mute)
        listeners.call ([this] (Listener& l) { l.muteChanged (index, mute.load()); });
    else if (kind == Told::lockTrack)
        listeners.call ([this] (Listener& l) { l.lockTrackChanged (index, lockTrack.load()); });
    else if (kind == Told::linearGroup)
        listeners.call ([this] (Listener& l) { l.linearGroupActiveChanged (index, linearGroupActive.load()); });
    else if (kind == Told::lockStepsMode)
        listeners.call ([this] (Listener& l)
                        { l.lockStepsModeActiveChanged (index, readLocked (lockStepsModeActive)); });
    else if (kind == Told::assignedMidiInputNote)
        listeners.call ([this] (Listener& l) { l.assignedMidiInputNoteChanged (index, assignedMidiInputNote.load()); });
}

void GxTrack::announceMode (Told kind)
{
    if (kind == Told::infinity)
    {
        listeners.call ([this] (Listener& l) { l.infinityChanged (index, readLocked (infinity)); });
    }
    else if (kind == Told::infinityTimes)
    {
        listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, readLocked (infinityTimes)); });
    }
    else if (kind == Told::disintegrationCounter)
    {
        listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, readLocked (disintegrationCounter)); });
    }
    else if (kind == Told::disintegration)
    {
        listeners.call ([this] (Listener& l) { l.disintegrationActiveChanged (readLocked (disintegrationActive)); });
        listeners.call ([this] (Listener& l) { l.infinityChanged (index, readLocked (disintegrationActive)); });
    }
    else if (kind == Told::temporarilyRandom)
    {
        listeners.call ([this] (Listener& l) { l.temporarilyRandomChanged (readLocked (temporarilyRandom)); });
    }
}

void GxTrack::deliverHeldNotifications()
{
    const auto held = heldNotifications.exchange (0);
    const auto stepsHeld = heldSteps.exchange (0);
    const auto wasHeld = [held] (Told kind) { return (held & bitOf (kind)) != 0; };

    // A rewritten pattern covers its single steps.
    if (wasHeld (Told::pattern))
        announce (Told::pattern);
    else
        for (juce::uint8 step = 0; step < numSteps; ++step)
            if ((stepsHeld >> step) & 1u)
                notifyStepChanged (step);

    for (const auto kind :
         { Told::range, Told::solo, Told::mute, Told::lockTrack, Told::linearGroup, Told::quantization, Told::shuffle,
           Told::delay, Told::transpose, Told::assignedMidiInputNote, Told::volume, Told::pan, Told::infinity,
           Told::disintegration, Told::lockStepsMode, Told::temporarilyRandom })
        if (wasHeld (kind))
            announce (kind);

    // The infinity controls show the count in force: the disintegration length while disintegration is on.
    if (wasHeld (Told::infinityTimes) || wasHeld (Told::disintegrationCounter))
        announce (readLocked (disintegrationActive) ? Told::disintegrationCounter : Told::infinityTimes);
}

GxTrack::NotificationBatch::NotificationBatch (GxTrack& trackToHold) : track (trackToHold)
{
    ++track.batchDepth;
}

GxTrack::NotificationBatch::~NotificationBatch()
{
    if (--track.batchDepth == 0)
        track.deliverHeldNotifications();
}

//==============================================================================
bool GxTrack::isEmpty() const
{
    return std::none_of (steps.begin(), steps.end(), [] (const Step& s) { return s.active; });
}

void GxTrack::getMidiMessageSequence (juce::MidiMessageSequence& sequence)
{
    const juce::ScopedLock sl (criticalSection);
    GxMidiFileWriter::addTrackNotes (sequence, *this, getMidiOutputChannel(), playhead.tempo.load());
}

int GxTrack::getMidiOutputChannel() const
{
    // Without output slots the channel is unset, which the MIDI writers read as channel 1.
    return midiManager != nullptr ? midiManager->getTrackChannel (index) : 0;
}

// The sequencer indexes the pattern with every step of the range, so a range must lie inside the 32 steps.
bool GxTrack::isValidRange (const GxTrackRange& r) noexcept
{
    return r.start <= r.end && r.end < numSteps;
}
