/*
 * Builds the strips and the two buttons once in the constructor and places them as fractions of
 * the panel size on each resize. RESET calls the controls manager, and the close button asks the
 * manager to show no editor panel. The strips are handed the manager and a channel number and need
 * nothing more from the panel than their bounds and a component identifier.
 */
#include "gui/panels/GxVolumeMixerPanel.h"

#include "core/GxComponentsIDs.h"
#include "core/GxGlobal.h"
#include "engine/GxControlsManager.h"
#include "engine/GxManager.h"

namespace
{
// Index in GxGlobal::midiCommands of the first strip's entry. Strip i is named after entry 107 +
// i, so the eight strips use 107 to 114 and depend on the order of that table.
constexpr int firstVolumeCommand = 107;
} // namespace

GxVolumeMixerPanel::GxVolumeMixerPanel (GxManager& managerToUse) : manager (managerToUse)
{
    for (size_t i = 0; i < strips.size(); ++i)
    {
        strips[i] = std::make_unique<GxVolumeChannelView> (manager, (juce::uint8) i);
        addAndMakeVisible (*strips[i]);
        strips[i]->setComponentID (GxGlobal::midiCommands[firstVolumeCommand + i].name);
    }

    masterStrip = std::make_unique<GxVolumeChannelView> (manager, GxVolumeMeterView::masterChannel);
    addAndMakeVisible (*masterStrip);
    masterStrip->setComponentID (GxComponentsIDs::volumeMaster);

    resetButton = std::make_unique<juce::TextButton> ("RESET");
    resetButton->setLookAndFeel (&resetLook);
    resetButton->setComponentID (GxComponentsIDs::resetMixer);
    resetButton->setWantsKeyboardFocus (false);
    resetButton->onClick = [this] { manager.controlsManager.resetMixer(); };
    addAndMakeVisible (*resetButton);

    closeButton = std::make_unique<juce::TextButton>();
    closeButton->setLookAndFeel (&closeLook);
    closeButton->setWantsKeyboardFocus (false);
    closeButton->onClick = [this] { manager.setCurrentEditorPanel (GxEditorPanel::None); };
    addAndMakeVisible (*closeButton);
}

GxVolumeMixerPanel::~GxVolumeMixerPanel()
{
    // The two looks are declared after the buttons, so they are destroyed first. The buttons must
    // let go of them here or they would point at dead objects.
    resetButton->setLookAndFeel (nullptr);
    closeButton->setLookAndFeel (nullptr);
}

void GxVolumeMixerPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    // Each share is cut to whole pixels on its own. At a height of 600 the top is 30 + 9 = 39 and
    // the strips are 540 high, ending at 579.
    const auto y = (int) (fh * 0.05f) + (int) (fh * 0.016f);
    const auto stripH = h - 2 * (int) (fh * 0.05f);
    const auto stripW = (int) (fw * 0.064f);

    auto x = (int) (fw * 0.177f);
    for (auto& strip : strips)
    {
        // A strip gets at most what is left to the right of x and never a negative width. At a
        // width of 1000 the strips start at 177, are 64 wide and end at 689, left of the master
        // strip at 763.
        const auto width = std::max (0, std::min (stripW, w - x));
        strip->setBounds (x, y, width, stripH);
        x += width;
    }

    masterStrip->setBounds ((int) (fw * 0.7636f), y, strips[0]->getWidth(), stripH);
    resetButton->setBounds ((int) (fw * 0.831f), (int) (fh * 0.895f), (int) (fw * 0.07f), (int) (fh * 0.05f));

    const auto side = (int) (fh * 0.058f);
    closeButton->setBounds ((int) (fw * 0.949f), (int) (fh * 0.051f), side, side);
}
