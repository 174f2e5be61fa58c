/*
 * Drives a listener list through direct calls on the message thread and through calls from other
 * threads, which are delivered later by the message manager or by a real-time queue. Four
 * recording listeners append their names to one shared log, so most tests compare that log with
 * the expected order. A listener's action runs inside its callback, which lets a test remove, add,
 * nest or destroy in the middle of a call. Work on another thread is joined first and delivered
 * afterwards by pumping, so a test can change the list or its arguments between the call and its
 * arrival.
 */
#include "core/GxListenerList.h"

#include "core/GxRealtimeCallQueue.h"
#include "core/GxRealtimeScope.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
/** A stand-in for an observed model object with its nested listener interface. */
struct GxProbe
{
    // The three callbacks differ in how they take arguments: a value with a const reference, a
    // non-const reference, and nothing. The list treats the first two differently when a call has
    // to wait.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void changed (int /*index*/, const juce::String& /*text*/) {}
        virtual void touched (GxProbe& /*probe*/) {}
        virtual void pinged() {}
    };

    // Changed between a call and its delivery, to tell a reference from a copy.
    int value = 0;
};

/** Records each callback in a shared log and runs an optional action inside it. */
class GxRecordingListener final : public GxProbe::Listener
{
public:
    // The log is kept by reference, so it must outlive the listener.
    GxRecordingListener (juce::String listenerName, std::vector<juce::String>& sharedLog)
        : name (std::move (listenerName)), log (sharedLog)
    {}

    void changed (int index, const juce::String& text) override
    {
        // Recording comes first, so an action that runs here still sees the index and text of the
        // previous callback.
        record();
        lastIndex = index;
        lastText = text;
    }

    void touched (GxProbe& probe) override
    {
        record();
        // The address shows which object arrived, while the value is copied at this moment and
        // stays as it was if the probe changes later.
        lastProbe = &probe;
        lastProbeValue = probe.value;
    }

    void pinged() override { record(); }

    juce::String name;
    std::vector<juce::String>& log;
    // Empty means no action. Tests that reuse a listener clear it, or the next call would run it
    // again.
    std::function<void()> action;
    bool calledOnMessageThread = false;
    int lastIndex = -1;
    juce::String lastText;
    GxProbe* lastProbe = nullptr;
    int lastProbeValue = -1;

private:
    // The name is logged before the action runs, so a nested call's entries follow the entry of
    // the listener that started it.
    void record()
    {
        log.push_back (name);
        // Overwritten by each callback: it tells the thread of the latest one.
        calledOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        if (action)
            action();
    }
};

using Log = std::vector<juce::String>;

/** The two roads a call from another thread takes: posted by the message manager, or queued from the audio
    thread. */
constexpr bool bothRoads[] = { false, true };

const char* roadName (bool realtime)
{
    return realtime ? "from the audio thread" : "from a plain thread";
}

/** Runs work to its end on a new thread, inside a real-time scope when asked. */
template <typename Work>
void runOnAnotherThread (bool realtime, Work&& work)
{
    // Capturing work by reference is enough, because the join below ends the thread before this
    // function returns.
    std::thread worker (
        [realtime, &work]
        {
            if (! realtime)
            {
                work();
                return;
            }

            // Made on the worker itself and alive until work returns, so that calls made inside
            // take the audio thread's road.
            const GxRealtimeScope scope;
            work();
        });
    // While the message thread waits here it delivers nothing, which is why a test can check that
    // the log is still empty afterwards.
    worker.join();
}

// The order of the members matters: the log comes before the listeners that refer to it, and the
// list comes last, so it is destroyed before the listeners it points to.
class GxListenerListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing posted by an earlier test may arrive in this one.
        deliverEverything();
    }

    // Empties both roads, since a posted message and a queued real-time call wait in different
    // places.
    static void deliverEverything()
    {
        gxPumpPosted();
        GxRealtimeCallQueue::deliverPending();
    }

    // Called on the message thread this reaches the listeners before it returns; called on a
    // worker it only leaves a call to be delivered.
    void ping() { list.call (&GxProbe::Listener::pinged); }

    Log log;
    GxRecordingListener a { "A", log }, b { "B", log }, c { "C", log }, d { "D", log };
    GxListenerList<GxProbe::Listener> list;
};

TEST_F (GxListenerListTest, CallsRunFromTheLastRegisteredToTheFirst)
{
    list.add (&a);
    list.add (&b);
    list.add (&c);

    ping();
    EXPECT_EQ (log, (Log { "C", "B", "A" }));

    log.clear();
    // A callable that takes the listener follows the same order as a pointer to a member function.
    list.call ([] (GxProbe::Listener& listener) { listener.changed (3, "x"); });
    EXPECT_EQ (log, (Log { "C", "B", "A" }));
    EXPECT_EQ (a.lastIndex, 3);
    EXPECT_EQ (a.lastText, "x");
}

