#include "support/GxTestSupport.h"

#include "core/GxRealtimeCallQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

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
