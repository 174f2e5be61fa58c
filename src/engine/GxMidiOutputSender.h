#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <vector>

/** Carries short MIDI messages from the audio thread to the output devices, each at its own time, on a thread of
    its own. The audio thread only copies the messages into a fixed lock-free queue: it never allocates and never
    waits for a device. A full queue drops the message and counts it.

    Messages go to numbered slots, one per device connection. The deliver function given to the constructor hands
    each message to its slot's device on the sender's thread; it is never running while changeSlot runs, so a device
    taken out of its slot there can be closed once changeSlot returns.

    Threads: queueBlock and queueNow on the audio thread (one producer at a time); everything else on the message
    thread. */
class GxMidiOutputSender final : private juce::Thread
{
public:
    /** Hands a message to its slot's device. The message's time stamp is the time it was due, on the
        juce::Time::getMillisecondCounterHiRes clock. Called on the sender's thread only. */
    using Deliver = std::function<void (int slot, const juce::MidiMessage& message)>;

    /** Allocates a queue for capacity messages for slots 0..numSlots - 1 (at most 256). Starts no thread. */
    GxMidiOutputSender (int numSlots, int capacity, Deliver deliver);

    /** Stops the thread; the messages still queued are dropped. */
    ~GxMidiOutputSender() override;

    /** Starts the thread unless it runs already; messages queued before it started are sent then. */
    void start();

    /** Stops the thread without waiting for the times of the messages still queued, which are dropped. Once this
        returns, deliver is no longer called. */
    void stop();

    /** Queues a block's short messages for slot, each due at blockStartMs (on the getMillisecondCounterHiRes clock)
        plus its sample position at sampleRate. System-exclusive and other long messages are skipped. Audio thread. */
    void queueBlock (int slot, const juce::MidiBuffer& events, double blockStartMs, double sampleRate) noexcept;

    /** Queues one short message for slot, due now. Audio thread. */
    void queueNow (int slot, const juce::MidiMessage& message) noexcept;

    /** Runs change while nothing is being delivered. The note-ons queued for slot before change returned are
        dropped: change may have silenced the slot (a note-off sent on the old device or channel), and they would
        start notes that nothing ends. */
    void changeSlot (int slot, const std::function<void()>& change);

    /** Messages dropped because the queue was full, since construction. Any thread. */
    int getDroppedCount() const noexcept { return droppedCount.load(); }

private:
    struct Record
    {
        double dueMs;
        juce::uint32 generation;
        juce::uint8 slot;
        juce::uint8 size;
        std::array<juce::uint8, 3> bytes;
    };

    void run() override;
    void push (int slot, const juce::uint8* data, int size, double dueMs) noexcept;
    void takeQueued();
    void deliverDue (double nowMs);

    const int capacity;
    const Deliver deliver;

    juce::AbstractFifo fifo;
    std::vector<Record> records;
    /** Per slot, bumped by changeSlot; a record keeps the value it was queued with. */
    std::vector<std::atomic<juce::uint32>> generations;
    std::atomic<int> droppedCount { 0 };

    /** Queued messages taken off the fifo, in due order; equal times keep their queue order. Sender's thread. */
    std::vector<Record> pending;
    /** Held while delivering and while a slot changes. */
    juce::CriticalSection deliveryLock;

    juce::WaitableEvent wakeUp;
    /** When the sleeping thread wakes on its own; the audio thread wakes it only for a message due sooner. Minus
        infinity while the thread is awake or stopped. */
    std::atomic<double> plannedWakeMs { -std::numeric_limits<double>::infinity() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiOutputSender)
};
