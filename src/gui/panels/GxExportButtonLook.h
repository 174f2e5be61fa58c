#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The drawing the two kinds of export drag button share: a pill with an optional progress fill, its outline, the
    main and corner icons and, for a track's button, the track number in a badge. */
struct GxExportButtonLook
{
    juce::Rectangle<float> bounds;
    bool isActive = false;
    /** 0..1 while a render runs; no fill otherwise. */
    std::optional<float> progress;
    const juce::Drawable* mainIcon = nullptr;
    const juce::Drawable* cornerIcon = nullptr;
    /** 1..8; 0 draws no badge. */
    int track = 0;
    /** False leaves the owner's background showing through (a dimmed button). */
    bool fillsBackground = true;
    /** The number fitted on one line rather than drawn as plain text. */
    bool fitNumber = false;

    void paint (juce::Graphics&) const;
};
