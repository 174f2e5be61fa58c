#include "engine/GxProcessor.h"

#include "core/GxDocumentLock.h"
#include "core/GxPluginMessageThread.h"
#include "core/GxRealtimeScope.h"
#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "engine/GxMidiManager.h"
#include "core/GxTrackMidiOutput.h"
#include "library/presets/GxFactoryContentOnFirstUse.h"
#include "library/presets/GxPresetManager.h"

#include <cmath>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
// The most bytes one sample of one track can add to its MIDI buffer: a note-off and a note-on (a hit retriggers at
// most once per sample), each a position, a size and three bytes, plus the stop's note-off on the last sample.
constexpr int midiBytesPerSample = 2 * (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
constexpr int midiBytesSpare = 64;

int clampChannel (int channel)
{
    return juce::jlimit (1, 16, channel);
}

// The message thread holds a track's lock only while it copies or stores a few fields, so a short spin almost always
// gets it and the track keeps sounding; a holder that was descheduled mid-store is not waited for.
bool retryBriefly (const juce::ScopedTryLock& lock) noexcept
{
    for (int attempt = 0; attempt < 256; ++attempt)
    {
#if defined(__SSE2__)
        _mm_pause();
#endif
        if (lock.retryLock())
            return true;
    }

    return false;
}

// The meters and the step display poll these values on their own, and nothing else is published with them: a plain
// store will do, where an ordered one would hold the audio thread up at every track of every block.
template <typename Value>
void publish (std::atomic<Value>& target, Value value) noexcept
{
    target.store (value, std::memory_order_relaxed);
}
} // namespace

namespace
{
// Scales a track's block by its volume and then its pan, meters it and adds it into the main bus and its own (which
// may be absent): the same products, in the same order, as one sample at a time.
void addConstantGains (const float* left, const float* right, int numSamples, float volume, float panLeft,
                       float panRight, float* mainLeft, float* mainRight, float* ownLeft, float* ownRight,
                       GxTrack& track)
{
    int i = 0;
    auto peakLeft = 0.0f, peakRight = 0.0f;

#if defined(__SSE2__)
    const auto v = _mm_set1_ps (volume);
    const auto pl = _mm_set1_ps (panLeft);
    const auto pr = _mm_set1_ps (panRight);
    const auto signBit = _mm_set1_ps (-0.0f);
    auto peaksLeft = _mm_setzero_ps(), peaksRight = _mm_setzero_ps();

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (left + i), v), pl);
        const auto r = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (right + i), v), pr);
        peaksLeft = _mm_max_ps (peaksLeft, _mm_andnot_ps (signBit, l));
        peaksRight = _mm_max_ps (peaksRight, _mm_andnot_ps (signBit, r));
        _mm_storeu_ps (mainLeft + i, _mm_add_ps (_mm_loadu_ps (mainLeft + i), l));
        _mm_storeu_ps (mainRight + i, _mm_add_ps (_mm_loadu_ps (mainRight + i), r));

        if (ownLeft != nullptr)
        {
            _mm_storeu_ps (ownLeft + i, _mm_add_ps (_mm_loadu_ps (ownLeft + i), l));
            _mm_storeu_ps (ownRight + i, _mm_add_ps (_mm_loadu_ps (ownRight + i), r));
        }
    }

    float lanes[4];
    _mm_storeu_ps (lanes, peaksLeft);
    peakLeft = juce::jmax (juce::jmax (lanes[0], lanes[1]), juce::jmax (lanes[2], lanes[3]));
    _mm_storeu_ps (lanes, peaksRight);
    peakRight = juce::jmax (juce::jmax (lanes[0], lanes[1]), juce::jmax (lanes[2], lanes[3]));
#endif

    for (; i < numSamples; ++i)
    {
        const auto l = (left[i] * volume) * panLeft;
        const auto r = (right[i] * volume) * panRight;
        peakLeft = juce::jmax (peakLeft, std::abs (l));
        peakRight = juce::jmax (peakRight, std::abs (r));
        mainLeft[i] += l;
        mainRight[i] += r;

        if (ownLeft != nullptr)
        {
            ownLeft[i] += l;
            ownRight[i] += r;
        }
    }

    publish (track.peakLeft, peakLeft);
    publish (track.peakRight, peakRight);
}
} // namespace

