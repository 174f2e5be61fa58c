#pragma once

#include "engine/GxRandomSampleDraw.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Stands in for a drive that stops answering: the listers it makes read nothing until answer() (or the end of the
    scope), then read the folder from the disk. Counts the folders it was asked to read. */
class GxHungDrive final
{
public:
    ~GxHungDrive() { answer(); }

    /** For GxRandomSampleDraw::setLister; it may outlive this object. */
    GxRandomSampleDraw::Lister lister() const
    {
        return [s = state] (const juce::String& folder, const juce::String& wildcard,
                            const std::function<bool()>& shouldStop)
        {
            ++s->reads;
            // A cancelled job still ends, so an engine going away is never held up by the drive.
            while (! s->answered.wait (20))
                if (shouldStop())
                    return juce::Array<juce::File>();

            juce::Array<juce::File> files;
            for (const auto& file : juce::File (folder).findChildFiles (juce::File::findFiles, false, wildcard))
                files.add (file);
            files.sort();
            return files;
        };
    }

    void answer() { state->answered.signal(); }
    int getReads() const { return state->reads.load(); }

private:
    struct State
    {
        juce::WaitableEvent answered { true };
        std::atomic<int> reads { 0 };
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};
