#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** Marks the calling thread as the real-time (audio) thread for the object's lifetime. Code that must not
    allocate, wait or touch the disk there (GxListenerList's posted calls) asks isActive() to choose a path that
    does none of these. Scopes nest; each belongs to the thread that made it and lives on its stack. */
class GxRealtimeScope final
{
public:
    GxRealtimeScope() noexcept : previous (std::exchange (active, true)) {}

    ~GxRealtimeScope() { active = previous; }

    /** True while the calling thread is inside a scope. */
    static bool isActive() noexcept { return active; }

private:
    static inline thread_local bool active = false;
    const bool previous;

    JUCE_DECLARE_NON_COPYABLE (GxRealtimeScope)
    JUCE_DECLARE_NON_MOVEABLE (GxRealtimeScope)
};
