#pragma once

#include "core/GxLargeDecodeGate.h"
#include "core/GxThreadPool.h"
#include "library/presets/GxPresetManager.h"

/** Scales a pack's picture to fit the library's square, stores it as a PNG under a new name in the image cache and
    hands the result to the message thread, where the library puts it into its target if that is still wanted.
    Runs on the pool, named "create-pack-image"; the pool deletes it. */
class GxPresetManager::CreatePackImageJob final : public GxThreadPool::Job
{
public:
    /** An invalid image is read from the file. The request number tells the library whether the result is still
        the latest one for the target. */
    CreatePackImageJob (GxPresetManager& owner, juce::int16 packIndex, const juce::File& file, const juce::Image& image,
                        PackImage* target, juce::uint64 request);

    JobStatus runJob() override;

    /** The image scaled by one factor for both sides so that it just fits a square of the given side; at least one
        pixel each way. */
    static juce::Image scaleToFit (const juce::Image& image, float side);

private:
    /** Message thread: puts the stored image into the target when the request is still the latest for it. */
    static void deliver (GxPresetManager& owner, juce::int16 packIndex, PackImage* target, juce::uint64 request,
                         const PackImage& result, const juce::File& stored);

    GxPresetManager& owner;
    const juce::int16 packIndex;
    const juce::File file;
    juce::Image image;
    PackImage* const target;
    const juce::uint64 request;
    GxLargeDecodeGate::Ticket largeDecodeTicket;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatePackImageJob)
};
