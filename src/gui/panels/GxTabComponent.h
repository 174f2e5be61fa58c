#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A tabbed component with its tabs at the top that tells onTabChanged the new tab's index. Message thread only. */
class GxTabComponent final : public juce::TabbedComponent
{
public:
    GxTabComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

    std::function<void (int)> onTabChanged = [] (int) {};

    void currentTabChanged (int newCurrentTabIndex, const juce::String&) override
    {
        if (onTabChanged)
            onTabChanged (newCurrentTabIndex);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTabComponent)
};
