#include "core/GxBlob.h"

namespace GxBlob
{
// JUCE's own decoder trusts the byte count in front of the dot (a negative or huge count becomes a huge allocation)
// and silently skips characters it does not know, leaving zero bytes behind. A blob is therefore accepted only in
// the exact shape JUCE's encoder writes: a plain decimal count, a dot, and exactly the characters that count needs,
// all from JUCE's alphabet.
bool decode (const juce::String& text, juce::MemoryBlock& result)
{
    static const juce::String alphabet { ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" };

    const auto blob = text.trim();

    // Checked before anything is cut out of it: text that is not valid UTF-8 (XML character data is copied raw) makes
    // juce::String's copies run past their buffer, and no valid blob holds anything outside the alphabet.
    if (! blob.containsOnly (alphabet))
        return false;

    const auto dot = blob.indexOfChar ('.');

    // At most nine digits: the count then fits an int, and the character check below bounds it by the text size.
    if (dot <= 0 || dot > 9)
        return false;

    const auto count = blob.substring (0, dot);
    if (! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = (juce::int64) count.getLargeIntValue();
    const auto payload = blob.substring (dot + 1);

    if ((juce::int64) payload.length() != (numBytes * 8 + 5) / 6 || ! payload.containsOnly (alphabet))
        return false;

    return result.fromBase64Encoding (blob) && (juce::int64) result.getSize() == numBytes;
}
} // namespace GxBlob
