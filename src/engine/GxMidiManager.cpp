#include "engine/GxMidiManager.h"

#include "core/GxDocumentLock.h"
#include "core/GxRealtimeCallQueue.h"
#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "library/presets/GxPresetManager.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr int pollingPeriodMs = 2000;

// Command ids of the learnable commands the dispatch treats individually (the index into GxGlobal::midiCommands).
namespace Id
{
constexpr int globalDice = 0, infinityOnOff = 13, infinityStep = 14, shuffle = 15, quantization = 16, firstStep = 17,
              lastStep = 18, resetAll = 19, diceRemix = 20, disintegration = 21, shiftLeft = 22, shiftRight = 23,
              sequenceLength = 24, allTracks = 25, mixer = 26, remixSlots = 27, sampleEditor = 28, randomSample = 29,
              lockSteps = 30, resetLock = 31, temporarilyRandom = 32, selectTrack = 33, solo = 41, mute = 49, lock = 57,
              eraseTrack = 65, quickPreset = 73, autoFillRemix = 89, clearRemix = 90, pad = 91, trackVolume = 107,
              masterVolume = 115, resetMixer = 116, previewSample = 117, sampleStart = 125, sampleEnd = 126,
              dicePure = 127, diceSmart = 128, trackPan = 129;
} // namespace Id

constexpr int numQuickPresets = 16;
constexpr int numPads = 16;

// The MIDI edition has no samples and no mixer panel: its dispatch lacks their commands, so a mapping learned for one
// of them (in the shared mapping file) does nothing there. A note still opens the sample editor.
bool isLackingInThisEdition (int id, bool byController) noexcept
{
    if (! GxGlobal::isMidiEdition)
        return false;

    return id == Id::mixer || id == Id::randomSample
           || (id >= Id::previewSample && id < Id::previewSample + GxGlobal::numTracks)
           || (byController && id == Id::sampleEditor);
}

// First-match chains of the commands that a controller value of 127, or a note-on, triggers; and of the
// controller commands that take every value.
constexpr std::array<int, 29> controllerChain { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  19, 21,
                                                22, 23, 25, 24, 26, 29, 28, 27, 30, 31, 32, 127, 128, 20 };
constexpr std::array<int, 5> continuousChain { 14, 15, 16, 17, 18 };
constexpr std::array<int, 29> noteOnChain { 0,   1,  2,   3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 19,
                                            127, 20, 128, 21, 22, 23, 25, 26, 29, 28, 27, 30, 31, 24 };

// The first of the ids that the mappings hold for their number or key, or -1.
template <typename Mappings>
int gxFirstMappedId (const Mappings& mapped, std::initializer_list<int> ids) noexcept
{
    for (auto id : ids)
        if (mapped.has (id))
            return id;

    return -1;
}

/** The commands learned for one controller number, as the audio thread finds them. */
struct GxControllerMappings
{
    const std::array<GxMidiLearnManager::Mapping, GxGlobal::numMidiCommands>& mappings;
    int number;

    bool has (int id) const noexcept
    {
        const auto& m = mappings[(size_t) id];
        return m.ccOrKeyMode.load() && (int) m.parameterMapped.load() == number && ! isLackingInThisEdition (id, true);
    }

    int first (std::initializer_list<int> ids) const noexcept { return gxFirstMappedId (*this, ids); }
};

// The groups of a controller's commands; run (id, value) queues one for the message thread.
template <typename Run>
void runChainedControllers (const GxControllerMappings& mapped, int value, Run&& run)
{
    const auto pressed = value == 127;

    if (pressed)
        for (auto id : controllerChain)
            if (mapped.has (id))
            {
                run (id, 1);
                break;
            }

    for (auto id : continuousChain)
        if (mapped.has (id))
        {
            run (id, value);
            break;
        }

    // A momentary button sends 127 at the press and 0 at the release: both invert.
    if ((pressed || value == 0) && mapped.has (Id::infinityOnOff))
        run (Id::infinityOnOff, -1);
}