namespace
{
void publishSilence (GxTrack& track) noexcept
{
    publish (track.peakLeft, 0.0f);
    publish (track.peakRight, 0.0f);
}

// Silence stays silence. A mute or solo ramp still moves on: sample by sample where a file plays, as it does over
// sound, so that its course does not depend on what the block held.
inline void advanceMuteOverSilence (juce::SmoothedValue<float>& gain, const GxProcessor::TrackGains& stages,
                                    int numSamples) noexcept
{
    if (! stages.mute || ! gain.isSmoothing())
        return;

    if (stages.loaded)
        for (int i = 0; i < numSamples; ++i)
            gain.getNextValue();
    else
        gain.skip (numSamples);
}

// The gains of one track's block. They apply one after another on each sample, in this order: mute or solo, the
// fade of a stop, the volume, the pan.
struct GxBlockGains
{
    bool muteRamp = false;
    float muteGain = 1.0f;
    bool fadeOut = false;
    float fadeStep = 0.0f;
    bool volumeRamp = false;
    float volume = 1.0f;
    float volumeStart = 1.0f;
    float volumeStep = 0.0f;
    float panLeft = 1.0f;
    float panRight = 1.0f;

    bool isConstant() const noexcept { return ! muteRamp && ! fadeOut && ! volumeRamp && muteGain == 1.0f; }
};

// v is the volume now, w the one the last block ended at: a change ramps across the block.
inline GxBlockGains blockGainsFor (GxTrack& track, const GxProcessor::TrackGains& stages, float v, float w,
                                   int numSamples) noexcept
{
    GxBlockGains g;
    g.muteRamp = stages.mute && track.gain.isSmoothing();
    g.muteGain = stages.mute && ! g.muteRamp ? track.gain.getTargetValue() : 1.0f;
    g.fadeOut = stages.fadeOut;
    g.fadeStep = stages.fadeOut ? (0.0f - 1.0f) / (float) numSamples : 0.0f;
    g.volumeRamp = stages.volumeAndPan && v != w;
    g.volume = stages.volumeAndPan && ! g.volumeRamp ? v : 1.0f;
    g.volumeStart = w;
    g.volumeStep = g.volumeRamp ? (v - w) / (float) numSamples : 0.0f;

    // The pan is stored as given; beyond its range the balance would turn a side's polarity over.
    const auto q = juce::jlimit (-1.0f, 1.0f, (float) track.pan / 50.0f);
    g.panLeft = stages.volumeAndPan && q > 0.0f ? 1.0f - q : 1.0f;
    g.panRight = stages.volumeAndPan && q < 0.0f ? 1.0f + q : 1.0f;
    return g;
}

// Where a track goes: the main bus or its own bus, each stereo, mono (half the sum of the sides) or absent. The
// track buses carry the track without the master volume.
struct GxBusDestination
{
    float* left = nullptr;
    float* right = nullptr;
    bool mono = false;

    // The bus's channels in the block, found in the table rather than through a buffer made for the purpose.
    GxBusDestination (juce::AudioBuffer<float>& block, int firstChannel, int numChannels) noexcept
    {
        if (numChannels == 0 || firstChannel + numChannels > block.getNumChannels())
            return;

        auto* const* pointers = block.getArrayOfWritePointers();
        left = pointers[firstChannel];
        right = numChannels > 1 ? pointers[firstChannel + 1] : nullptr;
        mono = numChannels == 1;
    }

    bool isStereo() const noexcept { return left != nullptr && ! mono; }

    void add (int i, float l, float r, float m) const noexcept
    {
        if (left == nullptr)
            return;

        if (mono)
        {
            left[i] += m;
        }
        else
        {
            left[i] += l;
            right[i] += r;
        }
    }
};

// The general case, one sample at a time: any gain may move across the block, any bus may be mono.
inline void addChangingGains (const float* left, const float* right, int offset, int numSamples, const GxBlockGains& g,
                              juce::SmoothedValue<float>& gain, const GxBusDestination& mainOut,
                              const GxBusDestination& ownOut, GxTrack& track) noexcept
{
    auto peakLeft = 0.0f, peakRight = 0.0f;
    auto fade = 1.0f;
    auto ramp = g.volumeStart;

    for (int i = offset; i < offset + numSamples; ++i)
    {
        auto l = left[i], r = right[i];

        if (g.muteRamp)
        {
            const auto m = gain.getNextValue();
            l *= m;
            r *= m;
        }
        else
        {
            l *= g.muteGain;
            r *= g.muteGain;
        }

        if (g.fadeOut)
        {
            l *= fade;
            r *= fade;
            fade += g.fadeStep;
        }

        if (g.volumeRamp)
        {
            l *= ramp;
            r *= ramp;
            ramp += g.volumeStep;
        }
        else
        {
            l *= g.volume;
            r *= g.volume;
        }

        // A side panned all the way out is cleared rather than scaled.
        l = g.panLeft == 0.0f ? 0.0f : l * g.panLeft;
        r = g.panRight == 0.0f ? 0.0f : r * g.panRight;

        peakLeft = juce::jmax (peakLeft, std::abs (l));
        peakRight = juce::jmax (peakRight, std::abs (r));

        const auto m = l * 0.5f + r * 0.5f;
        mainOut.add (i, l, r, m);
        ownOut.add (i, l, r, m);
    }

    publish (track.peakLeft, peakLeft);
    publish (track.peakRight, peakRight);
}
} // namespace