TEST_F (GxListenerListTest, RemovalsDuringACallSkipNobodyAndCallNobodyTwice)
{
    using List = GxListenerList<GxProbe::Listener>;
    using Arrange = std::function<void (List&, GxRecordingListener&, GxRecordingListener&, GxRecordingListener&)>;
    // The first log is from the call during which the removal happens, the second from a later
    // call with no actions, which shows who is still registered.
    struct Case
    {
        const char* name;
        Arrange arrange;
        Log firstCall, secondCall;
    };

    // The actions run after arrange has returned, so they capture the addresses of the list and
    // listeners, which belong to the fixture, and not the reference parameters.
    const Case cases[] = {
        { "B removes itself",
          [] (List& l, GxRecordingListener&, GxRecordingListener& lb, GxRecordingListener&)
          { lb.action = [list = &l, self = &lb] { list->remove (self); }; },
          { "C", "B", "A" },
          { "C", "A" } },
        { "C removes A",
          [] (List& l, GxRecordingListener& la, GxRecordingListener&, GxRecordingListener& lc)
          { lc.action = [list = &l, other = &la] { list->remove (other); }; },
          { "C", "B" },
          { "C", "B" } },
        { "C removes B and A",
          [] (List& l, GxRecordingListener& la, GxRecordingListener& lb, GxRecordingListener& lc)
          {
              // C is called first, so both others leave before their turn and the log ends at C.
              lc.action = [list = &l, first = &lb, second = &la]
              {
                  list->remove (first);
                  list->remove (second);
              };
          },
          { "C" },
          { "C" } },
        { "A removes C, already called",
          [] (List& l, GxRecordingListener& la, GxRecordingListener&, GxRecordingListener& lc)
          { la.action = [list = &l, other = &lc] { list->remove (other); }; },
          { "C", "B", "A" },
          { "B", "A" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Whatever the last case left must go first, as adding a registered listener again does
        // not move it. After the first case the list holds A and C: adding A, B, C to that would
        // give A, C, B, and a call would run B, C, A.
        for (auto* listener : { &a, &b, &c })
        {
            listener->action = nullptr;
            list.remove (listener);
        }
        list.add (&a);
        list.add (&b);
        list.add (&c);
        testCase.arrange (list, a, b, c);

        log.clear();
        ping();
        EXPECT_EQ (log, testCase.firstCall);

        // With the actions gone the second call changes nothing, so its log shows the
        // registrations alone.
        for (auto* listener : { &a, &b, &c })
            listener->action = nullptr;

        log.clear();
        ping();
        EXPECT_EQ (log, testCase.secondCall);
    }
}

TEST_F (GxListenerListTest, ListenersAddedDuringACallWaitForTheNextOne)
{
    list.add (&a);
    list.add (&b);
    list.add (&c);
    // D goes behind C, at the end where the running call began, so that call has already passed
    // its place. The next one starts with D.
    b.action = [this] { list.add (&d); };

    ping();
    EXPECT_EQ (log, (Log { "C", "B", "A" }));

    b.action = nullptr;
    log.clear();
    ping();
    EXPECT_EQ (log, (Log { "D", "C", "B", "A" }));
}

TEST_F (GxListenerListTest, NestedCallsEachReachEveryListener)
{
    list.add (&a);
    list.add (&b);
    list.add (&c);

    bool nested = false;
    b.action = [&]
    {
        // The exchange returns false on the first entry and true on the second, so B's callback in
        // the inner call returns instead of calling again without end.
        if (std::exchange (nested, true))
            return;
        // The inner call removes A before the outer call reaches it.
        a.action = [this] { list.remove (&a); };
        ping();
    };

    ping();
    // The outer call logs C and B. B's action then starts the inner call, which logs C, B and A,
    // and A removes itself. Back in the outer call A is no longer there, so it is not logged a
    // second time.
    EXPECT_EQ (log, (Log { "C", "B", "C", "B", "A" }));
    EXPECT_EQ (list.size(), 2);
}

TEST_F (GxListenerListTest, DuplicatesAreRegisteredOnce)
{
    list.add (&a);
    list.add (&a);
    EXPECT_EQ (list.size(), 1);

    ping();
    EXPECT_EQ (log, (Log { "A" }));

    // One removal is enough, because the second add stored nothing.
    list.remove (&a);
    EXPECT_TRUE (list.isEmpty());
    list.remove (&a); // not registered: nothing happens
    // A null listener is ignored, so a later call has no null pointer to follow.
    list.add (nullptr);
    EXPECT_TRUE (list.isEmpty());

    log.clear();
    ping();
    EXPECT_TRUE (log.empty());
}

TEST_F (GxListenerListTest, AListenerMayDestroyTheListDuringACall)
{
    auto owned = std::make_unique<GxListenerList<GxProbe::Listener>>();
    owned->add (&a);
    owned->add (&b);
    owned->add (&c);
    // The list is destroyed while its own call is still on the stack. After B returns, the call
    // has to notice this without reading a member of the list, and stop before A.
    b.action = [&] { owned.reset(); };

    owned->call (&GxProbe::Listener::pinged);
    EXPECT_EQ (log, (Log { "C", "B" }));
    EXPECT_EQ (owned, nullptr);
}

TEST_F (GxListenerListTest, CallsFromAnotherThreadArriveOnTheMessageThreadWithCopiedValues)
{
    list.add (&a);

    for (const auto realtime : bothRoads)
    {
        SCOPED_TRACE (roadName (realtime));
        log.clear();
        GxProbe probe;

        runOnAnotherThread (realtime,
                            [&]
                            {
                                juce::String text ("at the change");
                                // This array lives on the worker's stack and is gone at delivery,
                                // so a pointer kept to it would dangle. The text has to be copied
                                // while the call is made.
                                char buffer[] = "buffer at the change";
                                list.call (&GxProbe::Listener::changed, 7, text);
                                // The cast hands over a bare pointer instead of an array, so the
                                // list must turn it into the callback's own parameter type, a
                                // string, to keep the characters.
                                list.call (&GxProbe::Listener::changed, 8, static_cast<const char*> (buffer));
                                // The probe goes by reference, so it must live until delivery: it
                                // is declared outside the worker's function.
                                list.call (&GxProbe::Listener::touched, probe);
                                // Both sources change after the calls, so a late read would show
                                // up as other text.
                                text = "changed later";
                                buffer[0] = 'X';
                            });

        EXPECT_TRUE (log.empty()) << "the call returns before any listener runs";
        probe.value = 42; // a posted call reads the owner as it is at delivery

        // The regular delivery, not a test hook, brings the calls from the audio thread.
        ASSERT_TRUE (gxPumpUntil ([&] { return log.size() == 3; }));
        EXPECT_TRUE (a.calledOnMessageThread);
        // The second of the two changed calls is the last to arrive, so its 8 and its text remain.
        EXPECT_EQ (a.lastIndex, 8);
        EXPECT_EQ (a.lastText, "buffer at the change");
        EXPECT_EQ (a.lastProbe, &probe) << "a non-const reference parameter is passed by reference";
        EXPECT_EQ (a.lastProbeValue, 42);
    }
}

TEST_F (GxListenerListTest, PostedCallsKeepTheirOrderAndCopyTheirArguments)
{
    list.add (&a);

    for (const auto realtime : bothRoads)
    {
        SCOPED_TRACE (roadName (realtime));
        log.clear();

        Log texts;
        runOnAnotherThread (realtime,
                            [&]
                            {
                                for (int i = 0; i < 5; ++i)
                                {
                                    juce::String text (i);
                                    // The text is captured by value because it ends with this
                                    // round of the loop. The vector is captured by reference and
                                    // needs no lock, since the callable runs on the message thread
                                    // after the worker has been joined.
                                    list.call (
                                        [&texts, i, text] (GxProbe::Listener& listener)
                                        {
                                            texts.push_back (text);
                                            listener.changed (i, text);
                                        });
                                }
                            });

        ASSERT_TRUE (gxPumpUntil ([&] { return log.size() == 5; }));
        EXPECT_EQ (texts, (Log { "0", "1", "2", "3", "4" }));
        EXPECT_EQ (a.lastIndex, 4);
    }
}

TEST_F (GxListenerListTest, AudioThreadsSharingTheQueueEachKeepTheirOrderAcrossLists)
{
    // Several plug-in instances' audio threads post at once, each alternating between two of its lists.
    constexpr int producers = 4;
    constexpr int callsEach = 300;
    // Nothing is delivered until the producers have ended, so all 4 * 300 = 1200 calls must fit in
    // the queue at once.
    static_assert (producers * callsEach < GxRealtimeCallQueue::capacity);

    // A second list shows that the order holds for a thread's calls as a whole, not just within
    // one list.
    GxListenerList<GxProbe::Listener> other;
    list.add (&a);
    other.add (&b);

    std::vector<std::pair<int, int>> received;
    // The count belongs to the queue shared by all lists and keeps growing, so tests compare it
    // with its value at their start.
    const auto droppedBefore = GxRealtimeCallQueue::getDroppedCount();

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&, p]
            {
                // Each producer needs a scope of its own on its own thread.
                const GxRealtimeScope scope;
                for (int i = 0; i < callsEach; ++i)
                    (i % 2 == 0 ? list : other)
                        .call ([&received, p, i] (GxProbe::Listener&) { received.emplace_back (p, i); });
            });
    for (auto& thread : threads)
        thread.join();

    GxRealtimeCallQueue::deliverPending();

    ASSERT_EQ (received.size(), (size_t) (producers * callsEach));
    // Holds the next index expected from each producer. Producers may interleave freely, but once
    // (2, 0) has arrived next[2] is 1, so (2, 2) coming before (2, 1) fails.
    std::vector<int> next (producers, 0);
    for (const auto& [p, i] : received)
        ASSERT_EQ (i, next[(size_t) p]++) << "producer " << p;
    EXPECT_EQ (GxRealtimeCallQueue::getDroppedCount(), droppedBefore);
}