template <typename Run>
void runTrackSwitchControllers (const GxControllerMappings& mapped, int value, Run&& run)
{
    const auto pressed = value == 127;

    if (pressed)
        for (int i = 0; i < GxGlobal::numTracks; ++i)
            if (const auto id = mapped.first ({ Id::selectTrack + i, Id::eraseTrack + i }); id >= 0)
                run (id, 1);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        const auto id = mapped.first ({ Id::solo + i, Id::mute + i, Id::lock + i });
        if (id < 0)
            continue;

        if (! mapped.mappings[(size_t) id].toggleType.load())
            run (id, value > 60 ? 1 : 0);
        else if (pressed)
            run (id, -1);
    }
}

// Every quick preset and pad the number or key is learned for.
template <typename Mappings, typename Run>
void runQuickPresetAndPadMappings (const Mappings& mapped, Run&& run)
{
    for (int i = 0; i < numQuickPresets; ++i)
        if (mapped.has (Id::quickPreset + i))
            run (Id::quickPreset + i, 1);

    for (int i = 0; i < numPads; ++i)
        if (mapped.has (Id::pad + i))
            run (Id::pad + i, 1);
}

template <typename Run, typename Preview>
void runPressControllers (const GxControllerMappings& mapped, Run&& run, Preview&& preview)
{
    runQuickPresetAndPadMappings (mapped, run);

    if (const auto id = mapped.first ({ Id::autoFillRemix, Id::clearRemix }); id >= 0)
        run (id, 1);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
        if (mapped.has (Id::previewSample + i))
            preview (i);
}

template <typename Run>
void runLevelControllers (const GxControllerMappings& mapped, int value, Run&& run)
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        if (mapped.has (Id::trackVolume + i))
            run (Id::trackVolume + i, value);

        if (mapped.has (Id::trackPan + i))
            run (Id::trackPan + i, value);
    }

    if (mapped.has (Id::masterVolume))
        run (Id::masterVolume, value);

    if (value == 127 && mapped.has (Id::resetMixer))
        run (Id::resetMixer, 1);

    if (const auto id = mapped.first ({ Id::sampleStart, Id::sampleEnd }); id >= 0)
        run (id, value);
}

/** The commands learned for one key, as the audio thread finds them. */
struct GxNoteMappings
{
    const std::array<GxMidiLearnManager::Mapping, GxGlobal::numMidiCommands>& mappings;
    int note;

    bool has (int id) const noexcept
    {
        const auto& m = mappings[(size_t) id];
        return ! m.ccOrKeyMode.load() && (int) m.parameterKeyMapped.load() == note
               && ! isLackingInThisEdition (id, false);
    }

    int first (std::initializer_list<int> ids) const noexcept { return gxFirstMappedId (*this, ids); }
};

// The groups of a key's commands; run (id, value) queues one for the message thread.
template <typename Run>
inline void runNoteOnCommands (const GxNoteMappings& mapped, Run&& run)
{
    for (auto id : noteOnChain)
        if (mapped.has (id))
        {
            run (id, id == Id::infinityOnOff ? -1 : 1);
            break;
        }

    runQuickPresetAndPadMappings (mapped, run);

    if (const auto id = mapped.first ({ Id::autoFillRemix, Id::clearRemix, Id::resetMixer }); id >= 0)
        run (id, 1);
}

template <typename Run>
inline void runTrackNoteCommands (const GxNoteMappings& mapped, bool on, Run&& run)
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        if (on)
            if (const auto id = mapped.first ({ Id::selectTrack + i, Id::eraseTrack + i }); id >= 0)
                run (id, 1);

        const auto id = mapped.first ({ Id::solo + i, Id::mute + i, Id::lock + i });
        if (id < 0)
            continue;

        if (! mapped.mappings[(size_t) id].toggleType.load())
            run (id, on ? 1 : 0);
        else if (on)
            run (id, -1);
    }
}

// Without a sequencer device node ALSA would print an error on every listing (every two seconds); there is
// nothing to list then anyway.
bool sequencerPresent()
{
#if JUCE_LINUX
    return juce::File ("/dev/snd/seq").exists();
#else
    return true;
#endif
}

juce::Array<juce::MidiDeviceInfo> listInputs()
{
    return sequencerPresent() ? juce::MidiInput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
}

juce::Array<juce::MidiDeviceInfo> listOutputs()
{
    return sequencerPresent() ? juce::MidiOutput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
}

