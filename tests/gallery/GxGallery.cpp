// Paints every picture, widget and look of the interface, in each of its states and at two sizes, into PNG contact
// sheets, so that a person can look at them. Usage: gx_gallery <output folder>. Fails when a picture is missing or
// does not parse, or a sheet cannot be written.

#include "GxGallerySheet.h"
#include "GxGalleryLooks.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxDefaultLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInfoPanel.h"
#include "gui/shell/GxMask.h"
#include "gui/shell/GxPaint.h"
#include "gui/shell/GxRangeBar.h"
#include "support/GxTestEngine.h"

#include <GxBinaryData.h>

#include <cstdlib>
#include <iostream>

namespace
{
/** Every embedded picture, drawn into a square twice: small and large. */
bool addPictures (GxGallerySheet& small, GxGallerySheet& large)
{
    // A bad picture only clears this flag and the loops go on, so one run names every picture that
    // fails instead of stopping at the first.
    bool allParsed = true;

    for (int i = 0; i < GxBinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (GxBinaryData::namedResourceList[i]);
        // The resource list holds identifiers, not file names: the dot of "name.svg" has become an
        // underscore, hence "_svg". Other embedded resources are passed over and do not count as
        // failures.
        if (! name.endsWith ("_svg"))
            continue;

        int size = 0;
        const auto* data = GxBinaryData::getNamedResource (name.toRawUTF8(), size);
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);

        // Empty bounds are refused along with a failed parse, because the scale below divides by
        // the longer side.
        if (drawable == nullptr || drawable->getDrawableBounds().isEmpty())
        {
            std::cerr << "picture does not parse: " << name << "\n";
            allParsed = false;
            continue;
        }

        // Each picture twice: on the editor's background and on the dark background of the library and settings
        // panels, so that a picture meant for either shows up on one of them.
        const auto bounds = drawable->getDrawableBounds();
        for (auto* sheet : { &small, &large })
        {
            const float side = sheet == &small ? 48.0f : 160.0f;
            // The longer side is fitted to the square and the other follows in proportion. A
            // picture of 24 x 12 gets scale 2 on the small sheet, so w is 48 and h is 24, and the
            // painted image is 96 x 24 with both copies side by side.
            const auto scale = side / juce::jmax (bounds.getWidth(), bounds.getHeight());
            const auto w = juce::roundToInt (bounds.getWidth() * scale),
                       h = juce::roundToInt (bounds.getHeight() * scale);
            sheet->add (name, GxGallerySheet::paint (2 * w, h,
                                                     [&] (juce::Graphics& g)
                                                     {
                                                         // Only the right half is filled here; the left half
                                                         // keeps the background that the sheet's paint call
                                                         // supplies. The picture is then drawn at x 0 and at
                                                         // x w, once over each.
                                                         g.setColour (GxColours::libraryBrowserBackground);
                                                         g.fillRect (w, 0, w, h);
                                                         for (int x : { 0, w })
                                                             drawable->drawWithin (
                                                                 g, { (float) x, 0.0f, (float) w, (float) h },
                                                                 juce::RectanglePlacement::centred, 1.0f);
                                                     }));
        }
    }

    // Every key of the image set must lead to a picture too.
    for (const auto& key : GxImages::keys())
    {
        // The first loop goes by resource and cannot notice a key that leads nowhere, so the
        // lookup is tested from the key's side as well.
        if (GxImages::get (key) == nullptr)
        {
            std::cerr << "image set has no picture for " << key << "\n";
            allParsed = false;
        }
    }

    return allParsed;
}

/** The shared widgets: picture buttons, the range bar, the information page and its links, the mask and the
    painters. */
