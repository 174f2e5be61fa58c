/*
 * Renders the whole editor at two sizes with one panel open at a time and checks single pixels to
 * see that the close button, or the export panel's title, was drawn. Three panels are opened
 * through the manager, while the export panel is placed by hand. Keeping the pictures on disk is
 * optional and alters none of the checks.
 */
#include "core/GxColours.h"
#include "engine/GxProcessor.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/panels/GxSampleEditorPanel.h"
#include "gui/panels/GxVolumeMixerPanel.h"
#include "gui/shell/GxEditor.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Paints the editor with one panel open; with GX_PANEL_SHOTS naming a folder, the pictures are kept there for
    people to look at. */
juce::Image paintOpen (GxEditor& editor, const juce::String& name)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), false, 1.0f);

    if (const auto* folder = std::getenv ("GX_PANEL_SHOTS"))
    {
        // The width is part of the name, so the two sizes do not overwrite each other:
        // mixer-1024.png and mixer-2048.png.
        const auto file =
            juce::File (juce::String (folder)).getChildFile (name + "-" + juce::String (editor.getWidth()) + ".png");
        // A juce::FileOutputStream continues at the end of an existing file, so an old picture has
        // to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    return image;
}
} // namespace

TEST (GxPanelPicturesTest, EachPanelDrawsItsCloseButtonAtBothSizes)
{
    GxProcessor processor;
    // createEditor hands over ownership. The editor is declared after the processor and so is
    // destroyed before it.
    std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
    auto& manager = processor.manager;
    manager.setSelectedTrack (1);

    for (const auto width : { 1024, 2048 })
    {
        // Keeps the shape at four to three: 1024 by 768, then 2048 by 1536.
        editor->setSize (width, width * 3 / 4);

        struct Case
        {
            const char* name;
            GxEditorPanel panel;
            juce::Component* view;
            juce::Component* close;
        };
        const Case cases[] = {
            { "mixer", GxEditorPanel::Mixer, &editor->getMixerPanel(), editor->getMixerPanel().closeButton.get() },
            { "sample-editor", GxEditorPanel::SampleEditor, &editor->getSampleEditorPanel(),
              editor->getSampleEditorPanel().closeButton.get() },
            { "pads", GxEditorPanel::ArrayOfSequences, &editor->getPadsPanel(),
              editor->getPadsPanel().closeButton.get() },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " " + juce::String (width));
            manager.setCurrentEditorPanel (c.panel);
            const auto image = paintOpen (*editor, c.name);
            // The button's bounds are relative to its panel, so the panel's position is added to
            // find it in the editor's picture.
            const auto close = c.close->getBounds() + c.view->getPosition();
            EXPECT_TRUE (editor->getLocalBounds().contains (close));
            // The close button's ring stands out from the panel behind it.
            const auto centre = image.getPixelAt (close.getCentreX(), close.getCentreY());
            const auto corner = image.getPixelAt (close.getX() - 2, close.getY() - 2);
            EXPECT_NE (centre.getARGB(), corner.getARGB());
        }

        manager.setCurrentEditorPanel (GxEditorPanel::None);
        auto& exportPanel = editor->getExportPanel();
        // Placing the panel directly avoids photographing it halfway through its slide. The strip
        // above it is 56 pixels of 768, which becomes 112 of 1536 at the larger size.
        exportPanel.setBounds (0, editor->getHeight() * 56 / 768, editor->getWidth(),
                               editor->getHeight() - editor->getHeight() * 56 / 768);
        const auto image = paintOpen (*editor, "export");
        // The top 13.8 percent of the panel holds the title, which is 98 rows of 712 at the
        // smaller size.
        const auto title = image.getClippedImage (
            { 0, exportPanel.getY(), editor->getWidth(), (int) (exportPanel.getHeight() * 0.138f) });
        EXPECT_GT (gxCountPixelsNear (title, title.getBounds(), GxColours::whiteText, 40), 10);
        // Has the editor lay out its children again after the export panel was placed by hand.
        editor->resized();
    }
}
