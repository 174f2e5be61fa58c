#pragma once

#include "core/GxGlobal.h"

/** The mix and step-length commands a track's document reader sends through the engine's command layer, so that a
    plug-in host hears of the values a loaded track brings. The engine's controls manager implements it. Any thread,
    as the reader itself. */
class GxTrackControls
{
public:
    virtual ~GxTrackControls() = default;

    /** Linear gain of the track with the index 0..7. Unless fromHost is set, the host hears of the change. */
    virtual void setVolumeForTrack (juce::uint8 index, float volume, bool fromHost) = 0;

    /** Pan -50..50 of the track with the index 0..7. Unless fromHost is set, the host hears of the change. */
    virtual void setPanForTrack (juce::uint8 index, juce::int8 pan, bool fromHost) = 0;

    /** Step length of each target track (track number, 0 for all). Unless fromHost is set, the host hears of the
        change. */
    virtual void setQuantizationForTrack (juce::uint8 track, GxNoteLength length, bool notify, bool fromHost) = 0;
};
