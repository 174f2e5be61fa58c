/*
 * Exercises a sender that takes MIDI messages for numbered slots, holds them until they are due,
 * and passes them to a callback. Most tests give it a recording callback that appends to a shared
 * list under a mutex, then wait for an expected number of messages, stop the sender and compare a
 * copy of the list. Queueing before the start makes order and capacity predictable, while queueing
 * after it tests a running sender. The last test replaces the recorder with fake devices that are
 * swapped while another thread keeps queueing.
 */
#include "engine/GxMidiOutputSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Message = juce::MidiMessage;

// One delivery, copied out of the callback so that it can be compared after the sender has
// stopped.
struct Sent
{
    int slot;
    std::vector<juce::uint8> bytes;
    // Taken from the message's timestamp, which carries the due time in milliseconds on the
    // sender's clock, not a sample position.
    double dueMs;
};

// Reduces a message to its raw bytes. The timestamp is left out, so a delivered message equals a
// freshly built one whatever time it was due.
std::vector<juce::uint8> senderBytesOf (const Message& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

/** Records what the sender delivers, in delivery order. */
class GxMidiOutputSenderTest : public testing::Test
{
protected:
    GxMidiOutputSender::Deliver recorder()
    {
        // Captures the fixture, whose members outlive the sender because each test holds the
        // sender as a local.
        return [this] (int slot, const Message& m)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            sent.push_back ({ slot, senderBytesOf (m), m.getTimeStamp() });
            changed.notify_all();
        };
    }

    /** False when fewer than count messages came within a generous guard time. */
    bool waitForSent (size_t count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The predicate is checked before waiting, so messages that came earlier count too.
        // Reaching more than count also passes, which is why the tests check the exact size
        // afterwards.
        return changed.wait_for (lock, std::chrono::seconds (20), [&] { return sent.size() >= count; });
    }

    std::vector<Sent> takeSent()
    {
        // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        return sent;
    }

    // Builds a buffer from message and sample position pairs; at the rate below, 48 samples make
    // one millisecond.
    static juce::MidiBuffer block (std::initializer_list<std::pair<Message, int>> events)
    {
        juce::MidiBuffer buffer;
        for (const auto& [message, position] : events)
            buffer.addEvent (message, position);
        return buffer;
    }

    // Long past on the sender's clock: everything queued with it is due at once.
    static constexpr double past = 1000.0;
    static constexpr double rate = 48000.0;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> sent;
};
} // namespace

TEST_F (GxMidiOutputSenderTest, DeliversEverySlotsMessagesInDueOrderAtTheirOffsets)
{
    GxMidiOutputSender sender (8, 64, recorder());

    // Queued before the thread starts, so that the whole set is ordered at once.
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };
    auto first = block ({ { Message::noteOn (1, 60, (juce::uint8) 100), 0 },
                          { Message::noteOff (1, 60), 480 },
                          { Message::controllerEvent (1, 7, 99), 960 } });
    // Added last, but the buffer sorts by position, so it sits between the events at 0 and 480.
    first.addEvent (sysex, (int) sizeof (sysex), 100);
    const auto second =
        block ({ { Message::noteOn (3, 62, (juce::uint8) 90), 240 }, { Message::noteOff (3, 62), 480 } });

    sender.queueBlock (0, first, past, rate);
    sender.queueBlock (5, second, past, rate);
    sender.start();
    // Five of the six queued events are expected, as the system-exclusive one never arrives.
    ASSERT_TRUE (waitForSent (5));
    sender.stop();

    // Equal times keep their queue order; the system-exclusive message is skipped.
    struct Case
    {
        int slot;
        Message message;
        double offsetMs;
    };
    // Offsets are position / 48000 * 1000: sample 240 gives 5 ms, 480 gives 10 ms and 960 gives 20
    // ms. Both slots have an event at 10 ms, and slot 0 comes first because its block was queued
    // first.
    const Case expected[] = { { 0, Message::noteOn (1, 60, (juce::uint8) 100), 0.0 },
                              { 5, Message::noteOn (3, 62, (juce::uint8) 90), 5.0 },
                              { 0, Message::noteOff (1, 60), 10.0 },
                              { 5, Message::noteOff (3, 62), 10.0 },
                              { 0, Message::controllerEvent (1, 7, 99), 20.0 } };

    const auto result = takeSent();
    ASSERT_EQ (result.size(), std::size (expected));
    for (size_t i = 0; i < result.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "message " << i);
        EXPECT_EQ (result[i].slot, expected[i].slot);
        EXPECT_EQ (result[i].bytes, senderBytesOf (expected[i].message));
        EXPECT_DOUBLE_EQ (result[i].dueMs - past, expected[i].offsetMs);
    }
}

