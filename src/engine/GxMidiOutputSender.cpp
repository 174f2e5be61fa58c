#include "engine/GxMidiOutputSender.h"

#include <algorithm>
#include <cmath>

namespace
{
// With nothing queued the thread still wakes now and then, so a lost wake-up can never stall the output for long.
constexpr int idleWaitMs = 500;
constexpr int stopTimeoutMs = 10000;
constexpr double awake = -std::numeric_limits<double>::infinity();

bool startsNote (const juce::uint8* bytes, int size)
{
    return size == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0;
}
} // namespace

//==============================================================================
GxMidiOutputSender::GxMidiOutputSender (int numSlots, int capacityToUse, Deliver deliverToUse)
    : juce::Thread ("Trommix MIDI output"),
      capacity (juce::jmax (1, capacityToUse)),
      deliver (std::move (deliverToUse)),
      fifo (capacity + 1), // one slot always stays free
      records ((size_t) capacity + 1),
      generations ((size_t) juce::jlimit (0, 256, numSlots))
{
    jassert (numSlots > 0 && numSlots <= 256);
    jassert (deliver != nullptr);
    pending.reserve ((size_t) capacity);
}

GxMidiOutputSender::~GxMidiOutputSender()
{
    stop();
}

void GxMidiOutputSender::start()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void GxMidiOutputSender::stop()
{
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (stopTimeoutMs);

    // With the thread gone this is the only reader: what is left would otherwise go out after a restart.
    pending.clear();
    fifo.finishedRead (fifo.getNumReady());
    plannedWakeMs = awake;
}

//==============================================================================
void GxMidiOutputSender::queueBlock (int slot, const juce::MidiBuffer& events, double blockStartMs,
                                     double sampleRate) noexcept
{
    if (! juce::isPositiveAndBelow (slot, (int) generations.size()) || ! (sampleRate > 0.0)
        || ! std::isfinite (blockStartMs))
        return;

    auto earliest = std::numeric_limits<double>::infinity();

    for (const auto metadata : events)
    {
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;

        const auto due = blockStartMs + 1000.0 * metadata.samplePosition / sampleRate;
        push (slot, metadata.data, metadata.numBytes, due);
        earliest = juce::jmin (earliest, due);
    }

    // The event's own mutex is held only to set its flag, never across slow work; and the thread is woken only
    // when it would otherwise sleep past this block's first message.
    if (earliest < plannedWakeMs.load())
        wakeUp.signal();
}

void GxMidiOutputSender::queueNow (int slot, const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();

    if (! juce::isPositiveAndBelow (slot, (int) generations.size()) || size < 1 || size > 3)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    push (slot, message.getRawData(), size, now);

    if (now < plannedWakeMs.load())
        wakeUp.signal();
}

void GxMidiOutputSender::push (int slot, const juce::uint8* data, int size, double dueMs) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 == 0)
    {
        droppedCount.fetch_add (1);
        return;
    }

    auto& record = records[(size_t) scope.startIndex1];
    record.dueMs = dueMs;
    record.generation = generations[(size_t) slot].load();
    record.slot = (juce::uint8) slot;
    record.size = (juce::uint8) size;
    record.bytes = {};
    std::copy (data, data + size, record.bytes.begin());
}

//==============================================================================
void GxMidiOutputSender::changeSlot (int slot, const std::function<void()>& change)
{
    const juce::ScopedLock sl (deliveryLock);
    change();

    // Bumped after the change: a block queued while it ran is still dropped, so no note starts that the change's
    // note-off came too early for.
    if (juce::isPositiveAndBelow (slot, (int) generations.size()))
        generations[(size_t) slot].fetch_add (1);
}

//==============================================================================
void GxMidiOutputSender::run()
{
    while (! threadShouldExit())
    {
        takeQueued();
        const auto now = juce::Time::getMillisecondCounterHiRes();
        deliverDue (now);

        const auto next = pending.empty() ? now + idleWaitMs : pending.front().dueMs;
        plannedWakeMs = next;

        // Checked after publishing the wake-up time: a message queued before that was missed by the audio
        // thread's test, one queued after it sees the time. A full pending list waits for its first message.
        const auto roomLeft = (int) pending.size() < capacity;
        if (next > now && ! (roomLeft && fifo.getNumReady() > 0))
            wakeUp.wait (juce::jlimit (1, idleWaitMs, (int) std::ceil (next - now)));

        plannedWakeMs = awake;
    }
}

void GxMidiOutputSender::takeQueued()
{
    const auto room = capacity - (int) pending.size();
    const auto scope = fifo.read (juce::jmin (room, fifo.getNumReady()));

    scope.forEach (
        [this] (int index)
        {
            const auto& record = records[(size_t) index];
            const auto later = std::upper_bound (pending.begin(), pending.end(), record.dueMs,
                                                 [] (double due, const Record& r) { return due < r.dueMs; });
            pending.insert (later, record);
        });
}

void GxMidiOutputSender::deliverDue (double nowMs)
{
    size_t done = 0;
    {
        const juce::ScopedLock sl (deliveryLock);

        for (; done < pending.size() && pending[done].dueMs <= nowMs; ++done)
        {
            const auto& record = pending[done];

            if (record.generation != generations[record.slot].load() && startsNote (record.bytes.data(), record.size))
                continue;

            deliver ((int) record.slot, juce::MidiMessage (record.bytes.data(), (int) record.size, record.dueMs));
        }
    }

    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) done);
}
