/*
 * Fills a library with 300 user presets, a pack with a drawn cover and 30 silent samples, then
 * checks the library panel in the real editor at two window sizes. The constructor prepares the
 * data through the processor's preset manager before it creates the editor. For each size the test
 * opens the panel, goes from the presets to the pack to the samples, and closes it again so that
 * the next size starts alike. Pictures may be written on the way but are not compared with
 * anything; only the expectations decide the result.
 */
#include "gui/browser/GxLibraryPanel.h"

#include "engine/GxProcessor.h"
#include "gui/browser/GxPackHeader.h"
#include "gui/sequencer/GxHeaderPanel.h"
#include "gui/sequencer/GxPresetController.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxPart.h"
#include "library/GxPresetTestSupport.h"

namespace
{
/** The program's editor over a library of a few hundred presets and a pack with artwork. With GX_SHOT_DIR set, each
    look is also written there as a PNG for people to look at. */
class GxLibraryPictureTest : public GxPresetTest
{
protected:
    GxLibraryPictureTest()
    {
        // Presets left in the folder from elsewhere would upset the exact counts the test expects.
        presetsFolder.deleteRecursively();
        processor = std::make_unique<GxProcessor>();
        auto& presets = processor->manager.getPresetManager();
        // The first tag cycles through 0 to 6, so preset 8 gets tag 1.
        for (int i = 0; i < 300; ++i)
            EXPECT_TRUE (presets.savePreset ("UGroove " + juce::String (i), { (juce::uint8) (i % 7), 0, 0 }));

        auto pack = std::make_unique<GxPresetManager::Pack>();
        pack->name = "Night Drums";
        pack->author = "Trommix";
        pack->description = "Dark kits and slow grooves for late sessions.";
        for (int i = 0; i < 40; ++i)
            pack->presets.insert ("UGroove " + juce::String (i));
        EXPECT_TRUE (presets.addNewPack (pack));
        // The image is not there when this call returns. Without the wait that follows, the
        // artwork check in the test could run too early.
        presets.setPackImage (0, {}, makeCover(), &presets.packs[0]->image);
        EXPECT_TRUE (gxPumpUntil ([&] { return presets.packs[0]->image.second.isValid(); }, 10000));
        presets.setBrowserFolder (GxPresetManager::FolderId::all, -1);
        presets.loadPreset ("UGroove 3", GxPresetManager::LoadingMode::full);

        // Integer division sorts the files into folders of ten: hits 0 to 9 go to "Kit 0", 10 to
        // 19 to "Kit 1" and 20 to 29 to "Kit 2".
        const auto factory = GxStorage::getInstance().factorySamplesFolder;
        for (int i = 0; i < 30; ++i)
            gxWriteSilentWav (factory.getChildFile ("Kit " + juce::String (i / 10))
                                  .getChildFile ("Hit " + juce::String (i) + ".wav"));

        editor.reset (static_cast<GxEditor*> (processor->createEditor()));
    }

    ~GxLibraryPictureTest() override
    {
        // The animator belongs to the desktop and outlives the editor, so its animations are ended
        // first. The editor then goes before the processor that created it.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        editor.reset();
        processor.reset();
    }

    static juce::Image makeCover()
    {
        juce::Image cover (juce::Image::RGB, 200, 200, true);
        juce::Graphics g (cover);
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xff3a2a6b), 0, 0, juce::Colour (0xfff55464), 200, 200, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillEllipse (60.0f, 60.0f, 80.0f, 80.0f);
        return cover;
    }

    void open (int width, int height)
    {
        editor->setSize (width, height);
        part (part (editor->getHeader().presetController).presetNameButton).triggerClick();
        gxPumpPosted();
        ASSERT_TRUE (gxPumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
        // The condition is never true, so this only keeps the message loop running until the time
        // limit, and its result is of no interest.
        gxPumpUntil ([] { return false; }, 200);
    }

    void shoot (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("GX_SHOT_DIR", {});
        if (folder.isEmpty())
            return;
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        juce::File target = juce::File (folder).getChildFile (name + ".png");
        // A FileOutputStream appends to a file that exists, so a picture from an earlier run has
        // to go first or the new one would land behind its bytes.
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    std::unique_ptr<GxProcessor> processor;
    std::unique_ptr<GxEditor> editor;
};
} // namespace

TEST_F (GxLibraryPictureTest, TheOpenLibraryShowsPresetsAPackAndSamplesAtBothSizes)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    // Both sizes have the same proportions, the second being exactly twice the first, so the
    // layout should simply scale.
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 2048, 1536 } })
    {
        SCOPED_TRACE (width);
        open (width, height);
        auto& panel = editor->getLibraryPanel();
        // Over the grid, below the header, in proportion to the window (to a pixel of rounding).
        const auto bounds = panel.getBounds();
        EXPECT_EQ (bounds.getX(), 0);
        EXPECT_EQ (bounds.getWidth(), width);
        // The header takes 56 pixels at a width of 1024, and 56 * 2048 / 1024 = 112 at the larger
        // size.
        EXPECT_NEAR (bounds.getY(), 56 * width / 1024, 1);
        EXPECT_NEAR (bounds.getBottom(), height, 1);
        EXPECT_TRUE (panel.presetList->isVisible());
        // The 300 presets saved in the constructor and one that the library holds besides them.
        EXPECT_EQ (panel.presetList->getIdentifiers().size(), 301);
        // An open row shows its samples and load buttons in a row as tall as its open height.
        auto& list = *panel.presetList;
        // The last argument turns the animation off, so the heights can be checked at once.
        list.setRowOpen (1, true, false);
        ASSERT_NE (list.getComponentForRow (1), nullptr);
        EXPECT_EQ (list.getComponentForRow (1)->getHeight(), list.getItemHeight (1));
        EXPECT_EQ (list.getRowTop (2) - list.getRowTop (1), list.getItemHeight (1));
        gxPumpUntil ([] { return false; }, 200);
        shoot ("library-presets-" + juce::String (width));

        auto& presets = processor->manager.getPresetManager();
        presets.setBrowserFolder (GxPresetManager::FolderId::pack, 0);
        EXPECT_TRUE (panel.packHeader->isVisible());
        EXPECT_TRUE (panel.packHeader->artwork.getImage().isValid());
        EXPECT_EQ (panel.presetList->getIdentifiers().size(), 40);
        gxPumpUntil ([] { return false; }, 200);
        shoot ("library-pack-" + juce::String (width));

        panel.showContent (GxLibraryPanel::ContentType::samples, true);
        gxPumpUntil ([&] { return ! panel.sampleList->listing.isListing(); }, 5000);
        gxPumpUntil ([] { return false; }, 300);
        EXPECT_TRUE (panel.sampleList->isVisible());
        shoot ("library-samples-" + juce::String (width));

        // Puts back the content and folder the constructor chose. Otherwise the second pass would
        // open on the samples with the pack still selected, and its preset count would be wrong.
        panel.showContent (GxLibraryPanel::ContentType::presets, true);
        presets.setBrowserFolder (GxPresetManager::FolderId::all, -1);
        part (panel.closeButton).triggerClick();
        gxPumpPosted();
        gxPumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    }
}
