#include "core/GxTrack.h"

#include "core/GxMidiFileWriter.h"
#include "core/GxPatternGenerator.h"
#include "core/GxStorage.h"
#include "core/GxTrackControls.h"
#include "core/GxTrackHost.h"
#include "core/GxTrackMidiOutput.h"
#include "core/GxTransport.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <utility>

namespace
{
// The shuffles of disintegration and remixing run on a minimal-standard engine seeded from one draw of the track's
// own random source: the draw taken as unsigned, modulo 2^31 - 1, with 0 (which the engine cannot leave) as 1.
std::uint_fast32_t minimalStandardSeed (int draw)
{
    const auto seed = (std::uint_fast32_t) ((juce::uint32) draw % 2147483647u);
    return seed == 0 ? 1u : seed;
}

// The sequencer indexes the pattern with every step of the range, so a range must lie inside the 32 steps.
bool isValidRange (const GxTrackRange& r) noexcept
{
    return r.start <= r.end && r.end < GxTrackBase::numSteps;
}

int stepsInUse (const GxTrackHost& manager) noexcept
{
    return juce::jlimit (0, (int) GxTrackBase::numSteps, (int) manager.sequenceLength.load());
}

// The unlocked steps in use form one ring and move one place along it; the locked ones stay pinned, so nothing is
// lost or doubled and a shift the other way undoes this one.
void rotateUnlockedSteps (GxTrackBase::Pattern& steps, int length, bool left) noexcept
{
    std::array<juce::uint8, GxTrackBase::numSteps> ring {};
    int count = 0;

    for (int i = 0; i < length; ++i)
        if (! steps[(size_t) i].lock)
            ring[(size_t) count++] = (juce::uint8) i;

    if (count < 2)
        return;

    const auto at = [&] (int k) -> GxTrackBase::Step& { return steps[ring[(size_t) k]]; };

    if (left)
    {
        const auto first = at (0);
        for (int k = 0; k < count - 1; ++k)
            at (k) = at (k + 1);
        at (count - 1) = first;
    }
    else
    {
        const auto last = at (count - 1);
        for (int k = count - 1; k > 0; --k)
            at (k) = at (k - 1);
        at (0) = last;
    }
}

bool runsOnMessageThread()
{
    // Without a message manager there is no message thread, and the listener list calls at once as well.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}
} // namespace

//==============================================================================
class GxTrack::PreviewNotifier final : private juce::Timer
{
public:
    explicit PreviewNotifier (GxTrack& trackToNotify) : track (trackToNotify)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimerHz (30);
    }

    ~PreviewNotifier() override { stopTimer(); }

    /** Any thread but the message thread; never blocks for long and never allocates. */
    void push (bool on) noexcept
    {
        // The fifo has one writer: should a second thread ever audition, it waits here for a few instructions.
        const juce::SpinLock::ScopedLockType sl (writeLock);
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
            flags[(size_t) scope.startIndex1] = on;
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
    void timerCallback() override { deliverPending(); }

    static constexpr int capacity = 64;

    GxTrack& track;
    juce::SpinLock writeLock;
    juce::AbstractFifo fifo { capacity };
    std::array<bool, capacity> flags {};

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
      dice (managerToUse, trackIndex),
      assignedMidiInputNote (GxGlobal::defaultAssignedMidiInputNoteByTrack[(size_t) juce::jmin (
          (int) trackIndex, GxGlobal::numTracks - 1)])
{
    jassert (trackIndex < GxGlobal::numTracks);

    sample.reset();
    sampleSource = &sample;
    previewNotifier = std::make_unique<PreviewNotifier> (*this);
}

GxTrack::~GxTrack()
{
    // Its timer reads the listener list, which goes before the other members.
    previewNotifier.reset();
}

//==============================================================================
template <typename Edit>
void GxTrack::editStep (juce::uint8 step, bool respectLocks, Edit&& edit)
{
    if (step >= numSteps || (respectLocks && lockTrack))
        return;

    const juce::ScopedLock sl (criticalSection);
    auto& stored = steps[step];

    if (respectLocks && stored.lock)
        return;

    if (edit (stored))
        notifyStepChanged (step);
}

void GxTrack::notifyStepChanged (juce::uint8 step)
{
    // The step index is the one value of this callback that a posted call must keep from the moment of the change.
    listeners.call ([this, step] (Listener& l) { l.stepChanged (index, step); });
}

void GxTrack::setStepActive (juce::uint8 step, bool active)
{
    editStep (step, true,
              [active] (Step& s)
              {
                  if (s.active == active)
                      return false;
                  s.active = active;
                  return true;
              });
}

void GxTrack::setStepDensity (juce::uint8 step, juce::uint8 density)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Density].contains (density))
        return;

    editStep (step, true,
              [density] (Step& s)
              {
                  if (s.density == density)
                      return false;
                  s.density = density;
                  return true;
              });
}

