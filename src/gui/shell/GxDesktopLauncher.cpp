#include "gui/shell/GxDesktopLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Started openers are kept until they end, so each is reaped rather than left behind as a zombie process.
std::vector<std::unique_ptr<juce::ChildProcess>>& runningOpeners()
{
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
    return openers;
}
} // namespace

bool GxDesktopLauncher::open (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (target.isEmpty())
        return false;

    return currentLauncher() (argumentsFor (target));
}

juce::StringArray GxDesktopLauncher::argumentsFor (const juce::String& target)
{
    return { "xdg-open", target };
}

GxDesktopLauncher::Launcher& GxDesktopLauncher::currentLauncher()
{
    static Launcher launcher { &GxDesktopLauncher::startProcess };
    return launcher;
}

bool GxDesktopLauncher::startProcess (const juce::StringArray& arguments)
{
    auto& openers = runningOpeners();

    // isRunning() waits for an ended child without blocking.
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (auto& p) { return ! p->isRunning(); }),
                   openers.end());

    auto process = std::make_unique<juce::ChildProcess>();

    // No output is read: the opener writes to /dev/null rather than into a pipe nobody empties.
    if (! process->start (arguments, 0))
        return false;

    openers.push_back (std::move (process));
    return true;
}

GxDesktopLauncher::ScopedLauncher::ScopedLauncher (Launcher launcher)
    : previous (std::exchange (currentLauncher(), std::move (launcher)))
{}

GxDesktopLauncher::ScopedLauncher::~ScopedLauncher()
{
    currentLauncher() = std::move (previous);
}