TEST_F (GxMidiOutputSenderTest, AMessageDueNowOvertakesLaterOnesAndStopDropsThoseStillWaiting)
{
    GxMidiOutputSender sender (2, 64, recorder());
    sender.start();

    // An hour ahead: stopping must not wait for it, and it must never go out.
    const auto later = juce::Time::getMillisecondCounterHiRes() + 3600.0 * 1000.0;
    sender.queueBlock (0, block ({ { Message::noteOn (1, 40, (juce::uint8) 100), 0 } }), later, rate);
    // Queued second yet expected first, since it is due immediately while the other message is an
    // hour away.
    sender.queueNow (1, Message::allNotesOff (2));
    ASSERT_TRUE (waitForSent (1));

    sender.stop();

    const auto result = takeSent();
    // Exactly one entry shows that stopping discarded the waiting note-on instead of flushing it.
    ASSERT_EQ (result.size(), 1u);
    EXPECT_EQ (result[0].slot, 1);
    EXPECT_EQ (result[0].bytes, senderBytesOf (Message::allNotesOff (2)));
}

TEST_F (GxMidiOutputSenderTest, AFullQueueDropsAndCountsWithoutLosingWhatFitted)
{
    // Room for four messages, and the thread is not started yet, so nothing leaves the queue while
    // it is being filled.
    GxMidiOutputSender sender (1, 4, recorder());

    juce::MidiBuffer many;
    for (int i = 0; i < 6; ++i)
        many.addEvent (Message::noteOff (1, 50 + i), i);

    sender.queueBlock (0, many, past, rate);
    sender.queueNow (0, Message::allNotesOff (1));
    // Six events and one immediate message make seven; four fit, so three are counted as dropped.
    EXPECT_EQ (sender.getDroppedCount(), 3);

    sender.start();
    ASSERT_TRUE (waitForSent (4));
    sender.stop();

    const auto result = takeSent();
    ASSERT_EQ (result.size(), 4u);
    // The survivors are the earliest queued, notes 50 to 53: a full queue refuses new messages and
    // does not evict old ones.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (result[(size_t) i].bytes, senderBytesOf (Message::noteOff (1, 50 + i)));
}

TEST_F (GxMidiOutputSenderTest, AChangedSlotDropsOnlyTheNoteOnsQueuedBeforeTheChange)
{
    GxMidiOutputSender sender (2, 64, recorder());

    sender.queueBlock (0,
                       block ({ { Message::noteOn (1, 60, (juce::uint8) 100), 0 },
                                { Message::noteOff (1, 60), 1 },
                                { Message::noteOn (1, 61, (juce::uint8) 0), 2 }, // a note-off too
                                { Message::controllerEvent (1, 64, 0), 3 },
                                { Message::noteOn (1, 62, (juce::uint8) 100), 4 } }),
                       past, rate);
    sender.queueBlock (1, block ({ { Message::noteOn (2, 70, (juce::uint8) 100), 5 } }), past, rate);

    auto changes = 0;
    // Removes the waiting note-ons 60 and 62 of slot 0. Slot 1 is untouched, and note 63 is queued
    // afterwards, so it stays.
    sender.changeSlot (0, [&] { ++changes; });
    sender.queueBlock (0, block ({ { Message::noteOn (1, 63, (juce::uint8) 100), 6 } }), past, rate);

    sender.start();
    // Seven messages were queued and two removed, which leaves five.
    ASSERT_TRUE (waitForSent (5));
    sender.stop();

    EXPECT_EQ (changes, 1);
    const std::vector<std::vector<juce::uint8>> expected { senderBytesOf (Message::noteOff (1, 60)),
                                                           senderBytesOf (Message::noteOn (1, 61, (juce::uint8) 0)),
                                                           senderBytesOf (Message::controllerEvent (1, 64, 0)),
                                                           senderBytesOf (Message::noteOn (2, 70, (juce::uint8) 100)),
                                                           senderBytesOf (Message::noteOn (1, 63, (juce::uint8) 100)) };
    std::vector<std::vector<juce::uint8>> delivered;
    for (const auto& s : takeSent())
        delivered.push_back (s.bytes);
    EXPECT_EQ (delivered, expected);
}

