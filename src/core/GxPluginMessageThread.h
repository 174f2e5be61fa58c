#pragma once

/** The message thread that JUCE runs for a plug-in whose host does not drive an event loop of its own (on Linux,
    while no editor is open). That thread looks for messages a thousand times a second, sleeping a millisecond in
    between, which alone costs more than everything else of an idle instance.

    serveUntilExit() takes the loop over from inside one message: it sleeps in the kernel until a message or another
    event of JUCE's loop arrives, and hands each one to JUCE's own handler for it, as a host's run loop does. It ends
    as soon as JUCE asks the thread to end (when a host starts driving the loop, or the last instance goes), so the
    thread then ends as it would have.

    Leaves every other thread alone: a standalone program's or a JUCE host's message thread sleeps in the kernel
    until there is work. */
class GxPluginMessageThread final
{
public:
    /** The name JUCE's Linux plug-in wrappers give their own message thread. */
    static constexpr const char* juceThreadName = "JUCE Plugin Message Thread";

    /** Serves the event loop until the calling thread is asked to end, if it is JUCE's plug-in message thread and
        nothing serves it already; whether it did. Message thread. */
    static bool serveUntilExit();

    /** Posts serveUntilExit() to the message thread, whichever thread runs it now (JUCE starts a new one when a
        host stops driving the loop). Any thread but a real-time one. */
    static void serveLater();
};
