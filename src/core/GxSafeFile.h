#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes files so that a failed write never costs the old file: the content goes to a hidden temporary sibling,
    which replaces the target only once every write, the flush and the close have succeeded. Any thread. */
class GxSafeFile final
{
public:
    /** Writes the document in the framework's default text format (UTF-8 declaration, 60-character lines, "\r\n"
        line ends). False when anything failed; the target is then as it was. */
    [[nodiscard]] static bool writeXml (const juce::XmlElement& document, const juce::File& target);

    /** Lets writeContent fill the temporary file; its false, or any failed write, leaves the target as it was. */
    [[nodiscard]] static bool write (const juce::File& target,
                                     const std::function<bool (juce::OutputStream&)>& writeContent);

    GxSafeFile() = delete;
};