bool sameDevices (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a.getReference (i).name != b.getReference (i).name
            || a.getReference (i).identifier != b.getReference (i).identifier)
            return false;

    return true;
}
} // namespace

//==============================================================================
GxMidiManager::GxMidiManager (GxManager& managerToUse)
    : inputDevices (listInputs()),
      outputDevices (listOutputs()),
      manager (managerToUse),
      sender ((int) outputSlots.size(), senderCapacity,
              [this] (int slot, const juce::MidiMessage& message) { sendToDevice (slot, message); }),
      devicePolling ("Gx MIDI devices", pollingPeriodMs, [this] { pollDevices(); })
{
    for (size_t j = 0; j < outputSlots.size(); ++j)
        outputSlots[j].channel = (juce::uint8) (j + 1);

    previewController.fill (noController);
    startPollingWhenSafe();
}

GxMidiManager::~GxMidiManager()
{
    // Nothing sends to the devices once the sender has stopped; they close with the slots.
    sender.stop();
}

void GxMidiManager::startPollingWhenSafe()
{
    // Without an event loop (a build-time tool constructing the plug-in) there is nothing to deliver the polls.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    devicePolling.start();
    // Learned commands are run by calls through the real-time call queue, which a plug-in without an editor
    // would otherwise never start.
    GxRealtimeCallQueue::startDelivery();
}

//==============================================================================
bool GxMidiManager::takeDeviceList (juce::Array<juce::MidiDeviceInfo>& stored,
                                    const juce::Array<juce::MidiDeviceInfo>& current)
{
    // A momentarily empty list (the sequencer restarting) would otherwise disconnect every menu.
    if (current.isEmpty() || sameDevices (stored, current))
        return false;

    stored = current;
    return true;
}

void GxMidiManager::pollDevices()
{
    if (takeDeviceList (inputDevices, listInputs()))
        listeners.call ([] (Listener& l) { l.midiInputsUpdated(); });

    if (takeDeviceList (outputDevices, listOutputs()))
        listeners.call ([] (Listener& l) { l.midiOutputsUpdated(); });
}

//==============================================================================
void GxMidiManager::setOutputConnectionDevice (juce::uint8 slotIndex, juce::uint8 position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (slotIndex >= outputSlots.size())
        return;

    // Opening may take a while: it happens before any lock is taken.
    std::unique_ptr<juce::MidiOutput> opened;
    juce::MidiDeviceInfo info;

    if (position >= 1 && position <= outputDevices.size())
    {
        info = outputDevices[position - 1];
        opened = sequencerPresent() ? juce::MidiOutput::openDevice (info.identifier) : nullptr;

        if (opened != nullptr)
            sender.start();
    }

    auto& slot = outputSlots[slotIndex];
    std::unique_ptr<juce::MidiOutput> old;
    juce::MidiMessage noteOff;
    auto sendNoteOff = false;

    const auto exchange = [&]
    {
        auto& track = manager.getTrack (slotIndex);

        if (track.noteSounding)
        {
            sendNoteOff = slot.output != nullptr;
            noteOff = GxTrackMidiOutput::makeNoteOff (track.lastNoteOn);
            track.noteSounding = false;
            endNoteAtHost (slotIndex, noteOff);
        }

        old = std::move (slot.output);
        slot.output = std::move (opened);
        slot.isOpen = slot.output != nullptr;
    };

    // The sender's lock is taken before the callback lock and the audio thread takes only the latter, so a block
    // waits at most for this exchange, never for a message being sent.
    sender.changeSlot (slotIndex, [&] { manager.withAudioLock (exchange); });

    {
        // The state document names the device; a host may read it on its own thread.
        const juce::ScopedLock document (GxDocumentLock::get());
        slot.name = slot.output != nullptr ? info.name : juce::String();
    }
    slot.identifier = slot.output != nullptr ? info.identifier : juce::String();

    // The old device is no longer reachable from the sender: close it without any lock.
    if (old != nullptr && sendNoteOff)
        old->sendMessageNow (noteOff);
}

