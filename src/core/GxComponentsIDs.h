/*
 * Gives each learnable command one shared text constant, so that code naming a control and code
 * looking for it can use the same object instead of repeating the text. The id is not stored
 * anywhere in these declarations: it exists only as the position in the list and in the trailing
 * comment, so the compiler cannot notice a wrong one. Counting starts at 0, which makes the last
 * of the 137 commands id 136. Numbered families run without gaps, so an id inside one is a fixed
 * base plus the number in the name.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The texts of the 137 MIDI-learnable commands, in id order (the id is in the comment). Each is the component ID
    of its learnable control; matched exactly, blanks and case included. */
namespace GxComponentsIDs
{
// The texts are plain ASCII, which juce::String expects of a char literal; a text with other
// characters would have to be built through juce::CharPointer_UTF8.
inline const juce::String globalDice { "Global Dice" };                         // 0
// Ids 1 to 6 take the modes in the order Steps, Density, Pitch, Flam, Volume, Pan, the same order
// GxDice.cpp uses for its settings. The id is therefore the mode's place in that order plus 1:
// Pitch, at place 2, is id 3.
inline const juce::String stepsDice { "Steps Dice" };                           // 1
inline const juce::String densityDice { "Density Dice" };                       // 2
inline const juce::String pitchDice { "Pitch Dice" };                           // 3
inline const juce::String flamDice { "Flam Dice" };                             // 4
inline const juce::String volumeDice { "Volume Dice" };                         // 5
inline const juce::String panDice { "Pan Dice" };                               // 6
// The editors repeat the mode order of the dice six ids higher: Pitch Dice is 3 and Pitch Editor
// is 9. Reordering one family without the other would break that distance.
inline const juce::String stepsEditor { "Steps Editor" };                       // 7
inline const juce::String densityEditor { "Density Editor" };                   // 8
inline const juce::String pitchEditor { "Pitch Editor" };                       // 9
inline const juce::String flamEditor { "Flam Editor" };                         // 10
inline const juce::String volumeEditor { "Volume Editor" };                     // 11
inline const juce::String panEditor { "Pan Editor" };                           // 12
// The blanks around the slash are part of the text: "Infinity On/Off" would be a different ID.
inline const juce::String infinityOnOff { "Infinity On / Off" };                // 13
inline const juce::String infinityStep { "Infinity Step" };                     // 14
inline const juce::String shuffle { "Shuffle" };                                // 15
inline const juce::String quantization { "Quantization" };                      // 16
inline const juce::String firstStep { "First Step" };                           // 17
inline const juce::String lastStep { "Last Step" };                             // 18
inline const juce::String resetAll { "Reset All" };                             // 19
// The three dice modes are not neighbours: Remix is 20, while Pure and Smart are 127 and 128. Code
// that steps through the modes cannot count up from this id.
inline const juce::String diceRemix { "Dice Remix Mode" };                      // 20
inline const juce::String disintegration { "Disintegration" };                  // 21
inline const juce::String shiftLeft { "Shift Left" };                           // 22
inline const juce::String shiftRight { "Shift Right" };                         // 23
inline const juce::String sequenceLengthSwitch { "Sequence Length Switch" };    // 24
// The selector for all tracks stands apart from the eight single ones. The formula for those, 32 +
// track, does not reach it: for track 0 it would give 32, which is "temporarily Random", while
// "t0" is 25.
inline const juce::String allTracksSelector { "t0" };                           // 25
inline const juce::String mixer { "Mixer" };                                    // 26
inline const juce::String arrayOfSequences { "Array Of Sequences" };            // 27
inline const juce::String sampleEditor { "Sample Editor" };                     // 28
inline const juce::String randomSample { "Random Sample" };                     // 29
// This whole text is also the beginning of "Lock Track 1" and its neighbours, so a comparison by
// prefix would confuse ids 30 and 57 to 64.
inline const juce::String lockActive { "Lock" };                                // 30
inline const juce::String resetLock { "Reset Lock" };                           // 31
// Starts with a small letter, unlike the texts around it. Tidying the spelling would change the
// ID, and anything that holds the old text would no longer match.
inline const juce::String temporarilyRandom { "temporarily Random" };           // 32
// Track n has id 32 + n, with n from 1 to 8: "t5" is 37. The number in the text counts from 1, so
// a zero-based track index needs 33 as its base.
inline const juce::String track1Selector { "t1" };                              // 33
inline const juce::String track2Selector { "t2" };                              // 34
inline const juce::String track3Selector { "t3" };                              // 35
inline const juce::String track4Selector { "t4" };                              // 36
inline const juce::String track5Selector { "t5" };                              // 37
inline const juce::String track6Selector { "t6" };                              // 38
inline const juce::String track7Selector { "t7" };                              // 39
inline const juce::String track8Selector { "t8" };                              // 40
// Solo of track n is 40 + n, so track 3 is 43. The word "track" is in small letters here and in
// the mute texts, but has a capital in the lock and erase texts.
inline const juce::String track1Solo { "track 1 Solo" };                        // 41
inline const juce::String track2Solo { "track 2 Solo" };                        // 42
inline const juce::String track3Solo { "track 3 Solo" };                        // 43
inline const juce::String track4Solo { "track 4 Solo" };                        // 44
inline const juce::String track5Solo { "track 5 Solo" };                        // 45
inline const juce::String track6Solo { "track 6 Solo" };                        // 46
inline const juce::String track7Solo { "track 7 Solo" };                        // 47
inline const juce::String track8Solo { "track 8 Solo" };                        // 48
// Mute of track n is 48 + n, eight above the solo of the same track: track 3 has solo 43 and mute
// 51.
inline const juce::String track1Mute { "track 1 Mute" };                        // 49
inline const juce::String track2Mute { "track 2 Mute" };                        // 50
inline const juce::String track3Mute { "track 3 Mute" };                        // 51
inline const juce::String track4Mute { "track 4 Mute" };                        // 52
inline const juce::String track5Mute { "track 5 Mute" };                        // 53
inline const juce::String track6Mute { "track 6 Mute" };                        // 54
inline const juce::String track7Mute { "track 7 Mute" };                        // 55
inline const juce::String track8Mute { "track 8 Mute" };                        // 56
// Lock of track n is 56 + n. The number comes last and follows a blank, so a text built in code is
// "Lock Track " plus the number.
inline const juce::String lockTrack1 { "Lock Track 1" };                        // 57
inline const juce::String lockTrack2 { "Lock Track 2" };                        // 58
inline const juce::String lockTrack3 { "Lock Track 3" };                        // 59
inline const juce::String lockTrack4 { "Lock Track 4" };                        // 60
inline const juce::String lockTrack5 { "Lock Track 5" };                        // 61
inline const juce::String lockTrack6 { "Lock Track 6" };                        // 62
inline const juce::String lockTrack7 { "Lock Track 7" };                        // 63
inline const juce::String lockTrack8 { "Lock Track 8" };                        // 64
// Erase of track n is 64 + n, which makes track 8 id 72, directly before the presets.
inline const juce::String eraseTrack1 { "Erase Track 1" };                      // 65
inline const juce::String eraseTrack2 { "Erase Track 2" };                      // 66
inline const juce::String eraseTrack3 { "Erase Track 3" };                      // 67
inline const juce::String eraseTrack4 { "Erase Track 4" };                      // 68
inline const juce::String eraseTrack5 { "Erase Track 5" };                      // 69
inline const juce::String eraseTrack6 { "Erase Track 6" };                      // 70
inline const juce::String eraseTrack7 { "Erase Track 7" };                      // 71
inline const juce::String eraseTrack8 { "Erase Track 8" };                      // 72
// Preset n is 72 + n, with n from 1 to 16: "fp16" is 88. The numbers have no leading zero, so
// "fp1" is also the beginning of "fp10" to "fp16" and only a comparison of the whole text tells
// them apart.
inline const juce::String loadPreset1 { "fp1" };                                // 73
inline const juce::String loadPreset2 { "fp2" };                                // 74
inline const juce::String loadPreset3 { "fp3" };                                // 75
inline const juce::String loadPreset4 { "fp4" };                                // 76
inline const juce::String loadPreset5 { "fp5" };                                // 77
inline const juce::String loadPreset6 { "fp6" };                                // 78
inline const juce::String loadPreset7 { "fp7" };                                // 79
inline const juce::String loadPreset8 { "fp8" };                                // 80
inline const juce::String loadPreset9 { "fp9" };                                // 81
inline const juce::String loadPreset10 { "fp10" };                              // 82
inline const juce::String loadPreset11 { "fp11" };                              // 83
inline const juce::String loadPreset12 { "fp12" };                              // 84
inline const juce::String loadPreset13 { "fp13" };                              // 85
inline const juce::String loadPreset14 { "fp14" };                              // 86
inline const juce::String loadPreset15 { "fp15" };                              // 87
inline const juce::String loadPreset16 { "fp16" };                              // 88
// Ids 89 and 90 are single commands between two runs of sixteen, so preset n and pad n are 18 ids
// apart, not 16: "fp1" is 73 and "Pad 1" is 91.
inline const juce::String autoFillRemix { "Auto Fill Remix" };                  // 89
inline const juce::String clearArrayOfSequences { "Clear Array Of Sequences" }; // 90
// Pad n is 90 + n, with n from 1 to 16. "Pad 1" is also the beginning of "Pad 10" and of "Pad 1
// Preview Sample", so these too need the whole text compared.
inline const juce::String pad1 { "Pad 1" };                                     // 91
inline const juce::String pad2 { "Pad 2" };                                     // 92
inline const juce::String pad3 { "Pad 3" };                                     // 93
inline const juce::String pad4 { "Pad 4" };                                     // 94
inline const juce::String pad5 { "Pad 5" };                                     // 95
inline const juce::String pad6 { "Pad 6" };                                     // 96
inline const juce::String pad7 { "Pad 7" };                                     // 97
inline const juce::String pad8 { "Pad 8" };                                     // 98
inline const juce::String pad9 { "Pad 9" };                                     // 99
inline const juce::String pad10 { "Pad 10" };                                   // 100
inline const juce::String pad11 { "Pad 11" };                                   // 101
inline const juce::String pad12 { "Pad 12" };                                   // 102
inline const juce::String pad13 { "Pad 13" };                                   // 103
inline const juce::String pad14 { "Pad 14" };                                   // 104
inline const juce::String pad15 { "Pad 15" };                                   // 105
inline const juce::String pad16 { "Pad 16" };                                   // 106
// Volume of track n is 106 + n. There is no blank before the number, unlike "Lock Track 1": a text
// built with a blank would match nothing here.
inline const juce::String volumeTrack1 { "Volume Track1" };                     // 107
inline const juce::String volumeTrack2 { "Volume Track2" };                     // 108
inline const juce::String volumeTrack3 { "Volume Track3" };                     // 109
inline const juce::String volumeTrack4 { "Volume Track4" };                     // 110
inline const juce::String volumeTrack5 { "Volume Track5" };                     // 111
inline const juce::String volumeTrack6 { "Volume Track6" };                     // 112
inline const juce::String volumeTrack7 { "Volume Track7" };                     // 113
inline const juce::String volumeTrack8 { "Volume Track8" };                     // 114
// Follows track 8 directly, so a loop over the volumes that runs one step too far lands on the
// master (106 + 9 = 115) instead of failing.
inline const juce::String volumeMaster { "Volume Master" };                     // 115
inline const juce::String resetMixer { "Reset Mixer" };                         // 116
// Preview of track n is 116 + n. The constant's name says track, but the text says only "Pad", and
// the number stands in the middle. There are eight of these against sixteen plain pads.
inline const juce::String playSamplePadTrack1 { "Pad 1 Preview Sample" };       // 117
inline const juce::String playSamplePadTrack2 { "Pad 2 Preview Sample" };       // 118
inline const juce::String playSamplePadTrack3 { "Pad 3 Preview Sample" };       // 119
inline const juce::String playSamplePadTrack4 { "Pad 4 Preview Sample" };       // 120
inline const juce::String playSamplePadTrack5 { "Pad 5 Preview Sample" };       // 121
inline const juce::String playSamplePadTrack6 { "Pad 6 Preview Sample" };       // 122
inline const juce::String playSamplePadTrack7 { "Pad 7 Preview Sample" };       // 123
inline const juce::String playSamplePadTrack8 { "Pad 8 Preview Sample" };       // 124
inline const juce::String startSample { "Start Sample" };                       // 125
inline const juce::String endSample { "End Sample" };                           // 126
// Together with id 20 these two make up the three dice modes.
inline const juce::String dicePure { "Dice Pure Mode" };                        // 127
inline const juce::String diceSmart { "Dice Smart Mode" };                      // 128
// Pan of track n is 128 + n, so track 8 is 136, the highest id. Like the volumes, the text has no
// blank before the number. A new command goes after this family, since inserting one higher up
// would shift every id below it.
inline const juce::String panTrack1 { "Pan Track1" };                           // 129
inline const juce::String panTrack2 { "Pan Track2" };                           // 130
inline const juce::String panTrack3 { "Pan Track3" };                           // 131
inline const juce::String panTrack4 { "Pan Track4" };                           // 132
inline const juce::String panTrack5 { "Pan Track5" };                           // 133
inline const juce::String panTrack6 { "Pan Track6" };                           // 134
inline const juce::String panTrack7 { "Pan Track7" };                           // 135
inline const juce::String panTrack8 { "Pan Track8" };                           // 136
} // namespace GxComponentsIDs