TEST_F (GxListenerListTest, AFullAudioThreadQueueDropsAndCountsTheCallWithoutWaiting)
{
    list.add (&a);
    std::vector<int> received;
    const auto droppedBefore = GxRealtimeCallQueue::getDroppedCount();
    const auto post = [&] (int i) { list.call ([&received, i] (GxProbe::Listener&) { received.push_back (i); }); };

    // Nothing drains while the message thread waits for the worker, which would hang here if a full queue
    // made it wait.
    runOnAnotherThread (true,
                        [&]
                        {
                            // The bound is inclusive, which makes one call more than fits: 0 to
                            // capacity - 1 fill the queue, emptied in SetUp, and the call numbered
                            // capacity is dropped.
                            for (int i = 0; i <= GxRealtimeCallQueue::capacity; ++i)
                                post (i);
                        });
    EXPECT_EQ (GxRealtimeCallQueue::getDroppedCount(), droppedBefore + 1);

    GxRealtimeCallQueue::deliverPending();
    ASSERT_EQ (received.size(), (size_t) GxRealtimeCallQueue::capacity);
    EXPECT_EQ (received.front(), 0);
    EXPECT_EQ (received.back(), GxRealtimeCallQueue::capacity - 1) << "the newest call is the one dropped";

    // The places emptied by the delivery take new calls.
    received.clear();
    runOnAnotherThread (true, [&] { post (-1); });
    GxRealtimeCallQueue::deliverPending();
    EXPECT_EQ (received, std::vector<int> { -1 });
    EXPECT_EQ (GxRealtimeCallQueue::getDroppedCount(), droppedBefore + 1);
}

