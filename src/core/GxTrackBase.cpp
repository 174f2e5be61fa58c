#include "core/GxTrackBase.h"

#include "core/GxBlob.h"
#include "core/GxSampleBase.h"
#include "core/GxTransport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int bytesPerStep = 7;

using StepBytes = std::array<juce::uint8, bytesPerStep>;

StepBytes toBytes (const GxTrackBase::Step& step)
{
    return {
        (juce::uint8) (step.active ? 1 : 0), step.density, step.pitch, step.flam, step.volume, (juce::uint8) step.pan,
        (juce::uint8) (step.lock ? 1 : 0)
    };
}

int clip (GxSequencerMode mode, int value)
{
    return GxGlobal::diceRange[mode].clip (value);
}

// Blob and attribute values come from documents written elsewhere (or damaged), and the sequencer indexes its
// tables with them, so every value is forced into its field's range here.
GxTrackBase::Step stepFromValues (int active, int density, int pitch, int flam, int volume, int pan, int lock)
{
    GxTrackBase::Step step;
    step.active = active != 0;
    step.density = (juce::uint8) clip (GxSequencerMode::Density, density);
    step.pitch = (juce::uint8) clip (GxSequencerMode::Pitch, pitch);
    step.flam = (juce::uint8) clip (GxSequencerMode::Flam, flam);
    step.volume = (juce::uint8) clip (GxSequencerMode::Volume, volume);
    step.pan = (juce::int8) clip (GxSequencerMode::Pan, pan);
    step.lock = lock != 0;
    return step;
}

GxTrackBase::Step fromBytes (const StepBytes& b)
{
    return stepFromValues (b[0], b[1], b[2], b[3], b[4], (juce::int8) b[5], b[6]);
}

// Read as a double and clipped before it becomes an int: JUCE's integer parsing overflows on absurdly long numbers.
int intAttribute (const juce::XmlElement& element, const char* name, int defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto value = element.getDoubleAttribute (name);
    return std::isfinite (value) ? (int) juce::jlimit (-1000.0, 1000.0, value) : defaultValue;
}

int cappedLength (juce::uint8 length)
{
    return std::min ((int) length, GxTrackBase::numSteps);
}

// Hits in one step of the given density; a density out of range counts as the densest.
double hitsPerStep (const GxTrackBase::Step& step)
{
    return (double) GxGlobal::densityValues[juce::jmin ((size_t) step.density, GxGlobal::densityValues.size() - 1)];
}

// std::fmod (phase, 1 / hits), to the bit, without the library call where that is cheap: with a power-of-two count
// the quotient and the product are exact, and so is the difference of two values within a factor of two of each
// other. Other counts, and phases outside the clock's range (or too small to divide exactly), go to the library.
double phaseInSubdivision (double phase, double hits) noexcept
{
    const auto count = (int) hits;

    if ((count == 1 || count == 2 || count == 4 || count == 8) && phase >= 0x1.0p-900 && phase <= 1.0)
    {
        const auto interval = 1.0 / hits;
        return phase - std::floor (phase * hits) * interval;
    }

    return std::fmod (phase, 1.0 / hits);
}
} // namespace

GxTrackBase::GxTrackBase (GxTransport& playheadToUse) : playhead (playheadToUse)
{}

GxTrackBase::~GxTrackBase()
{
    // The live track's sample slot is a member of the derived class and is already gone here; the voice's own
    // destructor does not touch its input.
    voice.reset();
}

void GxTrackBase::serializePattern_V2 (const Pattern& steps, juce::XmlElement* element, juce::uint8 length)
{
    if (element == nullptr)
        return;

    const auto numStepsToWrite = cappedLength (length);
    juce::MemoryBlock blob;

    for (int i = 0; i < numStepsToWrite; ++i)
    {
        const auto bytes = toBytes (steps[(size_t) i]);
        blob.append (bytes.data(), bytes.size());
    }

    element->addTextElement (blob.toBase64Encoding());
}

void GxTrackBase::deserializePattern_V2 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length)
{
    juce::MemoryBlock blob;
    if (decodePatternBlob (element, blob))
        applyPatternBlob (steps, blob, length);
}

