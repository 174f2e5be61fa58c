#pragma once

#include <juce_core/juce_core.h>

/** A one-second stereo noise file at the given rate, in a fresh temporary file; an empty File when it can't be
    written. The caller deletes it. */
juce::File gxWriteNoiseSampleFile (double sampleRate);
