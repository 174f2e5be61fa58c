#pragma once

#include "core/GxListenerList.h"
#include "core/GxSlowClock.h"
#include "engine/GxMidiOutputSender.h"
#include "core/GxTrackMidiOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class GxManager;
class GxTrack;

/** The engine's MIDI hub: the lists of MIDI input and output devices (polled every two seconds), the eight output
    slots that carry the tracks' notes (a device and a channel each), the "Midi" settings element, and the dispatch
    of incoming MIDI to the learned commands and to the track auditions.

    Threads: construction, polling, the slot connections, the settings element, the listeners and the learned
    commands run on the message thread. handleMidiInput and the GxTrackMidiOutput functions run on the audio thread:
    there, auditions start and stop at once, while learned commands and learning are queued in a fixed lock-free
    queue and run on the message thread, in the order they came in, about sixty times a second. Nothing queued
    allocates, reads the disk or takes an undo snapshot on the audio thread. The tracks' notes for the open devices
    are queued the same way, and a sender thread of their own, started with the first device opened, sends each at
    its time.

    The constructor only lists the devices; no device is ever opened until a slot is connected. */
class GxMidiManager final : public GxTrackMidiOutput
{
public:
    /** Observes the device lists and the settings. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiInputsUpdated() {}
        virtual void midiOutputsUpdated() {}
        /** The settings were reloaded from a "Midi" element. */
        virtual void midiConnectionsUpdated() {}
        /** Declared for a recording switch; never raised. */
        virtual void recordMidiActiveChanged (bool) {}
    };

    /** One track's MIDI output: the device (closed when output is null) and the channel of its notes. */
    struct OutputSlot
    {
        /** Device name, empty when closed. Message thread. */
        juce::String name;
        /** Device identifier, empty when closed. Message thread. */
        juce::String identifier;
        /** MIDI channel of the track's notes as stored; sent clamped to 1..16. */
        std::atomic<juce::uint8> channel { 1 };
        /** The open device; swapped only inside the sender's changeSlot, so never while it sends. The audio thread
            never touches it. */
        std::unique_ptr<juce::MidiOutput> output;
        /** Whether output is set, for the audio thread: closed slots queue nothing. */
        std::atomic<bool> isOpen { false };
    };

    /** Built by the manager before its tracks exist: reads the device lists without notifying, gives slot j the
        channel j + 1 and starts polling once the message thread runs. Opens no device and never blocks. */
    explicit GxMidiManager (GxManager& manager);

    /** Closes every open device, then stops polling. Message thread. */
    ~GxMidiManager() override;

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    /** Connects output slot 0..7 to the device at position - 1 of outputDevices; position 0, a position beyond the
        list, or a device that does not open closes the slot (name and identifier emptied; the channel stays).

        A note still sounding on the slot's track gets its note-off on the old device first, and in the MIDI edition
        at the host too, with the next block. The new device is opened and the old one closed without any lock held;
        only the exchange itself holds the processor's callback lock, so blocks never wait for a device. Call it
        without holding the callback lock. Message thread. */
    void setOutputConnectionDevice (juce::uint8 slot, juce::uint8 position);

    /** Changes the channel of output slot 0..7, sending the slot's sounding note its note-off on the old channel
        first (in the MIDI edition to the host as well, with the next block). Message thread. */
    void setOutputChannel (juce::uint8 slot, juce::uint8 channel);

    /** Writes the settings as attributes of the "Midi" element the caller created: "input-channel", then for each
        slot j "output-device" + j (the device name, empty when closed) and "output-channel" + j. */
    void saveToXml (juce::XmlElement& midiElement) const;

    /** Reads the settings back. A slot whose device attribute names a present output device (exactly, by name) is
        connected to it; an empty, missing or absent one keeps the slot's connection. Channels are clamped to
        1..16 and the input channel to 0..16. Posts midiConnectionsUpdated when the element has any attribute, or
        when the MIDI edition's route to the host changed (an element without one routes every track).
        Call it on the message thread without the callback lock held; from any other thread the element is copied
        and read later on the message thread. */
    void loadFromXml (const juce::XmlElement& midiElement);

    //==============================================================================
    /** Interprets a block's incoming MIDI (without system-exclusive messages; not modified): the input channel
        filter, learning, the learned commands and the auditions by input note. Audio thread; allocates nothing and
        takes no lock. */
    void handleMidiInput (const juce::MidiBuffer& buffer);

    /** Runs the learned commands queued by handleMidiInput, oldest first. A call posted through the real-time call
        queue runs it; tests may call it to run the queue at once. After a random-sample command whose draw lists
        its folders, the rest stays queued until the draw has started its loads or given up (a listing that takes
        longer than GxRandomSampleDraw::defaultGiveUpAfterMs, as on a drive that stops answering), and then runs.
        Message thread. */
    void runQueuedCommands();

    /** Commands the queue had no room for since construction. */
    int getDroppedCommandCount() const noexcept { return droppedCommands.load(); }

    //==============================================================================
    /** GxTrackMidiOutput, for the processor. Audio thread. */
    int getTrackChannel (int track) const override;
    void sendTrackMidi (int track, const juce::MidiBuffer& events, double sampleRate) override;
    void sendTrackMessageNow (int track, const juce::MidiMessage& message) override;
    bool takeAllNotesOffRequest() override;

    //==============================================================================
    /** Note name (as "C3", "db3", "G#-1", "H3") or plain number to a note number: C3 is 60, a name alone is in
        octave 3 and a name outside the note table counts as one semitone below C. */
    static int keyNameToNumber (const juce::String& text);

    /** Takes current into stored when it is not empty and differs (in count, or in a name or identifier at some
        position); true when stored changed. An empty list keeps the last one seen. */
    static bool takeDeviceList (juce::Array<juce::MidiDeviceInfo>& stored,
                                const juce::Array<juce::MidiDeviceInfo>& current);

    //==============================================================================
    /** Input filter: 0 = every channel, 1..16 = only the channel messages of that channel. */
    std::atomic<juce::uint8> inputChannel { 0 };
    /** The panic control's request to silence every output; the processor takes it after its next block. */
    std::atomic<bool> allNotesOffPending { false };

    //==============================================================================
    /** The value of outputTrack that sends every track to the host. */
    static constexpr juce::uint8 outputTrackAll = 8;

    /** Which track's notes the MIDI edition copies into the host's MIDI stream: 0..7 one track, outputTrackAll
        every track. The devices get their notes whatever it says. Read once per block by the audio thread. */
    std::atomic<juce::uint8> outputTrack { outputTrackAll };

    /** Chooses the track whose notes reach the host; values above outputTrackAll mean all. Choosing all also asks
        for an all-notes-off on every output. The next block ends, at the host, the notes of the tracks that left
        the route. Takes the processor's callback lock, so no block sees half a change. Message thread. */
    void setOutputTrack (juce::uint8 track);

    /** Queues one message for the host at the start of the next block that has samples; a second call before
        then replaces the first. Takes the processor's callback lock. Message thread. */
    void queueHostMessage (const juce::MidiMessage& message);

    /** Hands the queued host message to the audio thread once: true and the message when one waits. Audio thread,
        under the callback lock. */
    bool takeHostMessage (juce::MidiMessage& message) noexcept;

    /** Adds at sample 0 the note-offs that channel and device changes owe the host since the last call, at most one
        per track, and forgets them. The buffer must have room for them. Audio thread, under the callback lock. */
    void takeHostNoteOffs (juce::MidiBuffer& midi);

    /** Last non-empty lists of MIDI inputs and outputs seen; output slots refer to outputDevices by position.
        Message thread. */
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;

    /** Slot j carries the notes of track j. */
    std::array<OutputSlot, 8> outputSlots;

    /** Always false: nothing in the system records MIDI. */
    const bool recordMidiActive = false;