bool GxTrackBase::decodePatternBlob (const juce::XmlElement* element, juce::MemoryBlock& blob)
{
    return element != nullptr && GxBlob::decode (element->getAllSubText(), blob);
}

void GxTrackBase::applyPatternBlob (Pattern& steps, const juce::MemoryBlock& blob, juce::uint8 length) noexcept
{
    const auto numStepsToRead = cappedLength (length);
    const auto* data = static_cast<const juce::uint8*> (blob.getData());
    const auto size = (int) blob.getSize();

    for (int i = 0; i < numStepsToRead; ++i)
    {
        const auto first = i * bytesPerStep;
        if (first >= size)
            break;

        // A last incomplete step takes only its leading bytes and keeps the rest of its fields.
        auto bytes = toBytes (steps[(size_t) i]);
        std::copy_n (data + first, std::min (bytesPerStep, size - first), bytes.begin());
        steps[(size_t) i] = fromBytes (bytes);
    }
}

void GxTrackBase::deserializePattern_V1 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length)
{
    const auto numStepsToRead = cappedLength (length);
    if (element == nullptr || element->getNumChildElements() != numStepsToRead)
        return;

    size_t i = 0;
    for (const auto* child : element->getChildIterator())
    {
        auto& step = steps[i++];
        // This older form has no step pitch: the step keeps its own.
        step = stepFromValues (child->getBoolAttribute ("active", false) ? 1 : 0, intAttribute (*child, "density", 0),
                               step.pitch, intAttribute (*child, "flam", 0), intAttribute (*child, "volume", 100),
                               intAttribute (*child, "pan", 0), child->getBoolAttribute ("lock", false) ? 1 : 0);
    }
}

//==============================================================================
GxTrackBase::ClockLengths GxTrackBase::getClockLengths() const noexcept
{
    const auto index = (size_t) activeQuantization;
    return { playhead.pairLength[index], playhead.noteLength[index] };
}

void GxTrackBase::runStepClock (juce::int64 firstPosition, const juce::AudioSourceChannelInfo& region,
                                SequencerHooks* hooks)
{
    const auto sampleRate = playhead.sampleRate.load();
    const auto auditioning = hooks != nullptr && hooks->isAuditioning();
    // Read once: the loop-start actions may change the shuffle, which then applies from the next block on.
    const auto s = swing;

    // A new timeline starts with the track's first step start: a range change made before it has nothing to keep.
    if (! started)
        stepOffset = 0;

    auto& stretch = quietStretch;
    stretch.valid = quietStretchGoesOn (firstPosition, s, sampleRate);

    for (int i = 0; i < region.numSamples; ++i)
    {
        const auto lengths = getClockLengths();

        // Before the first prepare the tables are zero; a zero or infinite length has no grid to find steps on.
        if (! (lengths.pair > 0.0 && std::isfinite (lengths.pair)))
        {
            stretch.valid = false;
            return;
        }

        auto x = firstPosition + i;

        // Between two points where something can happen (a step boundary, a subdivision, a flam) every sample gives
        // the same answers, so the clock goes straight to the last sample of the quiet stretch, or to the block's
        // last sample, and finds only its place on the clock: its phase is what the sample after it is compared
        // with. The rule below stays the only rule; this only leaves out samples that cannot change anything.
        if (stretch.valid && x <= stretch.until && lengths.pair == stretch.lengths.pair
            && lengths.step == stretch.lengths.step)
        {
            i = (int) juce::jmin ((juce::int64) region.numSamples - 1, (juce::int64) i + (stretch.until - x));
            x = firstPosition + i;
            rememberClockPlace (x, locateOnClock (x, lengths.pair, s));
            continue;
        }

        stretch.valid = false;

        const auto point = locateOnClock (x, lengths.pair, s);
        const auto beginsStep =
            (! started && point.pairs >= 0.0) || (point.stepNumber != lastStepNumber && lastPhase > point.phase);

        if (beginsStep)
            beginStep (region, i, point, lengths.pair, hooks, auditioning);
        else if (started)
            playHitsInsideStep (region, i, point, lengths, sampleRate, hooks, auditioning);

        rememberClockPlace (x, point);

        if (started && ! beginsStep && snapTarget < 0.0)
            findQuietStretch (x, point, lengths, s, sampleRate);
    }
}

