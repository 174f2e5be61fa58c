#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** One pad of the pads panel, drawing itself: a remix-slot pad (index 0..15), lit while the bank holds content and
    brighter for the current slot, or a track pad (index 0..7) showing its track number, lit while the track has a
    sample and brighter while held. Message thread only. */
class GxPadButton final : public juce::TextButton, public juce::LookAndFeel_V4
{
public:
    GxPadButton (juce::uint8 index, GxManager&, bool isTrackPad);
    ~GxPadButton() override;

    void resized() override {}

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** Lit: the bank has content (remix pad) or the track has a sample (track pad). Repaints when it changes. */
    void setLit (bool lit);

    const juce::uint8 index;
    const bool isTrackPad;
    bool isLit = false;

private:
    GxManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPadButton)
};
