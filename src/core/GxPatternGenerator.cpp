#include "core/GxPatternGenerator.h"

#include "core/GxSmartPresetSource.h"
#include "core/GxTrack.h"
#include "core/GxTrackHost.h"
#include "core/GxXmlValues.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>

namespace
{
constexpr int numSteps = GxTrackBase::numSteps;

static_assert (std::tuple_size_v<GxDice::StepFlags> == (size_t) numSteps);
static_assert (std::tuple_size_v<GxDice::StepValues> == (size_t) numSteps);

/** Step positions; a list of at most 32 that never allocates. */
using Positions = std::array<juce::uint8, (size_t) numSteps>;

int stepsInUse (const GxTrackHost& manager) noexcept
{
    return juce::jlimit (0, numSteps, (int) manager.sequenceLength.load());
}

/** What the dice holds for one step parameter. */
struct Setting
{
    bool isFixed;
    int fixedValue;
    juce::Range<int> range;
};

Setting settingOf (const GxDice& dice, GxSequencerMode mode) noexcept
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return { dice.fixedRangeActiveSteps, dice.fixedRangeStepperSteps, dice.stepsRange };
        case GxSequencerMode::Density:
            return { dice.fixedRangeActiveDensity, dice.fixedRangeStepperDensity, dice.densityRange };
        case GxSequencerMode::Pitch:
            return { dice.fixedRangeActivePitch, dice.fixedRangeStepperPitch, dice.pitchRange };
        case GxSequencerMode::Flam:
            return { dice.fixedRangeActiveFlam, dice.fixedRangeStepperFlam, dice.flamRange };
        case GxSequencerMode::Volume:
            return { dice.fixedRangeActiveVolume, dice.fixedRangeStepperVolume, dice.volumeRange };
        case GxSequencerMode::Pan:
            return { dice.fixedRangeActivePan, dice.fixedRangeStepperPan, dice.panRange };
    }

    return { false, 0, {} };
}

// The dice stores ranges and fixed values as given, and a byte written into a step from outside its field's limits
// would index the sequencer's tables out of bounds; both ends are brought inside the limits first, which also keeps
// the width of the draw from overflowing.
int uniform (juce::Random& random, juce::Range<int> range, GxSequencerMode mode) noexcept
{
    const auto& limits = GxGlobal::diceRange[mode];
    const auto start = limits.clip (range.getStart());
    const auto end = limits.clip (range.getEnd());
    return start < end ? start + random.nextInt (end - start + 1) : start;
}

/** The fixed value when its switch is on, else a value drawn from the range; always inside the field's limits. */
int valueOf (GxDice& dice, GxSequencerMode mode) noexcept
{
    const auto setting = settingOf (dice, mode);
    return setting.isFixed ? GxGlobal::diceRange[mode].clip (setting.fixedValue)
                           : uniform (dice.random, setting.range, mode);
}

// The forward-walking shuffle over a minimal-standard engine seeded from one draw of the source; the draw is spent
// even when there is nothing to shuffle.
void shuffle (Positions& positions, int count, juce::Random& source)
{
    std::minstd_rand engine ((std::minstd_rand::result_type) (juce::uint32) source.nextInt());

    for (int i = 0; i + 1 < count; ++i)
    {
        std::uniform_int_distribution<int> pick (0, count - 1 - i);
        const auto j = pick (engine);

        if (j != 0)
            std::swap (positions[(size_t) i], positions[(size_t) (i + j)]);
    }
}

/** Gives count distinct steps of the first length a value and all others 0; a count above length picks none. */
void pickSteps (GxDice& dice, GxDice::StepValues& out, GxSequencerMode mode, int count)
{
    out.fill (0);

    const auto length = stepsInUse (dice.manager);
    if (count > length)
        return;

    Positions pool {};
    for (int i = 0; i < length; ++i)
        pool[(size_t) i] = (juce::uint8) i;

    auto remaining = length;

    for (int picked = 0; picked < count; ++picked)
    {
        const auto draw = (juce::uint64) (juce::uint32) dice.random.nextInt();
        const auto value = valueOf (dice, mode);
        const auto index = (int) ((draw * (juce::uint64) remaining) >> 32);

        out[pool[(size_t) index]] = (juce::uint8) value;

        std::copy (pool.begin() + index + 1, pool.begin() + remaining, pool.begin() + index);
        --remaining;
    }
}

