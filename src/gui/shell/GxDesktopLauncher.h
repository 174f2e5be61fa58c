#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens web pages and folders in the desktop's default program.

    The target goes to xdg-open as a single argument of its own, never through a shell, so no character of a path
    or address can become a command. Message thread only. */
class GxDesktopLauncher final
{
public:
    /** Starts a program from its argument list (program first); true when it started. */
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    /** Opens the target (an address or a path) without waiting for it; an empty target does nothing. True when the
        opener started; what the desktop then does with the target is its own business. */
    static bool open (const juce::String& target);

    /** The argument list that opens a target. */
    static juce::StringArray argumentsFor (const juce::String& target);

    /** Replaces the way programs are started, for the life of the returned object; tests use it so that nothing is
        really launched. */
    class ScopedLauncher final
    {
    public:
        explicit ScopedLauncher (Launcher launcher);
        ~ScopedLauncher();

    private:
        Launcher previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedLauncher)
    };

private:
    static Launcher& currentLauncher();
    static bool startProcess (const juce::StringArray& arguments);
};