void GxTrack::setStepPitch (juce::uint8 step, juce::uint8 pitch)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Pitch].contains (pitch))
        return;

    // No compare here: an unchanged pitch is stored and told as well.
    editStep (step, true,
              [pitch] (Step& s)
              {
                  s.pitch = pitch;
                  return true;
              });
}

void GxTrack::setStepVolume (juce::uint8 step, juce::uint8 stepVolume)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Volume].contains (stepVolume))
        return;

    editStep (step, true,
              [stepVolume] (Step& s)
              {
                  if (s.volume == stepVolume)
                      return false;
                  s.volume = stepVolume;
                  return true;
              });
}

void GxTrack::setStepPan (juce::uint8 step, juce::int8 stepPan)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Pan].contains (stepPan))
        return;

    editStep (step, true,
              [stepPan] (Step& s)
              {
                  if (s.pan == stepPan)
                      return false;
                  s.pan = stepPan;
                  return true;
              });
}

void GxTrack::setStepFlam (juce::uint8 step, juce::uint8 flam)
{
    if (! GxGlobal::diceRange[GxSequencerMode::Flam].contains (flam))
        return;

    editStep (step, true,
              [flam] (Step& s)
              {
                  if (s.flam == flam)
                      return false;
                  s.flam = flam;
                  return true;
              });
}

void GxTrack::setStepLock (juce::uint8 step, bool lock)
{
    editStep (step, false,
              [lock] (Step& s)
              {
                  if (s.lock == lock)
                      return false;
                  s.lock = lock;
                  return true;
              });
}

void GxTrack::setStep (juce::uint8 step, const Step& newStep)
{
    editStep (step, false,
              [&newStep] (Step& s)
              {
                  if (s == newStep)
                      return false;
                  s = newStep;
                  return true;
              });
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

    const juce::ScopedLock sl (criticalSection);

    if (range == newRange)
        return;

    keepRunningStep (newRange);
    range = newRange;
    listeners.call ([this] (Listener& l) { l.rangeChanged (index, range); });
}

void GxTrack::setRangeStart (juce::uint8 start, bool notify, bool)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (criticalSection);

    if (start == range.start || start > range.end)
        return;

    keepRunningStep ({ start, range.end });
    range.start = start;

    if (notify)
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, range); });
}

void GxTrack::setRangeEnd (juce::uint8 end, bool notify, bool)
{
    if (lockTrack || end >= numSteps)
        return;

    const juce::ScopedLock sl (criticalSection);

    if (end == range.end || end < range.start)
        return;

    keepRunningStep ({ range.start, end });
    range.end = end;

    if (notify)
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, range); });
}

void GxTrack::setQuantization (GxNoteLength newQuantization, bool notify)
{
    // The step length indexes the playhead's tables; a number cast from outside must not run past them.
    if (lockTrack || (int) newQuantization >= GxGlobal::numNoteLengths)
        return;

    const juce::ScopedLock sl (criticalSection);

    if (newQuantization == quantization)
        return;

    quantization = newQuantization;
    activeQuantization = newQuantization;

    if (notify)
        listeners.call ([this] (Listener& l) { l.quantizationChanged (index, readLocked (quantization)); });
}

