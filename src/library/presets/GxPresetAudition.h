#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class GxLibraryHost;

/** What an audition of presets goes back to: the preset part of the engine's state and whether the transport was
    stopped when the first of a run of auditions began, and whether an audition runs. The library
    (GxPresetManager) owns one and keeps which preset is auditioned. Message thread, unless said otherwise. */
class GxPresetAudition final
{
public:
    /** The engine outlives this. */
    explicit GxPresetAudition (GxLibraryHost& engine);

    /** Keeps the engine's preset state and whether the transport is stopped, to go back to once the audition ends. */
    void keepStateBefore();

    /** Goes back to the state kept: stops the transport when it was stopped, then applies the state. */
    void goBack();

    /** Notes whether an audition runs. */
    void setRunning (bool isRunning) noexcept { running.store (isRunning, std::memory_order_relaxed); }

    /** True while an audition runs. Any thread, the audio thread included: never locks. */
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    /** While an audition runs, a copy of the state kept from before it; otherwise null. Any thread: the lock it
        takes is held only to copy. */
    std::unique_ptr<juce::XmlElement> copyStateBefore() const;

private:
    GxLibraryHost& engine;
    std::unique_ptr<juce::XmlElement> stateBefore;
    // Guards stateBefore against the copy a host thread takes; held only to swap or copy it.
    juce::CriticalSection stateLock;
    bool wasStopped = false;
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetAudition)
};
