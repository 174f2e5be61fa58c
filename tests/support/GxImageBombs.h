#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

/** Small picture files whose headers claim a size of our choosing: a real picture encoded by the framework (PNG,
    JPEG) or written out by hand (GIF), with its size fields rewritten. The decoders would make an image of the
    claimed size from a file of a few hundred bytes. */
enum class GxImageBombKind
{
    png,
    jpeg,
    gif
};

inline juce::MemoryBlock gxEncodedPicture (juce::ImageFileFormat& format)
{
    juce::Image image (juce::Image::RGB, 16, 16, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    (void) format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A 16 x 16 picture of the kind whose header claims width x height; 16 x 16 gives the true picture. */
inline juce::MemoryBlock gxImageClaiming (GxImageBombKind kind, int width, int height)
{
    const auto putBigEndian = [] (juce::MemoryBlock& bytes, size_t at, int value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes[at + (size_t) i] = (char) ((value >> (8 * (numBytes - 1 - i))) & 0xff);
    };

    if (kind == GxImageBombKind::png)
    {
        juce::PNGImageFormat png;
        auto bytes = gxEncodedPicture (png);
        putBigEndian (bytes, 16, width, 4);
        putBigEndian (bytes, 20, height, 4);
        return bytes;
    }

    if (kind == GxImageBombKind::jpeg)
    {
        juce::JPEGImageFormat jpeg;
        auto bytes = gxEncodedPicture (jpeg);
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        for (size_t i = 2; i + 9 < bytes.getSize(); ++i)
            if (data[i] == 0xff && (data[i + 1] == 0xc0 || data[i + 1] == 0xc2))
            {
                putBigEndian (bytes, i + 5, height, 2);
                putBigEndian (bytes, i + 7, width, 2);
                break;
            }
        return bytes;
    }

    // A 1 x 1 screen with a transparent colour, then one image of the claimed size and a few bytes of its data.
    juce::MemoryOutputStream gif;
    gif.write ("GIF89a", 6);
    for (const int b :
         { 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0, 0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0 })
        gif.writeByte ((char) b);
    gif.writeShort ((short) width);
    gif.writeShort ((short) height);
    for (const int b : { 0, 2, 2, 0x44, 1, 0, 0x3b })
        gif.writeByte ((char) b);
    return gif.getMemoryBlock();
}