void GxTrack::setShuffle (double newShuffle, bool)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (criticalSection);

    if (newShuffle == shuffle)
        return;

    shuffle = newShuffle;
    swing = 0.5 + newShuffle / 400.0;
    listeners.call ([this] (Listener& l) { l.shuffleChanged (index, readLocked (shuffle)); });
}

void GxTrack::setVolume (float newVolume, bool notify)
{
    const juce::ScopedLock sl (criticalSection);

    if (newVolume == volume)
        return;

    volume = newVolume;

    if (notify)
        listeners.call ([this] (Listener& l) { l.volumeChanged (index, (double) readLocked (volume)); });
}

void GxTrack::setPan (juce::int8 newPan, bool notify)
{
    const juce::ScopedLock sl (criticalSection);

    if (newPan == pan)
        return;

    pan = newPan;

    // A posted call carries the pan of this change, not the one stored when it arrives.
    if (notify)
        listeners.call ([this, newPan] (Listener& l) { l.panChanged (index, (double) newPan); });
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
    listeners.call ([this] (Listener& l) { l.delayChanged (index, (double) delay.load()); });
}

void GxTrack::setTune (int semitones)
{
    // The sample slot's parameter lock also guards the transposition.
    if (sample.lockParams)
        return;

    const juce::ScopedLock sl (criticalSection);

    if (semitones == tune)
        return;

    tune = semitones;
    listeners.call ([this] (Listener& l) { l.transposeChanged (index, readLocked (tune)); });
}

void GxTrack::loadSample (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || ! file.exists() || file.isDirectory())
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

//==============================================================================
namespace
{
// Nothing we write into a document carries control characters, and they have no business in a popup either.
bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;

    return false;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String result;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            result += *p;

    return result;
}

// A sample path from a document only ever names an audio file. Devices, pipes and sockets exist as files too, and
// a decoder reading one could wait or read forever on a pool thread; only a regular file (after links) is opened.
bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

int attributeFlag (bool on)
{
    return on ? 1 : 0;
}
} // namespace

void GxTrack::saveToXml (juce::XmlElement& root, juce::XmlElement& tracksElement) const
{
    // One consistent copy: the audio thread rewrites the pattern (infinity, disintegration) under this lock.
    Pattern stepsCopy;
    GxTrackRange rangeCopy;
    GxDiceBase diceCopy;
    GxNoteLength quantizationCopy;
    double shuffleCopy;
    float volumeCopy;
    int panCopy, tuneCopy, disintegrationCounterCopy, infinityTimesCopy;
    bool disintegrationCopy, infinityCopy;
    {
        const juce::ScopedLock sl (criticalSection);
        stepsCopy = steps;
        rangeCopy = range;
        diceCopy = dice;
        quantizationCopy = quantization;
        shuffleCopy = shuffle;
        volumeCopy = volume;
        panCopy = pan;
        tuneCopy = tune;
        disintegrationCopy = disintegrationActive;
        disintegrationCounterCopy = disintegrationCounter;
        infinityCopy = infinity;
        infinityTimesCopy = infinityTimes;
    }

    juce::String storedPath;
    const auto path = sample.getFilePath();

    if (path.isNotEmpty())
    {
        // Inside the music root the path is stored relative to it, so the document survives a moved home folder.
        const juce::File file (path);
        const auto& musicFolder = GxStorage::getInstance().musicFolder;
        storedPath = file.isAChildOf (musicFolder) ? file.getRelativePathFrom (musicFolder) : file.getFullPathName();
    }

    root.setAttribute ("s" + juce::String (index), storedPath);

    auto* element = tracksElement.createNewChildElement ("T");
    element->setAttribute ("mute", attributeFlag (mute));
    element->setAttribute ("solo", attributeFlag (solo));
    element->setAttribute ("lockTrack", attributeFlag (lockTrack));
    element->setAttribute ("quantization", (int) quantizationCopy);
    element->setAttribute ("shuffle", shuffleCopy);
    element->setAttribute ("volume", (double) volumeCopy);
    element->setAttribute ("pan", panCopy);
    element->setAttribute ("linearGroup", attributeFlag (linearGroupActive));
    element->setAttribute ("delay", delay.load());
    element->setAttribute ("transpose", tuneCopy);
    element->setAttribute ("assignedMidiInputNote", (int) assignedMidiInputNote.load());
    element->setAttribute ("lockSampleParams", attributeFlag (sample.lockParams));
    element->setAttribute ("disintegration", attributeFlag (disintegrationCopy));
    element->setAttribute ("disintegrationCounter", disintegrationCounterCopy);
    element->setAttribute ("infinity", attributeFlag (infinityCopy));
    element->setAttribute ("infinity-times", infinityTimesCopy);

    auto* region = element->createNewChildElement ("s");
    region->setAttribute ("start-position", sample.startPosition.load());
    region->setAttribute ("end-position", sample.endPosition.load());
    region->setAttribute ("fadeIn", sample.fadeIn.load());
    region->setAttribute ("fadeOut", sample.fadeOut.load());

    auto* rangeElement = element->createNewChildElement ("Range");
    rangeElement->setAttribute ("start", (int) rangeCopy.start);
    rangeElement->setAttribute ("end", (int) rangeCopy.end);

    serializePattern_V2 (stepsCopy, element->createNewChildElement ("Pattern"), manager.sequenceLength.load());
    diceCopy.saveToXml_V2 (element->createNewChildElement ("Dice"));
}

