#pragma once

#include "gui/sequencer/GxPresetButton.h"
#include "library/presets/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;
class GxPlayhead;

/** The bar of sixteen quick-preset slots under the grid. A press on an empty slot stores the current state there at
    once; a click on a filled slot loads its preset keeping the current samples; holding a filled slot for a second
    stores the current state over it instead, and the release that follows loads nothing. The slot of the loaded
    quick preset stays lit and pulses with the beat. Message thread only. */
class GxBottomPanel final : public juce::Component, private GxPresetManager::Listener, private juce::Timer
{
public:
    explicit GxBottomPanel (GxManager& manager);
    GxBottomPanel (GxPresetManager& presetManager, GxPlayhead& playhead);
    ~GxBottomPanel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    /** The long press has lasted its second; public for tests, which cannot hold a press that long. */
    void timerCallback() override;

    GxPresetButton& getButton (int slot) const { return *buttons[(size_t) slot]; }
    /** The lit slot, 255 for none. */
    juce::uint8 getCurrentSlot() const noexcept { return currentSlot; }
    bool isLongPressArmed() const noexcept { return isTimerRunning(); }

    /** Relabels all sixteen slots from the preset manager's slots; both arguments are ignored. Public because the
        standalone program calls it after rereading the library, which tells no listener. */
    void assignedFastPresetChanged (const juce::String& identifier, int slot) override;

private:
    void loadedFastPresetChanged (juce::int8 slot) override;
    void libraryReread() override;

    void refreshSlots();
    /** The slot of a button of this bar, -1 for anything else. */
    int slotOf (const juce::Component* component) const;

    GxPresetManager& presetManager;
    std::array<std::unique_ptr<GxPresetButton>, GxPresetManager::numFastPresets> buttons;
    juce::uint8 pendingSlot = 0;
    // Set by a press that saved (on "+" or by the long press): the release that follows loads nothing.
    bool swallowRelease = false;
    juce::uint8 currentSlot = 255;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxBottomPanel)
};
