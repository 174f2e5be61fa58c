#include "standalone/GxStandaloneHolder.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxFonts.h"
#include "library/packs/GxFactoryContent.h"
#include "library/presets/GxPresetManager.h"

#include "GxFactoryArchive.h"

#include <thread>

namespace
{
const juce::String lockAttribute { "lockMidiOutNotes" };
const juce::String notesTag { "notesOutputLocked" };
const juce::String settingsTag { "Settings" };
const juce::String deviceAttribute { "audio-device" };
const juce::String midiTag { "Midi" };
const juce::String inputsTag { "MIDI-Inputs" };
const juce::String activePrefix { "lockRangeOutputActiveForTrack" };
const juce::String notePrefix { "lockOutputNoteForTrack" };

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace

GxStandaloneHolder::GxStandaloneHolder (std::function<void (juce::AudioDeviceManager&)> prepareDevices)
    : stateFile (GxStorage::getInstance().appDataFolder.getChildFile ("state.gxx"))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Making the embedded typefaces has the framework list every font file of the system first, which takes about as
    // long as opening the audio device. Nothing before the editor draws text, so both run at once.
    std::jthread fontLoader ([] { GxFonts::fonts(); });
    // The factory content must be in place before the engine, whose libraries list its folders once when they are
    // built. A first start writes it beside the font loading; a later one only finds every file there.
    std::jthread factoryInstaller (
        [] { (void) GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size()); });
    factoryInstaller.join();

    createProcessor();

    if (prepareDevices)
        prepareDevices (deviceManager);

    // Opening a device takes a good part of a start: the state file is read first, so that the device it names
    // (when present, else the default one) is the only one opened.
    const auto state = readStateFile();
    openDevices (state.get());
    restoreSession (state.get());

    player.setProcessor (processor.get());
    fontLoader.join();
    createEditor();
}

void GxStandaloneHolder::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<GxProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    manager = &processor->manager;

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void GxStandaloneHolder::openDevices (const juce::XmlElement* state)
{
    deviceManager.addAudioCallback (this);
    // Registered once for every enabled input: enabling an input never registers it again, so each message is
    // queued once.
    deviceManager.addMidiInputDeviceCallback ({}, &player.messageCollector);

    const auto* savedSettings = state != nullptr ? findChildIgnoringCase (*state, settingsTag) : nullptr;

    const auto savedName =
        savedSettings != nullptr ? savedSettings->getStringAttribute (deviceAttribute) : juce::String();
    if (savedName.isEmpty())
    {
        (void) deviceManager.initialiseWithDefaultDevices (0, getNumOutputChannels());
        return;
    }

    // The saved name opens that output alone, on the type that has it. Searching by name, the framework would take
    // the input of the same name too (JACK names both "system"), and to compare the two's rates it makes and closes
    // a device for each at once: on JACK, two clients made and closed within a moment, which now and then leaves the
    // JACK library waiting on itself for good. An output that has gone opens the default device, as before.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("audioOutputDeviceName", savedName);
    (void) deviceManager.initialise (0, getNumOutputChannels(), &saved, true, savedName);
}

void GxStandaloneHolder::restoreSession (const juce::XmlElement* state)
{
    // Before the settings, whose MIDI part is the settings panel's and so has the last word. Without an engine
    // state to restore this is a first start, which opens on a factory groove: play sounds and the dice has steps
    // to vary from the first moment.
    const auto restored = state != nullptr && restoreEngineState (*state);
    if (! restored)
        manager->getPresetManager().loadFirstStartPreset();
    if (state != nullptr)
        applyState (*state, false);
}

void GxStandaloneHolder::createEditor()
{
    // The processor's editor is always a GxEditor.
    editor.reset (static_cast<GxEditor*> (processor->createEditorIfNeeded()));

    if (editor != nullptr)
    {
        auto& settings = editor->getSettingsPanel();
        settings.holder = this;
        settings.deviceManager = &deviceManager;
    }
}

GxStandaloneHolder::~GxStandaloneHolder()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        deviceManager.setMidiInputDeviceEnabled (input.identifier, false);
    deviceManager.removeMidiInputDeviceCallback ({}, &player.messageCollector);

    if (editor != nullptr)
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);
    processor.reset();
    manager = nullptr;
}

int GxStandaloneHolder::getNumOutputChannels() const
{
    if (auto* bus = processor->getBus (false, 0))
        return bus->getDefaultLayout().size();
    return 2;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> GxStandaloneHolder::readStateFile() const
{
    // The guarded reader: a pipe, a directory, a huge file or one nested absurdly deep is no state file, and must
    // never block or crash a start.
    auto state = GxXmlValues::parseFile (stateFile);
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (GxGlobal::standaloneStateXmlTag))
        return {};

    return state;
}

bool GxStandaloneHolder::restoreEngineState (const juce::XmlElement& state)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! state.getTagName().equalsIgnoreCase (GxGlobal::standaloneStateXmlTag))
        return false;

    const auto* engine = GxXmlValues::firstChild (state, GxGlobal::stateXmlTag);
    if (engine == nullptr)
        return false;

    // A document of a later version is left alone quietly: the start goes on as a first one, without a popup
    // about a file the user never opened.
    const auto version = GxXmlValues::number (*engine, "v").value_or (2.0);
    if (! (version < 3.0))
        return false;

    auto copy = std::make_unique<juce::XmlElement> (*engine);
    manager->loadStateFromXml (copy.get(), false);
    return true;
}