void GxTrack::loadFromXml (const juce::XmlElement* element, const juce::String& samplePath, juce::uint8 version)
{
    using namespace GxXmlValues;

    // The callback lock first, in the audio thread's order: setDelay below takes it too.
    manager.withAudioLock (
        [&]
        {
            const juce::ScopedLock sl (criticalSection);
            const auto loadsFile = samplePath.isNotEmpty() && samplePath != "0";

            if (samplePath != "0")
                sample.clearFile();

            if (loadsFile)
            {
                const auto file = GxStorage::getInstance().resolveSamplePath (samplePath);

                if (hasControlCharacters (samplePath))
                    sample.reportMissingFile (withoutControlCharacters (samplePath));
                else if (file.exists() && ! file.isDirectory() && ! isRegularFile (file))
                    sample.reportMissingFile (file.getFullPathName());
                else
                    loadSample (file);
            }

            if (element == nullptr)
                return;

            // The document's locks guard the track against later edits, not against the document's own values: a
            // locked track would otherwise lose its step length, shuffle, fades and transposition on every reload.
            // Both locks are therefore opened while the values go in and set as the document says at the end.
            const auto lockSampleParams = element->getBoolAttribute ("lockSampleParams", false);
            const auto lockTrackAfterwards = element->getBoolAttribute ("lockTrack", false);
            sample.setLockParams (false);
            setLockTrack (false);

            if (const auto* region = firstChild (*element, "s"); region != nullptr && loadsFile)
            {
                // The region setters refuse what is not a finite number and clamp the rest into the file.
                sample.setStartPosition (region->getDoubleAttribute ("start-position", 0.0),
                                         juce::sendNotificationAsync);
                sample.setEndPosition (region->getDoubleAttribute ("end-position", 0.0), juce::sendNotificationAsync);
                if (const auto fadeIn = clampedDouble (*region, "fadeIn", 0.0, 0.0, 1.0))
                    sample.setFadeIn (*fadeIn);
                if (const auto fadeOut = clampedDouble (*region, "fadeOut", 0.0, 0.0, 1.0))
                    sample.setFadeOut (*fadeOut);
            }

            // The sequencer loops over every step of the range: it must lie inside the steps in use, start first.
            const auto length = juce::jlimit (1, (int) numSteps, (int) manager.sequenceLength.load());

            if (const auto* rangeElement = firstChild (*element, "Range"))
            {
                const auto start = clampedInt (*rangeElement, "start", 0, 0, length - 1);
                const auto end = clampedInt (*rangeElement, "end", length - 1, 0, length - 1);

                if (start <= end)
                    setRange ({ (juce::uint8) start, (juce::uint8) end }, true);
            }

            if (version == 2)
            {
                deserializePattern_V2 (steps, firstChild (*element, "Pattern"), (juce::uint8) length);

                if (manager.lockMidiOutputNotes)
                {
                    const auto note = (juce::uint8) juce::jlimit (0, 127, manager.lockedOutputPitchNotes[index]);

                    for (auto& step : steps)
                        step.pitch = note;
                }

                [[maybe_unused]] const auto applied = dice.loadFromXml_V2 (firstChild (*element, "Dice"));
            }
            else if (version == 1)
            {
                deserializePattern_V1 (steps, firstChild (*element, "Steps"), (juce::uint8) length);
                dice.loadFromXml_V1 (firstChild (*element, "Dice"));
            }

            listeners.call ([] (Listener& l) { l.patternChanged(); });

            setSolo (element->getBoolAttribute ("solo", false));
            setMute (element->getBoolAttribute ("mute", false));
            setLinearGroupActive (element->getBoolAttribute ("linearGroup", false));

            auto& controls = manager.getTrackControls();

            // A step length outside the table has no nearest meaning: the track keeps its own.
            if (const auto q =
                    intInRange (*element, "quantization", GxNoteLength::Sixteenth, 0, GxGlobal::numNoteLengths - 1))
                controls.setQuantizationForTrack ((juce::uint8) (index + 1), (GxNoteLength) *q, true, false);

            // Ranges of the controls that edit these values.
            if (const auto s = clampedDouble (*element, "shuffle", 0.0, 0.0, 100.0))
                setShuffle (*s);

            // setDelay itself refuses what is not a number or does not fit an int.
            setDelay (std::trunc (element->getDoubleAttribute ("delay", 0.0)));

            setTune (clampedInt (*element, "transpose", 0, -24, 24));
            setAssignedMidiInputNote ((juce::uint8) clampedInt (
                *element, "assignedMidiInputNote", GxGlobal::defaultAssignedMidiInputNoteByTrack[index], 0, 127));

            if (const auto v = clampedDouble (*element, "volume", (double) 0.9f, 0.0, 1.0))
                controls.setVolumeForTrack (index, (float) *v, false);

            if (const auto p = clampedDouble (*element, "pan", 0.0, -50.0, 50.0))
                controls.setPanForTrack (index, (juce::int8) std::trunc (*p), false);

            // Counts of passes; the countdowns divide by them, so they start at 1.
            if (element->getBoolAttribute ("disintegration", false))
            {
                setDisintegrationActive (true);
                setDisintegrationCounter ((juce::uint8) clampedInt (*element, "disintegrationCounter", 4, 1, 64));
            }
            else
            {
                setInfinity (element->getBoolAttribute ("infinity", false), true);
                setInfinityTimes ((juce::uint8) clampedInt (*element, "infinity-times", 1, 1, 64), true);

                // Told also when it was already off: the panels show the state they hear.
                disintegrationActive = false;
                listeners.call ([] (Listener& l) { l.disintegrationActiveChanged (false); });
            }

            sample.setLockParams (lockSampleParams);
            setLockTrack (lockTrackAfterwards);
        });
}

