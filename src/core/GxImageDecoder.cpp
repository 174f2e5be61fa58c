/*
 * Reads a picture's size from its header, refuses a size over the caller's limit, and only then
 * hands the stream to the decoder for its format. The decode functions meet in decodeThroughGate,
 * which reads the header, rewinds, checks the limit, asks for a pass if the picture is large, and
 * decodes through a stream that can be cut off. They differ in how they ask for the pass and in
 * whether a job can stop them. The header readers move the stream, so its position has to be put
 * back before a decoder starts. The test observer is the only state shared between threads here,
 * and it has its own lock.
 */
#include "core/GxImageDecoder.h"

#include "core/GxGifDecoder.h"
#include "core/GxJpegDecoder.h"
#include "core/GxPngDecoder.h"
#include "core/GxSafeFile.h"

#include <array>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
enum class ImageKind
{
    png,
    jpeg,
    gif
};

// Filled only for a recognised format with both sides above zero, since each size reader refuses a
// zero side.
struct ImageHeader
{
    ImageKind kind;
    juce::Point<int> size;
};

std::optional<int> readImageByte (juce::InputStream& in)
{
    juce::uint8 b = 0;
    return in.read (&b, 1) == 1 ? std::optional<int> (b) : std::nullopt;
}

bool readImageBytes (juce::InputStream& in, juce::uint8* data, int count)
{
    return in.read (data, count) == count;
}

// The target is compared with the total length because a seek past the end need not fail by
// itself. A skip that lands exactly on the end succeeds, and the next read then fails. A stream
// that reports its length as -1 refuses the skip.
bool skipImageBytes (juce::InputStream& in, juce::int64 count)
{
    const auto target = in.getPosition() + count;
    return target <= in.getTotalLength() && in.setPosition (target);
}