void GxMidiManager::setOutputChannel (juce::uint8 slotIndex, juce::uint8 channel)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (slotIndex >= outputSlots.size())
        return;

    auto& slot = outputSlots[slotIndex];

    juce::MidiMessage noteOff;
    auto sendNoteOff = false;

    const auto exchange = [&]
    {
        auto& track = manager.getTrack (slotIndex);

        if (track.noteSounding)
        {
            sendNoteOff = true;
            noteOff = GxTrackMidiOutput::makeNoteOff (track.lastNoteOn);
            track.noteSounding = false;
            endNoteAtHost (slotIndex, noteOff);
        }

        slot.channel = channel;
    };

    sender.changeSlot (slotIndex,
                       [&]
                       {
                           manager.withAudioLock (exchange);

                           // Sent outside the callback lock: a block never waits for the device.
                           if (sendNoteOff && slot.output != nullptr)
                               slot.output->sendMessageNow (noteOff);
                       });
}

//==============================================================================
void GxMidiManager::setOutputTrack (juce::uint8 track)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock audio (manager.getAudioLock());
    outputTrack = juce::jmin (track, outputTrackAll);

    if (outputTrack.load() == outputTrackAll)
        allNotesOffPending = true;
}

void GxMidiManager::queueHostMessage (const juce::MidiMessage& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock audio (manager.getAudioLock());
    pendingHostMessage = message;
    hostMessagePending = true;
}

bool GxMidiManager::takeHostMessage (juce::MidiMessage& message) noexcept
{
    if (! hostMessagePending.load())
        return false;

    // A three-byte message is copied in place, so the audio thread allocates nothing here.
    message = pendingHostMessage;
    hostMessagePending = false;
    return true;
}

void GxMidiManager::endNoteAtHost (juce::uint8 slotIndex, const juce::MidiMessage& noteOff)
{
    // Once the track's flag is down nothing else ends the note the host got, on the old channel.
    if constexpr (GxGlobal::isMidiEdition)
    {
        auto& owed = hostNoteOffs[slotIndex];
        owed.noteOff = noteOff;
        owed.isPending = true;
    }
}

void GxMidiManager::takeHostNoteOffs (juce::MidiBuffer& midi)
{
    for (auto& owed : hostNoteOffs)
        if (owed.isPending.exchange (false))
            midi.addEvent (owed.noteOff, 0);
}

void GxMidiManager::saveToXml (juce::XmlElement& midiElement) const
{
    midiElement.setAttribute ("input-channel", (int) inputChannel.load());

    if constexpr (GxGlobal::isMidiEdition)
        midiElement.setAttribute ("output-track", (int) outputTrack.load());

    for (size_t j = 0; j < outputSlots.size(); ++j)
    {
        const auto suffix = juce::String ((int) j);
        midiElement.setAttribute ("output-device" + suffix, outputSlots[j].name);
        midiElement.setAttribute ("output-channel" + suffix, (int) outputSlots[j].channel.load());
    }
}

void GxMidiManager::loadFromXml (const juce::XmlElement& midiElement)
{
    const auto routeChanged = loadOutputTrack (midiElement);

    // A host may restore its state on its own thread; devices are opened on the message thread only.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<GxMidiManager> (this), copy = juce::XmlElement (midiElement), routeChanged]
            {
                if (weak != nullptr)
                    weak->loadConnections (copy, routeChanged);
            });
        return;
    }

    loadConnections (midiElement, routeChanged);
}

bool GxMidiManager::loadOutputTrack (const juce::XmlElement& midiElement)
{
    // The route takes effect at the next block, whatever thread restores the state. A document without it routes
    // every track, as a new instance does.
    if constexpr (GxGlobal::isMidiEdition)
    {
        const juce::ScopedLock audio (manager.getAudioLock());
        const auto route = (juce::uint8) juce::jlimit (0, (int) outputTrackAll,
                                                       midiElement.getIntAttribute ("output-track", outputTrackAll));
        return outputTrack.exchange (route) != route;
    }

    return false;
}