juce::AudioProcessor::BusesProperties GxProcessor::makeBuses()
{
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    for (int t = 1; t <= GxGlobal::numTracks; ++t)
        buses = buses.withOutput ("Track " + juce::String (t), juce::AudioChannelSet::stereo(), true);

    return buses;
}

//==============================================================================
/** What a live track adds to the step clock: its MIDI notes and its loop-start actions. Lives on the stack for one
    track of one block. */
struct GxProcessor::TrackHooks final : GxTrackBase::SequencerHooks
{
    TrackHooks (GxTrack& t, juce::MidiBuffer& m, int ch) : track (t), events (m), channel (ch) {}

    bool isAuditioning() override { return track.previewing.load(); }

    void endNote (int bufferPosition) override
    {
        if (! track.noteSounding)
            return;

        events.addEvent (GxTrackMidiOutput::makeNoteOff (track.lastNoteOn), bufferPosition);
        track.noteSounding = false;
    }

    void startNote (int bufferPosition, const GxTrackBase::Step& step, bool half) override
    {
        // Muted and solo-excluded tracks still start their voices (silenced by the gain) but send no notes.
        if (track.gain.getTargetValue() == 0.0f)
            return;

        const auto velocity = juce::jmin (step.volume >> (half ? 1 : 0), 127);
        track.lastNoteOn = juce::MidiMessage (0x90 + channel - 1, step.pitch & 0x7f, velocity);
        track.noteSounding = true;
        events.addEvent (track.lastNoteOn, bufferPosition);
    }

    void loopStarted() override { track.runLoopStartActions(); }

    GxTrack& track;
    juce::MidiBuffer& events;
    const int channel;
};

//==============================================================================
GxProcessor::GxProcessor() : juce::AudioProcessor (makeBuses()), playhead (*this), manager (this, playhead)
{
    midiOutput = &manager.midiManager;
    updateBusChannels();
    GxPluginMessageThread::serveLater();
}

void GxProcessor::processorLayoutsChanged()
{
    updateBusChannels();
}

void GxProcessor::updateBusChannels() noexcept
{
    auto total = 0;

    for (int b = 0; b < (int) busChannels.size(); ++b)
    {
        const auto* bus = getBus (false, b);
        const auto count = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        busChannels[(size_t) b] = { count > 0 ? getChannelIndexInProcessBlockBuffer (false, b, 0) : 0, count };
        total += count;
    }

    busChannelsTotal = total;
}

int GxProcessor::busChannelCount (const juce::AudioBuffer<float>& buffer, int bus) const noexcept
{
    const auto& channels = busChannels[(size_t) bus];
    return channels.first + channels.count <= buffer.getNumChannels() ? channels.count : 0;
}

juce::AudioBuffer<float> GxProcessor::busBuffer (juce::AudioBuffer<float>& buffer, int bus) const noexcept
{
    const auto count = busChannelCount (buffer, bus);
    if (count == 0)
        return {};

    return { buffer.getArrayOfWritePointers() + busChannels[(size_t) bus].first, count, buffer.getNumSamples() };
}

// Members go in reverse order: the buffers, then the engine, then the playhead it refers to.
GxProcessor::~GxProcessor()
{
    // JUCE's LV2 wrapper runs a message thread of its own, so the host destroys the plug-in on another thread. The
    // engine's posted calls check that it still exists on the message thread only, so the ones already posted run
    // before it goes: a marker posted now runs after them. Bounded, so that a stalled loop cannot hang the host.
    // Calls posted later, by a listing or read that finished meanwhile, would run beside the engine's teardown: the
    // message thread is held until the engine has gone, and they then find it gone.
    // (The VST3 wrapper's messages run in the host's own loop, on the thread that destroys the plug-in.)
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        wrapperType == wrapperType_LV2 && mm != nullptr && ! mm->isThisTheMessageThread())
    {
        auto delivered = std::make_shared<juce::WaitableEvent>();
        if (juce::MessageManager::callAsync ([delivered] { delivered->signal(); }) && delivered->wait (10000))
            teardownHold.emplace();
    }
}