std::optional<juce::Point<int>> pngSize (juce::InputStream& in)
{
    // Signature (8), chunk length (4), "IHDR", then width and height, big-endian.
    std::array<juce::uint8, 24> header {};
    // Only the chunk's name is checked here: readImageHeader has already compared the signature,
    // and the chunk length is not looked at.
    if (! readImageBytes (in, header.data(), (int) header.size()) || std::memcmp (header.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;

    const auto width = juce::ByteOrder::bigEndianInt (header.data() + 16);
    const auto height = juce::ByteOrder::bigEndianInt (header.data() + 20);
    // A side above 0x7fffffff would turn negative in the casts below and slip under the maxSide
    // check in decodeThroughGate.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return std::nullopt;
    return juce::Point<int> ((int) width, (int) height);
}

/** The next marker as the JPEG library finds it: bytes before a 0xff are skipped, fill bytes 0xff are skipped, and
    0xff 0x00 is data. */
std::optional<int> nextJpegMarker (juce::InputStream& in)
{
    for (;;)
    {
        auto b = readImageByte (in);
        while (b && *b != 0xff)
            b = readImageByte (in);
        while (b && *b == 0xff)
            b = readImageByte (in);
        if (! b)
            return std::nullopt;
        // A zero sends the search round again, so the result is never 0 or 0xff. For the bytes 12
        // ff ff 00 ff c0, the first round ends at 00 and the second returns c0.
        if (*b != 0)
            return b;
    }
}

// Steps from segment to segment by their stated lengths instead of searching through them, so a
// frame header inside a segment, such as that of an embedded thumbnail, is not taken for the
// picture's own.
std::optional<juce::Point<int>> jpegSize (juce::InputStream& in)
{
    std::array<juce::uint8, 2> start {};
    if (! readImageBytes (in, start.data(), 2) || start[0] != 0xff || start[1] != 0xd8)
        return std::nullopt;

    for (;;)
    {
        const auto marker = nextJpegMarker (in);
        // A scan, an end or a second start before any frame: there is no size to trust.
        if (! marker || *marker == 0xd8 || *marker == 0xd9 || *marker == 0xda)
            return std::nullopt;
        // These markers stand alone. Reading a length after one would swallow the start of the
        // next marker.
        if ((*marker >= 0xd0 && *marker <= 0xd7) || *marker == 0x01)
            continue;

        std::array<juce::uint8, 7> segment {};
        if (! readImageBytes (in, segment.data(), 2))
            return std::nullopt;
        // The length counts its own two bytes, so a segment of length 16 has 14 left to skip. A
        // value below 2 would make that skip go backwards.
        const auto length = (int) juce::ByteOrder::bigEndianShort (segment.data());
        if (length < 2)
            return std::nullopt;

        // Frame headers are C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning).
        const auto isFrame =
            *marker >= 0xc0 && *marker <= 0xcf && *marker != 0xc4 && *marker != 0xc8 && *marker != 0xcc;
        if (! isFrame)
        {
            if (! skipImageBytes (in, length - 2))
                return std::nullopt;
            continue;
        }

        // Precision, then height and width. A height of 0 leaves it to a later marker: refused.
        if (length < 8 || ! readImageBytes (in, segment.data() + 2, 5))
            return std::nullopt;
        // The two length bytes still lead the array, so precision is at 2, height at 3 and width
        // at 5. The bytes 01 e0 02 80 from offset 3 mean 480 high and 640 wide.
        const auto height = (int) juce::ByteOrder::bigEndianShort (segment.data() + 3);
        const auto width = (int) juce::ByteOrder::bigEndianShort (segment.data() + 5);
        if (width == 0 || height == 0)
            return std::nullopt;
        return juce::Point<int> (width, height);
    }
}

// Each block is a length byte and that many bytes, and a zero length ends the chain. True leaves
// the stream just after that zero; false means the data ended first.
bool skipGifSubBlocks (juce::InputStream& in)
{
    for (;;)
    {
        const auto length = readImageByte (in);
        if (! length)
            return false;
        if (*length == 0)
            return true;
        if (! skipImageBytes (in, *length))
            return false;
    }
}

std::optional<juce::Point<int>> gifSize (juce::InputStream& in)
{
    // Signature (6), screen width and height (2 + 2, little-endian), flags, background, aspect.
    std::array<juce::uint8, 13> header {};
    if (! readImageBytes (in, header.data(), (int) header.size())
        || (std::memcmp (header.data(), "GIF87a", 6) != 0 && std::memcmp (header.data(), "GIF89a", 6) != 0)
        || juce::ByteOrder::littleEndianShort (header.data() + 6) == 0
        || juce::ByteOrder::littleEndianShort (header.data() + 8) == 0)
        return std::nullopt;

    // The top flag bit announces a colour table of 3 bytes for each of 2 << n colours, n being the
    // low three bits: 6 bytes for n = 0, 768 for n = 7. It must be skipped, because its bytes
    // could look like the block marks searched for below.
    if ((header[10] & 0x80) != 0 && ! skipImageBytes (in, 3 * (2 << (header[10] & 7))))
        return std::nullopt;

    // The decoder makes an image of the first image descriptor's size, skipping extensions and stray bytes before
    // it; the screen size above is not what it allocates.
    for (;;)
    {
        const auto b = readImageByte (in);
        if (! b || *b == ';')
            return std::nullopt;

        if (*b == '!')
        {
            // One label byte follows the '!', then the sub-blocks. Skipping them by length keeps a
            // ',' in their data from passing for an image descriptor.
            if (! readImageByte (in) || ! skipGifSubBlocks (in))
                return std::nullopt;
            continue;
        }

        if (*b != ',')
            continue;

        std::array<juce::uint8, 9> descriptor {};
        if (! readImageBytes (in, descriptor.data(), (int) descriptor.size()))
            return std::nullopt;
        // Left and top take the first four bytes after the ',', so width is at 4 and height at 6.
        const auto width = (int) juce::ByteOrder::littleEndianShort (descriptor.data() + 4);
        const auto height = (int) juce::ByteOrder::littleEndianShort (descriptor.data() + 6);
        if (width == 0 || height == 0)
            return std::nullopt;
        return juce::Point<int> (width, height);
    }
}

// Tells the format by its first bytes, not by a file name. On return the stream stands wherever
// the size reader stopped, so a caller that goes on to decode must rewind it.
std::optional<ImageHeader> readImageHeader (juce::InputStream& in)
{
    const auto start = in.getPosition();
    std::array<juce::uint8, 8> magic {};
    // Goes back to where the stream stood, not to 0, because the picture may begin inside a longer
    // stream and the size readers expect to meet the signature again. Data shorter than 8 bytes is
    // refused here.
    if (! readImageBytes (in, magic.data(), (int) magic.size()) || ! in.setPosition (start))
        return std::nullopt;

    const std::array<juce::uint8, 8> pngMagic { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::optional<juce::Point<int>> size;
    // Has no initial value: each branch that reaches the final return sets it, and the last branch
    // leaves the function.
    ImageKind kind;

    if (magic == pngMagic)
        kind = ImageKind::png, size = pngSize (in);
    else if (magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff)
        kind = ImageKind::jpeg, size = jpegSize (in);
    else if (std::memcmp (magic.data(), "GIF8", 4) == 0)
        kind = ImageKind::gif, size = gifSize (in);
    else
        return std::nullopt;

    return size ? std::optional<ImageHeader> ({ kind, *size }) : std::nullopt;
}

/** Passes a stream's bytes on until told to stop, and then none: the decoders take that for a file cut short and
    give up, whichever of them reads. */
class StoppableInputStream final : public juce::InputStream
{
public:
    StoppableInputStream (juce::InputStream& sourceToUse, const std::function<bool()>& shouldStopToUse)
        : source (sourceToUse), shouldStop (shouldStopToUse)
    {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    // An empty shouldStop means the stream cannot be stopped. The question is put before each
    // read, so a stop takes effect at the decoder's next read; the length and position still
    // answer for the source.
    int read (void* destination, int count) override
    {
        return shouldStop && shouldStop() ? 0 : source.read (destination, count);
    }

private:
    juce::InputStream& source;
    // Held by reference, like the source, so both must outlive this object. decodeKind keeps it on
    // its stack, within the lifetime of its own arguments.
    const std::function<bool()>& shouldStop;
};

// Guards the function below, which a test sets on one thread while decoding threads may read it.
std::mutex largeDecodeObserverLock;
std::function<void (bool)> largeDecodeObserver;

// Copies the observer under the lock and calls the copy after releasing it, so an observer may
// call setLargeDecodeObserver itself without a deadlock, and a slow one does not hold up other
// threads.
void tellLargeDecodeObserver (bool started)
{
    std::function<void (bool)> observer;
    {
        const std::scoped_lock lock (largeDecodeObserverLock);
        observer = largeDecodeObserver;
    }
    if (observer)
        observer (started);
}

/** The C library keeps what a decode freed for its thread's next allocations; a large decode frees hundreds of
    megabytes, which the next one, on another thread, would take anew. */
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // The 0 asks for no spare room to be kept at the top of the heap. With other C libraries this
    // function does nothing.
    malloc_trim (0);
#endif
}

juce::Image decodeKind (juce::InputStream& in, ImageKind kind, int maxSide, int fitSide,
                        const std::function<bool()>& shouldStop)
{
    StoppableInputStream stoppable (in, shouldStop);
    switch (kind)
    {
        case ImageKind::png:
            return GxPngDecoder::decode (stoppable, maxSide, fitSide);
        case ImageKind::jpeg:
            // libjpeg may have read the whole file long before its last pass: it is asked as it goes as well.
            return GxJpegDecoder::decode (stoppable, maxSide, fitSide, shouldStop);
        case ImageKind::gif:
            return GxGifDecoder::decode (stoppable, maxSide, fitSide);
    }

    return {};
}

// The order matters: the limit is checked before the gate, so a refused picture never asks for a
// pass, and the gate comes before the decoder, which allocates the pixels.
GxImageDecoder::Result decodeThroughGate (juce::InputStream& in, int maxSide, int fitSide,
                                          const std::function<GxLargeDecodeGate::Pass()>& enterGate,
                                          const std::function<bool()>& shouldStop)
{
    using Outcome = GxImageDecoder::Outcome;
    const auto start = in.getPosition();
    const auto header = readImageHeader (in);
    if (! header || ! in.setPosition (start))
        return { {}, Outcome::unreadable };
    // A side equal to maxSide is still accepted: with a limit of 4096, 4096 passes and 4097 is
    // refused.
    if (header->size.x > maxSide || header->size.y > maxSide)
        return { {}, Outcome::tooLarge };

    const auto isLarge = GxLargeDecodeGate::isLarge (header->size);
    // Declared outside the condition so that it lives until the function returns, past the decode,
    // the return of freed memory and the observer's second call.
    GxLargeDecodeGate::Pass pass;
    // A small picture never calls enterGate, as the test for size comes first. An empty pass ends
    // the attempt before any pixel is decoded.
    if (isLarge && ! (pass = enterGate()))
        return { {}, Outcome::waiting };

    if (isLarge)
        tellLargeDecodeObserver (true);
    auto image = decodeKind (in, header->kind, maxSide, fitSide, shouldStop);
    if (isLarge)
    {
        giveBackFreedMemory();
        tellLargeDecodeObserver (false);
    }

    return { image, image.isValid() ? Outcome::decoded : Outcome::unreadable };
}
} // namespace

// Applies no size limit and does not put the stream back.
std::optional<juce::Point<int>> GxImageDecoder::sizeFromHeader (juce::InputStream& in)
{
    const auto header = readImageHeader (in);
    return header ? std::optional<juce::Point<int>> (header->size) : std::nullopt;
}

juce::Image GxImageDecoder::decode (juce::InputStream& in, int maxSide, int fitSide)
{
    // Left empty on purpose: StoppableInputStream tests for that before it calls, so this decode
    // runs to its end.
    const std::function<bool()> never;
    return decodeThroughGate (
               in, maxSide, fitSide, [&never] { return GxLargeDecodeGate::enter (never); }, never)
        .image;
}

juce::Image GxImageDecoder::decodeFile (const juce::File& file, int maxSide, int fitSide)
{
    // Checked before the open, since merely opening something like a named pipe can block the
    // thread.
    if (! GxSafeFile::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? decode (in, maxSide, fitSide) : juce::Image();
}

GxImageDecoder::Result GxImageDecoder::decodeFileInJob (const juce::File& file, int maxSide, int fitSide,
                                                        GxLargeDecodeGate::Ticket& ticket)
{
    // An empty Result carries the outcome unreadable, its default.
    if (! GxSafeFile::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    auto& job = ticket.getJob();
    // The lambdas become temporary std::function objects that last until this call returns, which
    // is as long as the stoppable stream refers to them.
    return decodeThroughGate (
        in, maxSide, fitSide, [&ticket] { return ticket.enter(); }, [&job] { return job.shouldExit(); });
}

// A decode fetches the observer once at its start and again at its end, so a change in between
// would give each observer only half of the pair.
void GxImageDecoder::setLargeDecodeObserver (std::function<void (bool started)> observer)
{
    const std::scoped_lock lock (largeDecodeObserverLock);
    largeDecodeObserver = std::move (observer);
}
