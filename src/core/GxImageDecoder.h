#pragma once

#include "core/GxLargeDecodeGate.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

/** Decodes pictures from outside (PNG, JPEG and GIF) without trusting them: the size is read from the file's header
    first, and a picture that claims more pixels than the caller wants is refused before any decoder allocates room
    for it (a header can claim 65535 pixels each way in a file of a few bytes). Each format then goes through a decoder
    that survives damaged input (GxPngDecoder, GxJpegDecoder, GxGifDecoder) and makes the picture no larger than the
    caller needs. A large picture (GxLargeDecodeGate) is decoded only while it holds the process's gate. Any
    thread. */
class GxImageDecoder final
{
public:
    /** Width and height of the picture as the decoder would make it: the PNG header's, the first JPEG frame's, the
        first GIF image's. Nothing for any other data and for a header that ends early or is not well formed. Reads
        from where the stream stands. */
    static std::optional<juce::Point<int>> sizeFromHeader (juce::InputStream& in);

    /** The picture in the stream, from where it stands, no smaller than it takes to fit a square of fitSide when
        scaled by one factor (0 or less: the whole picture) and at most about twice that each way. A null image when
        it is none of the three formats, cannot be decoded, or claims more than maxSide pixels either way. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide);

    /** decode for a regular file. */
    static juce::Image decodeFile (const juce::File& file, int maxSide, int fitSide);

    /** What became of a decode. */
    enum class Outcome
    {
        decoded,
        /** None of the three formats, damaged, or stopped. */
        unreadable,
        /** Wider or higher than the caller's limit. */
        tooLarge,
        /** A large picture while another large decode runs: the job should run again later. */
        waiting
    };

    struct Result
    {
        juce::Image image;
        Outcome outcome = Outcome::unreadable;
    };

    /** decodeFile for a pool job, with the reason for a refusal. A large picture waits for the gate through the job's
        ticket: while another decode holds it, the outcome is waiting, and the job returns jobNeedsRunningAgain so
        that its thread serves the pool's other jobs meanwhile. The decode gives up when the job should exit. */
    static Result decodeFileInJob (const juce::File& file, int maxSide, int fitSide, GxLargeDecodeGate::Ticket& ticket);

    /** For tests: called on the decoding thread as the decode of a large picture starts (true) and when it has ended
        (false). Empty for none; set it while no decode runs. */
    static void setLargeDecodeObserver (std::function<void (bool started)> observer);

    GxImageDecoder() = delete;
};