/** Writes into every step in use whose own lock is clear. */
template <typename Store>
void storeUnlocked (GxTrackBase::Pattern& pattern, int length, Store&& store)
{
    for (int i = 0; i < length; ++i)
        if (! pattern[(size_t) i].lock)
            store (pattern[(size_t) i], i);
}

const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    // XmlElement::getChildByName asserts on a difference in case, which documents from elsewhere may well have.
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

using RandomizedCallback = void (GxTrack::Listener::*) (juce::uint8);

RandomizedCallback randomizedCallbackOf (GxSequencerMode mode) noexcept
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return &GxTrack::Listener::stepsRandomized;
        case GxSequencerMode::Density:
            return &GxTrack::Listener::densityRandomized;
        case GxSequencerMode::Pitch:
            return &GxTrack::Listener::pitchRandomized;
        case GxSequencerMode::Flam:
            return &GxTrack::Listener::flamRandomized;
        case GxSequencerMode::Volume:
            return &GxTrack::Listener::volumeRandomized;
        case GxSequencerMode::Pan:
            return &GxTrack::Listener::panRandomized;
    }

    return nullptr;
}

/** Marks the steps in use that are active on the given track. The caller holds that track's lock. */
void markActive (const GxTrack& track, int length, GxDice::StepFlags& taken)
{
    for (int i = 0; i < length; ++i)
        if (track.steps[(size_t) i].active)
            taken[(size_t) i] = true;
}
} // namespace

//==============================================================================
bool GxPatternGenerator::canReadPresets()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void GxPatternGenerator::randomizeAll (GxTrack& track, bool notify)
{
    if (track.lockTrack)
        return;

    const auto mode = track.manager.diceMode.load();

    // Off the message thread (the infinity re-roll on the audio thread) a smart preset cannot be read, so the
    // pattern is remixed instead, by the rules of the Remix mode.
    if (mode == GxDiceMode::Remix || (mode == GxDiceMode::Smart && ! canReadPresets()))
    {
        if (track.dice.lockSteps)
            return;

        {
            const juce::ScopedLock sl (track.criticalSection);
            remixPattern (track, track.steps);
        }

        if (notify)
            track.tell (GxTrack::Told::pattern);

        return;
    }

    // Not under the critical section as a whole: Smart generation reads a file, and the audio thread waits on this
    // lock while it renders the track. The pattern itself is written under it.
    randomizePattern (track, track.steps);

    if (notify)
        track.tell (GxTrack::Told::pattern);
}

void GxPatternGenerator::randomizePattern (GxTrack& track, Pattern& pattern)
{
    if (track.lockTrack)
        return;

    restartDisintegration (track);

    if (track.manager.diceMode.load() != GxDiceMode::Smart)
    {
        const juce::ScopedLock sl (track.criticalSection);
        pure (track, pattern);
        return;
    }

    if (! canReadPresets())
    {
        if (! track.dice.lockSteps)
        {
            const juce::ScopedLock sl (track.criticalSection);
            remix (track, pattern);
        }

        return;
    }

    // A preset that cannot be used leaves the pattern as it was.
    if (const auto document = readSmartPreset (track))
    {
        const juce::ScopedLock sl (track.criticalSection);
        applySmartPreset (track, pattern, *document);
    }
}

void GxPatternGenerator::remixPattern (GxTrack& track, Pattern& pattern)
{
    if (track.lockTrack)
        return;

    restartDisintegration (track);

    const juce::ScopedLock sl (track.criticalSection);
    remix (track, pattern);
}