const juce::String GxProcessor::getName() const
{
    return "Trommix 3";
}

const juce::String GxProcessor::getProgramName (int)
{
    // Hosts list an unnamed preset as a blank line; other wrappers show no name or supply one of their own.
    return wrapperType == wrapperType_LV2 ? "Untitled" : juce::String();
}

bool GxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& outputs = layouts.outputBuses;

    if (outputs.isEmpty() || outputs.getReference (0).isDisabled())
        return false;

    for (int b = 0; b < outputs.size(); ++b)
    {
        const auto& set = outputs.getReference (b);
        const auto supported = set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo()
                               || (b > 0 && set.isDisabled());

        if (! supported)
            return false;
    }

    return true;
}

void GxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (GxGlobal::stateXmlTag);

    // A host may ask from its own thread while the message thread edits. Edits that change several parts of the
    // document at once (loads, undo, the length) and the stores of values that are neither atomic nor under a
    // track's lock hold the document lock; the tracks' values change under the callback lock. Holding both, in the
    // order the edits take them, writes the document before or after such an edit, never half way.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        const juce::ScopedLock document (GxDocumentLock::get());
        const juce::ScopedLock sl (getCallbackLock());
        manager.saveStateToXml (&root, false);
    }
    else
    {
        manager.saveStateToXml (&root, false);
    }

    copyXmlToBinary (root, destData);
}

void GxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's binary wrapper, unpacked here rather than by getXmlFromBinary, so that the text is checked
    // before the framework's parser (which recurses once per nesting level) sees it.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    // copyXmlToBinary's layout: this magic number, the text's length, then the text as UTF-8.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0)
        return;

    auto root =
        GxXmlValues::parseUtf8 (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, textLength));

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (GxGlobal::stateXmlTag))
        return;

    // Chunks of the first generation carry a "v" of 257 and above; their layout is that of version 1.
    if (const auto version = GxXmlValues::number (*root, "v"); version.has_value() && *version >= 257.0)
        root->setAttribute ("v", "1");

    // The host knows what it hands over; an echo of it would arrive after the host's next edits and undo them.
    const GxControlsManager::HostStateScope fromHost (manager.controlsManager);
    manager.loadStateFromXml (root.get(), false);
}

void GxProcessor::announceValuesToLv2Host()
{
    // An LV2 host reads no value back: it knows only what the plug-in's messages tell it (some hosts show every
    // parameter at 0 until then), and JUCE's wrapper sends a value with its next block once the processor's listeners
    // hear of it. The wrapper sends the value the parameter holds by then, so a host edit in between is not undone.
    // A VST3 host reads the values of a new instance itself. (A restored state tells every wrapper its values.)
    if (wrapperType == wrapperType_LV2)
        manager.controlsManager.announceParameterValues();
}

void GxProcessor::setTrackMidiOutput (GxTrackMidiOutput* output)
{
    const juce::ScopedLock sl (getCallbackLock());
    midiOutput = output;
}

//==============================================================================
void GxProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host preparing the processor uses it; tooling that only describes it never gets here.
    GxFactoryContentOnFirstUse::install (manager.getPresetManager());

    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    playhead.prepare (sampleRate);

    const auto rate = playhead.sampleRate.load();

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        const juce::ScopedLock sl (track.criticalSection);

        track.prepareToPlay (samplesPerBlock);

        const auto target = track.gain.getTargetValue();
        track.gain.reset ((int) std::floor (0.001 * rate));
        track.gain.setCurrentAndTargetValue (target);

        // A ramp from a volume set while no block ran would make the first hits of playback too loud or quiet.
        track.lastVolume = track.volume;
    }

    // The first block starts at the master volume rather than ramping to it from wherever the last run ended.
    lastMasterVolume = manager.masterVolume.load();

    // The voices were built anew: the first block looks at every track.
    tracksAtRest = false;
    restedTracks.fill (false);

    preparedBlockSize = 0;
    ensureBlockCapacity (samplesPerBlock);

    manager.samplePlayer.prepareToPlay (samplesPerBlock, rate);

    // JUCE's LV2 wrapper prepares once it is listening, just after instantiation.
    announceValuesToLv2Host();
}

void GxProcessor::ensureBlockCapacity (int numSamples)
{
    if (numSamples <= preparedBlockSize)
        return;

    // Only prepareToPlay, or a host that sends a longer block than it prepared, gets here.
    preparedBlockSize = numSamples;
    mixBuffer.setSize (2, numSamples, false, false, true);
    monoBuffer.setSize (1, numSamples, false, false, true);
    monoBuffer.clear();
    midiScratch.ensureSize ((size_t) numSamples);

    for (auto& events : trackMidi)
        events.ensureSize ((size_t) (numSamples * midiBytesPerSample + midiBytesSpare));
}