void GxMidiManager::loadConnections (const juce::XmlElement& midiElement, bool routeChanged)
{
    for (size_t j = 0; j < outputSlots.size(); ++j)
    {
        const auto suffix = juce::String ((int) j);
        const auto deviceName = midiElement.getStringAttribute ("output-device" + suffix);

        // Devices are found by name: identifiers change between sessions. With several equal names the last wins.
        if (deviceName.isNotEmpty())
        {
            auto position = 0;
            for (int p = 0; p < outputDevices.size(); ++p)
                if (outputDevices.getReference (p).name == deviceName)
                    position = p + 1;

            if (position > 0)
                setOutputConnectionDevice ((juce::uint8) j, (juce::uint8) position);
        }

        const auto channel = midiElement.getIntAttribute ("output-channel" + suffix, (int) j + 1);
        outputSlots[j].channel = (juce::uint8) juce::jlimit (1, 16, channel);
    }

    inputChannel = (juce::uint8) juce::jlimit (0, 16, midiElement.getIntAttribute ("input-channel", 0));

    // An element without attributes changes nothing but, in the MIDI edition, the route it resets.
    if (midiElement.getNumAttributes() > 0 || routeChanged)
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<GxMidiManager> (this)]
            {
                if (weak != nullptr)
                    weak->listeners.call ([] (Listener& l) { l.midiConnectionsUpdated(); });
            });
}

//==============================================================================
int GxMidiManager::getTrackChannel (int track) const
{
    return juce::isPositiveAndBelow (track, (int) outputSlots.size()) ? (int) outputSlots[(size_t) track].channel.load()
                                                                      : 1;
}

void GxMidiManager::sendTrackMidi (int track, const juce::MidiBuffer& events, double sampleRate)
{
    if (juce::isPositiveAndBelow (track, (int) outputSlots.size()) && outputSlots[(size_t) track].isOpen.load())
        sender.queueBlock (track, events, juce::Time::getMillisecondCounterHiRes(), sampleRate);
}

void GxMidiManager::sendTrackMessageNow (int track, const juce::MidiMessage& message)
{
    if (juce::isPositiveAndBelow (track, (int) outputSlots.size()) && outputSlots[(size_t) track].isOpen.load())
        sender.queueNow (track, message);
}

void GxMidiManager::sendToDevice (int slot, const juce::MidiMessage& message)
{
    if (auto* device = outputSlots[(size_t) slot].output.get())
        device->sendMessageNow (message);
}

bool GxMidiManager::takeAllNotesOffRequest()
{
    return allNotesOffPending.exchange (false);
}

//==============================================================================
void GxMidiManager::handleMidiInput (const juce::MidiBuffer& buffer)
{
    for (const auto metadata : buffer)
    {
        if (metadata.numBytes < 1)
            continue;

        const auto status = (int) metadata.data[0];
        const auto channel = (int) inputChannel.load();

        if (channel != 0 && (status >= 0xf0 || (status & 0x0f) + 1 != channel))
            continue;

        const auto kind = status & 0xf0;
        if (metadata.numBytes < 3 || (kind != 0x80 && kind != 0x90 && kind != 0xb0))
            continue;

        const auto number = metadata.data[1] & 0x7f;
        const auto value = metadata.data[2] & 0x7f;

        if (kind == 0xb0)
        {
            handleController (number, value);
        }
        else
        {
            const auto on = kind == 0x90 && value > 0;
            handleNote (number, on, kind == 0x90);
            auditionByInputNote (number, on);
        }
    }
}

void GxMidiManager::handleController (int number, int value)
{
    // A controller has no note-off: the value after its press, whatever came between, ends the auditions the press
    // started, as a key's release does. Otherwise they would run until some key's note-off.
    if (value < 127)
        endControllerPreviews (number);

    auto& learn = manager.midiLearnManager;

    if (learn.isActive.load())
    {
        const auto picked = (int) learn.mappingComponent.load();
        if (picked < (int) learn.mappings.size() && learn.mappings[(size_t) picked].ccOrKeyMode.load())
            queue (QueuedCommand::Kind::learn, picked, number);

        return;
    }

    // One memory for every controller: a value repeated, by the same controller or another, acts once.
    if (value == learn.lastCCValue.load())
        return;

    learn.lastCCValue = value;

    const GxControllerMappings mapped { learn.mappings, number };
    const auto run = [this] (int id, int commandValue) { queue (QueuedCommand::Kind::run, id, commandValue); };

    // The order of the groups is the order in which the commands of a controller learned for several run.
    runChainedControllers (mapped, value, run);
    runTrackSwitchControllers (mapped, value, run);

    if (value == 127)
        runPressControllers (mapped, run,
                             [this, number] (int track)
                             {
                                 previewTrack (track, true);
                                 previewController[(size_t) track] = (juce::int8) number;
                             });

    runLevelControllers (mapped, value, run);
}

