#include "support/GxTestSupport.h"

#include "support/GxSpawnedProcess.h"

#include "core/GxRealtimeCallQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

bool gxPumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void gxPumpPosted()
{
    // Posted calls are delivered in order, so a marker posted now arrives after everything posted before it.
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
    gxPumpUntil ([&] { return arrived->load(); }, 10000);

    // Calls posted from real-time code take their own queue, which a timer would only empty later.
    GxRealtimeCallQueue::deliverPending();
}

namespace
{
// mkdtemp creates the folder in the same step that picks its name, so test processes running side by side can
// never end up sharing one.
juce::File makeUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("gxtest-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String (pattern));
}
} // namespace

GxTempFolder::GxTempFolder() : folder (makeUniqueFolder())
{
    jassert (folder.isDirectory());
}

GxTempFolder::~GxTempFolder()
{
    folder.deleteRecursively();
}

bool gxWriteSilentWav (const juce::File& file, int numSamples)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

namespace
{
// Names the test the copy is started for: finding its own test named there, the copy runs it instead of starting
// yet another copy.
constexpr const char* ownProcessTestVariable = "GX_TEST_OWN_PROCESS";

juce::String currentTestFullName()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? juce::String() : juce::String (info->test_suite_name()) + "." + info->name();
}
} // namespace

bool gxRunsInProcessOfItsOwn()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = currentTestFullName();
    if (name.isEmpty() || juce::SystemStats::getEnvironmentVariable (ownProcessTestVariable, {}) == name)
        return true;

    setenv (ownProcessTestVariable, name.toRawUTF8(), 1);
    GxSpawnedProcess copy;
    const auto started = copy.start (
        juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                            "--gtest_filter=" + name });
    unsetenv (ownProcessTestVariable);
    EXPECT_TRUE (started) << "the test program could not be started again";
    if (! started)
        return false;

    // Reading to the end waits for the copy to close its output, which it does when it ends.
    const auto output = copy.readAllProcessOutput();
    EXPECT_TRUE (copy.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (copy.getExitCode(), 0u) << output;

    if (output.contains ("[  SKIPPED ] 1 test"))
        []() { GTEST_SKIP() << "skipped in a process of its own"; }();
    else
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    return false;
}
