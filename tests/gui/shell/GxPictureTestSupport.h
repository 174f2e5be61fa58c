/*
 * Holds a table of embedded SVG pictures with the box and main colour expected of each, together
 * with helpers to load, draw and compare them. The item name ties the two together: gxParseItem
 * looks a name from the table up in the binary data and makes a drawable, gxRenderPicture turns
 * that into a square image, and gxSamePixels compares two such images. The functions and the table
 * are inline, so several test sources can include the header without defining them twice.
 */
#pragma once

#include <GxBinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

/** One embedded picture as the interface expects it: item name, box (viewBox width and height) and the colour its
    largest opaque area is drawn in (0 for the gradient pictures). */
struct GxPictureItem
{
    /* Handed unchanged to the resource lookup, so it has to be the resource's identifier with its
       "_svg" ending and exact upper and lower case, not a file name. */
    const char* name;
    /* In the picture's own units, not pixels. Boxes can be fractional and even smaller than one
       unit, such as 0.543 by 0.689, so rounding them to integers would lose their proportions. */
    float boxWidth, boxHeight;
    /* Packed as 0xAARRGGBB, the order juce::Colour takes. The colours listed are opaque and begin
       with ff, so 0 cannot be mistaken for one of them. */
    std::uint32_t colour;
};

/* Two entries carry the colour 0, infinityactive_svg and logo_svg, and a colour check has to leave
   them out. The two states of one control need not share a box: eraseactive_svg is 121.1 by 116.1
   but eraseinactive_svg is 1200 by 1200, so a size cannot be copied from the partner entry. */
