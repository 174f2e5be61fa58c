#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** The pattern text of every track and the sequence length, as a state chunk holds them. */
struct GxChunkPatterns
{
    int length = 0;
    std::array<juce::String, GxGlobal::numTracks> patterns;

    static GxChunkPatterns of (const juce::MemoryBlock& chunk)
    {
        GxChunkPatterns result;
        const auto root = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (root == nullptr)
            return result;

        result.length = root->getIntAttribute ("sequence-length");
        if (const auto* tracks = root->getChildByName ("Tracks"))
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                if (const auto* element = tracks->getChildElement (t))
                    if (const auto* pattern = element->getChildByName ("Pattern"))
                        result.patterns[(size_t) t] = pattern->getAllSubText();
        return result;
    }

    bool operator== (const GxChunkPatterns& other) const
    {
        return length == other.length && patterns == other.patterns;
    }
};

juce::MemoryBlock chunkWith (GxProcessor& processor, juce::uint8 length, juce::uint8 pitch)
{
    processor.manager.setSequenceLength (length);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        GxTrackBase::Step step;
        step.active = true;
        step.pitch = pitch;
        processor.manager.getTrack (t).setStep (0, step);
    }

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}
} // namespace

// Hosts ask for the state on threads of their own while the user may be loading a document on the message thread:
// what they get is the state from before the load or after it, never a mix.
TEST (GxStateChunkThreadTest, AStateTakenOnAHostThreadIsNeverHalfALoad)
{
    const GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    GxProcessor processor;
    const auto first = chunkWith (processor, 16, 30);
    const auto second = chunkWith (processor, 32, 90);
    const auto firstPatterns = GxChunkPatterns::of (first), secondPatterns = GxChunkPatterns::of (second);
    ASSERT_FALSE (firstPatterns == secondPatterns);

    std::vector<juce::MemoryBlock> taken (300);
    std::atomic<bool> finished { false };
    std::thread host (
        [&]
        {
            for (auto& chunk : taken)
                processor.getStateInformation (chunk);
            finished = true;
        });

    for (int i = 0; ! finished.load(); ++i)
    {
        const auto& chunk = i % 2 == 0 ? first : second;
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
    host.join();

    for (size_t i = 0; i < taken.size(); ++i)
    {
        const auto patterns = GxChunkPatterns::of (taken[i]);
        EXPECT_TRUE (patterns == firstPatterns || patterns == secondPatterns) << "chunk " << i;
    }
}
