#pragma once

#include <dlfcn.h>

/** Gives a bare Xvfb the atoms a window manager and a desktop session would have created, so that a test may put a
    real window on it (an alert window always makes one).

    JUCE only looks some atoms up ("WM_PROTOCOLS", "WM_STATE"): where nobody has created them it sets and reads
    window properties named by atom 0, and outside a JUCE application no handler catches the BadAtom that follows, so
    Xlib's default one ends the process. JUCE reads its atoms once, when it first connects: call this from a static
    initialiser. The connection that holds the atoms stays open for the process's life (a server with no client left
    forgets them). Xlib is reached the way JUCE reaches it, through the loaded library. False without a display. */
inline bool gxPrepareBareXServer()
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    static const bool ready = []
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return false;

        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        const auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
            return false;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
        sync (display, 0);
        return true;
    }();

    return ready;
}