inline constexpr GxPictureItem gxPictureItems[] = {
    { "magnify_svg", 311.5f, 316.5f, 0xff8381bd },
    { "close_svg", 27.0f, 27.0f, 0xff656393 },
    { "closedown_svg", 29.5f, 29.4f, 0xffeeeeee },
    { "arrowdown_svg", 15.6f, 8.8f, 0xffeeeeee },
    { "arrowup_svg", 15.6f, 8.8f, 0xff8381bd },
    { "combobutton_svg", 16.6f, 10.6f, 0xff8381bd },
    { "rightinactive_svg", 0.543f, 0.689f, 0xff4f5970 },
    { "editactive_svg", 42.2f, 31.0f, 0xffeeeeee },
    { "editinactive_svg", 42.2f, 31.0f, 0xff8381bd },
    { "eraseactive_svg", 121.1f, 116.1f, 0xffebebeb },
    { "eraseinactive_svg", 1200.0f, 1200.0f, 0xff8280bc },
    { "exportactive_svg", 88.0f, 104.8f, 0xffff4759 },
    { "exportinactive_svg", 88.0f, 104.8f, 0xff8381bd },
    { "loveactive_svg", 86.0f, 78.8f, 0xfff55464 },
    { "loveinactive_svg", 86.0f, 78.8f, 0xff8381bd },
    { "pack_svg", 90.0f, 90.0f, 0xffeeeeee },
    { "plus_svg", 40.0f, 40.0f, 0xff8381bd },
    { "plusdown_svg", 40.0f, 40.0f, 0xffeeeeee },
    { "pointerup_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "playactive_svg", 95.0f, 95.0f, 0xfff55464 },
    { "playinactive_svg", 95.0f, 95.0f, 0xff8381bd },
    { "sampleinactive_svg", 33.5f, 23.2f, 0xffeeeeee },
    { "waveform_svg", 40.0f, 20.0f, 0xffeeeeee },
    { "backspace_svg", 32.0f, 32.0f, 0xff8381bd },
    { "backspacedown_svg", 32.0f, 32.0f, 0xffeeeeee },
    { "dice_svg", 100.0f, 100.0f, 0xff8381bd },
    { "dicedown_svg", 100.0f, 100.0f, 0xfff55464 },
    { "lockactive_svg", 100.0f, 100.0f, 0xfff55464 },
    { "lockinactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "locateactive_svg", 100.0f, 100.0f, 0xffeeeeee },
    { "locateinactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "dice3red_svg", 100.0f, 100.0f, 0xfff55464 },
    { "dice3white_svg", 100.0f, 100.0f, 0xffeeeeee },
    { "dice3inactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "remixactive_svg", 1000.0f, 1000.0f, 0xffffffff },
    { "remixinactive_svg", 1000.0f, 1000.0f, 0xff2b2d4d },
    { "randomactive_svg", 1000.0f, 1000.0f, 0xffffffff },
    { "randominactive_svg", 1000.0f, 1000.0f, 0xff2b2d4d },
    { "smartbuttonactive_svg", 1000.0f, 1000.0f, 0xffffffff },
    { "smartbuttoninactive_svg", 1000.0f, 1000.0f, 0xff2b2d4d },
    { "smartpresetactive_svg", 1000.0f, 1000.0f, 0xfff05565 },
    { "smartpresetinactive_svg", 1000.0f, 1000.0f, 0xff8381bc },
    { "BackEditorEllipseSteps_svg", 200.0f, 200.0f, 0xfff55464 },
    { "resetLockOff_svg", 100.0f, 100.0f, 0xff8381bd },
    { "midilearn_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "midilearnclicked_svg", 100.0f, 100.0f, 0xff8381bd },
    { "array1_svg", 100.0f, 100.0f, 0xff8381bd },
    { "array2clicked_svg", 100.0f, 100.0f, 0xfff55464 },
    { "arrowExportOff_svg", 100.0f, 100.0f, 0xff8381bd },
    { "Plug_svg", 100.0f, 100.0f, 0xffeeeeee },
    { "QuellafonicLogoLicense_svg", 400.0f, 200.0f, 0xff8381bd },
    { "FolderNotSelected_svg", 100.0f, 100.0f, 0xff414367 },
    { "FolderSelected_svg", 100.0f, 100.0f, 0xff656393 },
    { "email_svg", 100.0f, 100.0f, 0xff8381bd },
    { "emailhover_svg", 100.0f, 100.0f, 0xfff55464 },
    { "forum_svg", 100.0f, 100.0f, 0xff8381bd },
    { "forumhover_svg", 100.0f, 100.0f, 0xfff55464 },
    { "info_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "infoactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "manual_svg", 128.0f, 128.0f, 0xff8381bd },
    { "manualhover_svg", 128.0f, 128.0f, 0xfff55464 },
    { "support_svg", 100.0f, 100.0f, 0xff8381bd },
    { "supporthover_svg", 100.0f, 100.0f, 0xfff55464 },
    { "website_svg", 100.0f, 100.0f, 0xff8381bd },
    { "websitehover_svg", 100.0f, 100.0f, 0xfff55464 },
    { "youtube_svg", 1200.0f, 1200.0f, 0xff8280bc },
    { "youtubehover_svg", 100.0f, 100.0f, 0xfff55464 },
    { "toggleOFFRed_svg", 17.0f, 9.0f, 0xff131321 },
    { "keyboard_svg", 700.0f, 700.0f, 0xffffffff },
    { "library_presets_on_svg", 107.4f, 112.6f, 0xff9395aa },
    { "library_presets_off_svg", 107.4f, 112.6f, 0xff5f6270 },
    { "library_samples_on_svg", 100.0f, 100.0f, 0xff9395aa },
    { "library_samples_off_svg", 100.0f, 100.0f, 0xff5f6270 },
    { "erase_svg", 1200.0f, 1200.0f, 0xff8280bc },
    { "erasedown_svg", 400.0f, 200.0f, 0xffebebeb },
    { "drag_svg", 1024.0f, 1024.0f, 0xff8381bd },
    { "pulse_svg", 33.5f, 23.2f, 0xffeeeeee },
    { "decarrowactive_svg", 100.0f, 100.0f, 0xffeeeeee },
    { "decarrowinactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "incarrowactive_svg", 100.0f, 100.0f, 0xffeeeeee },
    { "incarrowinactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "infinityactive_svg", 100.0f, 100.0f, 0 },
    { "infinityinactive_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "lockdiceactive_svg", 100.0f, 100.0f, 0xfff55464 },
    { "lockdiceinactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "logo_svg", 812.0f, 196.0f, 0 },
    { "resetdice_svg", 100.0f, 100.0f, 0xff8381bd },
    { "resetdicedown_svg", 100.0f, 100.0f, 0xfff55464 },
    { "stepperdec_svg", 16.6f, 10.6f, 0xff8381bd },
    { "stepperinc_svg", 16.6f, 10.6f, 0xff8381bd },
    { "stepsicon_svg", 39.1f, 51.3f, 0xfff1f1f1 },
    { "settings_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "settingsdown_svg", 100.0f, 100.0f, 0xff8381bd },
    { "collapseactive_svg", 100.0f, 100.0f, 0xff8381bd },
    { "collapseinactive_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "sampleplay_svg", 62.8f, 62.8f, 0xffeeeeee },
    { "sampleplaydown_svg", 62.8f, 62.8f, 0xff8381bd },
    { "undooff_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "undoon_svg", 100.0f, 100.0f, 0xffffffff },
    { "redooff_svg", 100.0f, 100.0f, 0xff2b2d4d },
    { "redoon_svg", 100.0f, 100.0f, 0xffffffff },
    { "dragmidiactive_svg", 400.0f, 200.0f, 0xffebebeb },
    { "dragmidiinactive_svg", 400.0f, 200.0f, 0xfff58160 },
    { "dragaudioactive_svg", 90.0f, 90.0f, 0xffeeeeee },
    { "dragaudioinactive_svg", 90.0f, 90.0f, 0xffff4759 },
    { "disintegrationon_svg", 100.0f, 100.0f, 0xffff4759 },
    { "disintegrationoff_svg", 100.0f, 100.0f, 0xff8381bd },
    { "play_svg", 100.0f, 100.0f, 0xfff55464 },
    { "stop_svg", 100.0f, 100.0f, 0xfff55464 },
    { "downactive_svg", 0.543f, 0.689f, 0xffebebeb },
    { "mixinactive_svg", 400.0f, 200.0f, 0xff8381bd },
    { "mixactive_svg", 400.0f, 200.0f, 0xffff4759 },
    { "toggleoff_svg", 17.0f, 9.0f, 0xff131321 },
    { "toggleon_svg", 17.0f, 9.0f, 0xff131321 },
};

/** Draws a picture scaled into a transparent square of the given side, keeping its proportions and centring it. */
inline juce::Image gxRenderPicture (const juce::Drawable& drawable, int side)
{
    /* The software image type keeps the pixels in ordinary memory and has JUCE's own renderer draw
       them. With the platform's native type the edge pixels could differ from one system to
       another. The image is cleared first, so whatever the picture leaves uncovered stays fully
       transparent. */
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    /* The placement enlarges as well as reduces. With a side of 100, a drawing twice as wide as it
       is high fills the width and takes 50 rows, which leaves 25 clear rows above and 25 below. */
    drawable.drawWithin (g, { 0.0f, 0.0f, (float) side, (float) side }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

/** A fresh drawable made from the embedded item of that name, or null. */
inline std::unique_ptr<juce::Drawable> gxParseItem (const char* itemName)
{
    /* The lookup writes the byte count here. The data is a plain pointer without an end mark to
       rely on, so both values have to go on to the parser together. */
    int size = 0;
    const auto* data = GxBinaryData::getNamedResource (itemName, size);
    if (data == nullptr)
        return {};

    /* JUCE works out from the bytes whether they are a pixel image or SVG text, and returns null
       if they are neither. A null result can therefore mean an unknown name or an item that does
       not parse. The caller owns the drawable, and each call parses the data again. */
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** True when two images have the same size and the same pixels. */
inline bool gxSamePixels (const juce::Image& a, const juce::Image& b)
{
    /* Reading outside an image yields a transparent colour rather than an error. Without this
       check, a larger image whose extra margin is clear would pass as equal to a smaller one. */
    if (a.getBounds() != b.getBounds())
        return false;

    /* The comparison allows no tolerance and ends at the first pixel that differs. Two images
       without pixels count as the same, because the loops then never run. Equal images are read to
       the end, so a side of 100 costs 10,000 pairs of reads. */
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