TEST_F (GxMidiOutputSenderTest, ADeviceSwappedOutIsNeverSentToOnceTheSwapReturns)
{
    /** Counts its messages; a plain counter, so that a delivery racing a swap is a data race the thread sanitizer
        reports, and a closed flag that catches one in any build. */
    struct FakeDevice
    {
        int received = 0;
        std::atomic<bool> closed { false };
    };

    constexpr int numSlots = 2;
    constexpr int numBlocks = 4000;
    constexpr int numSwaps = 500;

    // Declared before the sender, so the devices are destroyed after it and the callback's
    // references stay valid.
    std::array<std::unique_ptr<FakeDevice>, numSlots> devices;
    for (auto& d : devices)
        d = std::make_unique<FakeDevice>();

    std::atomic<int> sentToClosed { 0 };
    std::atomic<int> delivered { 0 };
    GxMidiOutputSender sender (numSlots, 256,
                               [&] (int slot, const Message&)
                               {
                                   // Looked up on each delivery, so a message goes to whichever
                                   // device holds the slot at that moment.
                                   auto& device = *devices[(size_t) slot];
                                   if (device.closed.load())
                                       ++sentToClosed;
                                   ++device.received;
                                   ++delivered;
                               });
    sender.start();

    // Note-offs and controllers only: none is dropped by a swap, so every message is either delivered or counted.
    const auto events = block ({ { Message::noteOff (1, 60), 0 }, { Message::controllerEvent (1, 1, 5), 10 } });

    std::atomic<bool> producing { true };
    std::thread audio (
        [&]
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                sender.queueBlock (b % numSlots, events, past, rate);
                std::this_thread::yield();
            }
            producing = false;
        });

    std::vector<std::unique_ptr<FakeDevice>> closed;
    // Runs at least 500 swaps and carries on until the producer is done, so that swapping overlaps
    // all of the queueing.
    for (int i = 0; i < numSwaps || producing.load(); ++i)
    {
        const auto slot = (size_t) (i % numSlots);
        std::unique_ptr<FakeDevice> old;
        sender.changeSlot ((int) slot,
                           [&]
                           {
                               old = std::move (devices[slot]);
                               devices[slot] = std::make_unique<FakeDevice>();
                           });
        // Set only after changeSlot has returned: from here on, any delivery to this device is an
        // error.
        old->closed = true;
        // Kept alive so that a late delivery would find the closed flag instead of freed memory,
        // and so that its count can be added up below.
        closed.push_back (std::move (old));
    }
    // Must come before the dropped count is read, because the producer could still raise it.
    audio.join();

    // Every message is either delivered or counted as dropped; the deadline only guards against a hang.
    const auto expected = numBlocks * events.getNumEvents() - sender.getDroppedCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (delivered.load() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Has to precede the sums below, since the received counters are plain integers written from
    // the callback.
    sender.stop();

    // Once stopped, the counters are the main thread's to read; each message reached exactly one device.
    auto received = 0;
    for (const auto& d : devices)
        received += d->received;
    for (const auto& d : closed)
        received += d->received;

    EXPECT_EQ (sentToClosed.load(), 0);
    EXPECT_EQ (delivered.load(), expected);
    EXPECT_EQ (received, expected);
    // Guards against a run in which everything was dropped and the equalities above held trivially
    // at zero.
    EXPECT_GT (expected, 0);
}
