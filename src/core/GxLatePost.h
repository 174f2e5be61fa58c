#pragma once

#include "core/GxLateGate.h"

#include <functional>

/** Posts calls to the message thread from threads that may outlive the message loop: a thread left behind in a drive
    that stopped answering, or one that frees a whole library's lists. JUCE closes its message queue when it shuts
    down; a post racing with that close may write into a descriptor already closed, or reused. Posts and the close
    are ordered here: once JUCE begins shutting down, every later post is dropped, and its call destroyed where it
    was posted.

    open() is called by whatever may post later, before it starts the thread, while JUCE runs (any thread): it makes
    sure the gate is open for the running message loop. A plug-in's host may shut JUCE down and start it again; the next open()
    opens the gate anew. post() is safe on any thread but the audio thread. */
class GxLatePost final
{
public:
    static void open();

    /** Hands the call to the message thread; false, and the call dropped, when JUCE is shutting down or was never
        opened. */
    static bool post (std::function<void()> call);

    /** Held by such a thread while it uses what JUCE's shutdown or the end of the program destroys (the pool that
        the names in documents share, say). The shutdown waits up to shutdownWaitMs for every pass given before it
        began, and gives none from then on. False when none was given: the work is dropped. */
    [[nodiscard]] static GxLateGate::Pass enter();

    static constexpr int shutdownWaitMs = 2000;

    GxLatePost() = delete;
};