void GxPatternGenerator::restartDisintegration (GxTrack& track)
{
    const juce::ScopedLock sl (track.criticalSection);

    if (track.disintegrationActive)
        track.disintegrationCountdown = (juce::uint8) (track.disintegrationCounter + 1);
}

//==============================================================================
void GxPatternGenerator::remix (GxTrack& track, Pattern& pattern)
{
    const auto length = stepsInUse (track.manager);

    Positions moved {};
    auto numMoved = 0;

    for (int i = 0; i < length; ++i)
        if (pattern[(size_t) i].active && ! pattern[(size_t) i].lock)
            moved[(size_t) numMoved++] = (juce::uint8) i;

    if (numMoved == 0)
        return;

    shuffle (moved, numMoved, track.random);

    // About a fifth of the active steps move, at least one.
    const auto moves = std::max (1, numMoved / 5);

    for (int j = 0; j < moves; ++j)
        pattern[moved[(size_t) j]].active = false;

    // The targets include the steps just cleared, so a step may land where it was. A step locked in the given
    // pattern is left out here rather than skipped later, so a buffer keeps its number of active steps too.
    Positions targets {};
    auto numTargets = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto& step = pattern[(size_t) i];
        if (! step.active && ! step.lock && ! track.steps[(size_t) i].lock)
            targets[(size_t) numTargets++] = (juce::uint8) i;
    }

    shuffle (targets, numTargets, track.random);

    for (int j = 0; j < std::min (moves, numTargets); ++j)
        pattern[targets[(size_t) j]].active = true;
}

void GxPatternGenerator::pure (GxTrack& track, Pattern& pattern)
{
    auto& dice = track.dice;
    const auto length = stepsInUse (track.manager);

    const auto makeSteps = ! dice.lockSteps;
    const auto makeDensity = ! dice.lockDensity;
    const auto makePitch = ! dice.lockPitch && ! track.manager.lockMidiOutputNotes.load();
    const auto makeVolume = ! dice.lockVolume;
    const auto makeFlam = ! dice.lockFlam;
    const auto makePan = ! dice.lockPan;

    GxDice::StepFlags active {};
    GxDice::StepValues density {}, pitch {}, volume {}, flam {};
    std::array<int, (size_t) numSteps> pan {};

    // The order of the draws: steps, density, pitch, volume, flam, pan.
    if (makeSteps)
        getStepsSequence (dice, active, track.linearGroupActive);

    if (makeDensity)
        getDensitySequence (dice, density);

    if (makePitch)
        for (int i = 0; i < length; ++i)
            pitch[(size_t) i] = (juce::uint8) valueOf (dice, GxSequencerMode::Pitch);

    if (makeVolume)
        for (int i = 0; i < length; ++i)
            volume[(size_t) i] = (juce::uint8) valueOf (dice, GxSequencerMode::Volume);

    if (makeFlam)
        getFlamSequence (dice, flam);

    if (makePan)
        for (int i = 0; i < length; ++i)
            pan[(size_t) i] = valueOf (dice, GxSequencerMode::Pan);

    storeUnlocked (pattern, length,
                   [&] (GxTrackBase::Step& step, int i)
                   {
                       const auto at = (size_t) i;

                       if (makeSteps)
                           step.active = active[at];
                       if (makeDensity)
                           step.density = density[at];
                       if (makePitch)
                           step.pitch = pitch[at];
                       if (makeVolume)
                           step.volume = volume[at];
                       if (makePan)
                           step.pan = (juce::int8) pan[at];
                       if (makeFlam)
                           step.flam = flam[at];
                   });
}

