#include "library/store/GxBoundedIndexWrite.h"

#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

namespace
{
/** Passes the written form on while it fits, and counts all of it: a document too large is known by how much. */
class GxBoundedStream final : public juce::OutputStream
{
public:
    GxBoundedStream (juce::OutputStream& target, size_t maxBytes) : out (target), limit (maxBytes) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) counted; }

    bool write (const void* data, size_t numBytes) override
    {
        counted += numBytes;
        return counted <= limit && out.write (data, numBytes);
    }

    bool fits() const noexcept { return counted <= limit; }
    size_t size() const noexcept { return counted; }

private:
    juce::OutputStream& out;
    const size_t limit;
    size_t counted = 0;
};

// Each pass frees at least what the last measure was over by, so a few passes always end; the bound is a guard.
constexpr int maxFitPasses = 16;
} // namespace

size_t GxBoundedIndexWrite::marginFor (const juce::XmlElement& index, size_t writtenBytes)
{
    size_t entries = 0;
    for (const auto* list : index.getChildIterator())
        entries += (size_t) list->getNumChildElements();
    return entries > 0 ? writtenBytes / entries + 1 : writtenBytes;
}

GxBoundedIndexWrite::Result GxBoundedIndexWrite::write (const juce::File& file, juce::XmlElement& index,
                                                        size_t maxBytes, const MakeRoom& makeRoom)
{
    Result result;
    if (maxBytes == 0)
        maxBytes = GxXmlValues::maxIndexBytes;

    for (int pass = 0; pass < maxFitPasses; ++pass)
    {
        size_t size = 0;
        result.written = GxSafeFile::write (file,
                                            [&index, &size, maxBytes] (juce::OutputStream& out)
                                            {
                                                GxBoundedStream bounded (out, maxBytes);
                                                index.writeTo (bounded, juce::XmlElement::TextFormat());
                                                size = bounded.size();
                                                return bounded.fits();
                                            });

        // Whatever must give to fit, the change just made is written: a save refused for its size would be refused
        // again at every later change and at the quit.
        if (result.written || size <= maxBytes || ! makeRoom
            || ! makeRoom (index, size - maxBytes + marginFor (index, size)))
            return result;
        result.entriesDropped = true;
    }
    return result;
}
