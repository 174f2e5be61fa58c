/*
 * Shows and edits one fixed value through a slider with an arrow on either side, and draws the
 * thumb of a two-position switch. The slider holds the value: arrows, drags and typed text all
 * change it there, so its listeners hear of each in the same way. Text is converted by the current
 * mode, with GxDiceStepper::valueText for display and valueFromText for typed input. The parsers
 * limit numbers while reading them, so long input cannot overflow.
 */
#include "gui/control/GxFixedRangeStepper.h"

#include "core/GxColours.h"
#include "gui/control/GxDiceStepper.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
/** The leading (optionally signed) decimal number of a text, if it has one that fits an int. */
std::optional<int> leadingInteger (const juce::String& text)
{
    const auto t = text.trim();
    int i = 0;
    const bool negative = t[0] == '-';
    if (negative || t[0] == '+')
        ++i;
    juce::int64 value = 0;
    int digits = 0;
    // The limit is applied at each digit, so "12345678" stays at 1000000 and the result fits an
    // int. Reading stops at the first other character: "12 x" gives 12.
    for (; i < t.length() && juce::CharacterFunctions::isDigit (t[i]); ++i, ++digits)
        value = juce::jmin<juce::int64> (value * 10 + (t[i] - '0'), 1000000);
    if (digits == 0)
        return std::nullopt;
    return (int) (negative ? -value : value);
}

/** The run of decimal digits a text ends with, limited to limit as it is read, so that no length of digits can
    overflow; nothing when the text does not end with a digit. */
std::optional<int> trailingMagnitude (const juce::String& text, int limit)
{
    // Scans back from the end to find where the digits start, then reads them forwards: "L12"
    // starts at 1 and gives 12.
    auto start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;
    if (start == text.length())
        return std::nullopt;

    int value = 0;
    for (auto i = start; i < text.length(); ++i)
        value = juce::jmin (value * 10 + (int) (text[i] - '0'), limit);
    return value;
}

std::optional<int> pitchFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;

    if (juce::CharacterFunctions::isDigit (t[0]))
    {
        // A text that starts with a digit must be digits throughout: "60" is 60, "200" becomes 127
        // and "60x" is refused.
        const auto number = leadingInteger (t);
        if (! number || t.length() != t.retainCharacters ("0123456789").length())
            return std::nullopt;
        return juce::jlimit (0, 127, *number);
    }

    int n = 0;
    // A minus sign ends the name as a digit does, since it can begin a negative octave.
    while (n < t.length() && ! juce::CharacterFunctions::isDigit (t[n]) && t[n] != '-')
        ++n;
    const auto name = t.substring (0, n).trim();
    int semitone = -1;
    for (int i = 0; i < GxGlobal::noteNames.size() && name.isNotEmpty(); ++i)
        if (GxGlobal::noteNames[i].equalsIgnoreCase (name))
        {
            // Entries of noteNames beyond the first twelve count as further spellings of the same
            // semitones.
            semitone = i % 12;
            break;
        }
    if (semitone < 0)
        return std::nullopt;

    // Without an octave a name is in octave 3, as the MIDI note fields read it.
    int octave = 3;
    if (n < t.length())
    {
        // The rest starts with a digit or a minus sign. One sign is removed before the check, so
        // "-1" passes while "-" and "3x" are refused.
        const auto rest = t.substring (n).trim();
        const auto digits = rest.substring (rest[0] == '-' ? 1 : 0);
        const auto number = leadingInteger (rest);
        if (! number || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        // Octaves far outside the keyboard are limited before they are multiplied, so nothing overflows.
        octave = juce::jlimit (-3, 9, *number);
    }
    // The inverse of valueText: semitone 0 in octave 3 gives 0 + 12 * 5 = 60. Semitone 11 in
    // octave 9 gives 143, which is limited to 127.
    return juce::jlimit (0, 127, semitone + 12 * (octave + 2));
}
} // namespace

std::optional<int> GxFixedRangeStepper::valueFromText (GxSequencerMode mode, const juce::String& text)
{
    // Only Pitch can return nothing; in the other modes a text without a number is read as 0.
    switch (mode)
    {
        case GxSequencerMode::Pitch:
            return pitchFromText (text);
        case GxSequencerMode::Density:
        {
            // The result is an index, not the hits typed: the first entry with at least that many.
            // If no entry has, it is numDensities, one past the last index, which valueText limits
            // again.
            const auto hits = leadingInteger (text).value_or (0);
            for (int i = 0; i < GxGlobal::numDensities; ++i)
                if (GxGlobal::densityValues[(size_t) i] >= hits)
                    return i;
            return GxGlobal::numDensities;
        }
        case GxSequencerMode::Pan:
        {
            const auto t = text.trim();
            if (t.equalsIgnoreCase ("C"))
                return 0;
            const auto magnitude = trailingMagnitude (t, 1000).value_or (0);
            // The side comes from the first letter and the amount from the last digits, so "L7" is
            // -7, while "R7" and "7" are both 7.
            return t.startsWithIgnoreCase ("L") ? -magnitude : magnitude;
        }
        case GxSequencerMode::Steps:
        case GxSequencerMode::Flam:
        case GxSequencerMode::Volume:
        default:
            return leadingInteger (text).value_or (0);
    }
}