std::unique_ptr<juce::XmlElement> GxPatternGenerator::readSmartPreset (GxTrack& track)
{
    const auto& presetManager = track.manager.getSmartPresets();
    const auto& presets = presetManager.smartPresets;

    if (presets.empty())
        return {};

    int choice = 0;
    {
        // The audio thread draws from the same source for disintegration.
        const juce::ScopedLock sl (track.criticalSection);
        choice = track.random.nextInt ((int) presets.size());
    }

    const auto file = presetManager.getPresetFile (*std::next (presets.begin(), choice));
    // Read like any document from outside: a hostile preset must neither hang nor crash the random pick.
    auto document = GxXmlValues::parseFile (file);

    if (document == nullptr || document->getTagName() != GxGlobal::presetXmlTag)
        return {};

    return document;
}

void GxPatternGenerator::applySmartPreset (const GxTrack& track, Pattern& pattern, const juce::XmlElement& document)
{
    const auto* tracks = firstChildIgnoringCase (document, "Tracks");
    const auto* element = tracks != nullptr ? tracks->getChildElement (track.index) : nullptr;

    if (element == nullptr)
        return;

    const auto length = stepsInUse (track.manager);
    const auto kept = pattern;

    switch (document.getIntAttribute ("v", 2))
    {
        case 2:
            GxTrackBase::deserializePattern_V2 (pattern, firstChildIgnoringCase (*element, "Pattern"),
                                                (juce::uint8) length);
            break;
        case 1:
            GxTrackBase::deserializePattern_V1 (pattern, firstChildIgnoringCase (*element, "Steps"),
                                                (juce::uint8) length);
            break;
        default:
            return;
    }

    const auto& dice = track.dice;
    const auto keepPitch = dice.lockPitch || track.manager.lockMidiOutputNotes.load();
    // As when such a preset is loaded: its pitches only play its samples, and the MIDI edition sends the track's own
    // note in their place.
    const auto takesOwnNote = GxGlobal::isMidiEdition && document.getBoolAttribute (GxGlobal::samplePitchesAttribute);

    for (int i = 0; i < length; ++i)
    {
        const auto& before = kept[(size_t) i];
        auto& step = pattern[(size_t) i];

        if (before.lock)
        {
            step = before;
            continue;
        }

        if (dice.lockSteps)
            step.active = before.active;
        if (dice.lockDensity)
            step.density = before.density;
        if (keepPitch)
            step.pitch = before.pitch;
        else if (takesOwnNote)
            step.pitch = GxGlobal::defaultPitch[track.index];
        if (dice.lockVolume)
            step.volume = before.volume;
        if (dice.lockFlam)
            step.flam = before.flam;
        if (dice.lockPan)
            step.pan = before.pan;
    }
}

//==============================================================================
void GxPatternGenerator::randomizeParameter (GxTrack& track, GxSequencerMode mode, bool notify)
{
    if (track.lockTrack || (mode == GxSequencerMode::Pitch && track.manager.lockMidiOutputNotes.load()))
        return;

    {
        const juce::ScopedLock sl (track.criticalSection);
        storeRandomParameter (track, mode);
    }

    track.tell (GxTrack::Told::pattern);

    if (notify)
        if (const auto callback = randomizedCallbackOf (mode))
            track.listeners.call (callback, track.index);
}

void GxPatternGenerator::storeRandomParameter (GxTrack& track, GxSequencerMode mode)
{
    auto& dice = track.dice;
    const auto length = stepsInUse (track.manager);

    switch (mode)
    {
        case GxSequencerMode::Steps:
        {
            GxDice::StepFlags active {};
            getStepsSequence (dice, active, track.linearGroupActive);
            storeUnlocked (track.steps, length, [&] (GxTrackBase::Step& s, int i) { s.active = active[(size_t) i]; });
            break;
        }
        case GxSequencerMode::Density:
        {
            GxDice::StepValues density {};
            getDensitySequence (dice, density);
            storeUnlocked (track.steps, length, [&] (GxTrackBase::Step& s, int i) { s.density = density[(size_t) i]; });
            break;
        }
        case GxSequencerMode::Flam:
        {
            GxDice::StepValues flam {};
            getFlamSequence (dice, flam);
            storeUnlocked (track.steps, length, [&] (GxTrackBase::Step& s, int i) { s.flam = flam[(size_t) i]; });
            break;
        }
        case GxSequencerMode::Pitch:
        case GxSequencerMode::Volume:
        case GxSequencerMode::Pan:
        {
            // Drawn for every step in use, locked or not, like Pure generation does.
            std::array<int, (size_t) numSteps> values {};
            for (int i = 0; i < length; ++i)
                values[(size_t) i] = valueOf (dice, mode);

            storeUnlocked (track.steps, length,
                           [&] (GxTrackBase::Step& s, int i)
                           {
                               const auto value = values[(size_t) i];

                               if (mode == GxSequencerMode::Pitch)
                                   s.pitch = (juce::uint8) value;
                               else if (mode == GxSequencerMode::Volume)
                                   s.volume = (juce::uint8) value;
                               else
                                   s.pan = (juce::int8) value;
                           });
            break;
        }
    }
}

