#include "core/GxTrack.h"

#include "core/GxStorage.h"
#include "core/GxTrackControls.h"
#include "core/GxTrackHost.h"
#include "core/GxXmlValues.h"

#include <cmath>

namespace
{
// Nothing we write into a document carries control characters, and they have no business in a popup either.
bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;

    return false;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String result;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            result += *p;

    return result;
}

int attributeFlag (bool on)
{
    return on ? 1 : 0;
}

// Inside the music root a sample's path is stored relative to it, so the document survives a moved home folder.
juce::String storedSamplePath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    const juce::File file (path);
    const auto& musicFolder = GxStorage::getInstance().musicFolder;
    return file.isAChildOf (musicFolder) ? file.getRelativePathFrom (musicFolder) : file.getFullPathName();
}

// The played region of the track's sample and its fades, as shares of the file.
void addSampleRegionElement (juce::XmlElement& element, const GxSampleBase& sample)
{
    auto* region = element.createNewChildElement ("s");
    region->setAttribute ("start-position", sample.startPosition.load());
    region->setAttribute ("end-position", sample.endPosition.load());
    region->setAttribute ("fadeIn", sample.fadeIn.load());
    region->setAttribute ("fadeOut", sample.fadeOut.load());
}
} // namespace

void GxTrack::saveToXml (juce::XmlElement& root, juce::XmlElement& tracksElement) const
{
    // One consistent copy: the audio thread rewrites the pattern (infinity, disintegration) under this lock.
    Pattern stepsCopy;
    GxTrackRange rangeCopy;
    GxDiceBase diceCopy;
    GxNoteLength quantizationCopy;
    double shuffleCopy;
    float volumeCopy;
    int panCopy, tuneCopy, disintegrationCounterCopy, infinityTimesCopy;
    bool disintegrationCopy, infinityCopy;
    {
        const juce::ScopedLock sl (criticalSection);
        stepsCopy = steps;
        rangeCopy = range;
        diceCopy = dice;
        quantizationCopy = quantization;
        shuffleCopy = shuffle;
        volumeCopy = volume;
        panCopy = pan;
        tuneCopy = tune;
        disintegrationCopy = disintegrationActive;
        disintegrationCounterCopy = disintegrationCounter;
        infinityCopy = infinity;
        infinityTimesCopy = infinityTimes;
    }

    // A file that was not there when the track was loaded is still the track's: its drive may come back.
    root.setAttribute ("s" + juce::String (index), storedSamplePath (sample.getDocumentPath()));

    auto* element = tracksElement.createNewChildElement ("T");
    element->setAttribute ("mute", attributeFlag (mute));
    element->setAttribute ("solo", attributeFlag (solo));
    element->setAttribute ("lockTrack", attributeFlag (lockTrack));
    element->setAttribute ("quantization", (int) quantizationCopy);
    element->setAttribute ("shuffle", shuffleCopy);
    element->setAttribute ("volume", (double) volumeCopy);
    element->setAttribute ("pan", panCopy);
    element->setAttribute ("linearGroup", attributeFlag (linearGroupActive));
    element->setAttribute ("delay", delay.load());
    element->setAttribute ("transpose", tuneCopy);
    element->setAttribute ("assignedMidiInputNote", (int) assignedMidiInputNote.load());
    element->setAttribute ("lockSampleParams", attributeFlag (sample.lockParams));
    element->setAttribute ("disintegration", attributeFlag (disintegrationCopy));
    element->setAttribute ("disintegrationCounter", disintegrationCounterCopy);
    element->setAttribute ("infinity", attributeFlag (infinityCopy));
    element->setAttribute ("infinity-times", infinityTimesCopy);

    addSampleRegionElement (*element, sample);

    auto* rangeElement = element->createNewChildElement ("Range");
    rangeElement->setAttribute ("start", (int) rangeCopy.start);
    rangeElement->setAttribute ("end", (int) rangeCopy.end);

    serializePattern_V2 (stepsCopy, element->createNewChildElement ("Pattern"), manager.sequenceLength.load());
    diceCopy.saveToXml_V2 (element->createNewChildElement ("Dice"));
}

void GxTrack::loadFromXml (const juce::XmlElement* element, const juce::String& samplePath, juce::uint8 version)
{
    // Files are checked and blobs decoded before any lock is taken; only plain stores run under the locks the audio
    // thread takes, and the listeners hear of them after those are let go.
    const auto values = readElement (element, samplePath, version, manager.sequenceLength.load());

    beginElement (values);
    {
        const NotificationBatch batch (*this);
        manager.withAudioLock ([&] { storeElement (values); });
    }
    endElement (values);
}

