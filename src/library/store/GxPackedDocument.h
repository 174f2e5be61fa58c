#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A document kept packed, for one held long and read seldom: the library as a copy last read it, which only a
    whole document recorded is told from. A million entries as elements take a few hundred megabytes; packed they
    take a few dozen, and the elements exist only while a change is told from them.

    Exact: unpacking gives back the same tags, attributes in their order, texts and children, whatever characters
    they hold. Immutable once made, so any thread may unpack it while others hold it. */
class GxPackedDocument final
{
public:
    /** Packs the document; the calling thread pays for it, a fraction of a second at a million entries. */
    [[nodiscard]] static std::shared_ptr<const GxPackedDocument> pack (const juce::XmlElement& document);

    /** The document as it was packed. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> unpack() const;

    /** The bytes it holds. */
    [[nodiscard]] size_t getPackedSize() const noexcept { return packed.getSize(); }

private:
    explicit GxPackedDocument (juce::MemoryBlock packedBytes);

    const juce::MemoryBlock packed;
};
