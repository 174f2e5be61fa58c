#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the tab bar of the MIDI device lists: flat tabs that touch without overlapping, the front tab filled and
    the others transparent, the first tab with a rounded upper-left corner, and the two fixed-note tabs shown as
    pictures instead of titles. Hovering and pressing change nothing. Message thread only. */
class GxMidiDevicesTabsLAF final : public juce::LookAndFeel_V4
{
public:
    GxMidiDevicesTabsLAF() = default;

    /** 0: neighbouring tabs touch. */
    int getTabButtonOverlap (int tabDepth) override;

    /** 3.15 tab depths in the standalone program, 4 in the plug-in, which lists one tab less. */
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    /** Fills the tab (front tab only) and draws its picture or title. */
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The display face at 25 % of the given height; the look's own tab drawing does not use it. */
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    /** Draws nothing: the settings panel shows through. */
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;

    /** Draws nothing. */
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiDevicesTabsLAF)
};