bool GxTrackBase::quietStretchGoesOn (juce::int64 firstPosition, double s, double sampleRate) const
{
    // A quiet stretch found in the block before holds on where this block continues it, unchanged.
    const auto& stretch = quietStretch;
    return stretch.valid && started && snapTarget < 0.0 && firstPosition == stretch.lastLocated + 1
           && s == stretch.swing && sampleRate == stretch.sampleRate && currentStep == stretch.step
           && steps[currentStep] == stretch.stepValues;
}

void GxTrackBase::rememberClockPlace (juce::int64 x, const ClockPoint& point) noexcept
{
    lastPhase = point.phase;
    lastStepNumber = point.stepNumber;
    quietStretch.lastLocated = x;
}

void GxTrackBase::findQuietStretch (juce::int64 x, const ClockPoint& point, const ClockLengths& lengths, double s,
                                    double sampleRate)
{
    const auto quiet = countQuietSamples (x, std::floor (point.pairs), point.stepNumber % 2 == 1, point.phase,
                                          lengths.pair, lengths.step, sampleRate);

    if (quiet > 0)
        quietStretch = { x + quiet, x, true, lengths, s, sampleRate, currentStep, steps[currentStep] };
}

GxTrackBase::ClockPoint GxTrackBase::locateOnClock (juce::int64 x, double pair, double s)
{
    auto p = (double) x / pair;

    if (! started)
    {
        // Rounding of the host's position must not make the first step wait a whole step.
        const auto c = std::ceil (p);
        snapTarget = -1.0;

        if (c - p < 0.001)
        {
            p = c;
            snapTarget = c;
        }
    }
    else if (snapTarget >= 0.0)
    {
        if (p < snapTarget && snapTarget - p < 0.001)
            p = snapTarget;
        else
            snapTarget = -1.0;
    }

    const auto k = std::floor (p);
    const auto f = p - k;
    const auto pairNumber = (juce::uint64) juce::jmax (0.0, k);

    // A tie between the two steps of a pair goes to the first.
    if (f > s)
        return { p, 2 * pairNumber + 1, 1.0 - s, (f - s) / (1.0 - s) };

    return { p, 2 * pairNumber, s, f / s };
}

void GxTrackBase::beginStep (const juce::AudioSourceChannelInfo& region, int i, const ClockPoint& point, double pair,
                             SequencerHooks* hooks, bool auditioning)
{
    const auto bufferPosition = region.startSample + i;

    if (hooks != nullptr)
        hooks->endNote (bufferPosition);

    // stepOffset may be negative (down to -62 after a range change), so the position is wrapped in signed
    // arithmetic and cannot index below the range.
    const auto length = range.getLength();
    const auto j =
        (int) (((juce::int64) (point.stepNumber % (juce::uint64) length) + stepOffset) % length + length) % length;
    currentStep = (juce::uint8) (range.start + j);

    if (j == 0)
    {
        activeQuantization = quantization;

        if (started && hooks != nullptr)
            hooks->loopStarted();
    }

    // Read after the loop-start actions: a pattern they rewrote plays from this step on.
    const auto& step = steps[currentStep];

    if (! auditioning && step.active)
    {
        const auto late = (juce::uint64) (point.share * point.phase * pair);

        // The first step after a start plays only when the clock lands on its beginning.
        if (started || late == 0)
        {
            const auto half = flamHalfVelocity && step.flam != 0;

            if (hooks != nullptr)
                hooks->startNote (bufferPosition, step, half);

            startHit (region, i, late, half);
        }
    }

    started = true;
}

void GxTrackBase::playHitsInsideStep (const juce::AudioSourceChannelInfo& region, int i, const ClockPoint& point,
                                      const ClockLengths& lengths, double sampleRate, SequencerHooks* hooks,
                                      bool auditioning)
{
    const auto& step = steps[currentStep];

    if (! (step.active && point.phase < 1.0 && (step.density > 0 || step.flam > 0)))
        return;

    const auto hits = hitsPerStep (step);
    const auto a = phaseInSubdivision (lastPhase, hits);
    const auto b = phaseInSubdivision (point.phase, hits);
    const auto flamShare = step.flam * 0.001 * sampleRate / lengths.step;

    const auto isFlamHit = a < flamShare && flamShare <= b;
    const auto isSubHit = ! auditioning && a > b;

    if (! (isFlamHit || isSubHit))
        return;

    const auto half = flamHalfVelocity && step.flam != 0 && ! isFlamHit;

    if (hooks != nullptr)
    {
        const auto bufferPosition = region.startSample + i;
        hooks->endNote (bufferPosition);
        hooks->startNote (bufferPosition, step, half);
    }

    startHit (region, i, isFlamHit ? 0 : (juce::uint64) std::floor (point.share * b * lengths.pair), half);
}

