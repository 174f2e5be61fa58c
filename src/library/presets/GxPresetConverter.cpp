#include "library/presets/GxPresetConverter.h"

#include "core/GxDice.h"
#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "core/GxTrackBase.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryHost.h"

namespace
{
constexpr int numRemixSlots = 16;

juce::XmlElement* firstChildNamedIgnoringCase (juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

/** A pattern read from one "Steps" element. Each element starts from the default pattern, so one that is missing
    or malformed converts to the default rather than to whatever the element before it held. */
GxTrackBase::Pattern readSteps (const juce::XmlElement* steps, juce::uint8 length)
{
    GxTrackBase::Pattern pattern {};
    GxTrackBase::deserializePattern_V1 (pattern, steps, length);
    return pattern;
}

juce::Range<int> clampedDiceRange (GxSequencerMode mode, int start, int end) noexcept
{
    // The end is raised to the start before clipping, so the clipped range keeps its order.
    const auto& limits = GxGlobal::diceRange[mode];
    return { limits.clip (start), limits.clip (juce::jmax (start, end)) };
}

/** The randomiser settings of a first-format "Dice" element, every value kept inside its limits, with the
    defaults of a fresh record (that of the first track) where an attribute is missing; a missing fixed-range switch
    is the edition's default. The older form has no flam
    lock, flam range or flam-steps count; those keep their defaults. */
GxDiceBase readDice (const juce::XmlElement& e, juce::uint8 sequenceLength)
{
    GxDiceBase dice;

    dice.lockSteps = e.getBoolAttribute ("lock-steps", false);
    dice.lockDensity = e.getBoolAttribute ("lock-density", false);
    dice.lockPitch = e.getBoolAttribute ("lock-pitch", false);
    dice.lockVolume = e.getBoolAttribute ("lock-volume", false);
    dice.lockPan = e.getBoolAttribute ("lock-pan", false);

    const auto rangeOf = [&e] (GxSequencerMode mode, const juce::String& name, juce::Range<int> defaults)
    {
        return clampedDiceRange (mode, e.getIntAttribute (name + "-start", defaults.getStart()),
                                 e.getIntAttribute (name + "-end", defaults.getEnd()));
    };

    dice.stepsRange = rangeOf (GxSequencerMode::Steps, "steps", GxGlobal::defaultDiceStepsRange);
    dice.densityRange = rangeOf (GxSequencerMode::Density, "density", GxGlobal::defaultDiceDensityRange);
    dice.pitchRange = rangeOf (GxSequencerMode::Pitch, "pitch", GxGlobal::defaultDicePitchRange);
    dice.volumeRange = rangeOf (GxSequencerMode::Volume, "volume", GxGlobal::defaultDiceVolumeRange);
    dice.panRange = rangeOf (GxSequencerMode::Pan, "pan", GxGlobal::defaultDicePanRange);

    dice.denseSteps = (juce::uint8) juce::jlimit (0, (int) sequenceLength, e.getIntAttribute ("dense-steps", 1));

    const auto fixedValue = [&e] (GxSequencerMode mode, const char* name, int defaultValue)
    { return GxGlobal::diceRange[mode].clip (e.getIntAttribute (name, defaultValue)); };

    dice.fixedRangeStepperSteps = fixedValue (GxSequencerMode::Steps, "fixedRangeStepperSteps", 3);
    dice.fixedRangeStepperDensity = fixedValue (GxSequencerMode::Density, "fixedRangeStepperDensity", 2);
    dice.fixedRangeStepperPitch =
        fixedValue (GxSequencerMode::Pitch, "fixedRangeStepperPitch", GxGlobal::defaultFixedRangePitch[0]);
    dice.fixedRangeStepperFlam = fixedValue (GxSequencerMode::Flam, "fixedRangeStepperFlam", 30);
    dice.fixedRangeStepperVolume = fixedValue (GxSequencerMode::Volume, "fixedRangeStepperVolume", 100);
    dice.fixedRangeStepperPan = fixedValue (GxSequencerMode::Pan, "fixedRangeStepperPan", 0);

    // A missing switch reads as the edition's own default, as the track's reader of the older form reads it, so that
    // a converted file gives the same randomiser as the file before.
    const auto switchOf = [&e] (const char* name)
    { return e.getBoolAttribute (name, GxGlobal::defaultFixedRangeActive); };

    dice.fixedRangeActiveSteps = switchOf ("fixedRangeActiveSteps");
    dice.fixedRangeActiveDensity = switchOf ("fixedRangeActiveDensity");
    dice.fixedRangeActivePitch = switchOf ("fixedRangeActivePitch");
    dice.fixedRangeActiveVolume = switchOf ("fixedRangeActiveVolume");
    dice.fixedRangeActivePan = switchOf ("fixedRangeActivePan");
    dice.fixedRangeActiveFlam = switchOf ("fixedRangeActiveFlam");

    return dice;
}

void convertTracks (juce::XmlElement& tracks, juce::uint8 length)
{
    for (auto* track : tracks.getChildIterator())
    {
        if (auto* steps = track->getChildByName ("Steps"))
        {
            auto pattern = std::make_unique<juce::XmlElement> ("Pattern");
            GxTrackBase::serializePattern_V2 (readSteps (steps, length), pattern.get(), length);
            track->replaceChildElement (steps, pattern.release());
        }

        if (auto* diceElement = track->getChildByName ("Dice"))
        {
            const auto dice = readDice (*diceElement, length);
            diceElement->removeAllAttributes();
            dice.saveToXml_V2 (diceElement);
        }
    }
}

std::unique_ptr<juce::XmlElement> convertRemixes (const juce::XmlElement& old, juce::uint8 length)
{
    auto remixes = std::make_unique<juce::XmlElement> ("ArrayOfRemixes");

    if (old.getBoolAttribute ("arrayIsEmpty", false))
        return remixes;

    remixes->setAttribute ("activeSlot", juce::jlimit (0, numRemixSlots - 1, old.getIntAttribute ("activeSlot", 0)));

    for (int slot = 0; slot < numRemixSlots; ++slot)
    {
        const auto* oldSlot = old.getChildElement (slot);
        if (oldSlot == nullptr)
            break;

        auto* newSlot = remixes->createNewChildElement ("Slot" + juce::String (slot));

        for (int track = 0; track < GxGlobal::numTracks; ++track)
        {
            const auto* oldTrack = oldSlot->getChildElement (track);
            if (oldTrack == nullptr)
                break;

            GxTrackBase::serializePattern_V2 (readSteps (oldTrack->getChildByName ("Steps"), length),
                                              newSlot->createNewChildElement ("T"), length);
        }
    }

    return remixes;
}

/** Owned by the manager it was queued for, so that the manager's teardown cancels it. */
class ConversionJob final : public GxThreadPool::Job
{
public:
    ConversionJob (GxLibraryHost& manager, const juce::File& file) : Job ("convert-preset", &manager), presetFile (file)
    {}

    JobStatus runJob() override
    {
        [[maybe_unused]] const auto converted = GxPresetConverter::convertFile (presetFile);
        return jobHasFinished;
    }

private:
    const juce::File presetFile;
};
} // namespace

//==============================================================================
bool GxPresetConverter::isFirstFormat (const juce::File& presetFile)
{
    const auto root = GxXmlValues::parseFile (presetFile, true);

    return root != nullptr && root->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag) && root->hasAttribute ("v")
           && root->getIntAttribute ("v") <= 1;
}