GxFixedRangeStepper::GxFixedRangeStepper()
{
    sliderLookAndFeel.fontHeightPercent = 36.0f;

    slider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    // A press keeps the value where it is, and a drag moves it from there.
    slider->setSliderSnapsToMousePosition (false);
    slider->setTextBoxIsEditable (true);
    slider->setLookAndFeel (&sliderLookAndFeel);
    slider->setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);
    slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Both functions read mode when they are called, so they follow a mode change without being
    // set again.
    slider->textFromValueFunction = [this] (double v) { return GxDiceStepper::valueText (mode, juce::roundToInt (v)); };
    slider->valueFromTextFunction = [this] (const juce::String& text)
    { return (double) valueFromText (mode, text).value_or (juce::roundToInt (slider->getValue())); };
    addAndMakeVisible (*slider);

    auto& images = GxImages::images();
    incButton = std::make_unique<GxDrawableButton> ("IncButtonStepper", juce::DrawableButton::ImageFitted);
    incButton->setImages (images.incArrowInactive.get(), nullptr, images.incArrowActive.get());
    incButton->imageMarginPercent = 28;
    incButton->onClick = [this]
    {
        // The synchronous notification reaches the slider's listeners before setValue returns.
        // They get a value change only, with no drag start or end around it.
        if (slider->getValue() < slider->getMaximum())
            slider->setValue (slider->getValue() + 1.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (*incButton);

    decButton = std::make_unique<GxDrawableButton> ("DecButtonStepper", juce::DrawableButton::ImageFitted);
    decButton->setImages (images.decArrowInactive.get(), nullptr, images.decArrowActive.get());
    decButton->imageMarginPercent = 28;
    decButton->onClick = [this]
    {
        if (slider->getValue() > slider->getMinimum())
            slider->setValue (slider->getValue() - 1.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (*decButton);
}

GxFixedRangeStepper::~GxFixedRangeStepper()
{
    // The slider only points to the look-and-feel, so it must let go before the members are
    // destroyed; JUCE asserts when a look-and-feel dies while in use.
    slider->setLookAndFeel (nullptr);
}

void GxFixedRangeStepper::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto d = juce::jmin (w, (int) (0.218f * fw));
    const auto p = (int) (0.15f * (float) h);

    // The slider is a square as high as the component. At 210 by 40 it spans 35 to 75, the
    // decrement arrow 6 to 39 and the increment arrow 75 to 108. Where they overlap the arrow is
    // in front, as it was added later.
    slider->setBounds ((int) (0.169f * fw), 0, juce::jmax (0, h), h);
    incButton->setBounds (w + (int) (-0.46f * fw) + p - d, p, juce::jmax (0, d - 2 * p), juce::jmax (0, h - 2 * p));
    decButton->setBounds (p, p, juce::jmax (0, juce::jmin (w - d, (int) (0.218f * fw)) - 2 * p),
                          juce::jmax (0, h - 2 * p));
}

void GxFixedRangeStepper::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * h);

    const auto m = 0.0632f * h;
    g.setColour (GxColours::controlBackground);
    // At 210 by 40 this field ends near 109, just past the increment arrow, and the caption is
    // centred in the right half.
    g.fillRoundedRectangle (m, m, juce::jmax (0.0f, juce::jmax (0.0f, w - 0.47f * w) - 2.0f * m),
                            juce::jmax (0.0f, h - 2.0f * m), 0.5f * h);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.37f * h, 0.1f));
    const auto half = juce::jmin (w, w / 2.0f);
    g.drawFittedText ("FIXED", juce::roundToInt (w - half), 0, juce::roundToInt (half), juce::roundToInt (h),
                      juce::Justification::centred, 1);
}

// JUCE buttons do not change their toggle state on a click unless setClickingTogglesState is
// called, which is not done here.
GxControlToggle::GxControlToggle() : juce::Button (juce::String())
{}

void GxControlToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = 0.069f * h;
    const auto diameter = juce::jmax (0.0f, h - 2.0f * m);
    const auto travel = juce::jmax (0.0f, w - 2.0f * m);
    // On is at the left.
    const auto x = getToggleState() ? m : m + travel - juce::jmin (travel, w / 2.0f);
    g.setColour (GxColours::fixedToggleThumb);
    g.fillEllipse (x, m, diameter, diameter);
}