TEST_F (GxListenerListTest, ListenersRegisteredBeforeDeliveryReceiveAPostedCall)
{
    list.add (&a);
    // The worker has no real-time scope, so this call is posted by the message manager.
    std::thread worker ([&] { ping(); });
    worker.join();

    list.add (&b);
    list.remove (&a);

    gxPumpPosted();
    // The receivers are chosen at delivery: B, added after the call was made, hears it, and A,
    // removed before it arrived, does not.
    EXPECT_EQ (log, (Log { "B" }));
}

TEST_F (GxListenerListTest, PostedCallsToAnEmptyListDoNothing)
{
    std::thread worker ([&] { ping(); });
    worker.join();

    gxPumpPosted();
    EXPECT_TRUE (log.empty());
}

TEST_F (GxListenerListTest, APostedCallArrivingAfterItsListIsGoneIsDropped)
{
    for (const auto realtime : bothRoads)
    {
        SCOPED_TRACE (roadName (realtime));
        auto owned = std::make_unique<GxListenerList<GxProbe::Listener>>();
        owned->add (&a);
        // Shared with the callable below, so that its use count tells whether a copy of the
        // callable is still kept somewhere.
        auto deliveries = std::make_shared<int> (0);

        runOnAnotherThread (realtime,
                            [&]
                            {
                                owned->call (&GxProbe::Listener::changed, 1, juce::String ("late"));
                                owned->call ([deliveries] (GxProbe::Listener&) { ++*deliveries; });
                            });

        // Both calls are still waiting here, so delivery must find out that the list is gone
        // before it touches it.
        owned.reset();
        deliverEverything();

        EXPECT_TRUE (log.empty());
        EXPECT_EQ (*deliveries, 0);
        EXPECT_EQ (deliveries.use_count(), 1) << "the dropped call released its copy of the callable";
    }
}
} // namespace
