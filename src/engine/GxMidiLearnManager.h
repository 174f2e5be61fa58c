#pragma once

#include "core/GxGlobal.h"
#include "core/GxListenerList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class GxControlsManager;
class GxManager;

/** The MIDI-learn table: for each of the 137 learnable commands (GxGlobal::midiCommands, indexed by command id) the
    controller number and the note number that trigger it, whether it listens to a controller or to a key, and
    whether a track switch toggles or follows the button. Runs the learn mode, keeps the hint the interface shows
    while learning and stores the table in "MidiMappings.gxx" in the application-support folder.

    Threads: everything runs on the message thread. The MIDI input dispatch reads the table, the learn state and
    the two input memories on the audio thread; they are atomics for that reason, and learning itself reaches the
    table only through the dispatch's queue, on the message thread. */
class GxMidiLearnManager final
{
public:
    /** The learn hint. */
    enum class MidiLearnAssignedState : juce::uint8
    {
        /** Learn mode is on and no command is picked, or the learning of one finished. */
        SelectControl = 0,
        /** A controller-mode command is picked and waits for a controller. */
        AwaitControlChange = 1,
        /** A key-mode command is picked and waits for a key. */
        AwaitNote = 2
    };

    /** Observes the table and the learn mode. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiLearnActiveChanged (bool /*active*/) {}
        /** Command id now has value as its number in its current mode (255 when cleared through the list). */
        virtual void mappedComponentChanged (juce::uint8 /*value*/, juce::uint8 /*id*/) {}
        /** Both numbers of command id were cleared. */
        virtual void removeMappingChanged (juce::uint8 /*id*/) {}
        virtual void showAssingStateChanged (MidiLearnAssignedState) {}
    };

    /** One command's learned numbers. Any thread may read the fields; the message thread writes them. */
    struct Mapping
    {
        /** Learned controller number 0..127; 255 = none. */
        std::atomic<juce::uint8> parameterMapped { none };
        /** Learned note number 0..127; 255 = none. */
        std::atomic<juce::uint8> parameterKeyMapped { none };
        /** True: the command listens to a controller; false: to a key. */
        std::atomic<bool> ccOrKeyMode { true };
        /** For the track switches (solo, mute, lock): true = each trigger inverts, false = follows the button. */
        std::atomic<bool> toggleType { true };
    };

    /** "No number" and "no command being learned". */
    static constexpr juce::uint8 none = 255;

    /** Built by the manager right after the MIDI manager; reads the mapping file. controls is the command layer
        the dispatch drives; it is built later and not used here. Message thread. */
    GxMidiLearnManager (GxManager& manager, GxControlsManager& controls);

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    /** Switches learn mode, drops the picked command and resets the hint; tells midiLearnActiveChanged, then
        showAssingStateChanged. Switching off also saves the file. */
    void setActive (bool active);

    /** Learns value as the number of the command mappingComponent in its current mode: first clears that number
        from every mapping of the same mode (the learned one included), telling removeMappingChanged with the last
        one cleared, then stores it and tells mappedComponentChanged (value, id). The command stays picked. Does
        nothing when no command is picked. */
    void setMappingComponent (juce::uint8 value);

    /** Clears both numbers of command id; tells removeMappingChanged (id). */
    void removeMapping (juce::uint8 id);

    /** Clears every number and sets every command back to controller mode (the TOGGLE/BUTTON choice stays); tells
        removeMappingChanged for every id in order. */
    void removeAllMappings();

    /** Stores and tells showAssingStateChanged when the hint changes. */
    void setShowAssingState (MidiLearnAssignedState state);

    /** Writes the table to "MidiMappings.gxx" in the application-support folder (creating the folder); the old file
        stays when the write fails, and the result is false. */
    [[nodiscard]] bool saveStateToXml();

    //==============================================================================
    /** The table as the "MidiMappings" element: four attributes per command. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Reads the table from a document written by saveStateToXml, without telling anybody. A missing or
        unreadable file, or another root tag, leaves the table as it is; numbers outside 0..127 read as none. */
    void loadFromFile (const juce::File& file);

    /** The mapping file in the application-support folder. */
    static juce::File getDefaultMappingsFile();

    //==============================================================================
    GxManager& manager;
    /** The command layer the MIDI input dispatch drives. */
    GxControlsManager& controls;

    /** Indexed by command id. */
    std::array<Mapping, GxGlobal::numMidiCommands> mappings;

    /** Id of the command being learned, 255 = none. The interface writes it when the user picks a command. */
    std::atomic<juce::uint8> mappingComponent { none };
    /** Learn mode on. */
    std::atomic<bool> isActive { false };
    /** The learn hint. Message thread. */
    MidiLearnAssignedState assignState = MidiLearnAssignedState::SelectControl;
    /** The mapping file written last; empty until the first save. Message thread. */
    juce::File mappingsFile;

    /** Input memories of the MIDI input dispatch, audio thread: the state of the last note it acted on, and the
        value of the last controller it acted on (-1 before the first). Shared by all notes and all controllers. */
    std::atomic<bool> lastNoteState { false };
    std::atomic<int> lastCCValue { -1 };

private:
    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiLearnManager)
};
