#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Plays an audio processor on an audio device: collects the MIDI input that arrived since the previous block, maps
    the device's channels onto the processor's main buses and runs the processor's block under its callback lock.

    Unlike the framework's own player it hands the processor no play head, so the engine runs on its own transport,
    and it always processes in single precision. A processor is only run once it has been prepared for a running
    device; until then, and while the processor is suspended, the device gets silence.

    setProcessor runs on the message thread; the device callbacks come from the device manager; MIDI input threads
    only touch messageCollector. */
class GxStandaloneAudioProcessorPlayer final : public juce::AudioIODeviceCallback, public juce::MidiInputCallback
{
public:
    GxStandaloneAudioProcessorPlayer();
    ~GxStandaloneAudioProcessorPlayer() override;

    /** Plays p from now on (not owned; null detaches). The processor is prepared at once when a device runs, else at
        the next device start; the previous one is released if it had been prepared. */
    void setProcessor (juce::AudioProcessor* p);

    juce::AudioProcessor* getCurrentProcessor() const noexcept { return processor; }

    /** Where each block's MIDI is sent; null sends it nowhere. Not owned. */
    void setMidiOutput (juce::MidiOutput* output);
    juce::MidiOutput* getMidiOutput() const noexcept { return midiOutput; }

    /** True while the current processor is prepared for the running device. */
    bool isProcessorPrepared() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** MIDI input thread: queues the message for the next block. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The queue of MIDI input between blocks; the device manager may deliver to it directly. */
    juce::MidiMessageCollector messageCollector;

private:
    struct NumChannels
    {
        int ins = 0, outs = 0;
    };

    NumChannels findMostSuitableLayout (const juce::AudioProcessor& p) const;
    void resizeChannels();
    void initialiseIoBuffers (const float* const* inputs, int numInputs, float* const* outputs, int numSamples);

    juce::AudioProcessor* processor = nullptr;
    juce::CriticalSection lock;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool isPrepared = false;
    NumChannels deviceChannels, defaultProcessorChannels, actualProcessorChannels;
    std::vector<float*> channels;
    juce::AudioBuffer<float> tempBuffer;
    juce::MidiBuffer incomingMidi;
    juce::MidiOutput* midiOutput = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStandaloneAudioProcessorPlayer)
};