void GxProcessor::releaseResources()
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        const juce::ScopedLock sl (track.criticalSection);
        track.releaseResources();
    }

    manager.samplePlayer.releaseResources();

    mixBuffer.setSize (0, 0);
    trackBuffer.setSize (0, 0);
    monoBuffer.setSize (0, 0);
    preparedBlockSize = 0;
}

//==============================================================================
void GxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Models changed from here (infinity, disintegration, host automation, auditions) post their notifications
    // without allocating.
    const GxRealtimeScope realtime;

    // Transport.
    if (playhead.syncToHost.load())
        followHostTransport();

    passMidiThrough (midi);
    buffer.clear();

    // A host that changed the buses without saying so.
    if (buffer.getNumChannels() != busChannelsTotal)
        updateBusChannels();

    const auto numSamples = buffer.getNumSamples();
    ensureBlockCapacity (numSamples);

    // A host position before zero leaves the head of the block silent.
    const auto blockPosition = playhead.position.load();
    const auto offset = blockPosition < 0 ? (int) juce::jmin ((juce::int64) numSamples, -blockPosition) : 0;
    const auto regionLength = numSamples - offset;

    mainBusWritten = false;
    if (regionLength > 0)
        renderPreview (buffer, offset, regionLength);

    // Learned commands and track auditions by input note.
    manager.midiManager.handleMidiInput (midi);

    // A block without samples has no position to put anything at: what waits for the host waits on.
    if constexpr (GxGlobal::isMidiEdition)
        if (numSamples > 0)
            beginHostMidi (midi);

    const auto tracksRest = canTracksRest();

    if (tracksRest)
        restedTracks.fill (true);
    else
        processTracks (buffer, midi, offset, regionLength, blockPosition);

    applyMasterVolume (buffer);
    tellWhenOutputStartsSounding (tracksRest);
    sendAllNotesOffIfRequested (midi, numSamples);

    // The clock runs on while stopped too. While synced the host's position replaces it at the next block; when
    // the host sends none (some plug-in formats send it only on change) the clock goes on from here.
    playhead.position = blockPosition + numSamples;
}

bool GxProcessor::canTracksRest() const noexcept
{
    // Once a block has found every track stopped and silent, with no note, audition or fade left, the next ones
    // would only find the same again: while the transport stands and no audition is asked for (from the interface
    // or by an input note of this block), they leave the tracks alone. Whatever changed meanwhile (a new sample, a
    // volume, a mute) is taken up by the first block that walks them, before anything plays.
    if (! tracksAtRest || playhead.playing.load())
        return false;

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        if (manager.getTrack (t).previewRequested.load())
            return false;

    return true;
}

void GxProcessor::processTracks (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int offset, int numSamples,
                                 juce::int64 blockPosition)
{
    auto anySolo = false;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        anySolo = anySolo || manager.getTrack (t).solo.load();

    auto allAtRest = true;

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        allAtRest =
            processTrack (manager.getTrack (t), buffer, offset, numSamples, blockPosition, anySolo) && allAtRest;
        sendTrackMidi (t);

        if constexpr (GxGlobal::isMidiEdition)
            copyTrackMidiToHost (t, midi, buffer.getNumSamples());
    }

    tracksAtRest = allAtRest;
}

void GxProcessor::passMidiThrough (juce::MidiBuffer& midi)
{
    // Incoming MIDI passes through, without system-exclusive messages.
    midiScratch.clear();
    midiScratch.swapWith (midi);
    for (const auto metadata : midiScratch)
        if (metadata.numBytes > 0 && metadata.data[0] != 0xf0)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
}

void GxProcessor::followHostTransport()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;

    const auto info = host->getPosition();
    if (! info.hasValue())
        return;

    const auto audition = isPresetAuditionRunning();

    if (! audition)
        playhead.setPlaying (info->getIsPlaying());

    // A missing or zero tempo is refused by the playhead, which keeps the last good one.
    playhead.setTempo (info->getBpm().orFallback (0.0));

    if (const auto time = info->getTimeInSamples(); time.hasValue() && ! audition)
        playhead.position = *time;
}