GxTrack::ElementValues GxTrack::readElement (const juce::XmlElement* element, const juce::String& samplePath,
                                             juce::uint8 version, juce::uint8 sequenceLength) const
{
    ElementValues values;
    values.samplePath = samplePath;
    values.element = element;

    if (element == nullptr)
        return values;

    const auto& e = *element;

    values.lockSampleParams = e.getBoolAttribute ("lockSampleParams", false);
    values.lockTrack = e.getBoolAttribute ("lockTrack", false);

    readSampleRegion (e, values);
    readStepElements (e, version, sequenceLength, values);
    readPlaySettings (e, values);
    return values;
}

void GxTrack::readSampleRegion (const juce::XmlElement& e, ElementValues& values)
{
    using namespace GxXmlValues;

    if (const auto* region = firstChild (e, "s"))
    {
        // The region setters refuse what is not a finite number and clamp the rest into the file.
        values.startPosition = region->getDoubleAttribute ("start-position", 0.0);
        values.endPosition = region->getDoubleAttribute ("end-position", 0.0);
        values.fadeIn = clampedDouble (*region, "fadeIn", 0.0, 0.0, 1.0);
        values.fadeOut = clampedDouble (*region, "fadeOut", 0.0, 0.0, 1.0);
        values.hasRegion = true;
    }
}

void GxTrack::readStepElements (const juce::XmlElement& e, juce::uint8 version, juce::uint8 sequenceLength,
                                ElementValues& values) const
{
    using namespace GxXmlValues;

    // The sequencer loops over every step of the range: it must lie inside the steps in use, start first.
    const auto length = juce::jlimit (1, (int) numSteps, (int) sequenceLength);

    if (const auto* rangeElement = firstChild (e, "Range"))
    {
        const auto start = clampedInt (*rangeElement, "start", 0, 0, length - 1);
        const auto end = clampedInt (*rangeElement, "end", length - 1, 0, length - 1);

        if (start <= end)
            values.range = GxTrackRange { (juce::uint8) start, (juce::uint8) end };
    }

    values.version = version;
    values.sequenceLength = (juce::uint8) length;

    if (version == 2)
    {
        values.hasPatternBlob = decodePatternBlob (firstChild (e, "Pattern"), values.patternBlob);

        if (manager.lockMidiOutputNotes)
            values.lockedPitch = (juce::uint8) juce::jlimit (0, 127, manager.lockedOutputPitchNotes[index]);
    }
    else if (version == 1)
    {
        values.stepsElement = firstChild (e, "Steps");
    }
}

void GxTrack::readPlaySettings (const juce::XmlElement& e, ElementValues& values) const
{
    using namespace GxXmlValues;

    values.solo = e.getBoolAttribute ("solo", false);
    values.mute = e.getBoolAttribute ("mute", false);
    values.linearGroup = e.getBoolAttribute ("linearGroup", false);

    // A step length outside the table has no nearest meaning: the track keeps its own.
    if (const auto q = intInRange (e, "quantization", GxNoteLength::Sixteenth, 0, GxGlobal::numNoteLengths - 1))
        values.quantization = (GxNoteLength) *q;

    // Ranges of the controls that edit these values.
    values.shuffle = clampedDouble (e, "shuffle", 0.0, 0.0, 100.0);
    // setDelay itself refuses what is not a number or does not fit an int.
    values.delay = std::trunc (e.getDoubleAttribute ("delay", 0.0));
    values.tune = clampedInt (e, "transpose", 0, -24, 24);
    values.assignedMidiInputNote = (juce::uint8) clampedInt (
        e, "assignedMidiInputNote", GxGlobal::defaultAssignedMidiInputNoteByTrack[index], 0, 127);
    values.volume = clampedDouble (e, "volume", (double) 0.9f, 0.0, 1.0);

    if (const auto p = clampedDouble (e, "pan", 0.0, -50.0, 50.0))
        values.pan = (juce::int8) std::trunc (*p);

    // Counts of passes; the countdowns divide by them, so they start at 1.
    values.disintegration = e.getBoolAttribute ("disintegration", false);
    values.disintegrationCounter = (juce::uint8) clampedInt (e, "disintegrationCounter", 4, 1, 64);
    values.infinity = e.getBoolAttribute ("infinity", false);
    values.infinityTimes = (juce::uint8) clampedInt (e, "infinity-times", 1, 1, 64);
}