void GxStandaloneHolder::applyStateXml (const juce::XmlElement& state)
{
    applyState (state, true);
}

void GxStandaloneHolder::applyState (const juce::XmlElement& state, bool openDevice)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! state.getTagName().equalsIgnoreCase (GxGlobal::standaloneStateXmlTag))
        return;

    const auto locked = state.getBoolAttribute (lockAttribute, false);
    manager->setLockMidiOutputNotes (locked);

    if (locked)
    {
        if (const auto* notes = findChildIgnoringCase (state, notesTag))
        {
            for (const auto track : GxGlobal::allTracks)
            {
                auto& dice = manager->getTrack (track).dice;
                const auto index = juce::String (track);
                dice.setLockedOutputRangePitchActive (notes->getIntAttribute (activePrefix + index, 0) != 0);
                // The low byte is the note, as the file has always been read; what is left above 127 is no note.
                const auto note = notes->getIntAttribute (notePrefix + index, 0) & 0xff;
                dice.setLockedOutputPitchNotes ((juce::uint8) juce::jmin (note, 127));
            }
        }
    }

    const auto* settings = findChildIgnoringCase (state, settingsTag);

    if (settings == nullptr)
    {
        // Not written by this program: an engine state document under the standalone root tag.
        auto copy = std::make_unique<juce::XmlElement> (state);
        manager->loadStateFromXml (copy.get(), false);
        return;
    }

    // An unknown or empty name opens the default device.
    if (openDevice)
        (void) deviceManager.initialise (0, getNumOutputChannels(), nullptr, true,
                                         settings->getStringAttribute (deviceAttribute));

    if (const auto* midi = findChildIgnoringCase (*settings, midiTag))
        manager->midiManager.loadFromXml (*midi);

    if (const auto* inputs = findChildIgnoringCase (*settings, inputsTag))
        for (auto* input : inputs->getChildIterator())
            if (! input->isTextElement())
                setMidiInputEnabled (input->getAllSubText(), true);
}

void GxStandaloneHolder::setMidiInputEnabled (const juce::String& identifier, bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The device manager would remember an identifier of no present device as enabled and write it back.
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (input.identifier == identifier)
            deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
}

bool GxStandaloneHolder::isMidiInputEnabled (const juce::String& identifier) const
{
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

std::unique_ptr<juce::XmlElement> GxStandaloneHolder::createStateXml() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto state = std::make_unique<juce::XmlElement> (GxGlobal::standaloneStateXmlTag);
    const auto locked = manager->lockMidiOutputNotes.load();
    state->setAttribute (lockAttribute, locked ? 1 : 0);

    auto* notes = state->createNewChildElement (notesTag);
    for (const auto track : GxGlobal::allTracks)
    {
        const auto& dice = manager->getTrack (track).dice;
        const auto index = (size_t) track;
        const auto active = locked ? manager->lockedOutputRangePitchActive[index] : dice.fixedRangeActivePitch;
        const auto note = locked ? manager->lockedOutputPitchNotes[index] : dice.fixedRangeStepperPitch;
        notes->setAttribute (activePrefix + juce::String (track), active ? 1 : 0);
        notes->setAttribute (notePrefix + juce::String (track), note);
    }

    auto* settings = state->createNewChildElement (settingsTag);
    auto* device = deviceManager.getCurrentAudioDevice();
    settings->setAttribute (deviceAttribute, device != nullptr ? device->getName() : juce::String());

    manager->midiManager.saveToXml (*settings->createNewChildElement (midiTag));

    auto* inputs = settings->createNewChildElement (inputsTag);
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (deviceManager.isMidiInputDeviceEnabled (input.identifier))
            inputs->createNewChildElement ("I")->addTextElement (input.identifier);

    // The user's work, beside the settings: readers that do not know the element pass over it.
    manager->saveStateToXml (state->createNewChildElement (GxGlobal::stateXmlTag), false);

    return state;
}

bool GxStandaloneHolder::writeStateFile() const
{
    return GxSafeFile::writeXml (*createStateXml(), stateFile);
}

//==============================================================================
void GxStandaloneHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);

    // The program never chooses a default MIDI output, so this stays null: the tracks send their own MIDI.
    auto* defaultOutput = deviceManager.getDefaultMidiOutput();
    if (defaultOutput != player.getMidiOutput())
        player.setMidiOutput (defaultOutput);
}

void GxStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                           int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    // The buffer remembers that it is clear, so only the first block after sizing does any work here.
    if (! emptyBuffer.hasBeenCleared())
        emptyBuffer.clear();

    // A device that delivers a longer block than it announced gets no input channels rather than short ones.
    const auto numInputs = numSamples <= emptyBuffer.getNumSamples() ? emptyBuffer.getNumChannels() : 0;
    player.audioDeviceIOCallbackWithContext (emptyBuffer.getArrayOfReadPointers(), numInputs, outputs, numOutputs,
                                             numSamples, context);
}

void GxStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}