bool GxProcessor::processTrack (GxTrack& track, juce::AudioBuffer<float>& buffer, int offset, int numSamples,
                                juce::int64 blockPosition, bool anySolo)
{
    trackMidi[track.index].clear();

    const auto target = track.mute.load() ? 0.0f : (track.solo.load() || ! anySolo ? 1.0f : 0.0f);
    if (target != track.gain.getTargetValue())
        track.gain.setTargetValue (target);

    // The track renders into the two channels of mixBuffer, over the whole block.
    const auto blockLength = offset + numSamples;
    trackBuffer.setDataToReferTo (mixBuffer.getArrayOfWritePointers(), 2, blockLength);

    // The audio thread never waits for a track's lock: a track still held after a short spin sits this block out in
    // silence and goes on at the next one.
    const juce::ScopedTryLock sl (track.criticalSection);

    if (! sl.isLocked() && ! retryBriefly (sl))
    {
        publishSilence (track);
        return false;
    }

    // The blocks that left the track at rest would each have taken its volume as the last one: a volume set
    // meanwhile was set while no block ran for it, and plays without a ramp.
    if (std::exchange (restedTracks[track.index], false))
        track.lastVolume = track.volume;

    track.rebuildVoiceIfNeeded();

    if (numSamples <= 0)
        return false;

    const juce::AudioSourceChannelInfo region (&trackBuffer, offset, numSamples);
    const auto loaded = track.hasLoadedSample();
    // Read once: the clock and the end of the block must agree on whether the transport runs.
    const auto playing = playhead.playing.load();

    renderTrackVoice (track, region, loaded, playing, blockPosition + offset);
    const auto stages = endTrackBlock (track, loaded, playing, blockPosition, offset, numSamples);
    applyGainsAndMix (track, stages, buffer, offset, numSamples);

    return ! stages.sounded && isAtRest (track);
}

bool GxProcessor::isAtRest (const GxTrack& track) noexcept
{
    // A voice that wrote only zeros has rung out and stays silent until its next hit; what else could still sound or
    // send: a track that runs (its stop ends its note), an audition, a fade-out tail still to mix, a hit that a new
    // sample would turn into a tail, a note not yet ended.
    return ! track.started && ! track.previewing.load() && track.tailPosition >= GxTrackBase::tailLength
           && ! track.sample.sounding.load() && ! track.noteSounding;
}

void GxProcessor::renderTrackVoice (GxTrack& track, const juce::AudioSourceChannelInfo& region, bool loaded,
                                    bool playing, juce::int64 regionPosition)
{
    // A voice writes every sample of the region, silence included; without one, only a crossfade tail may be added
    // into the region, so it starts from silence.
    if (! loaded || track.voice == nullptr)
        trackBuffer.clear();

    // The voice renders each stretch between hits once, as the clock reaches the hits.
    track.beginBlock (region, loaded);
    track.continueDeclick (region);

    if (track.previewRequested.load())
    {
        track.setupAndStartPlayer (region, 0, 0, false, true, track.previewNote.load(), track.previewVelocity.load());
        track.previewing = true;
        track.previewRequested = false;
    }

    if (playing)
    {
        const auto t = (int) track.index;
        TrackHooks hooks (track, trackMidi[(size_t) t], getTrackChannel (t));
        track.runStepClock (regionPosition, region, &hooks);
    }
}

GxProcessor::TrackGains GxProcessor::endTrackBlock (GxTrack& track, bool loaded, bool playing,
                                                    juce::int64 blockPosition, int offset, int numSamples)
{
    TrackGains stages;
    stages.sounded = track.endBlock();
    stages.loaded = loaded;
    stages.mute = track.started && ! track.previewing.load();

    if (track.started)
    {
        if (playing)
        {
            updatePlayingStep (track, blockPosition);
        }
        else if (! track.previewing.load())
        {
            // Transport stop: the block fades out and the voice is silent from the next one on.
            stages.fadeOut = true;
            stopTrack (track, trackMidi[track.index], offset, numSamples);
        }
    }

    const auto auditioned = track.previewing.load();

    if (auditioned && track.previewStopRequested.load())
    {
        if (loaded)
        {
            stages.fadeOut = true;
            track.stopVoice();
        }

        track.previewStopRequested = false;
        track.previewing = false;
    }

    // An audition plays without the track's volume and pan, its fade-out block too: applying them there would jump
    // the level where the fade begins.
    stages.volumeAndPan = ! auditioned;
    return stages;
}

