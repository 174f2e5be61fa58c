/*
 * Gives the process an Xlib set up for threads, a connection that stays open, and an error handler
 * that counts errors instead of ending the process. prepare() has to run first, because the window
 * count goes through the connection it opens and is 0 without it. The handler and the two error
 * readers share an atomic count and a text guarded by a mutex.
 */
#include "GxXDesktop.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace
{
std::atomic<int> errors { 0 };
std::mutex lastErrorLock;
std::string lastErrorText;
Display* atomKeeper = nullptr;

int countError (Display*, XErrorEvent* event)
{
    ++errors;
    const std::scoped_lock lock (lastErrorLock);
    lastErrorText = "error " + std::to_string ((int) event->error_code) + " on request "
                    + std::to_string ((int) event->request_code);
    return 0;
}
} // namespace

bool GxXDesktop::prepare()
{
    XInitThreads();

    atomKeeper = XOpenDisplay (nullptr);
    if (atomKeeper == nullptr)
        return false;

    // The atoms a window manager and the session create, which JUCE only looks up.
    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (atomKeeper, name, False);
    XSync (atomKeeper, False);

    XSetErrorHandler (countError);
    return true;
}

int GxXDesktop::countViewableDescendants (void* nativeWindow)
{
    if (atomKeeper == nullptr || nativeWindow == nullptr)
        return 0;

    const auto countBelow = [] (auto& self, Window window) -> int
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        if (XQueryTree (atomKeeper, window, &root, &parent, &children, &numChildren) == 0)
            return 0;

        int count = 0;
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            XWindowAttributes attributes {};
            // A window is viewable only when it and all its ancestors are mapped, so skipping the
            // subtree of a child that is not loses nothing. A viewable child holding two viewable
            // ones gives 1 + 2 = 3.
            if (XGetWindowAttributes (atomKeeper, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                count += 1 + self (self, children[i]);
        }
        // Xlib allocates a list for each level, which the caller has to free.
        if (children != nullptr)
            XFree (children);
        return count;
    };
    return countBelow (countBelow, (Window) reinterpret_cast<std::uintptr_t> (nativeWindow));
}

int GxXDesktop::errorCount()
{
    return errors.load();
}

std::string GxXDesktop::lastError()
{
    const std::scoped_lock lock (lastErrorLock);
    return lastErrorText;
}