juce::int64 GxTrackBase::countQuietSamples (juce::int64 x, double pairIndex, bool secondOfPair, double phase,
                                            double pair, double unswungStep, double sampleRate) const
{
    const auto s = swing;

    // Outside the shuffle's range the shares are degenerate; the clock then checks every sample.
    if (! (s > 0.0 && s < 1.0) || ! std::isfinite (phase))
        return 0;

    // The next step boundary, in pairs.
    auto next = pairIndex + (secondOfPair ? 1.0 : s);

    const auto& step = steps[currentStep];

    if (step.active && (step.density > 0 || step.flam > 0))
    {
        const auto count = hitsPerStep (step);
        const auto flamShare = step.flam * 0.001 * sampleRate / unswungStep;
        const auto n = std::floor (phase * count);
        auto nearest = 1.0; // the next subdivision or flam point inside the step, as a phase

        // Neighbouring subdivisions too: phase * count may round across a boundary.
        for (auto j = n - 1.0; j <= n + 1.0; j += 1.0)
        {
            for (const auto point : { j / count, j / count + flamShare })
            {
                if (std::abs (point - phase) < 1.0e-9)
                    return 0;

                if (point > phase)
                    nearest = juce::jmin (nearest, point);
            }
        }

        next = juce::jmin (next, pairIndex + (secondOfPair ? s + nearest * (1.0 - s) : nearest * s));
    }

    // Two samples short of the point: the arithmetic here is approximate, the rule in runStepClock is exact.
    return (juce::int64) std::floor (next * pair) - x - 2;
}

void GxTrackBase::startHit (const juce::AudioSourceChannelInfo& region, int index, juce::uint64 positionOffset,
                            bool half)
{
    // The live sequencer's note and velocity are not used: a step hit takes the step's pitch and volume.
    setupAndStartPlayer (region, (unsigned) index, positionOffset, half, false, 60, 100);
}

//==============================================================================
float GxTrackBase::gainForStepVolume (int stepVolume) noexcept
{
    const auto dB = (float) (stepVolume - 127) * 24.0f / 127.0f;
    return dB > -24.0f ? juce::Decibels::decibelsToGain (dB, -1000.0f) : 0.0f;
}

void GxTrackBase::prepareToPlay (int samplesPerBlock)
{
    blockSize = samplesPerBlock;

    // The voice is built here for every track, loaded or not, and always stereo: a file that arrives while blocks
    // run then plays through it without anything being built on the audio thread.
    if (sampleSource != nullptr)
    {
        voice = std::make_unique<GxAudioSource> (sampleSource);
        voice->prepareToPlay (samplesPerBlock, playhead.sampleRate.load());
    }

    tailBuffer.setSize (GxAudioSource::numVoiceChannels, tailLength);
    tailBuffer.clear();
    tailPosition = tailLength;
}

void GxTrackBase::releaseResources()
{
    if (voice != nullptr)
    {
        voice->releaseResources();
        voice.reset();
    }

    tailBuffer.setSize (0, 0);
}

bool GxTrackBase::rebuildVoiceIfNeeded()
{
    if (sampleSource == nullptr || voice == nullptr || ! sampleSource->loaded || sampleSource->prepared)
        return false;

    // The voice is stereo and sized in prepareToPlay, so a new file only needs the slot marked as prepared.
    sampleSource->prepareToPlay (blockSize, playhead.sampleRate.load());
    voice->flushBuffers();
    tailBuffer.clear();
    return true;
}