void GxMidiManager::handleNote (int note, bool on, bool isNoteOn)
{
    auto& learn = manager.midiLearnManager;

    if (learn.isActive.load())
    {
        const auto picked = (int) learn.mappingComponent.load();
        if (isNoteOn && on && picked < (int) learn.mappings.size()
            && ! learn.mappings[(size_t) picked].ccOrKeyMode.load())
            queue (QueuedCommand::Kind::learn, picked, note);

        return;
    }

    // One memory for every key: while a key is held other note-ons are ignored, and the first release that follows
    // acts, for the key released. A note-off with no key held does nothing.
    if (on == learn.lastNoteState.load())
        return;

    const GxNoteMappings mapped { learn.mappings, note };
    const auto run = [this] (int id, int commandValue) { queue (QueuedCommand::Kind::run, id, commandValue); };

    // The order of the groups is the order in which the commands of a key learned for several run.
    if (on)
        runNoteOnCommands (mapped, run);

    runTrackNoteCommands (mapped, on, run);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
        if (mapped.has (Id::previewSample + i))
            previewTrack (i, on);

    if (mapped.has (Id::temporarilyRandom))
        run (Id::temporarilyRandom, on ? 1 : 0);

    learn.lastNoteState = on;
}

void GxMidiManager::auditionByInputNote (int note, bool on)
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);

        if ((int) track.assignedMidiInputNote.load() == note)
        {
            // The track's own pitch at a fixed velocity: the incoming velocity is not used.
            if (track.hasLoadedSample())
                track.setPreviewed (on, 60, 100);

            return;
        }
    }
}

void GxMidiManager::previewTrack (int trackIndex, bool on)
{
    manager.getTrack (trackIndex).setPreviewed (on, 60, 100);
}

void GxMidiManager::endControllerPreviews (int number)
{
    for (size_t i = 0; i < previewController.size(); ++i)
    {
        if ((int) previewController[i] != number)
            continue;

        previewController[i] = noController;
        previewTrack ((int) i, false);
    }
}

void GxMidiManager::queue (QueuedCommand::Kind kind, int id, int value) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 == 0)
    {
        droppedCommands.fetch_add (1);
        return;
    }

    commands[(size_t) scope.startIndex1] = { kind, (juce::uint8) id, (juce::int16) value };
    postCommandRun();
}

void GxMidiManager::postCommandRun() noexcept
{
    GxRealtimeCallQueue::postOnce (commandRunQueued, aliveToken, [this] { runQueuedCommands(); });
}

//==============================================================================
void GxMidiManager::runQueuedCommands()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A draw that completes inside a command resumes the queue from within this loop, which goes on by itself.
    if (isRunningQueue)
        return;

    const juce::ScopedValueSetter<bool> running (isRunningQueue, true);

    // What follows a random-sample draw acts on the files it loaded: while the draw lists its folders the commands
    // stay queued, and its completion runs them.
    while (! isWaitingForDraw)
    {
        QueuedCommand command;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 == 0)
                return;

            command = commands[(size_t) scope.startIndex1];
        }

        runCommand (command);
    }
}

GxTrack& GxMidiManager::getTargetTrack() const
{
    const auto selected = (int) manager.selectedTrack.load();
    return manager.getTrack (juce::jlimit (0, GxGlobal::numTracks - 1, selected - 1));
}

void GxMidiManager::runCommand (const QueuedCommand& command)
{
    const auto id = (int) command.id;
    const auto value = (int) command.value;

    if (command.kind == QueuedCommand::Kind::learn)
    {
        runLearnCommand (id, value);
        return;
    }

    // Each group answers for its own ids; the first that knows the id runs it.
    [[maybe_unused]] const auto ran = runPatternCommand (id, value) || runModeCommand (id)
                                      || runTrackCommand (id, value) || runPresetAndPadCommand (id)
                                      || runMixCommand (id, value) || runSampleCommand (id, value);
}

void GxMidiManager::runLearnCommand (int id, int value)
{
    auto& learn = manager.midiLearnManager;

    // The user may have picked another command, or left learn mode, since the number came in.
    if (learn.isActive.load() && (int) learn.mappingComponent.load() == id)
        learn.setMappingComponent ((juce::uint8) value);
}