//==============================================================================
void GxTrack::reset()
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (criticalSection);

    resetLockSteps();

    Step defaults;
    defaults.pitch = GxGlobal::defaultPitch[(size_t) juce::jmin ((int) index, GxGlobal::numTracks - 1)];
    std::fill_n (steps.begin(), stepsInUse (manager), defaults);

    listeners.call ([] (Listener& l) { l.patternChanged(); });
}

void GxTrack::resetLockSteps()
{
    const juce::ScopedLock sl (criticalSection);

    lockStepsModeActive = false;
    std::for_each_n (steps.begin(), stepsInUse (manager), [] (Step& s) { s.lock = false; });

    listeners.call ([this] (Listener& l) { l.lockStepsModeActiveChanged (index, readLocked (lockStepsModeActive)); });
}

void GxTrack::erase()
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (criticalSection);
    auto anyUnlocked = false;

    std::for_each_n (steps.begin(), stepsInUse (manager),
                     [&anyUnlocked] (Step& s)
                     {
                         if (s.lock)
                             return;

                         s.active = false;
                         anyUnlocked = true;
                     });

    // The audio thread renders under this lock, so the hit ends before its next block.
    if (anyUnlocked)
        sample.sounding = false;

    listeners.call ([] (Listener& l) { l.patternChanged(); });
}

