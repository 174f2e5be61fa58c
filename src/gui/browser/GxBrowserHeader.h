#pragma once

#include "gui/browser/GxLibraryPanel.h"

#include <functional>

/** The header of one section of the folder concertina: "Presets & Packs" or "Samples". Lit while its content is
    shown; its toggle state is set by the panel only. */
class GxLibraryPanel::BrowserHeader final : public juce::Button
{
public:
    explicit BrowserHeader (bool isSampleHeader);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool, bool) override;

    std::function<void()> onDoubleClick;
    const bool isSampleHeader;
};