void GxTrackBase::renderVoice (const juce::AudioSourceChannelInfo& info)
{
    if (voice == nullptr || sampleSource == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (voiceBlock.deferred)
    {
        jassert (info.buffer == voiceBlock.buffer);
        voiceBlock.withVoice = true;
        return;
    }

    const auto end = info.startSample + juce::jmax (0, info.numSamples);
    voiceBlock = { info.buffer, info.startSample, end, info.startSample, true, false, false };
    renderUpTo (end);
}

void GxTrackBase::beginBlock (const juce::AudioSourceChannelInfo& region, bool withVoice)
{
    jassert (! crossfade.active);
    const auto end = region.startSample + juce::jmax (0, region.numSamples);
    voiceBlock = { region.buffer, region.startSample, end, region.startSample, withVoice && voice != nullptr, true,
                   false };
}

bool GxTrackBase::endBlock()
{
    renderUpTo (voiceBlock.end);
    voiceBlock.deferred = false;
    return voiceBlock.sounded;
}

void GxTrackBase::useBlock (const juce::AudioSourceChannelInfo& info)
{
    if (voiceBlock.deferred)
    {
        jassert (info.buffer == voiceBlock.buffer && info.startSample == voiceBlock.start);
        return;
    }

    // Called on its own, as before blocks were deferred: the caller has rendered the region already.
    const auto end = info.startSample + juce::jmax (0, info.numSamples);
    voiceBlock = { info.buffer, info.startSample, end, end, true, false, true };
}

void GxTrackBase::renderUpTo (int position)
{
    auto& block = voiceBlock;
    position = juce::jmin (position, block.end);

    if (position > block.renderedTo)
    {
        auto& buffer = *block.buffer;

        if (block.withVoice && voice != nullptr && buffer.getNumChannels() > 0)
        {
            auto* left = buffer.getWritePointer (0, block.renderedTo);
            auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, block.renderedTo) : nullptr;

            if (voice->render (left, right, position - block.renderedTo))
                block.sounded = true;
        }

        block.renderedTo = position;
    }

    if (crossfade.active && crossfade.start + crossfade.count <= block.renderedTo)
        applyCrossfade();
}

