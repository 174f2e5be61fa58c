/*
 * Holds the colours as ready-made juce::Colour constants, so that drawing code can refer to a role
 * rather than a number. The hex digits are read in pairs as alpha, red, green and blue: 0xff414367
 * is alpha ff (opaque), red 41, green 43, blue 67. Being inline, each name is one object for the
 * whole program, however many sources include the header.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colour palette, 32-bit ARGB. */
namespace GxColours
{
// Several roles share a value but are separate objects: changing this one leaves editorBackground
// and controlBackground as they are.
inline const juce::Colour headerBackground { 0xff414367 };
inline const juce::Colour editorBackground { 0xff414367 };
inline const juce::Colour controlBackground { 0xff414367 };
// Green is 44 here against 43 in the three backgrounds above, so the two do not compare equal.
inline const juce::Colour extraPanelButtonBackground { 0xff414467 };
inline const juce::Colour shuffleInactiveBackground { 0xff191a2d };
inline const juce::Colour sampleEditorText { 0xff8381bd };
inline const juce::Colour controlButtonBackground { 0xff2b2d4d };
inline const juce::Colour creditsGrayText { 0xff4f5970 };
inline const juce::Colour whiteText { 0xffebebeb };
inline const juce::Colour greyText { 0xff888888 };
inline const juce::Colour orangeControl { 0xfff55464 };
inline const juce::Colour timeDotSelected { 0xffcfd5e5 };
// Same value as orangeControl, written out again; a new accent colour has to be entered in both,
// and in libraryLoadedPreset.
inline const juce::Colour gradientLeft { 0xfff55464 };
inline const juce::Colour gradientRight { 0xfff87d61 };
inline const juce::Colour sequencerBackground { 0xff191a2d };
// One step of green away from orangeControl (55 against 54).
inline const juce::Colour sequencerTextPitch { 0xfff55564 };
inline const juce::Colour sequencerTextVolume { 0xfff55564 };
inline const juce::Colour transportStop { 0xffff5a50 };
inline const juce::Colour sliderInactive { 0xff22233c };
inline const juce::Colour inactiveTab { 0xff32353c };
inline const juce::Colour exportNumberEllipse { 0xff8381bd };
inline const juce::Colour headerTextButton { 0xff8381bd };
inline const juce::Colour green { 0xff00ff94 };
inline const juce::Colour fixedToggleThumb { 0xff4d4f72 };
inline const juce::Colour scrollBarSettings { 0xff353a5c };
inline const juce::Colour comboBoxBackgroundSettings { 0xff21233b };
inline const juce::Colour inactiveText { 0xff8381bd };
inline const juce::Colour controllerActive { 0xff8381bd };
inline const juce::Colour controllerInactive { 0xff414367 };
inline const juce::Colour controllerBackground { 0xff21233b };
inline const juce::Colour buttonBackground { 0xff2b2d4d };
inline const juce::Colour popupBackground { 0xff1a1c30 };
inline const juce::Colour libraryBrowserBackground { 0xff1a1c30 };
inline const juce::Colour libraryPackHeader { 0xff131321 };
inline const juce::Colour librarySelectedItem { 0xff131321 };
inline const juce::Colour libraryBrowserSelectedItem { 0xff2a2b44 };
inline const juce::Colour libraryLoadedPreset { 0xfff55464 };
inline const juce::Colour orangeSmooth { 0xff47273a };
inline const juce::Colour blueSmooth { 0xff22233d };
inline const juce::Colour sliderFadeBackground { 0xff141423 };
/** The only colour of the palette that is not opaque. */
inline const juce::Colour highlightedTrack { 0x8011111e };
} // namespace GxColours