private:
    /** A learned command or a learned number, on its way from the audio thread to the message thread. */
    struct QueuedCommand
    {
        enum class Kind : juce::uint8
        {
            learn,
            run
        };

        Kind kind;
        /** The command id (for learn: the command that was being learned). */
        juce::uint8 id;
        /** learn: the number; run: the controller value 0..127, or for a switch 1 on, 0 off, -1 invert. */
        juce::int16 value;
    };

    void pollDevices();
    /** The MIDI edition's route of a "Midi" element; true when it changed. Any thread. */
    bool loadOutputTrack (const juce::XmlElement& midiElement);
    /** The rest of the element: slots, channels, input channel; then the notification. Message thread. */
    void loadConnections (const juce::XmlElement& midiElement, bool routeChanged);
    void startPollingWhenSafe();

    void handleController (int number, int value);
    void handleNote (int note, bool on, bool isNoteOn);
    void auditionByInputNote (int note, bool on);
    void previewTrack (int trackIndex, bool on);
    /** Ends the auditions that a press of this controller started. */
    void endControllerPreviews (int number);
    void queue (QueuedCommand::Kind kind, int id, int value) noexcept;
    void postCommandRun() noexcept;
    void runCommand (const QueuedCommand& command);
    // The groups of runCommand; each returns false for an id that is not its own.
    void runLearnCommand (int id, int value);
    bool runPatternCommand (int id, int value);
    bool runModeCommand (int id);
    bool runTrackCommand (int id, int value);
    bool runPresetAndPadCommand (int id);
    bool runMixCommand (int id, int value);
    bool runSampleCommand (int id, int value);
    void runQuickPreset (int index);
    GxTrack& getTargetTrack() const;
    void sendToDevice (int slot, const juce::MidiMessage& message);
    /** Owes the host the note-off of a note that a slot change ends on the devices. Under the callback lock. */
    void endNoteAtHost (juce::uint8 slotIndex, const juce::MidiMessage& noteOff);

    GxManager& manager;

    // Per track, the controller whose press started its audition, or noController. Audio thread only.
    static constexpr juce::int8 noController = -1;
    std::array<juce::int8, 8> previewController;

    // Written and taken under the processor's callback lock; the flag lets the audio thread skip it cheaply.
    juce::MidiMessage pendingHostMessage;
    std::atomic<bool> hostMessagePending { false };

    // The note-offs owed to the host, one per track: a track has at most one sounding note, and changes to several
    // tracks before the next block must all reach the host. Same lock as the message above.
    struct HostNoteOff
    {
        juce::MidiMessage noteOff;
        std::atomic<bool> isPending { false };
    };
    std::array<HostNoteOff, 8> hostNoteOffs;

    // Destroyed before the slots it sends to.
    static constexpr int senderCapacity = 2048;
    GxMidiOutputSender sender;

    static constexpr int queueCapacity = 256;
    juce::AbstractFifo fifo { queueCapacity + 1 }; // one slot always stays free
    std::array<QueuedCommand, queueCapacity + 1> commands {};
    std::atomic<int> droppedCommands { 0 };
    // One run of the queue waits in the real-time call queue at a time; it finds this manager gone by the token.
    std::atomic<bool> commandRunQueued { false };
    // Message thread: the queue is being run, or waits for a random-sample draw to complete.
    bool isRunningQueue = false;
    bool isWaitingForDraw = false;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    GxListenerList<Listener> listeners;

    // Stopped first, so no poll runs while the rest goes.
    GxSlowClock devicePolling;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxMidiManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiManager)
};
