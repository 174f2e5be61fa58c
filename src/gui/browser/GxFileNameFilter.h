#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The input filter of the browser's name fields: letters, digits and a few extra characters pass, everything else
    (slashes, control characters, punctuation) is dropped as it is typed or pasted. */
class GxFileNameFilter final : public juce::TextEditor::InputFilter
{
public:
    explicit GxFileNameFilter (const juce::String& allowedCharacters);

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    /** The text with its characters filtered as typing would filter them. */
    juce::String filter (const juce::String& text) const;

    /** A name the user typed, trimmed, when it can name a file inside its folder (not empty, not "." or "..", no
        leading ".", no slash, backslash or control character); otherwise empty. */
    static juce::String toPlainName (const juce::String& typed);

    /** The extra characters every name field of the browser lets through. */
    static constexpr const char* nameCharacters = " -_()";

private:
    const juce::String allowedCharacters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFileNameFilter)
};