void GxTrack::resetStep (juce::uint8 step)
{
    if (lockTrack || step >= numSteps)
        return;

    const juce::ScopedLock sl (criticalSection);
    steps[step] = Step {};
    notifyStepChanged (step);
}

void GxTrack::copyFromOther (const GxTrack* other)
{
    if (other == nullptr)
        return;

    const auto length = stepsInUse (manager);

    // A copy first, so the two tracks' locks are never held together and no order between them can matter.
    Pattern otherSteps;
    GxTrackRange otherRange;
    GxNoteLength otherQuantization;
    float otherVolume;
    juce::int8 otherPan;
    double otherShuffle;
    int otherDelay;
    {
        const juce::ScopedLock sl (other->criticalSection);
        otherSteps = other->steps;
        otherRange = other->range;
        otherQuantization = other->quantization;
        otherVolume = other->volume;
        otherPan = other->pan;
        otherShuffle = other->shuffle;
        otherDelay = other->delay.load();
    }

    {
        const juce::ScopedLock sl (criticalSection);

        std::copy_n (otherSteps.begin(), length, steps.begin());
        listeners.call ([] (Listener& l) { l.patternChanged(); });

        // The other track's range lies inside the 32 steps; a playing track carries on from its sounding step.
        if (isValidRange (otherRange))
        {
            keepRunningStep (otherRange);
            range = otherRange;
        }
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, range); });

        quantization = otherQuantization;
        activeQuantization = otherQuantization;
        listeners.call ([this] (Listener& l) { l.quantizationChanged (index, readLocked (quantization)); });

        volume = otherVolume;
        listeners.call ([this] (Listener& l) { l.volumeChanged (index, (double) readLocked (volume)); });

        pan = otherPan;
        listeners.call ([this, otherPan] (Listener& l) { l.panChanged (index, (double) otherPan); });

        shuffle = otherShuffle;
        swing = 0.5 + otherShuffle / 400.0;
        listeners.call ([this] (Listener& l) { l.shuffleChanged (index, readLocked (shuffle)); });
    }

    // The audio thread takes the callback lock before any track lock, so it is taken here with no track lock held.
    manager.withAudioLock ([this, otherDelay] { delay = otherDelay; });
    listeners.call ([this] (Listener& l) { l.delayChanged (index, (double) delay.load()); });
}

void GxTrack::shiftLeft()
{
    if (lockTrack || dice.lockSteps)
        return;

    const juce::ScopedLock sl (criticalSection);
    rotateUnlockedSteps (steps, stepsInUse (manager), true);
    listeners.call ([] (Listener& l) { l.patternChanged(); });
}

void GxTrack::shiftRight()
{
    if (lockTrack || dice.lockSteps)
        return;

    const juce::ScopedLock sl (criticalSection);
    rotateUnlockedSteps (steps, stepsInUse (manager), false);
    listeners.call ([] (Listener& l) { l.patternChanged(); });
}

void GxTrack::loadPattern (const Pattern& pattern)
{
    const juce::ScopedLock sl (criticalSection);
    steps = pattern;
    listeners.call ([] (Listener& l) { l.patternChanged(); });
}

void GxTrack::setTemporarilyRandom (bool on, bool notify)
{
    if (lockTrack || dice.lockSteps)
        return;

    if (on)
    {
        {
            const juce::ScopedLock sl (criticalSection);

            // A second switch-on must not save the random pattern over the user's own.
            if (! temporarilyRandom)
                std::copy_n (steps.begin(), stepsInUse (manager), temporaryBackup.begin());

            temporarilyRandom = true;
        }

        // Outside the lock: Smart generation reads a preset file, and the audio thread waits on this lock.
        randomizeAll (true);
    }
    else
    {
        const juce::ScopedLock sl (criticalSection);

        // Nothing was saved since the mode last ended (infinity may end it without restoring): the backup is old.
        if (! temporarilyRandom)
            return;

        std::copy_n (temporaryBackup.begin(), stepsInUse (manager), steps.begin());
        temporarilyRandom = false;
        listeners.call ([] (Listener& l) { l.patternChanged(); });
    }

    if (notify)
    {
        const juce::ScopedLock sl (criticalSection);
        listeners.call ([this] (Listener& l) { l.temporarilyRandomChanged (readLocked (temporarilyRandom)); });
    }
}