void addWidgets (GxGallerySheet& sheet, GxGallerySheet& infoSheet, GxManager& manager, float scale)
{
    // Every length below goes through this, so layouts keep their proportions at both scales: 90
    // becomes 90 at scale 1 and 180 at scale 2.
    auto size = [scale] (int value) { return juce::roundToInt ((float) value * scale); };

    // A picture button with its square at the default margin, a small margin and an offset.
    struct ButtonCase
    {
        const char* what;
        int margin;
        // In percent, like the margin; an empty point means no offset.
        juce::Point<float> offset;
        bool on;
    };
    for (const auto& c :
         { ButtonCase { "margin 38", 38, {}, false }, ButtonCase { "margin 18", 18, {}, false },
           ButtonCase { "margin 18 on", 18, {}, true }, ButtonCase { "margin 30, y +14", 30, { 0.0f, 14.0f }, false } })
    {
        GxDrawableButton button ("button", juce::DrawableButton::ImageFitted);
        button.setClickingTogglesState (true);
        // The order is normal, over, down, disabled, normal while on. The null entries make JUCE
        // fall back on other images of the button, and the fifth one is what the "margin 18 on"
        // case shows, since no mouse is involved.
        button.setImages (GxImages::images().settings.get(), nullptr, GxImages::images().settingsDown.get(), nullptr,
                          GxImages::images().settingsDown.get());
        button.imageMarginPercent = c.margin;
        button.imageOffsetPercent = c.offset;
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setSize (size (90), size (40));
        sheet.addComponent (juce::String ("GxDrawableButton ") + c.what, button);
    }

    struct RangeCase
    {
        // Handed to the bar's constructor. The cases with false stay within 0..15 and include the
        // full span and a single value at the upper end; the one with true goes up to 64.
        bool hundred;
        int start, end;
    };
    for (const auto& c : { RangeCase { false, 0, 15 }, RangeCase { false, 4, 7 }, RangeCase { false, 15, 15 },
                           RangeCase { true, 20, 64 } })
    {
        GxRangeBar bar (manager, c.hundred);
        bar.setSize (size (320), size (20));
        bar.setMin ((juce::uint8) c.start, juce::dontSendNotification);
        bar.setMax ((juce::uint8) c.end, juce::dontSendNotification);
        sheet.addComponent ("GxRangeBar " + juce::String (c.start) + ".." + juce::String (c.end), bar);
    }

    {
        GxMask mask;
        mask.setSize (size (200), size (60));
        // Painted by hand rather than with addComponent, because the gradient has to lie in the
        // same image beneath the mask for its effect to be seen.
        sheet.add (
            "GxMask over a gradient",
            GxGallerySheet::paint (mask.getWidth(), mask.getHeight(),
                                   [&] (auto& g)
                                   {
                                       g.setGradientFill (juce::ColourGradient::horizontal (
                                           juce::Colours::white, 0.0f, juce::Colours::black, (float) size (200)));
                                       // Without a colour argument fillAll uses the current fill,
                                       // which is the gradient just set; it runs from white at the
                                       // left edge to black at the mask's full width.
                                       g.fillAll();
                                       mask.paintEntireComponent (g, true);
                                   }));
    }

    {
        juce::Component top, child;
        top.setSize (size (400), size (200));
        top.addAndMakeVisible (child);
        // The child reaches exactly to the bottom right corner of its parent: 200 + 200 = 400 and
        // 50 + 150 = 200. If its gradient differs from the parent's at that place, an edge shows
        // along its left and top sides.
        child.setBounds (size (200), size (50), size (200), size (150));
        sheet.add ("backgroundGradient: top / child at its place",
                   GxGallerySheet::paint (top.getWidth(), top.getHeight(),
                                          [&] (auto& g)
                                          {
                                              GxPaint::backgroundGradient (g, &top);
                                              // Puts the origin back when the lambda ends, after
                                              // setOrigin has moved it to the child's corner so
                                              // that the child paints in its own coordinates.
                                              juce::Graphics::ScopedSaveState state (g);
                                              g.setOrigin (child.getPosition());
                                              GxPaint::backgroundGradient (g, &child);
                                          }));

        juce::DropShadow shadow (juce::Colours::black.withAlpha (0.6f), size (6), { 0, size (3) });
        sheet.add ("shadow corner 50 / 0",
                   GxGallerySheet::paint (
                       size (260), size (90),
                       [&] (auto& g)
                       {
                           // The shadow comes first so that the shape covers its middle. Its
                           // corner value of 50 is paired with a fill radius of 12, which is half
                           // the height of 24.
                           GxPaint::shadow (g, shadow,
                                            juce::Rectangle<int> (size (10), size (10), size (110), size (24)), 50.0f);
                           g.setColour (GxColours::controlBackground);
                           g.fillRoundedRectangle (
                               juce::Rectangle<int> (size (10), size (10), size (110), size (24)).toFloat(),
                               (float) size (12));
                           GxPaint::shadow (g, shadow,
                                            juce::Rectangle<int> (size (140), size (10), size (100), size (60)), 0.0f);
                           g.fillRect (size (140), size (10), size (100), size (60));
                       }));
    }

    GxInfoPanel page;
    page.setSize (size (1024), size (712));
    infoSheet.addComponent ("GxInfoPanel", page);

    for (int i = 0; i < GxInfoPanel::numLinks; ++i)
    {
        // The link is a reference obtained from the page, so the page has to stay alive until this
        // loop is done.
        auto& link = page.getLink (i);
        sheet.add (link.getCaption() + " normal",
                   GxGallerySheet::paint (link.getWidth(), link.getHeight(),
                                          [&] (auto& g) { link.paintButton (g, false, false); }));
        // The two flags are highlighted and down. Calling paintButton directly gives the hover
        // look without a mouse over the link.
        sheet.add (link.getCaption() + " hover",
                   GxGallerySheet::paint (link.getWidth(), link.getHeight(),
                                          [&] (auto& g) { link.paintButton (g, true, false); }));
    }
}
} // namespace