void GxProcessor::applyGainsAndMix (GxTrack& track, const TrackGains& stages, juce::AudioBuffer<float>& buffer,
                                    int offset, int numSamples)
{
    const auto v = track.volume;
    const auto w = track.lastVolume;
    track.lastVolume = v;

    if (! stages.sounded)
    {
        advanceMuteOverSilence (track.gain, stages, numSamples);
        publishSilence (track);
        return;
    }

    const auto gains = blockGainsFor (track, stages, v, w, numSamples);

    // A track muted or left out by a solo, or turned all the way down, adds nothing.
    if (gains.muteGain == 0.0f || (stages.volumeAndPan && v == 0.0f && w == 0.0f))
    {
        publishSilence (track);
        return;
    }

    mainBusWritten = true;
    const auto& mainChannels = busChannels[0];
    const auto& ownChannels = busChannels[track.index + 1u];
    const GxBusDestination mainOut (buffer, mainChannels.first, mainChannels.count);
    const GxBusDestination ownOut (buffer, ownChannels.first, ownChannels.count);
    auto* left = trackBuffer.getWritePointer (0);
    auto* right = trackBuffer.getWritePointer (1);

    // The steady state: constant gains into stereo buses, four samples at a time.
    if (gains.isConstant() && mainOut.isStereo() && ! ownOut.mono)
    {
        addConstantGains (left + offset, right + offset, numSamples, gains.volume, gains.panLeft, gains.panRight,
                          mainOut.left + offset, mainOut.right + offset,
                          ownOut.left != nullptr ? ownOut.left + offset : nullptr,
                          ownOut.right != nullptr ? ownOut.right + offset : nullptr, track);
        return;
    }

    addChangingGains (left, right, offset, numSamples, gains, track.gain, mainOut, ownOut, track);
}

void GxProcessor::stopTrack (GxTrack& track, juce::MidiBuffer& events, int offset, int numSamples)
{
    if (track.hasLoadedSample())
        track.stopVoice();

    if (track.noteSounding)
    {
        events.addEvent (GxTrackMidiOutput::makeNoteOff (track.lastNoteOn), offset + numSamples - 1);
        track.noteSounding = false;
    }

    track.infinityCount = 0;
    track.started = false;
}

void GxProcessor::updatePlayingStep (GxTrack& track, juce::int64 blockPosition)
{
    // Shown two blocks ahead, so the step lights up when it is heard rather than when it is computed.
    const auto pair = playhead.pairLength[(size_t) track.activeQuantization];
    if (! (pair > 0.0 && std::isfinite (pair)))
        return;

    const auto s = track.swing;
    const auto p = (double) (blockPosition + 2 * (juce::int64) track.blockSize) / pair;
    const auto k = std::floor (p);
    const auto f = p - k;
    const auto m = (juce::uint64) (2 * (juce::int64) k + (f > s ? 1 : 0));

    auto shown = track.currentStep;

    if (m != track.lastStepNumber)
    {
        const auto phase = f > s ? (f - s) / (1.0 - s) : f / s;

        if (track.lastPhase > phase)
            shown = track.currentStep < track.range.end ? (juce::uint8) (track.currentStep + 1) : track.range.start;
    }

    publish (track.playingStep, shown);
    publish (track.recordStep, shown);
}

void GxProcessor::renderPreview (juce::AudioBuffer<float>& buffer, int offset, int numSamples)
{
    // The library's preview sounds on the main output only.
    auto& player = manager.samplePlayer;
    if (! player.isPlaying() && ! previewRendering)
        return;

    auto mainBus = busBuffer (buffer, 0);
    player.renderNextBlock (mainBus, offset, numSamples);
    previewRendering = player.isPlaying();
    mainBusWritten = true;
}

void GxProcessor::applyMasterVolume (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto channels = busChannelCount (buffer, 0);

    if (numSamples == 0 || channels == 0)
        return;

    const auto m = manager.masterVolume.load();
    const auto w = lastMasterVolume;
    lastMasterVolume = m;

    // Silence stays silence at any gain, and the host's buffer stays untouched.
    if (! mainBusWritten)
    {
        publish (masterPeakLeft, 0.0f);
        if (channels >= 2)
            publish (masterPeakRight, 0.0f);
        return;
    }

    auto mainBus = busBuffer (buffer, 0);
    for (int c = 0; c < channels; ++c)
    {
        if (m == w)
            mainBus.applyGain (c, 0, numSamples, m);
        else
            mainBus.applyGainRamp (c, 0, numSamples, w, m);
    }

    publish (masterPeakLeft, mainBus.getMagnitude (0, 0, numSamples));
    if (channels >= 2)
        publish (masterPeakRight, mainBus.getMagnitude (1, 0, numSamples));
}

