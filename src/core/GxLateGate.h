#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/** Orders threads that may be left behind (in a drive that stopped answering) with the end of what they use. A
    thread holds a pass while it uses objects that an ending destroys; close() refuses every later pass and waits for
    the holders, up to a bound, so that the ending never waits on a drive for long and nothing it destroys is in use
    while a holder that came in time finishes. A thread still outside when the gate closes never gets in.

    Meant to live for good (a gate a late thread may reach after the end must not be destroyed): make it with new and
    never delete it, or keep it in an object that outlives every thread that holds it. Any thread. */
class GxLateGate final
{
public:
    /** Held while the work uses what the ending destroys; false when the gate was closed, and the work is dropped. */
    class Pass final
    {
    public:
        Pass (Pass&& other) noexcept;
        Pass& operator= (Pass&&) = delete;
        ~Pass();

        explicit operator bool() const noexcept { return gate != nullptr; }

    private:
        friend class GxLateGate;
        explicit Pass (GxLateGate* holder) noexcept : gate (holder) {}
        GxLateGate* gate;
    };

    [[nodiscard]] Pass enter();

    /** Refuses every later pass and waits for the passes held now to be given back, for at most wait; true when they
        all were. */
    bool close (std::chrono::milliseconds wait);

    /** Gives passes again after a close (a plug-in's host may start JUCE again after shutting it down). */
    void open();

private:
    void leave();

    std::mutex lock;
    std::condition_variable left;
    int holders = 0;
    bool isClosed = false;
};
