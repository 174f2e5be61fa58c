#include "core/GxTrackBase.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int bytesPerStep = 7;

using StepBytes = std::array<juce::uint8, bytesPerStep>;

StepBytes toBytes (const GxTrackBase::Step& step)
{
    return {
        (juce::uint8) (step.active ? 1 : 0), step.density, step.pitch, step.flam, step.volume, (juce::uint8) step.pan,
        (juce::uint8) (step.lock ? 1 : 0)
    };
}

int clip (GxSequencerMode mode, int value)
{
    return GxGlobal::diceRange[mode].clip (value);
}

// Blob and attribute values come from documents written elsewhere (or damaged), and the sequencer indexes its
// tables with them, so every value is forced into its field's range here.
GxTrackBase::Step stepFromValues (int active, int density, int pitch, int flam, int volume, int pan, int lock)
{
    GxTrackBase::Step step;
    step.active = active != 0;
    step.density = (juce::uint8) clip (GxSequencerMode::Density, density);
    step.pitch = (juce::uint8) clip (GxSequencerMode::Pitch, pitch);
    step.flam = (juce::uint8) clip (GxSequencerMode::Flam, flam);
    step.volume = (juce::uint8) clip (GxSequencerMode::Volume, volume);
    step.pan = (juce::int8) clip (GxSequencerMode::Pan, pan);
    step.lock = lock != 0;
    return step;
}

GxTrackBase::Step fromBytes (const StepBytes& b)
{
    return stepFromValues (b[0], b[1], b[2], b[3], b[4], (juce::int8) b[5], b[6]);
}

// Read as a double and clipped before it becomes an int: JUCE's integer parsing overflows on absurdly long numbers.
int intAttribute (const juce::XmlElement& element, const char* name, int defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto value = element.getDoubleAttribute (name);
    return std::isfinite (value) ? (int) juce::jlimit (-1000.0, 1000.0, value) : defaultValue;
}

int cappedLength (juce::uint8 length)
{
    return std::min ((int) length, GxTrackBase::numSteps);
}

// JUCE's own decoder trusts the byte count in front of the dot (a negative or huge count becomes a huge allocation)
// and silently skips characters it does not know, leaving zero bytes behind. A blob is therefore accepted only in
// the exact shape JUCE's encoder writes: a plain decimal count, a dot, and exactly the characters that count needs,
// all from JUCE's alphabet.
bool decodeBlob (const juce::String& text, juce::MemoryBlock& result)
{
    static const juce::String alphabet{ ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" };

    const auto blob = text.trim();
    const auto dot = blob.indexOfChar ('.');

    // At most nine digits: the count then fits an int, and the character check below bounds it by the text size.
    if (dot <= 0 || dot > 9)
        return false;

    const auto count = blob.substring (0, dot);
    if (! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = (juce::int64) count.getLargeIntValue();
    const auto payload = blob.substring (dot + 1);

    if ((juce::int64) payload.length() != (numBytes * 8 + 5) / 6 || ! payload.containsOnly (alphabet))
        return false;

    return result.fromBase64Encoding (blob) && (juce::int64) result.getSize() == numBytes;
}
} // namespace

GxTrackBase::GxTrackBase (GxPlayhead& playheadToUse) : playhead (playheadToUse)
{}

void GxTrackBase::serializePattern_V2 (const Pattern& steps, juce::XmlElement* element, juce::uint8 length)
{
    if (element == nullptr)
        return;

    const auto numStepsToWrite = cappedLength (length);
    juce::MemoryBlock blob;

    for (int i = 0; i < numStepsToWrite; ++i)
    {
        const auto bytes = toBytes (steps[(size_t) i]);
        blob.append (bytes.data(), bytes.size());
    }

    element->addTextElement (blob.toBase64Encoding());
}

void GxTrackBase::deserializePattern_V2 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length)
{
    const auto numStepsToRead = cappedLength (length);
    if (element == nullptr || numStepsToRead == 0)
        return;

    juce::MemoryBlock blob;
    if (! decodeBlob (element->getAllSubText(), blob))
        return;

    const auto* data = static_cast<const juce::uint8*> (blob.getData());
    const auto size = (int) blob.getSize();

    for (int i = 0; i < numStepsToRead; ++i)
    {
        const auto first = i * bytesPerStep;
        if (first >= size)
            break;

        // A last incomplete step takes only its leading bytes and keeps the rest of its fields.
        auto bytes = toBytes (steps[(size_t) i]);
        std::copy_n (data + first, std::min (bytesPerStep, size - first), bytes.begin());
        steps[(size_t) i] = fromBytes (bytes);
    }
}

void GxTrackBase::deserializePattern_V1 (Pattern& steps, const juce::XmlElement* element, juce::uint8 length)
{
    const auto numStepsToRead = cappedLength (length);
    if (element == nullptr || element->getNumChildElements() != numStepsToRead)
        return;

    size_t i = 0;
    for (const auto* child : element->getChildIterator())
    {
        auto& step = steps[i++];
        // This older form has no step pitch: the step keeps its own.
        step = stepFromValues (child->getBoolAttribute ("active", false) ? 1 : 0, intAttribute (*child, "density", 0),
                               step.pitch, intAttribute (*child, "flam", 0), intAttribute (*child, "volume", 100),
                               intAttribute (*child, "pan", 0), child->getBoolAttribute ("lock", false) ? 1 : 0);
    }
}
