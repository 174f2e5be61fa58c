#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

/** An output device without a thread: the test runs each block itself with runBlock. Its type is the type that made
    it. */
class GxFakeAudioDevice final : public juce::AudioIODevice
{
public:
    explicit GxFakeAudioDevice (const juce::String& deviceName, double rate = 48000.0, int blockSize = 256,
                                int numOutputs = 2, const juce::String& deviceTypeName = "Fake")
        : juce::AudioIODevice (deviceName, deviceTypeName),
          sampleRate (rate),
          bufferSize (blockSize),
          outputs ((size_t) numOutputs)
    {
        outputChannels.setRange (0, numOutputs, true);
        for (auto& channel : outputs)
            channel.resize ((size_t) bufferSize);
    }

    ~GxFakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isDeviceOpen = true;
        return {};
    }

    void close() override
    {
        stop();
        isDeviceOpen = false;
    }

    bool isOpen() override { return isDeviceOpen; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputChannels; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Fills the outputs with fill, then runs one block of numSamples (at most the buffer size) through the
        callback, as the device's thread would. */
    void runBlock (int numSamples, float fill = 0.25f)
    {
        std::vector<float*> pointers;
        for (auto& channel : outputs)
        {
            std::fill (channel.begin(), channel.end(), fill);
            pointers.push_back (channel.data());
        }

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), (int) pointers.size(), numSamples,
                                                        {});
    }

    const std::vector<float>& getOutput (int channel) const { return outputs[(size_t) channel]; }

private:
    double sampleRate;
    int bufferSize;
    juce::BigInteger outputChannels;
    std::vector<std::vector<float>> outputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool isDeviceOpen = false;
};

/** A device type offering the named fake output devices, the first being the default. */
class GxFakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit GxFakeAudioDeviceType (juce::StringArray deviceNames, const juce::String& deviceTypeName = "Fake")
        : juce::AudioIODeviceType (deviceTypeName), names (std::move (deviceNames))
    {}

    /** prefix followed by 0, 1, … count - 1. */
    static juce::StringArray numberedNames (const juce::String& prefix, int count)
    {
        juce::StringArray result;
        for (int i = 0; i < count; ++i)
            result.add (prefix + juce::String (i));
        return result;
    }

    void scanForDevices() override
    {
        ++scans;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++scansOffMessageThread;
    }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputNames : names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : names.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! names.contains (outputName))
            return nullptr;
        created.add (outputName);
        return new GxFakeAudioDevice (outputName, 48000.0, 256, 2, getTypeName());
    }

    /** The names of the devices made so far, in order. */
    juce::StringArray created;
    /** Inputs the type lists, none by default; no device opens on one. JACK names its input as its output. */
    juce::StringArray inputNames;
    /** How often the devices were scanned for; the scan may run on another thread. */
    std::atomic<int> scans { 0 };
    /** How many of those scans ran on a thread other than the message thread. */
    std::atomic<int> scansOffMessageThread { 0 };

private:
    juce::StringArray names;
};
