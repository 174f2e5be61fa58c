#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a merged index that must stay within what a read takes (GxXmlValues::maxIndexBytes, or a smaller bound):
    one that does not fit gives up only what the write needs, through a function that drops its least wanted entries,
    and is measured again until it fits. The file is replaced only by a whole index within the bound
    (GxSafeFile::write). Any thread but the audio and message threads. */
class GxBoundedIndexWrite final
{
public:
    /** Drops entries of the index, freeing about the bytes given; false when nothing can go. */
    using MakeRoom = std::function<bool (juce::XmlElement& index, size_t bytesToFree)>;

    struct Result
    {
        bool written = false;
        /** Some entries were dropped to fit. */
        bool entriesDropped = false;
    };

    /** Writes the index to the file, maxBytes 0 standing for GxXmlValues::maxIndexBytes; without makeRoom, an index
        that does not fit is not written. */
    [[nodiscard]] static Result write (const juce::File& file, juce::XmlElement& index, size_t maxBytes,
                                       const MakeRoom& makeRoom);

    /** What to free beyond the excess: about one entry, as the index's written form costs per entry, so that the
        next measure fits however the text of what goes was escaped. */
    [[nodiscard]] static size_t marginFor (const juce::XmlElement& index, size_t writtenBytes);

    GxBoundedIndexWrite() = delete;
};
