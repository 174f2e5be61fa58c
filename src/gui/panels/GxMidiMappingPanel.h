#pragma once

#include "engine/GxMidiLearnManager.h"
#include "gui/panels/GxMidiMappingBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxEditor;
class GxManager;

/** The translucent overlay shown while MIDI learn is on: one box over each learnable control, showing its
    controller or note. Clicking a box makes its command the one the next controller or note is learned for;
    clicking the overlay elsewhere picks none. Which boxes show follows the panel covering the grid when learning
    starts.

    Built by the editor after every panel that holds a learnable control; each box finds its control by component
    identifier. Message thread only. */
class GxMidiMappingPanel final : public juce::Button, private GxMidiLearnManager::Listener
{
public:
    GxMidiMappingPanel (GxManager&, GxEditor&);
    ~GxMidiMappingPanel() override;

    /** The control of command id in the editor, or null when the editor has none. */
    static juce::Component* findTarget (GxEditor&, int id);

    /** Box of command id (0..136). */
    GxMidiMappingBox& getBox (int id) const { return *boxes[(size_t) id]; }

    /** How many boxes found their control. */
    int getNumResolvedTargets() const;

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void midiLearnActiveChanged (bool) override;
    void mappedComponentChanged (juce::uint8 value, juce::uint8 id) override;
    void removeMappingChanged (juce::uint8 id) override;

    void selectCommand (int id);
    void deselectAll();
    void updateVisibility();

    GxManager& manager;
    GxEditor& editor;
    GxMidiLearnManager& learn;
    std::array<std::unique_ptr<GxMidiMappingBox>, GxGlobal::numMidiCommands> boxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiMappingPanel)
};
