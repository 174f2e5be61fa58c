#include "gui/shell/GxProcessLook.h"

#include <vector>

namespace
{
/** The looks of the live scopes, oldest first, and the default that was set before the first of them. */
struct Scopes
{
    std::vector<juce::LookAndFeel*> looks;
    juce::WeakReference<juce::LookAndFeel> before;
};

Scopes& scopes()
{
    static Scopes all;
    return all;
}
} // namespace

GxProcessLook::GxProcessLook (juce::LookAndFeel& lookToUse) : look (lookToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& all = scopes();

    // Whatever the host or the program had set before is given back when the last scope goes.
    if (all.looks.empty())
        all.before = &juce::LookAndFeel::getDefaultLookAndFeel();

    all.looks.push_back (&look);
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}

GxProcessLook::~GxProcessLook()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& all = scopes();
    std::erase (all.looks, &look);

    // The framework's own look takes over where the earlier default has gone meanwhile.
    juce::LookAndFeel::setDefaultLookAndFeel (all.looks.empty() ? all.before.get() : all.looks.back());
}
