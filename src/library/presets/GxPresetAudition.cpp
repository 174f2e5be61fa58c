/*
 * Saves the engine's preset state as XML and later loads it back; without an earlier
 * keepStateBefore, goBack loads nothing.
 */
#include "library/presets/GxPresetAudition.h"

#include "core/GxGlobal.h"
#include "library/GxLibraryHost.h"

GxPresetAudition::GxPresetAudition (GxLibraryHost& engineToUse) : engine (engineToUse)
{}

void GxPresetAudition::keepStateBefore()
{
    // Filled before the lock is taken, so copyStateBefore on another thread need not wait while
    // the engine saves.
    auto snapshot = std::make_unique<juce::XmlElement> (GxGlobal::presetXmlTag);
    engine.saveStateToXml (snapshot.get(), true);
    {
        const juce::ScopedLock sl (stateLock);
        stateBefore = std::move (snapshot);
    }
    wasStopped = ! engine.isTransportPlaying();
}

void GxPresetAudition::goBack()
{
    // A transport that was playing before is not started again here.
    if (wasStopped)
        engine.setTransportPlaying (false);

    // Only the message thread replaces the state, and this runs there: reading it needs no lock.
    if (stateBefore != nullptr)
        engine.loadStateFromXml (stateBefore.get(), true);
}

std::unique_ptr<juce::XmlElement> GxPresetAudition::copyStateBefore() const
{
    // goBack leaves stateBefore in place, so a non-null pointer alone does not mean an audition
    // runs.
    if (! isRunning())
        return {};

    const juce::ScopedLock sl (stateLock);
    return stateBefore != nullptr ? std::make_unique<juce::XmlElement> (*stateBefore) : nullptr;
}