//==============================================================================
namespace
{
// Sets random steps among the first length until count of them are set.
void setDistinctRandomSteps (GxDice& dice, GxDice::StepFlags& out, int length, int count)
{
    auto numSet = (int) std::count (out.begin(), out.begin() + length, true);

    // Positions are drawn with repetition until enough distinct steps are set.
    while (numSet < count)
    {
        auto& flag = out[(size_t) dice.random.nextInt (length)];

        if (! flag)
        {
            flag = true;
            ++numSet;
        }
    }
}

// Marks the active steps of the other members of the linear group as taken; returns how many members the group has,
// this dice's track included.
int markLinearGroupSteps (const GxDice& dice, int length, GxDice::StepFlags& taken)
{
    auto members = 1;

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        if (t == (int) dice.trackIndex)
            continue;

        const auto& other = dice.manager.getTrack (t);
        if (! other.linearGroupActive)
            continue;

        ++members;

        // The other track's steps are written under its lock. Off the message thread (an infinity re-roll on the
        // audio thread, which already holds its own track's lock) this must never wait, or two tracks could lock
        // each other out: a busy track's steps simply don't count as taken for this roll.
        const juce::ScopedTryLock otherLock (other.criticalSection);
        if (! otherLock.isLocked())
        {
            if (! GxPatternGenerator::canReadPresets())
                continue;

            const juce::ScopedLock waitForIt (other.criticalSection);
            markActive (other, length, taken);
            continue;
        }

        markActive (other, length, taken);
    }

    return members;
}
} // namespace

void GxPatternGenerator::getStepsSequence (GxDice& dice, GxDice::StepFlags& out, bool linearGroup)
{
    auto& manager = dice.manager;
    const auto length = stepsInUse (manager);

    // A fixed count set while 32 steps were in use may exceed the steps now in use; more could never be set.
    auto count = juce::jlimit (0, length, valueOf (dice, GxSequencerMode::Steps));

    if (! linearGroup)
    {
        setDistinctRandomSteps (dice, out, length, count);
        return;
    }

    // The members of the linear group share the steps: the active steps of the others are not available here.
    GxDice::StepFlags taken {};
    const auto members = markLinearGroupSteps (dice, length, taken);

    Positions available {};
    auto numAvailable = 0;

    for (int i = 0; i < length; ++i)
        if (! taken[(size_t) i])
            available[(size_t) numAvailable++] = (juce::uint8) i;

    shuffle (available, numAvailable, dice.random);

    // Randomising all tracks, every member gets its share of the steps.
    if (manager.selectedTrack.load() == 0)
        count = std::min (count, length / members);

    for (int j = 0; j < std::min (count, numAvailable); ++j)
        out[available[(size_t) j]] = true;
}

void GxPatternGenerator::getDensitySequence (GxDice& dice, GxDice::StepValues& out)
{
    pickSteps (dice, out, GxSequencerMode::Density, dice.denseSteps);
}

void GxPatternGenerator::getFlamSequence (GxDice& dice, GxDice::StepValues& out)
{
    pickSteps (dice, out, GxSequencerMode::Flam, dice.flamSteps);
}