bool GxMidiManager::runPatternCommand (int id, int value)
{
    auto& controls = manager.controlsManager;

    if (id == Id::globalDice)
        controls.randomAll (true);
    else if (id >= 1 && id <= 6)
        controls.randomMode ((juce::uint8) (id - 1), true);
    else if (id == Id::infinityOnOff)
        controls.infinityActive (! getTargetTrack().infinity, true);
    else if (id == Id::infinityStep)
        controls.infinitySteps ((juce::uint8) (int) ((float) value / 127.0f * 31.0f + 1.0f), false);
    else if (id == Id::shuffle)
        controls.shuffle ((double) value / 127.0 * 100.0);
    else if (id == Id::quantization)
    {
        // Rounded to nearest with ties to even, in single precision: 64 gives 6.
        const auto q = juce::jlimit (0, 11, (int) std::nearbyint ((float) value / 127.0f * 11.0f));
        controls.setQuantizationForTrack (manager.selectedTrack.load(), (GxNoteLength) q, true, false);
    }
    else if (id == Id::firstStep || id == Id::lastStep)
    {
        // Value 127 would ask for the step just past the last one in use; with 32 steps that step is outside the
        // pattern, so the range stays on the steps in use.
        const auto length = (int) manager.sequenceLength.load();
        const auto step = (juce::uint8) juce::jmin (length - 1, length * value / 127);

        if (id == Id::firstStep)
            controls.rangeStart (step);
        else
            controls.rangeEnd (step);
    }
    else if (id == Id::resetAll)
        controls.reset();
    else if (id == Id::disintegration)
        controls.disintegrationActive (! getTargetTrack().disintegrationActive);
    else if (id == Id::shiftLeft)
        controls.shiftLeft();
    else if (id == Id::shiftRight)
        controls.shiftRight();
    else if (id == Id::sequenceLength)
        controls.sequenceLength();
    else if (id == Id::lockSteps)
        controls.lockStepsActive (! manager.getTrack (0).lockStepsModeActive);
    else if (id == Id::resetLock)
        controls.resetLockSteps();
    else if (id == Id::temporarilyRandom)
        controls.setTemporarilyRandomForTrack (value != 0);
    else
        return false;

    return true;
}

bool GxMidiManager::runModeCommand (int id)
{
    const auto openOrClosePanel = [this] (GxEditorPanel panel)
    { manager.setCurrentEditorPanel (manager.getCurrentEditorPanel() == panel ? GxEditorPanel::None : panel); };

    if (id >= 7 && id <= 12)
        manager.setSequencerMode ((GxSequencerMode) (id - 7));
    else if (id == Id::diceRemix)
        manager.setDiceMode (GxDiceMode::Remix);
    else if (id == Id::dicePure)
        manager.setDiceMode (GxDiceMode::Pure);
    else if (id == Id::diceSmart)
        manager.setDiceMode (GxDiceMode::Smart);
    else if (id == Id::allTracks)
        manager.setSelectedTrack (0);
    else if (id == Id::mixer)
        openOrClosePanel (GxEditorPanel::Mixer);
    else if (id == Id::sampleEditor)
        openOrClosePanel (GxEditorPanel::SampleEditor);
    else if (id == Id::remixSlots)
        openOrClosePanel (GxEditorPanel::ArrayOfSequences);
    else
        return false;

    return true;
}

bool GxMidiManager::runTrackCommand (int id, int value)
{
    auto& controls = manager.controlsManager;
    const auto isTrackCommand = [id] (int first) { return id >= first && id < first + GxGlobal::numTracks; };
    // Negative values toggle, the others switch on unless zero.
    const auto switchValue = [value] (bool current) { return value < 0 ? ! current : value != 0; };

    if (isTrackCommand (Id::selectTrack))
        manager.setSelectedTrack ((juce::uint8) (id - Id::selectTrack + 1));
    else if (isTrackCommand (Id::solo))
    {
        const auto i = (juce::uint8) (id - Id::solo);
        controls.soloTrack (i, switchValue (manager.getTrack (i).solo.load()));
    }
    else if (isTrackCommand (Id::mute))
    {
        const auto i = (juce::uint8) (id - Id::mute);
        controls.muteTrack (i, switchValue (manager.getTrack (i).mute.load()));
    }
    else if (isTrackCommand (Id::lock))
    {
        const auto i = (juce::uint8) (id - Id::lock);
        controls.lockTrack (i, switchValue (manager.getTrack (i).lockTrack.load()));
    }
    else if (isTrackCommand (Id::eraseTrack))
        controls.eraseTrack ((juce::uint8) (id - Id::eraseTrack));
    else
        return false;

    return true;
}

