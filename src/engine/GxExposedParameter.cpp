/*
 * Converts between the host's 0..1 values and the model's for one plug-in parameter, whose index
 * alone decides its kind and track. Reads take the value from the model, so there is no second
 * copy here to keep in step. Writes are limited to the range, converted and passed to the controls
 * manager's setters, marked as coming from the host.
 */
#include "engine/GxExposedParameter.h"

#include "core/GxRealtimeScope.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"

#include <cmath>

namespace
{
enum class Kind
{
    master,
    volume,
    pan,
    quantization,
    none
};

// The indices form consecutive blocks of eight: volumes 1..8, pans 9..16, quantizations from 17.
// nameOf and idOf divide by the block size, so their suffixes must stay in this order.
constexpr int firstVolume = 1;
constexpr int firstPan = firstVolume + GxGlobal::numTracks;
constexpr int firstQuantization = firstPan + GxGlobal::numTracks;
constexpr int lastLength = GxGlobal::numNoteLengths - 1;

// One position per pan value -50..50, so that every pan, the centre included, lies on the host's grid.
constexpr int panSteps = 101;

// Tests upper bounds only, so the order of the tests matters: 12 is past the volumes (below 9) and
// falls under the pans (below 17).
Kind kindOf (int index)
{
    if (index == 0)
        return Kind::master;
    if (index < firstPan)
        return Kind::volume;
    if (index < firstQuantization)
        return Kind::pan;
    if (index < GxControlsManager::ExposedParameter::numParameters)
        return Kind::quantization;
    return Kind::none;
}

// The track index 0..7 of a track parameter.
int trackOf (int index)
{
    switch (kindOf (index))
    {
        case Kind::volume:
            return index - firstVolume;
        case Kind::pan:
            return index - firstPan;
        case Kind::quantization:
            return index - firstQuantization;
        case Kind::master:
        case Kind::none:
        default:
            return -1;
    }
}

// Index 12 gives track index 3 and suffix (12 - 1) / 8 = 1, hence "T4 Pan". The index must belong
// to a parameter, since there are only three suffixes.
juce::String nameOf (int index)
{
    static constexpr const char* suffixes[] = { " Volume", " Pan", " Quantization" };

    if (kindOf (index) == Kind::master)
        return "Master Volume";

    return "T" + juce::String (trackOf (index) + 1) + suffixes[(index - firstVolume) / GxGlobal::numTracks];
}

// Hosts can find a parameter again by its ID, so changing this text can detach saved automation;
// the displayed name carries no such tie.
juce::String idOf (int index)
{
    static constexpr const char* suffixes[] = { "Volume", "Pan", "Quantization" };

    if (kindOf (index) == Kind::master)
        return "masterVolume";

    return "t" + juce::String (trackOf (index) + 1) + suffixes[(index - firstVolume) / GxGlobal::numTracks];
}

// Pan -50 maps to 0, the centre to 0.5 and 25 to 0.75; valueToPan is the inverse.
float panToValue (int pan)
{
    return (float) (pan + 50) / 100.0f;
}
float lengthToValue (int length)
{
    return (float) length / (float) lastLength;
}

// Hosts may hand over anything; the model only ever sees a value of the parameter's own range.
float limited (float value)
{
    return juce::jlimit (0.0f, 1.0f, value);
}

// The default rounding mode rounds ties to even: 0.5 of a step length (5.5) is "1/8T" (6), not "1/4T".
juce::int8 valueToPan (float value)
{
    return (juce::int8) std::nearbyint (limited (value) * 100.0f - 50.0f);
}
GxNoteLength valueToLength (float value)
{
    return (GxNoteLength) (juce::uint8) std::nearbyint (limited (value) * (float) lastLength);
}

float defaultOf (int index)
{
    switch (kindOf (index))
    {
        // The same level that resetMixer gives the tracks and the master.
        case Kind::master:
        case Kind::volume:
            return 0.9f;
        case Kind::pan:
            return panToValue (0);
        case Kind::quantization:
            return lengthToValue (GxNoteLength::Sixteenth);
        case Kind::none:
        default:
            return 0.0f;
    }
}
} // namespace

GxControlsManager::ExposedParameter::ExposedParameter (GxControlsManager& ownerToUse, juce::uint8 indexToUse)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (idOf (indexToUse), 1), nameOf (indexToUse)),
      owner (ownerToUse),
      index (indexToUse),
      defaultValue (defaultOf (indexToUse))
{}

