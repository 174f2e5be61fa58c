#pragma once

#include <string>

/** What a desktop session gives every X client before a plug-in's window appears, for a test host on a bare Xvfb.

    JUCE sets up Xlib for threads and installs its X error handlers only inside a JUCE application; a host process
    that is not one (this test program) gets neither. And without a window manager some of the atoms JUCE looks up
    without creating them ("WM_PROTOCOLS", "_NET_WM_WINDOW_TYPE") do not exist yet, so JUCE sets a window property
    named by atom 0, and Xlib's default error handler ends the process on the BadAtom that follows. A real host
    runs under a window manager and initialises Xlib for threads itself; this does both for the test host. */
namespace GxXDesktop
{
/** Call before anything else touches X (a static initialiser does). Initialises Xlib for threads, creates the
    window manager's atoms on a connection kept open for the process's life (an X server with no clients left forgets
    its atoms), and replaces Xlib's fatal default error handler by one that counts. False without a display. */
bool prepare();

/** How many windows below the given one (a peer's native handle) are on screen: the plug-in's own view among
    them once a host has embedded it. */
int countViewableDescendants (void* nativeWindow);

/** The X errors reported since prepare(). */
int errorCount();

/** The last one, as "error <code> on request <major>", or empty. */
std::string lastError();
} // namespace GxXDesktop
