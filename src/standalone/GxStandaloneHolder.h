#pragma once

#include "engine/GxMidiInputSwitch.h"
#include "standalone/GxStandaloneAudioProcessorPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class GxEditor;
class GxManager;
class GxProcessor;

/** Plays the host's part in the standalone program: owns the audio device manager, the player and the processor
    with its engine, opens the output device, routes MIDI input to the player, keeps the device and MIDI settings and
    the engine's state (the user's pattern, samples and all) in "state.gxx" and creates the editor.

    It is the device's callback and forwards each block to the player with a silent input, so the processor never
    sees the device's input. No audio device and no MIDI device are normal: the program then runs silent.

    Message thread, except the device callbacks. */
class GxStandaloneHolder final : public juce::AudioIODeviceCallback, public GxMidiInputSwitch
{
public:
    /** Builds everything and reads "state.gxx". prepareDevices, when given, runs on the device manager before any
        device is opened; tests register their own device types there, which then replace ALSA and JACK. */
    explicit GxStandaloneHolder (std::function<void (juce::AudioDeviceManager&)> prepareDevices = {});
    ~GxStandaloneHolder() override;

    /** The state document as it is written at quit: the MIDI-output-note locks, the open audio device (empty
        without one), the MIDI settings, the enabled MIDI inputs the system still lists and, in an element of its
        own tagged as an engine state, the engine's whole state. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Writes createStateXml to "state.gxx" through a temporary sibling; false, with the old file kept, on
        failure. */
    [[nodiscard]] bool writeStateFile() const;

    /** Applies a state document: the locks, then either the device and MIDI settings of its "Settings" element or,
        without one, the whole document as an engine state. A foreign root changes nothing. Values are clamped. */
    void applyStateXml (const juce::XmlElement& state);

    /** Gives the engine the state kept in a state document's engine element. False, changing nothing, when the
        document is foreign, has no such element or one of a later version: the engine then stays as a first start
        leaves it. Values are checked by the engine as for any outside document. Message thread. */
    bool restoreEngineState (const juce::XmlElement& state);

    /** Switches a MIDI input on or off by its identifier. The player's collector is registered once for every
        enabled input, so it is not registered again per input and no message arrives twice. */
    void setMidiInputEnabled (const juce::String& identifier, bool enabled) override;

    bool isMidiInputEnabled (const juce::String& identifier) const override;

    GxProcessor& getProcessor() const noexcept { return *processor; }
    GxManager& getManager() const noexcept { return *manager; }
    /** The processor's editor, shown in the main window; owned here. */
    GxEditor* getEditor() const noexcept { return editor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    GxStandaloneAudioProcessorPlayer& getPlayer() noexcept { return player; }
    const juce::File& getStateFile() const noexcept { return stateFile; }

    /** Audio thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    // The steps of the constructor: the engine; the audio and MIDI devices, the one the state names when it names
    // one; the engine state and settings (the factory's default preset on a first start); the editor.
    void createProcessor();
    void openDevices (const juce::XmlElement* state);
    void restoreSession (const juce::XmlElement* state);
    void createEditor();

    /** The state file's document when it is one of ours, else null. */
    std::unique_ptr<juce::XmlElement> readStateFile() const;
    /** applyStateXml, opening the named device only when asked: the constructor opens it itself. */
    void applyState (const juce::XmlElement& state, bool openDevice);
    int getNumOutputChannels() const;

    std::unique_ptr<GxProcessor> processor;
    std::unique_ptr<GxEditor> editor;
    GxManager* manager = nullptr;
    juce::AudioDeviceManager deviceManager;
    GxStandaloneAudioProcessorPlayer player;
    juce::AudioBuffer<float> emptyBuffer;
    juce::File stateFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStandaloneHolder)
};
