#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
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

juce::String chunkText (const juce::MemoryBlock& chunk)
{
    const auto root = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return root != nullptr ? root->toString() : juce::String();
}

/** Gives every track a step of this pitch and the randomiser settings and sequencer mode that go with it. */
void editDocument (GxManager& manager, juce::uint8 pitch)
{
    const auto second = pitch > 60;
    manager.setSequencerMode (second ? GxSequencerMode::Pitch : GxSequencerMode::Steps);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        GxTrackBase::Step step;
        step.active = true;
        step.pitch = pitch;
        track.setStep (1, step);
        track.dice.setFixedRangeActive (GxSequencerMode::Volume, second);
        track.dice.setFixedRangeStepper (GxSequencerMode::Volume, second ? 40 : 110);
    }
}

/** Runs the edit on this thread, the message thread, until a host thread has taken its chunks, and expects each
    of them to be the first or the second document whole. */
void expectWholeDocumentsWhile (GxProcessor& processor, const std::function<void (bool)>& edit)
{
    edit (false);
    juce::MemoryBlock first;
    processor.getStateInformation (first);
    edit (true);
    juce::MemoryBlock second;
    processor.getStateInformation (second);

    const auto firstText = chunkText (first), secondText = chunkText (second);
    ASSERT_NE (firstText, secondText);

    std::vector<juce::MemoryBlock> taken (150);
    std::atomic<bool> finished { false };
    std::thread host (
        [&]
        {
            for (auto& chunk : taken)
                processor.getStateInformation (chunk);
            finished = true;
        });

    for (int i = 0; ! finished.load(); ++i)
        edit (i % 2 != 0);
    host.join();

    for (size_t i = 0; i < taken.size(); ++i)
    {
        const auto text = chunkText (taken[i]);
        EXPECT_TRUE (text == firstText || text == secondText) << "chunk " << i;
    }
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

// The same for every edit that changes several parts of the document: the sequencer mode and randomiser settings go
// in outside the audio lock, so a chunk taken part way would mix the two documents.
TEST (GxStateChunkThreadTest, AStateTakenOnAHostThreadHoldsAnEditWholeOrNotAtAll)
{
    struct Case
    {
        const char* name;
        std::function<std::function<void (bool)> (GxProcessor&)> makeEdit;
    };

    const Case cases[] = {
        { "a load",
          [] (GxProcessor& processor)
          {
              std::array<juce::MemoryBlock, 2> chunks;
              for (const auto second : { false, true })
              {
                  editDocument (processor.manager, second ? 90 : 30);
                  processor.getStateInformation (chunks[second ? 1 : 0]);
              }
              return [&processor, chunks] (bool second)
              {
                  const auto& chunk = chunks[second ? 1 : 0];
                  processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
              };
          } },
        { "undo and redo",
          [] (GxProcessor& processor)
          {
              auto& manager = processor.manager;
              editDocument (manager, 30);
              manager.actionManager.beginAction();
              editDocument (manager, 90);
              manager.actionManager.endAction();
              return [&manager] (bool second)
              {
                  if (second)
                      manager.actionManager.redo();
                  else
                      manager.actionManager.undo();
              };
          } },
        { "the sequence length",
          [] (GxProcessor& processor)
          {
              auto& manager = processor.manager;
              editDocument (manager, 30);
              manager.setSequenceLength (32);
              manager.setSequenceLength (16);
              return [&manager] (bool second) { manager.setSequenceLength (second ? 32 : 16); };
          } },
    };

    const GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxProcessor processor;
        expectWholeDocumentsWhile (processor, c.makeEdit (processor));
    }
}