// Kept apart from main so that its engine and sheets are destroyed on return, while JUCE is still
// initialised and the temporary home still exists.
int run (int argc, char** argv);

int main (int argc, char** argv)
{
    // The engine behind the range bar makes its storage folders under HOME: never the real one.
    const auto home = juce::File::createTempFile ("gx-gallery-home");
    // createTempFile only picks an unused name; the folder itself is made here.
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // These variables would take precedence over HOME for their folders, so setting HOME alone is
    // not enough. All of this happens before JUCE starts and before the engine is built.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = run (argc, argv);
    }

    // Waits until the block above has shut JUCE down, so nothing built in run can still be using
    // the folder.
    home.deleteRecursively();
    return result;
}

int run (int argc, char** argv)
{
    // The argument may be relative or absolute: getChildFile returns an absolute path as it is.
    // Without an argument the sheets go to "gallery" in the working directory.
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory().getChildFile ("gallery");
    folder.createDirectory();

    bool ok = true;
    // Declared before the sheets and widgets, so it outlives the range bars that are given its
    // manager.
    GxTestEngine engine;

    GxGallerySheet picturesSmall ("Pictures, small", 12), picturesLarge ("Pictures, large", 5);
    // The call stands left of && here and below, so it runs even after an earlier failure. With ok
    // first, one bad picture would keep the remaining sheets from being written.
    ok = addPictures (picturesSmall, picturesLarge) && ok;
    ok = picturesSmall.write (folder.getChildFile ("pictures-small.png")) && ok;
    ok = picturesLarge.write (folder.getChildFile ("pictures-large.png")) && ok;

    for (const auto scale : { 1.0f, 2.0f })
    {
        // The suffix goes into titles and file names alike, so the second pass does not overwrite
        // the first: widgets-1x.png, then widgets-2x.png.
        const auto suffix = scale == 1.0f ? juce::String ("1x") : juce::String ("2x");
        GxGallerySheet widgets ("Shared widgets " + suffix, scale == 1.0f ? 4 : 2);
        GxGallerySheet info ("Information page " + suffix, 1);
        addWidgets (widgets, info, engine.manager, scale);
        ok = widgets.write (folder.getChildFile ("widgets-" + suffix + ".png")) && ok;
        ok = info.write (folder.getChildFile ("info-" + suffix + ".png")) && ok;

        // The sheet's name is all that tells these files apart within one scale, so two looks with
        // the same name would overwrite each other.
        for (auto& sheet : gxGalleryLookSheets (scale))
            ok = sheet.sheet.write (folder.getChildFile ("looks-" + sheet.name + "-" + suffix + ".png")) && ok;
    }

    // Printed after failures too; whether everything worked is told by the exit code alone.
    std::cout << "contact sheets in " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