void GxTrack::beginElement (const ElementValues& values)
{
    const auto takesRegion = applySamplePath (values.samplePath);

    if (values.element == nullptr)
        return;

    // The document's locks guard the track against later edits, not against the document's own values: a locked
    // track would otherwise lose its step length, shuffle, fades and transposition on every reload. Both locks are
    // therefore opened while the values go in and set as the document says at the end (endElement).
    sample.setLockParams (false);

    if (values.hasRegion && takesRegion)
    {
        sample.setStartPosition (values.startPosition, juce::sendNotificationAsync);
        sample.setEndPosition (values.endPosition, juce::sendNotificationAsync);

        if (values.fadeIn)
            sample.setFadeIn (*values.fadeIn);
        if (values.fadeOut)
            sample.setFadeOut (*values.fadeOut);
    }
}

bool GxTrack::applySamplePath (const juce::String& samplePath)
{
    // A document that keeps the file the slot holds still sets it: nothing begun before it may replace it.
    sample.markSet();

    // "0" keeps the sample, an empty path clears it.
    if (samplePath == "0")
        return false;

    if (samplePath.isEmpty())
    {
        sample.clearFile();
        return false;
    }

    if (hasControlCharacters (samplePath))
    {
        sample.clearFile();
        sample.reportMissingFile (withoutControlCharacters (samplePath));
        return true;
    }

    const auto file = GxStorage::getInstance().resolveSamplePath (samplePath);

    // The file the slot holds, or is loading, stays: clearing it first would silence the track until it decoded
    // again.
    if (const auto current = sample.getFilePath(); current.isNotEmpty() && current == file.getFullPathName())
        return true;

    sample.clearFile();

    // The MIDI edition plays no audio: a document's sample empties the slot and loads nothing, yet the file and the
    // region stay with the empty slot so that a saved document keeps them.
    if constexpr (GxGlobal::isMidiEdition)
    {
        sample.awaitFile (file.getFullPathName());
        return true;
    }

    // Not looked at here: a document is applied on the message thread or a host's, which no drive may hold. The load
    // looks on the pool; a file that is not there, or whose drive does not answer, is awaited by the track, which
    // keeps naming it and takes it once it is back.
    sample.loadFile (file);
    return true;
}

void GxTrack::storeElement (const ElementValues& values)
{
    if (values.element == nullptr)
        return;

    // Without a batch the setters below would call their listeners with the audio thread's locks held.
    jassert (batchDepth.load() > 0);

    // The callback lock is held already, so setDelay's taking it again waits for nothing under this one.
    const juce::ScopedLock sl (criticalSection);

    setLockTrack (false);
    storePattern (values);

    setSolo (values.solo);
    setMute (values.mute);
    setLinearGroupActive (values.linearGroup);

    if (values.quantization)
        setQuantization (*values.quantization, true);

    if (values.shuffle)
        setShuffle (*values.shuffle);

    setDelay (values.delay);
    setTune (values.tune);
    setAssignedMidiInputNote (values.assignedMidiInputNote);

    if (values.volume)
        setVolume ((float) *values.volume, true);

    if (values.pan)
        setPan (*values.pan, true);

    if (values.disintegration)
    {
        setDisintegrationActive (true);
        setDisintegrationCounter (values.disintegrationCounter);
    }
    else
    {
        setInfinity (values.infinity, true);
        setInfinityTimes (values.infinityTimes, true);

        // Told also when it was already off: the panels show the state they hear.
        disintegrationActive = false;
        tell (Told::disintegration);
    }

    setLockTrack (values.lockTrack);
}

void GxTrack::storePattern (const ElementValues& values)
{
    if (values.range)
        setRange (*values.range, true);

    if (values.hasPatternBlob)
        applyPatternBlob (steps, values.patternBlob, values.sequenceLength);
    else if (values.version == 1)
        deserializePattern_V1 (steps, values.stepsElement, values.sequenceLength);

    if (values.lockedPitch)
        for (auto& step : steps)
            step.pitch = *values.lockedPitch;

    tell (Told::pattern);
}

void GxTrack::endElement (const ElementValues& values)
{
    if (values.element == nullptr)
        return;

    const auto& e = *values.element;

    // The randomiser settings are read by the audio thread only when it re-rolls a pattern; they go in here, after
    // the locks are let go, since their listeners are told at once.
    if (values.version == 2) [[maybe_unused]]
        const auto applied = dice.loadFromXml_V2 (GxXmlValues::firstChild (e, "Dice"));
    else if (values.version == 1)
        dice.loadFromXml_V1 (GxXmlValues::firstChild (e, "Dice"));

    sample.setLockParams (values.lockSampleParams);

    // The model holds these values already; the controls tell the host, which automates them.
    auto& controls = manager.getTrackControls();

    if (values.quantization)
        controls.setQuantizationForTrack ((juce::uint8) (index + 1), *values.quantization, true, false);

    if (values.volume)
        controls.setVolumeForTrack (index, (float) *values.volume, false);

    if (values.pan)
        controls.setPanForTrack (index, *values.pan, false);
}
