/*
 * Runs one processor inside the device callback, working in place on the device's own output
 * memory. A device start stores rate, block size and channel counts, then hands the processor to
 * setProcessor, which picks a channel layout and prepares it. Each block then drains the queued
 * MIDI, points the channel table at outputs and scratch memory, and calls the processor. One
 * re-entrant lock guards everything except the MIDI queue, so preparing, swapping and stopping
 * never overlap a block.
 */
#include "standalone/GxStandaloneAudioProcessorPlayer.h"

#include <algorithm>
#include <cstring>

GxStandaloneAudioProcessorPlayer::GxStandaloneAudioProcessorPlayer()
{
    // The collector needs a rate before it accepts messages; this one serves until a device start
    // resets it to the real rate.
    messageCollector.reset (44100.0);
}

GxStandaloneAudioProcessorPlayer::~GxStandaloneAudioProcessorPlayer()
{
    // Releases the processor if it is still prepared. The player does not own it, so a processor
    // still attached must outlive this call.
    setProcessor (nullptr);
}

GxStandaloneAudioProcessorPlayer::NumChannels
    GxStandaloneAudioProcessorPlayer::findMostSuitableLayout (const juce::AudioProcessor& p) const
{
    if (p.isMidiEffect())
        return {};

    // Candidates in order of preference, the device's own layout first. With 0 or 1 device inputs,
    // the processor's own input count and then as many inputs as outputs are tried too: for a 0
    // in, 2 out device and a 2 in, 2 out processor the list is 0/2, 2/2, 2/2, so an effect that
    // refuses 0/2 runs as 2/2 on silent inputs.
    std::vector<NumChannels> layouts { deviceChannels };
    if (deviceChannels.ins == 0 || deviceChannels.ins == 1)
    {
        layouts.push_back ({ defaultProcessorChannels.ins, deviceChannels.outs });
        layouts.push_back ({ deviceChannels.outs, deviceChannels.outs });
    }

    const auto toLayout = [] (NumChannels n)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (n.ins));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (n.outs));
        return layout;
    };

    const auto it = std::find_if (layouts.begin(), layouts.end(),
                                  [&] (NumChannels n) { return p.checkBusesLayoutSupported (toLayout (n)); });
    // When the processor supports none of them, the device's own layout is returned all the same.
    return it != layouts.end() ? *it : layouts.front();
}

void GxStandaloneAudioProcessorPlayer::resizeChannels()
{
    // The largest of the four counts bounds every index initialiseIoBuffers uses, so the audio
    // callback never has to allocate. Call this again whenever a channel count or the block size
    // changes.
    const auto maxChannels = std::max (
        { deviceChannels.ins, deviceChannels.outs, actualProcessorChannels.ins, actualProcessorChannels.outs });
    channels.resize ((size_t) maxChannels);
    tempBuffer.setSize (std::max (1, maxChannels), std::max (1, blockSize));
}

void GxStandaloneAudioProcessorPlayer::setProcessor (juce::AudioProcessor* p)
{
    const juce::ScopedLock sl (lock);

    // Handing over the same pointer does nothing, not even prepare it again, which is why
    // audioDeviceAboutToStart detaches the processor first.
    if (processor == p)
        return;

    bool preparedNow = false;

    if (p != nullptr && sampleRate > 0.0 && blockSize > 0)
    {
        const auto defaultLayout = p->getBusesLayout();
        defaultProcessorChannels = { defaultLayout.getMainInputChannels(), defaultLayout.getMainOutputChannels() };
        actualProcessorChannels = findMostSuitableLayout (*p);

        if (p->isMidiEffect())
        {
            p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        }
        else
        {
            // Only what differs is changed, so a processor whose main buses already fit keeps its bus settings.
            auto layout = p->getBusesLayout();
            if (layout.inputBuses.size() > 0)
                layout.inputBuses.getReference (0) =
                    juce::AudioChannelSet::canonicalChannelSet (actualProcessorChannels.ins);
            if (layout.outputBuses.size() > 0)
                layout.outputBuses.getReference (0) =
                    juce::AudioChannelSet::canonicalChannelSet (actualProcessorChannels.outs);
            if (layout != p->getBusesLayout())
                (void) p->setBusesLayout (layout);
            p->disableNonMainBuses();
            p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        }

        // Precision and layout are settled before prepareToPlay, since the processor sizes its
        // resources from them there.
        p->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        p->prepareToPlay (sampleRate, blockSize);
        preparedNow = true;
    }

    // Must be read before isPrepared is overwritten below: it tells whether the outgoing processor
    // is owed a releaseResources.
    auto* previous = isPrepared ? processor : nullptr;
    processor = p;
    // A processor handed over while no device runs is only remembered: the framework's player would count it as
    // prepared, and then run and release a processor that never saw prepareToPlay.
    isPrepared = preparedNow;
    resizeChannels();

    if (previous != nullptr)
        previous->releaseResources();
}

void GxStandaloneAudioProcessorPlayer::setMidiOutput (juce::MidiOutput* output)
{
    const juce::ScopedLock sl (lock);
    midiOutput = output;
}

bool GxStandaloneAudioProcessorPlayer::isProcessorPrepared() const
{
    const juce::ScopedLock sl (lock);
    return processor != nullptr && isPrepared;
}

