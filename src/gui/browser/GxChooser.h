#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Opens the browser's file and folder choosers, always asynchronously, and lets tests answer them instead of a
    dialog. Message thread only. */
class GxChooser final
{
public:
    /** Receives the chosen URL on the message thread; an empty URL when the user cancelled. */
    using Completion = std::function<void (const juce::URL&)>;

    /** What a test answers for a chooser of the given title. */
    using Responder = std::function<juce::URL (const juce::String& title)>;

    /** Replaces the chooser held in holder (the previous one is dismissed) and launches it with the flags; the
        completion runs once the user has chosen. With a responder installed, no dialog opens: the responder's URL
        arrives through the completion from the message loop, as a real chooser's would. */
    static void launch (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                        const juce::File& initialLocation, const juce::String& patterns, int flags,
                        juce::Component* parent, Completion completion);

    /** Answers every chooser launched during its life with the responder. */
    class ScopedResponder final
    {
    public:
        explicit ScopedResponder (Responder responder);
        ~ScopedResponder();

    private:
        Responder previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedResponder)
    };

    /** The title of the last chooser launched, for tests. */
    static juce::String lastTitle;

private:
    static Responder& currentResponder();
};