void GxProcessor::tellWhenOutputStartsSounding (bool tracksRest)
{
    // The meters' clock sleeps through silence; only the step from silence to sound wakes it, once. Tracks at rest
    // were last metered silent.
    auto sounding = std::max (masterPeakLeft.load(), masterPeakRight.load()) >= audibleLevel;
    for (int t = 0; t < GxGlobal::numTracks && ! sounding && ! tracksRest; ++t)
    {
        const auto& track = manager.getTrack (t);
        sounding = std::max (track.peakLeft.load(), track.peakRight.load()) >= audibleLevel;
    }

    if (sounding && ! outputWasSounding)
        manager.tellOutputStartedSounding();

    outputWasSounding = sounding;
}

//==============================================================================
int GxProcessor::getTrackChannel (int trackIndex) const
{
    // Without MIDI devices the slots keep their first channels, 1 to 8.
    return clampChannel (midiOutput != nullptr ? midiOutput->getTrackChannel (trackIndex) : trackIndex + 1);
}

void GxProcessor::sendTrackMidi (int trackIndex)
{
    const auto& events = trackMidi[(size_t) trackIndex];

    if (midiOutput != nullptr && ! events.isEmpty())
        midiOutput->sendTrackMidi (trackIndex, events, playhead.sampleRate.load());
}

void GxProcessor::sendAllNotesOffIfRequested (juce::MidiBuffer& midi, int numSamples)
{
    if (numSamples <= 0 || midiOutput == nullptr || ! midiOutput->takeAllNotesOffRequest())
        return;

    // After every note of the block, so that none of them outlives the burst.
    if constexpr (GxGlobal::isMidiEdition)
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), numSamples - 1);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        midiOutput->sendTrackMessageNow (t, juce::MidiMessage::allNotesOff (getTrackChannel (t)));
}

bool GxProcessor::isPresetAuditionRunning() const
{
    return manager.getPresetManager().isAuditionRunning();
}

//==============================================================================
bool GxProcessor::reachesHost (juce::uint8 route, int trackIndex) noexcept
{
    return route == GxMidiManager::outputTrackAll || route == trackIndex;
}

void GxProcessor::beginHostMidi (juce::MidiBuffer& midi)
{
    addEndedNotes (midi);

    if (juce::MidiMessage message; manager.midiManager.takeHostMessage (message))
        midi.addEvent (message, 0);

    manager.midiManager.takeHostNoteOffs (midi);

    // A track that leaves the route would leave its sounding note hanging at the host; its device still ends it.
    const auto route = manager.midiManager.outputTrack.load();

    if (route == hostRoute)
        return;

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        const auto& track = manager.getTrack (t);

        if (reachesHost (hostRoute, t) && ! reachesHost (route, t) && track.noteSounding)
            midi.addEvent (GxTrackMidiOutput::makeNoteOff (track.lastNoteOn), 0);
    }

    hostRoute = route;
}

void GxProcessor::copyTrackMidiToHost (int trackIndex, juce::MidiBuffer& midi, int numSamples) const
{
    if (! reachesHost (hostRoute, trackIndex))
        return;

    for (const auto metadata : trackMidi[(size_t) trackIndex])
        if (metadata.samplePosition >= 0 && metadata.samplePosition < numSamples)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
}

void GxProcessor::endSoundingNotes()
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);

        if (! track.noteSounding)
            continue;

        const auto noteOff = GxTrackMidiOutput::makeNoteOff (track.lastNoteOn);

        if (midiOutput != nullptr)
            midiOutput->sendTrackMessageNow (t, noteOff);

        if (GxGlobal::isMidiEdition && reachesHost (hostRoute, t))
        {
            endedNotes[(size_t) t] = noteOff;
            endedNotePending[(size_t) t] = true;
        }

        track.noteSounding = false;
    }
}

void GxProcessor::addEndedNotes (juce::MidiBuffer& midi)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        if (! endedNotePending[(size_t) t])
            continue;

        midi.addEvent (endedNotes[(size_t) t], 0);
        endedNotePending[(size_t) t] = false;
    }
}

void GxProcessor::reset()
{
    const juce::ScopedLock sl (getCallbackLock());
    endSoundingNotes();
}

void GxProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    endSoundingNotes();

    if (buffer.getNumSamples() > 0)
        addEndedNotes (midi);
}

bool GxProcessor::hasEditor() const
{
#if GX_WITHOUT_GUI
    return false;
#else
    return true;
#endif
}

#if GX_WITHOUT_GUI
// A build of the lower layers alone (the sanitizer runs of their tests) has no interface to open.
juce::AudioProcessorEditor* GxProcessor::createEditor()
{
    return nullptr;
}
#endif
