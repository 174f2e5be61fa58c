#include "core/GxPluginMessageThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace juce
{
// JUCE's plug-in wrappers run their message thread on this; it has no public declaration.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int gxMessageThreadWaitMs = 20'000;

/** The message thread of JUCE's Linux plug-in wrappers, turn for turn, counting the turns of its loop. */
class GxJucePluginThreadDouble final : public juce::Thread
{
public:
    GxJucePluginThreadDouble() : juce::Thread (GxPluginMessageThread::juceThreadName) {}

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            ++turns;
        }
    }

    juce::WaitableEvent started;
    std::atomic<int> turns { 0 };
};

class GxPluginMessageThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own thread is the message thread here, and nothing there is served.
        EXPECT_FALSE (GxPluginMessageThread::serveUntilExit());

        pluginThread.startThread();
        ASSERT_TRUE (pluginThread.started.wait (gxMessageThreadWaitMs));
    }

    void TearDown() override
    {
        // The served loop ends when JUCE asks its thread to end, so the thread ends as it would have.
        EXPECT_TRUE (pluginThread.stopThread (gxMessageThreadWaitMs));
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    /** Posts a call and waits until the plug-in thread has run it. */
    bool roundTrip (std::function<void()> work = [] {})
    {
        auto done = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync (
            [done, work]
            {
                work();
                done->signal();
            });
        return done->wait (gxMessageThreadWaitMs);
    }

    GxJucePluginThreadDouble pluginThread;
};
} // namespace

TEST_F (GxPluginMessageThreadTest, MessagesArriveWhileJucesPollingLoopStandsStill)
{
    // A second request while the loop is served is handed to that same loop and returns at once.
    GxPluginMessageThread::serveLater();
    GxPluginMessageThread::serveLater();
    ASSERT_TRUE (roundTrip());

    const auto turnsBefore = pluginThread.turns.load();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (roundTrip()) << "message " << i;

    EXPECT_EQ (pluginThread.turns.load(), turnsBefore);
}

TEST_F (GxPluginMessageThreadTest, ADescriptorWatchedWhileTheLoopIsServedReachesItsHandler)
{
    GxPluginMessageThread::serveLater();
    ASSERT_TRUE (roundTrip());

    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    auto readable = std::make_shared<juce::WaitableEvent>();
    ASSERT_TRUE (roundTrip (
        [&]
        {
            juce::LinuxEventLoop::registerFdCallback (pipeEnds[0],
                                                      [readable] (int fd)
                                                      {
                                                          char byte = 0;
                                                          [[maybe_unused]] const auto count = ::read (fd, &byte, 1);
                                                          readable->signal();
                                                      });
        }));

    const char byte = 1;
    ASSERT_EQ (::write (pipeEnds[1], &byte, 1), 1);
    EXPECT_TRUE (readable->wait (gxMessageThreadWaitMs));

    ASSERT_TRUE (roundTrip ([&] { juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]); }));
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}