void GxStandaloneAudioProcessorPlayer::initialiseIoBuffers (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numSamples)
{
    const auto processorIns = actualProcessorChannels.ins;
    const auto processorOuts = actualProcessorChannels.outs;
    const auto numBytes = (size_t) numSamples * sizeof (float);
    size_t total = 0;

    // Fills the channel that channels[total] points to, so that pointer has to be set first.
    // Device inputs repeat when the processor wants more: with one input, indices 0 and 1 both
    // copy input 0. Without inputs the channel is silence.
    const auto prepareInput = [&] (int index)
    {
        if (numInputs == 0)
            juce::zeromem (channels[total], numBytes);
        else
            std::memcpy (channels[total], inputs[index % numInputs], numBytes);
    };

    if (processorIns > processorOuts)
    {
        // Inputs without an output of their own get scratch channels: the device's input data must not be written.
        for (int i = 0; i < processorOuts; ++i, ++total)
        {
            channels[total] = outputs[i];
            prepareInput (i);
        }
        for (int i = processorOuts; i < processorIns; ++i, ++total)
        {
            // With 4 inputs and 2 outputs, channels 0 and 1 lie on the device outputs, and
            // channels 2 and 3 on scratch channels 0 and 1.
            channels[total] = tempBuffer.getWritePointer (i - processorOuts);
            prepareInput (i);
        }
    }
    else
    {
        for (int i = 0; i < processorIns; ++i, ++total)
        {
            channels[total] = outputs[i];
            prepareInput (i);
        }
        for (int i = processorIns; i < processorOuts; ++i, ++total)
        {
            // Outputs with no matching input are cleared, so the processor does not find leftover
            // samples in them.
            channels[total] = outputs[i];
            juce::zeromem (channels[total], numBytes);
        }
    }
}

void GxStandaloneAudioProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                         float* const* outputs, int numOutputs,
                                                                         int numSamples,
                                                                         const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedLock sl (lock);

    incomingMidi.clear();
    // Drained even when no processor can run, so that messages from a silent stretch do not pile
    // up and sound later.
    messageCollector.removeNextBlockOfMessages (incomingMidi, numSamples);

    // A block that does not fit the layout the device start announced (fewer outputs than the processor writes, or
    // longer than the scratch channels that inputs without an output use) stays silent instead of overrunning.
    const auto fitsLayout =
        numOutputs >= actualProcessorChannels.outs
        && (actualProcessorChannels.ins <= actualProcessorChannels.outs || numSamples <= tempBuffer.getNumSamples());

    if (processor != nullptr && isPrepared && fitsLayout)
    {
        initialiseIoBuffers (inputs, numInputs, outputs, numSamples);
        const auto totalChannels = std::max (actualProcessorChannels.ins, actualProcessorChannels.outs);
        // Wraps the pointers without copying, so what the processor writes lands directly in the
        // device's outputs.
        juce::AudioBuffer<float> buffer (channels.data(), totalChannels, numSamples);

        // Taken inside the player's lock; code taking both must keep this order or risk a
        // deadlock.
        const juce::ScopedLock processorLock (processor->getCallbackLock());

        if (! processor->isSuspended())
        {
            processor->processBlock (buffer, incomingMidi);

            // By now incomingMidi holds what the processor left in it, not just the input. With
            // the output's background thread running, events are timed by their sample positions;
            // otherwise they all go out at once.
            if (midiOutput != nullptr)
            {
                if (midiOutput->isBackgroundThreadRunning())
                    midiOutput->sendBlockOfMessages (incomingMidi, juce::Time::getMillisecondCounterHiRes(),
                                                     sampleRate);
                else
                    midiOutput->sendBlockOfMessagesNow (incomingMidi);
            }
            return;
        }
    }

    // Also reached when the processor is suspended, after inputs were copied into the outputs;
    // clearing keeps that input from being heard.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

void GxStandaloneAudioProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto newSampleRate = device->getCurrentSampleRate();
    const auto newBlockSize = device->getCurrentBufferSizeSamples();
    const auto numIns = device->getActiveInputChannels().countNumberOfSetBits();
    const auto numOuts = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    deviceChannels = { numIns, numOuts };
    resizeChannels();
    messageCollector.reset (sampleRate);

    if (processor != nullptr)
    {
        if (isPrepared)
            processor->releaseResources();
        // Cleared first so that detaching below does not release the processor a second time.
        isPrepared = false;

        auto* current = processor;
        // Detaching and attaching again runs the whole layout choice and preparation for the new
        // device; the lock is re-entrant, so holding it here is fine.
        setProcessor (nullptr);
        setProcessor (current);
    }
}

void GxStandaloneAudioProcessorPlayer::audioDeviceStopped()
{
    const juce::ScopedLock sl (lock);

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    // Zero rate and block size make setProcessor merely remember a processor until the next start.
    // The current one stays attached and is prepared again then.
    sampleRate = 0.0;
    blockSize = 0;
    isPrepared = false;
    tempBuffer.setSize (1, 1);
}

void GxStandaloneAudioProcessorPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // The player's lock is not taken, so a MIDI thread never waits for a block to finish.
    messageCollector.addMessageToQueue (message);
}
