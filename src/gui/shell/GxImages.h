#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

/** The process-wide set of vector pictures the interface is drawn with, built once from the embedded SVG items.

    Pictures are reached by name through get(), or directly through the public members below for the busiest
    widgets. The set owns every drawable: callers receive plain pointers, never delete or change them, and may keep
    them for the life of the process (a juce::DrawableButton copies what it is given; painters draw the shared one).

    Built on first use under the thread-safe initialisation of a function-local static; after that it is read-only.
    Message thread only. */
class GxImages final
{
    using Picture = std::unique_ptr<juce::Drawable>;

    // Declared ahead of the directly held pictures, so the named ones are built first and destroyed last.
    struct NamedPictures
    {
        NamedPictures();
        std::unordered_map<juce::String, Picture> map;
    };

    NamedPictures named;

public:
    /** The one set, built on the first call. */
    static GxImages& images();

    /** The picture stored under a key such as "dice_svg" or "smallDiceRed_svg"; the set keeps ownership.
        A name that is not a key throws std::out_of_range: callers pass only the keys of the set. */
    static juce::Drawable* get (const juce::String& name);

    /** Every key that get() accepts, in the order the set is built. */
    static const juce::StringArray& keys();

    // Directly held pictures, for the widgets that draw them most. Never null once the set is built.
    const Picture erase, eraseDown;
    const Picture drag;
    const Picture pulse;
    const Picture decArrowActive, decArrowInactive, incArrowActive, incArrowInactive;
    const Picture infinityActive, infinityInactive;
    const Picture lockDiceActive, lockDiceInactive;
    const Picture logo;
    const Picture resetDice, resetDiceDown;
    const Picture stepperDec, stepperInc;
    const Picture stepsIcon;
    const Picture settings, settingsDown;
    const Picture close, closeDown;
    const Picture collapseActive, collapseInactive;
    const Picture samplePlay, samplePlayDown;
    const Picture undoOff, undoOn;
    const Picture redoOff, redoOn;
    const Picture dragMidiActive, dragMidiInactive;
    const Picture dragAudioActive, dragAudioInactive;
    const Picture disintegrationOn, disintegrationOff;
    const Picture play, stop;
    const Picture downActive;
    const Picture mixInactive, mixActive;
    const Picture toggleOff, toggleOn;

private:
    GxImages();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxImages)
};