float GxControlsManager::ExposedParameter::getValue() const
{
    auto& manager = owner.manager;
    const auto kind = kindOf (index);

    if (kind == Kind::master)
        return manager.masterVolume.load();

    // Leaves before the track lookup, as trackOf has only -1 to offer here.
    if (kind == Kind::none)
        return 0.0f;

    auto& track = manager.getTrack (trackOf (index));
    // The track setters take this lock too, so the field is not read in the middle of a change.
    const juce::ScopedLock sl (track.criticalSection);

    if (kind == Kind::volume)
        return track.volume;
    if (kind == Kind::pan)
        return panToValue (track.pan);
    return lengthToValue (track.quantization);
}

void GxControlsManager::ExposedParameter::setValue (float newValue)
{
    // NaN fails both comparisons of a range limit and would pass through it, so it has to be
    // dropped before the conversions to integers.
    if (std::isnan (newValue))
        return;

    // Plug-in wrappers hand automation over on the audio thread, before the block itself; the notifications the
    // setters raise must take the lock-free way to the message thread there too.
    const GxRealtimeScope realtime;

    // For the master, -1 wraps to 255 here, which is harmless because that case does not use it.
    const auto track = (juce::uint8) trackOf (index);

    switch (kindOf (index))
    {
        case Kind::master:
            // The final true marks the change as the host's own, here and in the cases below, so
            // it is not reported back to the host.
            owner.setVolumeForMasterTrack (limited (newValue), true);
            break;
        case Kind::volume:
            owner.setVolumeForTrack (track, limited (newValue), true);
            break;
        case Kind::pan:
            owner.setPanForTrack (track, valueToPan (newValue), true);
            break;
        case Kind::quantization:
            // This setter takes a track number, where 0 means all tracks, so index 0 must be
            // passed as 1; the volume and pan setters take the index itself.
            owner.setQuantizationForTrack ((juce::uint8) (track + 1), valueToLength (newValue), true, true);
            break;
        case Kind::none:
        default:
            break;
    }
}

float GxControlsManager::ExposedParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String GxControlsManager::ExposedParameter::getName (int) const
{
    return name;
}

int GxControlsManager::ExposedParameter::getNumSteps() const
{
    switch (kindOf (index))
    {
        case Kind::pan:
            return panSteps;
        case Kind::quantization:
            return GxGlobal::numNoteLengths;
        case Kind::master:
        case Kind::volume:
        case Kind::none:
        default:
            return juce::AudioProcessor::getDefaultNumParameterSteps();
    }
}

bool GxControlsManager::ExposedParameter::isDiscrete() const
{
    const auto kind = kindOf (index);
    return kind == Kind::pan || kind == Kind::quantization;
}

juce::String GxControlsManager::ExposedParameter::getText (float value, int) const
{
    if (std::isnan (value))
        return {};

    switch (kindOf (index))
    {
        case Kind::master:
        case Kind::volume:
            return juce::String (limited (value), 2);
        case Kind::pan:
            // Rounds to a whole pan first, so the text shows what the model would store: 0.752
            // gives 25.2, then "25.00".
            return juce::String ((float) valueToPan (value), 2);
        case Kind::quantization:
            return GxGlobal::noteLengthStrings[(int) valueToLength (value)];
        case Kind::none:
        default:
            return {};
    }
}

float GxControlsManager::ExposedParameter::getValueForText (const juce::String& text) const
{
    auto value = 0.0f;

    switch (kindOf (index))
    {
        case Kind::master:
        case Kind::volume:
            value = text.getFloatValue();
            break;
        case Kind::pan:
            // Text without a number reads as 0 and so gives the centre, 0.5; "25" gives 0.75.
            value = (text.getFloatValue() + 50.0f) / 100.0f;
            break;
        case Kind::quantization:
            // Matching ignores case. Unknown text gives index -1, which is raised to 0 and so
            // selects the first note length.
            value = lengthToValue (juce::jmax (0, GxGlobal::noteLengthStrings.indexOf (text, true)));
            break;
        case Kind::none:
        default:
            break;
    }

    // A host takes whatever comes back as a normalised value.
    return std::isnan (value) ? 0.0f : limited (value);
}