void GxTrack::setAssignedMidiInputNote (juce::uint8 note)
{
    constexpr int highestNote = 127;
    const auto requested = juce::jmin ((int) note, highestNote);

    const juce::ScopedLock sl (criticalSection);
    const auto previous = (int) assignedMidiInputNote.load();

    if (requested == previous)
        return;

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
    listeners.call ([this] (Listener& l) { l.assignedMidiInputNoteChanged (index, assignedMidiInputNote.load()); });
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
    const juce::ScopedLock sl (criticalSection);
    linearGroupActive = on;
    listeners.call ([this] (Listener& l) { l.linearGroupActiveChanged (index, linearGroupActive.load()); });
}

//==============================================================================
void GxTrack::setInfinity (bool on, bool notify, bool)
{
    const juce::ScopedLock sl (criticalSection);

    if (! on && disintegrationActive)
        setDisintegrationActive (false);

    if (on == infinity)
        return;

    infinity = on;

    if (on)
        infinityCount = 0;

    if (notify)
        listeners.call ([this] (Listener& l) { l.infinityChanged (index, readLocked (infinity)); });
}

void GxTrack::setInfinityTimes (juce::uint8 times, bool notify)
{
    const juce::ScopedLock sl (criticalSection);

    infinityTimes = times;

    if (disintegrationActive)
        disintegrationCountdown = (juce::uint8) (disintegrationCounter + 1);

    if (notify)
        listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, readLocked (infinityTimes)); });
}

void GxTrack::setDisintegrationActive (bool on, bool)
{
    const juce::ScopedLock sl (criticalSection);

    if (on)
    {
        if (disintegrationActive)
            setDisintegrationActive (false);

        // Silently: the infinity listeners hear the disintegration state below instead.
        infinity = false;
    }
    else
    {
        // Announces infinityTimes again, which the infinity listeners showed the counter in place of; while
        // disintegration is still on this also rearms its countdown.
        setInfinityTimes (infinityTimes, true);
    }

    disintegrationActive = on;
    setDisintegrationCounter (disintegrationCounter);

    listeners.call ([this] (Listener& l) { l.disintegrationActiveChanged (readLocked (disintegrationActive)); });
    listeners.call ([this] (Listener& l) { l.infinityChanged (index, readLocked (disintegrationActive)); });
}

void GxTrack::setDisintegrationCounter (juce::uint8 counter)
{
    const juce::ScopedLock sl (criticalSection);

    if (! disintegrationActive)
        return;

    disintegrationCounter = counter;
    disintegrationCountdown = (juce::uint8) (counter + 1);
    listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, readLocked (disintegrationCounter)); });
}

