#pragma once

#include "gui/panels/GxVolumeChannelView.h"
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"
#include "gui/shell/looks/GxTextButtonResetLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;

/** The mixer that covers the grid: eight track strips, the master strip, RESET (the default mix as one undo step)
    and a close button. The strips edit and follow the model themselves; the panel only builds and places them.
    Message thread only. */
class GxVolumeMixerPanel final : public juce::Component
{
public:
    explicit GxVolumeMixerPanel (GxManager&);
    ~GxVolumeMixerPanel() override;

    void resized() override;

    std::array<std::unique_ptr<GxVolumeChannelView>, 8> strips;
    std::unique_ptr<GxVolumeChannelView> masterStrip;
    std::unique_ptr<juce::TextButton> resetButton, closeButton;

private:
    GxManager& manager;
    GxTextButtonResetLAF resetLook;
    GxEditorPanelCloseButtonLAF closeLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeMixerPanel)
};
