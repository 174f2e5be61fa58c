/*
 * Screens text for names: filter drops every character that is neither a letter, a digit nor in
 * the allowed set, while toPlainName changes nothing inside a name and returns it trimmed, or
 * empty when unfit.
 */
#include "gui/browser/GxFileNameFilter.h"

GxFileNameFilter::GxFileNameFilter (const juce::String& allowed) : allowedCharacters (allowed)
{}

juce::String GxFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput);
}

juce::String GxFileNameFilter::filter (const juce::String& text) const
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text)
        if (juce::CharacterFunctions::isLetterOrDigit (c) || allowedCharacters.containsChar (c))
            result += c;

    return result;
}

juce::String GxFileNameFilter::toPlainName (const juce::String& typed)
{
    const auto name = typed.trim();

    // Tested after trimming, so " .kit" is refused like ".kit".
    if (name.isEmpty() || name.startsWithChar ('.') || name.containsAnyOf ("/\\"))
        return {};

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return {};

    return name;
}