void GxTrackBase::applyCrossfade()
{
    auto& buffer = *voiceBlock.buffer;
    const auto& c = crossfade;
    crossfade.active = false;

    if (c.ramp && c.count > 0 && buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.applyGainRamp (channel, c.start, c.count, c.from, c.to);

    if (! tailBuffer.hasBeenCleared())
    {
        for (int channel = 0; channel < juce::jmin (tailBuffer.getNumChannels(), buffer.getNumChannels()); ++channel)
            buffer.addFrom (channel, c.start, tailBuffer, channel, c.tailFrom, c.count);

        voiceBlock.sounded = voiceBlock.sounded || c.count > 0;

        if (c.clearTail)
            tailBuffer.clear();
    }
}

void GxTrackBase::setupAndStartPlayer (const juce::AudioSourceChannelInfo& info, unsigned startOffset,
                                       juce::uint64 positionOffset, bool half, bool audition, juce::uint8 note,
                                       juce::uint8 velocity)
{
    auto* sample = sampleSource;

    if (sample == nullptr || voice == nullptr || ! sample->loaded)
        return;

    useBlock (info);

    auto& buffer = *info.buffer;
    const auto offset = (int) juce::jmin (startOffset, (unsigned) juce::jmax (0, info.numSamples));
    const auto diff = info.numSamples - offset;
    const auto hitStart = info.startSample + offset;
    const auto e = juce::jlimit (0, tailLength, diff);

    // The earlier hit plays up to the new one, and on under the new hit's first samples, which become its tail.
    // This also completes any crossfade still pending before the new hit.
    renderUpTo (hitStart + e);

    if (sample->sounding)
        makeTailOfEarlierHit (buffer, hitStart, e, diff);

    const auto hitNote = audition ? (int) note : (int) steps[(size_t) currentStep % steps.size()].pitch;
    const auto ratio = startSampleForHit (*sample, hitNote, positionOffset);

    voice->flushBuffers();
    voice->setResamplingRatio (ratio);
    setHitLevels (half, audition, velocity);

    // The new hit writes from its start on. It fades in over 16 samples, k / 16, so its first sample is silent,
    // and the tail is mixed under it.
    voiceBlock.renderedTo = juce::jmin (hitStart, voiceBlock.renderedTo);
    voiceBlock.withVoice = true;

    const auto p = e;
    tailPosition = p;
    crossfade = { true, hitStart, p, 0.0f, (float) p / (float) tailLength, true, 0, p == tailLength };

    if (! voiceBlock.deferred)
        renderUpTo (voiceBlock.end);
}

void GxTrackBase::makeTailOfEarlierHit (const juce::AudioBuffer<float>& buffer, int hitStart, int e, int diff)
{
    const auto tailChannels = tailBuffer.getNumChannels();

    // What the earlier hit rendered after the new hit's start becomes the tail ...
    const auto channels = juce::jmin (tailChannels, buffer.getNumChannels());

    if (channels > 0 && e > 0)
        for (int channel = 0; channel < channels; ++channel)
            tailBuffer.copyFrom (channel, 0, buffer, channel, hitStart, e);

    // ... completed from the voice where the block ends before the tail does ...
    if (diff < tailLength && tailChannels > 0)
    {
        const auto from = juce::jmax (0, diff);
        auto* left = tailBuffer.getWritePointer (0, from);
        auto* right = tailChannels > 1 ? tailBuffer.getWritePointer (1, from) : nullptr;
        voice->render (left, right, tailLength - from);
    }

    // ... and faded out: (16 - k) / 16.
    if (tailChannels > 0 && ! tailBuffer.hasBeenCleared())
        for (int channel = 0; channel < tailChannels; ++channel)
            tailBuffer.applyGainRamp (channel, 0, tailLength, 1.0f, 0.0f);
}

double GxTrackBase::startSampleForHit (GxSampleBase& sample, int hitNote, juce::uint64 positionOffset)
{
    const auto deviceRate = playhead.sampleRate.load();

    // The slot's lock keeps the file's rate and length and the region together, should a new file arrive.
    const juce::ScopedLock sl (sample.lock);
    auto ratio = sample.fileSampleRate.load() / deviceRate * std::pow (2.0, (hitNote - 60) / 12.0 + tune / 12.0);

    // A ratio of 0 would never advance; one above the voice's limit would make it allocate.
    ratio = std::isfinite (ratio) ? juce::jlimit (1.0e-9, GxAudioSource::maxRatio, ratio) : 1.0;

    const auto startInFile = (double) sample.getTotalLength() * sample.startPosition.load();
    sample.setNextReadPosition ((juce::int64) std::floor (ratio * (double) positionOffset + startInFile));
    sample.fadeEnvelope.setCurrentAndTargetValue (1.0f);
    sample.sounding = true;
    return ratio;
}

void GxTrackBase::setHitLevels (bool half, bool audition, juce::uint8 velocity)
{
    if (audition)
    {
        voice->hitGain = (float) velocity / 127.0f;
        voice->hitPan = 0.0f;
    }
    else
    {
        const auto& step = steps[(size_t) currentStep % steps.size()];
        voice->hitGain = gainForStepVolume (step.volume >> (half ? 1 : 0));
        voice->hitPan = (float) step.pan / 50.0f;
    }
}

void GxTrackBase::continueDeclick (const juce::AudioSourceChannelInfo& info)
{
    if (tailPosition < 0 || tailPosition >= tailLength)
        return;

    useBlock (info);

    const auto p = (int) tailPosition;
    const auto count = juce::jmin (tailLength - p, juce::jmax (0, info.numSamples));
    const auto from = (float) (p + 1) / (float) tailLength;

    // The ramp starts a step above where the hit's block left off and reaches 1 after 16 - p samples.
    const auto to = from + (float) count * (1.0f - from) / (float) (tailLength - p);
    crossfade = { true, info.startSample, count, from, to, from != 1.0f, p, true };
    tailPosition += tailLength;

    renderUpTo (voiceBlock.renderedTo);
}

void GxTrackBase::stopVoice()
{
    if (sampleSource == nullptr)
        return;

    {
        const juce::ScopedLock sl (sampleSource->lock);
        sampleSource->sounding = false;
        sampleSource->setNextReadPosition (sampleSource->getTotalLength());
    }

    if (voice != nullptr)
        voice->flushBuffers();
}

bool GxTrackBase::hasLoadedSample() const noexcept
{
    return sampleSource != nullptr && sampleSource->loaded.load();
}