bool GxPresetConverter::convertFile (const juce::File& presetFile)
{
    // Two conversions of one file (it was put into a slot twice) take turns; the second then finds the current
    // format and leaves the file alone.
    static juce::CriticalSection conversionLock;
    const juce::ScopedLock sl (conversionLock);

    if (! presetFile.existsAsFile())
        return false;

    const auto root = GxXmlValues::parseFile (presetFile);

    if (root == nullptr || ! root->hasAttribute ("v") || root->getIntAttribute ("v") != 1)
        return false;

    // Only 16 and 32 steps exist. Any other length would write patterns that no reader takes as they are; such a
    // file stays as it is and is rewritten from the engine's state when it is loaded.
    const auto sequenceLength = root->getIntAttribute ("sequence-length", 16);
    if (sequenceLength != 16 && sequenceLength != 32)
        return false;

    const auto length = (juce::uint8) sequenceLength;

    if (auto* tracks = firstChildNamedIgnoringCase (*root, "Tracks"))
        convertTracks (*tracks, length);

    if (auto* oldRemixes = firstChildNamedIgnoringCase (*root, "ArrayOfRemixes"))
        root->replaceChildElement (oldRemixes, convertRemixes (*oldRemixes, length).release());

    root->setAttribute ("v", "2");
    root->setAttribute ("pv", "3.2.0");

    // The old file is replaced only by a complete new one: a failed write leaves it as it was.
    return GxSafeFile::writeXml (*root, presetFile);
}

void GxPresetConverter::queueConversion (GxLibraryHost& manager, const juce::File& presetFile)
{
    manager.threadPool->addJob (new ConversionJob (manager, presetFile), true);
}
