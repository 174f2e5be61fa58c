#pragma once

#include "gui/panels/GxSettingsPanel.h"

/** The list models of the settings panel. Each refresh writes every text, value, switch, handler and identifier of
    its row again: the list box hands row components from one row to another while scrolling, and a row keeps no
    state of its own. Message thread only. */

/** The MIDI input devices, each with a dot while it is enabled; a click switches it. Standalone program only. */
class GxSettingsPanel::MidiInputsListModel final : public juce::ListBoxModel
{
public:
    explicit MidiInputsListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Whether the input of that row is enabled; false beyond the list or without the program's switch. */
    bool isRowEnabled (int row) const;

private:
    GxSettingsPanel& panel;
};

/** Per track, the MIDI input note that auditions it. */
class GxSettingsPanel::GxFixedNotesInputListModel final : public juce::ListBoxModel
{
public:
    explicit GxFixedNotesInputListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override { return GxGlobal::numTracks; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

private:
    GxSettingsPanel& panel;
};

/** Per track, the fixed output note: the dice's fixed pitch, or the locked output note while the outputs are
    locked. Each click or drag is one undo step, as it rewrites the steps' pitches. */
class GxSettingsPanel::GxFixedNotesOutputListModel final : public juce::ListBoxModel
{
public:
    explicit GxFixedNotesOutputListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override { return GxGlobal::numTracks; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    /** The row's switch as the engine holds it. */
    bool isActive (int row) const;
    /** The row's note as the engine holds it. */
    int noteOf (int row) const;
    /** Stores the row's switch and, when it is on, the note on every step in use: one undo step. */
    void setActive (int row, bool on);
    /** Stores the row's note and, when the switch is on, on every step in use: one undo step, or during a drag
        part of the drag's step. */
    void setNote (int row, int note);

    /** A drag of a row's value bar: its changes make one undo step. */
    void dragStarted();
    void dragEnded();

private:
    void applyPitchToSteps (int row, int note);

    bool isDragging = false;
    bool dragStepOpen = false;

    GxSettingsPanel& panel;
};

/** Per track, the MIDI output device and channel of its notes. */
class GxSettingsPanel::MidiOutputsListModel final : public juce::ListBoxModel
{
public:
    explicit MidiOutputsListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override { return GxGlobal::numTracks; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

private:
    GxSettingsPanel& panel;
};

/** The 137 learnable commands with their controller or note. */
class GxSettingsPanel::MidiMappingsListModel final : public juce::ListBoxModel
{
public:
    explicit MidiMappingsListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override { return GxGlobal::numMidiCommands; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    /** Rows whose command follows a controller's value: they listen to controllers only. */
    static bool isContinuousRow (int row);
    /** Rows of the track switches, which may toggle or follow the button. */
    static bool isToggleRow (int row);

private:
    GxSettingsPanel& panel;
};

/** The eight tracks with their linear-group switch. */
class GxSettingsPanel::GxLinearGroupListModel final : public juce::ListBoxModel
{
public:
    explicit GxLinearGroupListModel (GxSettingsPanel& p) : panel (p) {}

    int getNumRows() override { return GxGlobal::numTracks; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

private:
    GxSettingsPanel& panel;
};