void GxTrack::runLoopStartActions()
{
    const juce::ScopedLock sl (criticalSection);
    const auto length = juce::jmin ((int) manager.sequenceLength.load(), (int) numSteps);

    if (disintegrationActive)
    {
        // A counter of 0 arms the countdown at 1, and a countdown of 0 would wrap: both end the pattern now rather
        // than divide by zero below.
        disintegrationCountdown = (juce::uint8) juce::jmax (0, (int) disintegrationCountdown - 1);

        if (disintegrationCountdown <= 1)
        {
            for (int k = 0; k < length; ++k)
                setStepActive ((juce::uint8) k, false);

            disintegrationActive = false;
            listeners.call ([this] (Listener& l)
                            { l.disintegrationActiveChanged (readLocked (disintegrationActive)); });
            listeners.call ([this] (Listener& l) { l.infinityChanged (index, readLocked (disintegrationActive)); });
            listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, readLocked (infinityTimes)); });
        }
        else
        {
            // A fixed array: this runs on the audio thread.
            std::array<juce::uint8, numSteps> candidates {};
            int count = 0;

            for (int k = 0; k < length; ++k)
                if (steps[(size_t) k].active && ! steps[(size_t) k].lock)
                    candidates[(size_t) count++] = (juce::uint8) k;

            std::minstd_rand engine (minimalStandardSeed (random.nextInt()));

            for (int p = 0; p < count - 1; ++p)
            {
                const auto q = std::uniform_int_distribution<int> (0, count - 1 - p) (engine);
                if (q != 0)
                    std::swap (candidates[(size_t) p], candidates[(size_t) (p + q)]);
            }

            const auto toRemove = count / (int) disintegrationCountdown;
            for (int k = 0; k < toRemove; ++k)
                setStepActive (candidates[(size_t) k], false);
        }
    }

    if (infinity)
    {
        infinityCount = (juce::uint8) juce::jmin (255, infinityCount + 1);

        if (infinityCount >= infinityTimes)
        {
            randomizeAll (true);
            infinityCount = 0;

            // Told only when it changes: at one pass per loop an unchanged mode would post at every loop start.
            if (std::exchange (temporarilyRandom, false))
                listeners.call ([this] (Listener& l) { l.temporarilyRandomChanged (readLocked (temporarilyRandom)); });
        }
    }
}

//==============================================================================
void GxTrack::setSolo (bool on, bool notify, bool)
{
    const juce::ScopedLock sl (criticalSection);

    if (on == solo)
        return;

    // Mute goes first: the audio thread reads both without the lock and must never see both on.
    const auto clearsMute = on && mute;
    if (clearsMute)
        mute = false;

    solo = on;

    if (notify)
        listeners.call ([this] (Listener& l) { l.soloChanged (index, solo.load()); });

    if (clearsMute)
        listeners.call ([this] (Listener& l) { l.muteChanged (index, mute.load()); });
}

void GxTrack::setMute (bool on, bool notify, bool)
{
    const juce::ScopedLock sl (criticalSection);

    if (on == mute)
        return;

    const auto clearsSolo = on && solo;
    if (clearsSolo)
        solo = false;

    mute = on;

    if (notify)
        listeners.call ([this] (Listener& l) { l.muteChanged (index, mute.load()); });

    if (clearsSolo)
        listeners.call ([this] (Listener& l) { l.soloChanged (index, solo.load()); });
}

void GxTrack::setLockTrack (bool on, bool, bool)
{
    const juce::ScopedLock sl (criticalSection);

    if (on == lockTrack)
        return;

    lockTrack = on;
    listeners.call ([this] (Listener& l) { l.lockTrackChanged (index, lockTrack.load()); });
}

void GxTrack::setLockStepsModeActive (bool on)
{
    const juce::ScopedLock sl (criticalSection);

    if (on == lockStepsModeActive)
        return;

    lockStepsModeActive = on;
    listeners.call ([this] (Listener& l) { l.lockStepsModeActiveChanged (index, readLocked (lockStepsModeActive)); });
}

//==============================================================================
void GxTrack::randomizeAll (bool notify)
{
    GxPatternGenerator::randomizeAll (*this, notify);
}

void GxTrack::randomizePattern (Pattern& pattern)
{
    GxPatternGenerator::randomizePattern (*this, pattern);
}

void GxTrack::remixPattern (Pattern& pattern)
{
    GxPatternGenerator::remixPattern (*this, pattern);
}

void GxTrack::randomizeSteps (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Steps, notify);
}

void GxTrack::randomizeDensity (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Density, notify);
}

void GxTrack::randomizePitch (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Pitch, notify);
}

void GxTrack::randomizeVolume (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Volume, notify);
}

void GxTrack::randomizePan (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Pan, notify);
}

void GxTrack::randomizeFlam (bool notify)
{
    GxPatternGenerator::randomizeParameter (*this, GxSequencerMode::Flam, notify);
}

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
