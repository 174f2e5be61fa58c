#include "gui/browser/GxPackHeader.h"

#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxLibraryPanel.h"

namespace
{
/** A library panel on the new-pack page, whose picture the user has chosen. */
class GxPackHeaderPictureTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        build();
        panel = std::make_unique<GxLibraryPanel> (manager());
        panel->setSize (1000, 600);
        gxPumpPosted();
        presets().browserFolder = GxPresetManager::FolderId::pack;
        presets().browserPackIndex = -1;
        header().presetsFolderChanged();
    }

    void TearDown() override { panel.reset(); }

    GxLibraryPanel::PackHeader& header() { return *panel->packHeader; }

    /** Chooses the picture as the user would; the file it was stored as in the cache. */
    juce::File choosePicture()
    {
        juce::Image image (juce::Image::RGB, 40, 30, true);
        const auto cover = folder / "Cover.png";
        {
            juce::FileOutputStream out (cover);
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
        GxChooser::ScopedResponder responder ([cover] (const juce::String&) { return juce::URL (cover); });
        header().addImageButton.triggerClick();
        EXPECT_TRUE (gxPumpUntil ([this] { return header().pendingImage.first.isNotEmpty(); }));
        return presets().imageCacheFolder.getChildFile (header().pendingImage.first + ".png");
    }

    GxTempFolder folder;
    std::unique_ptr<GxLibraryPanel> panel;
};
} // namespace

TEST_F (GxPackHeaderPictureTest, ThePictureOfAPackNeverMadeLeavesTheCacheWithThePage)
{
    // The page forgets the picture when it is opened afresh or goes: its stored copy would show nowhere.
    // In this order: the first leaves the page open for the second.
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "page opened afresh", [this] { header().presetsFolderChanged(); } },
        { "library closed for good", [this] { panel.reset(); } },
    };

    for (const auto& [name, leave] : cases)
    {
        SCOPED_TRACE (name);
        const auto stored = choosePicture();
        ASSERT_TRUE (stored.existsAsFile());

        // Whether another copy's pack shows it is asked of the index on the pool, so the removal comes later.
        leave();
        EXPECT_TRUE (gxPumpUntil ([&stored] { return ! stored.existsAsFile(); }));
    }
}

TEST_F (GxPackHeaderPictureTest, ThePictureOfTheNewPackStays)
{
    const auto stored = choosePicture();
    header().nameEditor.setText ("Walk", false);
    header().commitName();
    ASSERT_EQ (presets().packs.size(), 1u);

    header().presetsFolderChanged();
    panel.reset();
    gxPumpPosted();
    EXPECT_EQ (presets().packs[0]->image.first, stored.getFileNameWithoutExtension());
    EXPECT_TRUE (stored.existsAsFile());
}
