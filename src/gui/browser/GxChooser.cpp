#include "gui/browser/GxChooser.h"

juce::String GxChooser::lastTitle;

GxChooser::Responder& GxChooser::currentResponder()
{
    static Responder responder;
    return responder;
}

void GxChooser::launch (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                        const juce::File& initialLocation, const juce::String& patterns, int flags,
                        juce::Component* parent, Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastTitle = title;

    if (auto& responder = currentResponder())
    {
        holder.reset();
        juce::MessageManager::callAsync ([url = responder (title), completion] { completion (url); });
        return;
    }

    holder = std::make_unique<juce::FileChooser> (title, initialLocation, patterns, true, false, parent);
    holder->launchAsync (flags,
                         [completion] (const juce::FileChooser& chooser) { completion (chooser.getURLResult()); });
}

GxChooser::ScopedResponder::ScopedResponder (Responder responder) : previous (std::move (currentResponder()))
{
    currentResponder() = std::move (responder);
}

GxChooser::ScopedResponder::~ScopedResponder()
{
    currentResponder() = std::move (previous);
}