bool GxMidiManager::runPresetAndPadCommand (int id)
{
    auto& controls = manager.controlsManager;

    if (id >= Id::quickPreset && id < Id::quickPreset + numQuickPresets)
        runQuickPreset (id - Id::quickPreset);
    else if (id == Id::autoFillRemix)
        controls.fillPadsWithRemix();
    else if (id == Id::clearRemix)
        controls.clearAllPads();
    else if (id >= Id::pad && id < Id::pad + numPads)
        manager.arrayOfRemixesManager.loadSlot ((juce::uint8) (id - Id::pad));
    else
        return false;

    return true;
}

bool GxMidiManager::runMixCommand (int id, int value)
{
    auto& controls = manager.controlsManager;

    if (id >= Id::trackVolume && id < Id::trackVolume + GxGlobal::numTracks)
        controls.setVolumeForTrack ((juce::uint8) (id - Id::trackVolume), (float) value / 127.0f, false);
    else if (id == Id::masterVolume)
        controls.setVolumeForMasterTrack ((float) value / 127.0f, false);
    else if (id == Id::resetMixer)
        controls.resetMixer();
    else if (id >= Id::trackPan && id < Id::trackPan + GxGlobal::numTracks)
    {
        // 0 gives -50, 64 gives 0, 127 gives 50.
        const auto pan = (int) ((float) value * 100.0f / 127.0f - 50.0f);
        controls.setPanForTrack ((juce::uint8) (id - Id::trackPan), (juce::int8) pan, false);
    }
    else
        return false;

    return true;
}

bool GxMidiManager::runSampleCommand (int id, int value)
{
    if (id == Id::randomSample)
    {
        isWaitingForDraw = true;
        manager.controlsManager.randomAllSamples (
            [weak = juce::WeakReference<GxMidiManager> (this)]
            {
                if (auto* midi = weak.get())
                {
                    midi->isWaitingForDraw = false;
                    midi->runQueuedCommands();
                }
            });
        return true;
    }

    if (id != Id::sampleStart && id != Id::sampleEnd)
        return false;

    // Only a single selected track has a sample region to move.
    const auto selected = (int) manager.selectedTrack.load();
    if (selected >= 1 && selected <= GxGlobal::numTracks)
    {
        auto& sample = manager.getTrack (selected - 1).sample;
        if (id == Id::sampleStart)
            sample.setStartPosition ((double) value / 127.0, juce::sendNotificationAsync);
        else
            sample.setEndPosition ((double) value / 127.0, juce::sendNotificationAsync);
    }

    return true;
}

void GxMidiManager::runQuickPreset (int index)
{
    auto& presets = manager.getPresetManager();

    if (! juce::isPositiveAndBelow (index, (int) presets.fastPresets.size()))
        return;

    // Copied: loading may change the quick slots.
    const auto identifier = presets.fastPresets[(size_t) index];

    if (identifier.isNotEmpty())
        presets.loadPreset (identifier, GxPresetManager::LoadingMode::keepSamples);
}

//==============================================================================
int GxMidiManager::keyNameToNumber (const juce::String& text)
{
    const auto length = text.length();
    auto n = 0;
    while (n < length && ! juce::CharacterFunctions::isDigit (text[n]) && text[n] != '-')
        ++n;

    if (n == 0 && length > 0)
        return text.getIntValue();

    const auto octave = n < length ? text.substring (n).getIntValue() + 2 : 3;
    const auto name = text.substring (0, n).trim();

    auto semitone = -1;
    for (int i = 0; i < GxGlobal::noteNames.size(); ++i)
        if (GxGlobal::noteNames[i].equalsIgnoreCase (name))
        {
            semitone = i % 12;
            break;
        }

    return semitone + 12 * octave;
}
