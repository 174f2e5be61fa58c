/*
 * Keeps the table that ties controller and note numbers to commands and carries it between
 * sessions as XML. Construction resets the table, then loads the file over it. While learning, the
 * command picked in mappingComponent receives the number given to setMappingComponent, which first
 * takes it from earlier holders. Changes reach the atomics at once and listeners afterwards, but
 * the file only through saveStateToXml, which setActive calls when learning ends.
 */
#include "engine/GxMidiLearnManager.h"

#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"

namespace
{
const juce::String rootTag { "MidiMappings" };
const juce::String fileName { "MidiMappings.gxx" };

// A number from outside is a controller or note number only within 0..127; anything else would silently map a
// garbled value onto some real controller, so it reads as "none".
juce::uint8 readNumber (const juce::XmlElement& element, const juce::String& name)
{
    // Checked first because getIntAttribute returns 0 for a missing attribute, and 0 is a valid
    // number.
    if (! element.hasAttribute (name))
        return GxMidiLearnManager::none;

    const auto value = element.getIntAttribute (name);
    return value >= 0 && value <= 127 ? (juce::uint8) value : GxMidiLearnManager::none;
}
} // namespace

GxMidiLearnManager::GxMidiLearnManager (GxManager& managerToUse, GxControlsManager& controlsToUse)
    : manager (managerToUse), controls (controlsToUse)
{
    // Sets the table that stands when loadFromFile finds no usable file; no listener can be
    // registered yet.
    removeAllMappings();
    loadFromFile (getDefaultMappingsFile());
}

juce::File GxMidiLearnManager::getDefaultMappingsFile()
{
    return GxStorage::getInstance().appDataFolder.getChildFile (fileName);
}

//==============================================================================
void GxMidiLearnManager::setActive (bool active)
{
    JUCE_ASSERT_MESSAGE_THREAD

    isActive = active;
    mappingComponent = none;
    // Assigned directly because setShowAssingState stays silent when the hint is unchanged; here
    // listeners are told every time.
    assignState = MidiLearnAssignedState::SelectControl;

    listeners.call ([this] (Listener& l) { l.midiLearnActiveChanged (isActive.load()); });
    listeners.call ([this] (Listener& l) { l.showAssingStateChanged (assignState); });

    if (! active) [[maybe_unused]]
        const auto saved = saveStateToXml();
}

void GxMidiLearnManager::setMappingComponent (juce::uint8 value)
{
    // Read once, so a listener that changes the pick during the calls below cannot redirect the
    // number.
    const auto id = mappingComponent.load();
    if (id >= mappings.size())
        return;

    // The learned command's mode selects the field for the whole table. Learning controller 20
    // therefore also clears a 20 kept in parameterMapped by a command that now listens to a key.
    const auto byController = mappings[id].ccOrKeyMode.load();
    const auto numberOf = [byController] (Mapping& m) -> std::atomic<juce::uint8>&
    { return byController ? m.parameterMapped : m.parameterKeyMapped; };

    auto lastCleared = -1;

    // If command 2 holds 20 and command 5 learns it, listeners hear removeMappingChanged (2), then
    // mappedComponentChanged (20, 5).
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        auto& number = numberOf (mappings[i]);
        if (number.load() != none && number.load() == value)
        {
            number = none;
            lastCleared = (int) i;
        }
    }

    if (lastCleared >= 0)
        listeners.call ([lastCleared] (Listener& l) { l.removeMappingChanged ((juce::uint8) lastCleared); });

    numberOf (mappings[id]) = value;
    listeners.call ([value, id] (Listener& l) { l.mappedComponentChanged (value, id); });
}

void GxMidiLearnManager::removeMapping (juce::uint8 id)
{
    if (id >= mappings.size())
        return;

    mappings[id].parameterMapped = none;
    mappings[id].parameterKeyMapped = none;
    listeners.call ([id] (Listener& l) { l.removeMappingChanged (id); });
}

void GxMidiLearnManager::removeAllMappings()
{
    for (auto& m : mappings)
    {
        m.parameterMapped = none;
        m.parameterKeyMapped = none;
        m.ccOrKeyMode = true;
    }

    // A separate pass, so a listener reading any entry during the first call already finds the
    // whole table cleared.
    for (size_t id = 0; id < mappings.size(); ++id)
        listeners.call ([id] (Listener& l) { l.removeMappingChanged ((juce::uint8) id); });
}

void GxMidiLearnManager::setShowAssingState (MidiLearnAssignedState state)
{
    if (state == assignState)
        return;

    assignState = state;
    listeners.call ([this] (Listener& l) { l.showAssingStateChanged (assignState); });
}

//==============================================================================
std::unique_ptr<juce::XmlElement> GxMidiLearnManager::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);

    for (size_t i = 0; i < mappings.size(); ++i)
    {
        const auto& m = mappings[i];
        const auto suffix = juce::String ((int) i);
        root->setAttribute ("ccOrKeyMode" + suffix, m.ccOrKeyMode.load() ? 1 : 0);
        root->setAttribute ("ToggleType" + suffix, m.toggleType.load() ? 1 : 0);
        // A missing number is written as 255, which readNumber turns back into none because it
        // exceeds 127.
        root->setAttribute ("ParameterMapped" + suffix, (int) m.parameterMapped.load());
        root->setAttribute ("ParameterKeyMapped" + suffix, (int) m.parameterKeyMapped.load());
    }

    return root;
}

bool GxMidiLearnManager::saveStateToXml()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto target = getDefaultMappingsFile();
    mappingsFile = target;

    // The old file is replaced only by a complete new one, so it is never deleted ahead of the write.
    if (! target.getParentDirectory().createDirectory())
        return false;

    return GxSafeFile::writeXml (*createXml(), target);
}

void GxMidiLearnManager::loadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    const auto root = GxXmlValues::parseFile (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return;

    // Missing attributes give defaults, so a load replaces the whole table instead of merging. Two
    // commands may share a stored number, as only setMappingComponent removes duplicates.
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        auto& m = mappings[i];
        const auto suffix = juce::String ((int) i);
        m.ccOrKeyMode = root->getBoolAttribute ("ccOrKeyMode" + suffix, true);
        m.toggleType = root->getBoolAttribute ("ToggleType" + suffix, true);
        m.parameterMapped = readNumber (*root, "ParameterMapped" + suffix);
        m.parameterKeyMapped = readNumber (*root, "ParameterKeyMapped" + suffix);
    }
}
