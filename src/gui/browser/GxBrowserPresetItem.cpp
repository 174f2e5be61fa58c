/*
 * Supplies the rows of the preset folder tree: plain rows paint themselves, while pack, import and
 * browse rows get a component laid over them. Selecting a row sets the preset manager's browser
 * folder, from which the pack rows then decide whether they accept a drop. Dropping presets on a
 * pack moves them into it and saves. Export and delete finish in callbacks, so they carry the
 * pack's name and a safe pointer to the panel instead of the row itself.
 */
#include "gui/browser/GxBrowserPresetItem.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxPackHeader.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
using PresetFolder = GxPresetManager::FolderId;

/** The pack a pending operation was started for, found again by name once it completes (rows and indices may
    have moved meanwhile); -1 when the pack is gone. */
int findPackIndex (const GxPresetManager& presets, const juce::String& name)
{
    for (size_t i = 0; i < presets.packs.size(); ++i)
        if (presets.packs[i]->name == name)
            return (int) i;
    return -1;
}

// The text starts at m and ends at width, so m is taken off on the left only; a caller that wants
// a right margin too passes a smaller width.
void drawRowText (juce::Graphics& g, const juce::String& text, juce::Colour colour, int m, int width, int height)
{
    g.setColour (colour);
    g.setFont (GxFonts::bold (0.3f * (float) height, 0.1f));
    g.drawText (text, m, 0, juce::jmax (0, width - m), height, juce::Justification::centredLeft, true);
}
} // namespace

GxLibraryPanel::BrowserPresetItem::BrowserPresetItem (GxLibraryPanel* owner, juce::uint16 k, const juce::String& n,
                                                      juce::Drawable* i, bool heading)
    : panel (owner), kind (k), name (n), icon (i), isHeading (heading)
{}

int GxLibraryPanel::BrowserPresetItem::getItemHeight() const
{
    // Rows scale with the panel, in whole pixels: a panel 610 high gives 30.
    return panel->getHeight() * 5 / 100;
}

bool GxLibraryPanel::BrowserPresetItem::canBeSelected() const
{
    // Import and browse rows act as buttons, so a click on them must not move the selection away
    // from the folder being shown.
    return ! isHeading && kind != (juce::uint16) PresetFolder::importPack
           && kind != (juce::uint16) PresetFolder::browsePacks;
}

std::unique_ptr<juce::Component> GxLibraryPanel::BrowserPresetItem::createItemComponent()
{
    switch (kind)
    {
        case (juce::uint16) PresetFolder::pack:
            return std::make_unique<PackComponent> (this);
        case (juce::uint16) PresetFolder::importPack:
            return std::make_unique<ImportButton> (panel);
        case (juce::uint16) PresetFolder::browsePacks:
            return std::make_unique<BrowsePacks> (panel);
        default:
            // With no component the tree view leaves the row to paintItem and handles its clicks
            // itself.
            return nullptr;
    }
}

void GxLibraryPanel::BrowserPresetItem::paintItem (juce::Graphics& g, int width, int height)
{
    height = juce::jmax (0, height);
    const auto m = panel->getWidth() * 4 / 100;
    auto colour = isSelected() || isHeading ? GxColours::whiteText : GxColours::inactiveText;
    if (dragHovering)
    {
        g.fillAll (GxColours::controllerBackground);
        colour = GxColours::libraryLoadedPreset;
    }

    // Up to 27 characters are shown whole; a name of 28 or more is cut to 26 and two dots.
    // drawRowText shortens further if the row is too narrow.
    const auto text = name.length() > 27 ? name.substring (0, 26) + ".." : name;
    // Passing width - m leaves a right margin equal to the left one: with width 200 and m 12 the
    // text runs from 12 to 188.
    drawRowText (g, text, colour, m, width - m, height);

    if (icon != nullptr)
    {
        // The icon takes the middle of the row's height: at 40, t is 14 and 12 pixels remain.
        const auto t = height * 37 / 100;
        icon->drawWithin (g, juce::Rectangle<int> (m + (int) (width * 0.2), t, height, height - 2 * t).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

void GxLibraryPanel::BrowserPresetItem::itemSelectionChanged (bool isNowSelected)
{
    // Moving the selection also notifies the row that loses it; acting on that too would set the
    // folder back to the old row's.
    if (! isNowSelected || kind == (juce::uint16) PresetFolder::importPack)
        return;

    // The new-pack row shows the pack folder with index -1, as no existing pack belongs to it. The
    // other kinds pass through unchanged, and a pack row adds its current index.
    const auto folder = kind == (juce::uint16) PresetFolder::newPack ? PresetFolder::pack : (PresetFolder) kind;
    const auto packIndex = kind == (juce::uint16) PresetFolder::pack ? (juce::int16) getPackIndex() : (juce::int16) -1;
    panel->presetManager->setBrowserFolder (folder, packIndex);
    if (panel->packHeader != nullptr)
        panel->packHeader->updateImageButtons();
}

//==============================================================================
GxLibraryPanel::BrowserPresetItem::PackComponent::PackComponent (BrowserPresetItem* owner)
    : item (owner), presetManager (owner->panel->presetManager)
{
    setComponentID ("pack");
    exportButton.setImages (GxImages::get ("exportinactive_svg"), nullptr, GxImages::get ("exportactive_svg"));
    deleteButton.setImages (GxImages::get ("eraseinactive_svg"), nullptr, GxImages::get ("eraseactive_svg"));
    for (auto* button : { &exportButton, &deleteButton })
    {
        button->imageMarginPercent = 32;
        addAndMakeVisible (*button);
    }
    exportButton.onClick = [this] { exportPack(); };
    deleteButton.onClick = [this] { askToDelete(); };
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::mouseDown (const juce::MouseEvent&)
{
    // The component covers the row and receives its clicks, so it has to select the item itself.
    // The second argument deselects the other rows, and itemSelectionChanged then switches the
    // folder.
    item->setSelected (true, true);
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::resized()
{
    const auto h = getHeight();
    // Buttons are placed from the tree's visible width where there is one, since the row may have
    // a different width. With a tree width of 200 and h = 40, r is 180: delete spans 140 to 180
    // and export 100 to 140. In a narrow tree delete keeps its space first: at width 50 it gets 30
    // pixels and export none.
    const auto treeWidth = item->getOwnerView() != nullptr ? item->getOwnerView()->getWidth() : getWidth();
    const auto r = treeWidth - h / 2;
    const auto s = juce::jmax (0, juce::jmin (r, h));
    deleteButton.setBounds (r - s, 0, s, h);
    const auto r2 = r - s;
    const auto s2 = juce::jmax (0, juce::jmin (r2, h));
    exportButton.setBounds (r2 - s2, 0, s2, h);
}

bool GxLibraryPanel::BrowserPresetItem::PackComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // The pack whose presets are being shown refuses the drag, because they would be dropped where
    // they already are.
    if (presetManager->browserFolder == PresetFolder::pack && presetManager->browserPackIndex == item->getPackIndex())
        return false;

    const auto* array = details.description.getArray();
    // Only the first element is tested for the leading 'p'; the emptiness check must come before
    // it is read.
    return array != nullptr && ! array->isEmpty() && array->getReference (0).toString().startsWithChar ('p');
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::itemDragEnter (const SourceDetails&)
{
    item->dragHovering = true;
    item->repaintItem();
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::itemDragExit (const SourceDetails&)
{
    item->dragHovering = false;
    item->repaintItem();
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::itemDropped (const SourceDetails& details)
{
    const auto* array = details.description.getArray();
    if (array == nullptr || array->isEmpty())
        return;

    const auto index = item->getPackIndex();
    auto& packs = presetManager->packs;
    for (const auto& element : *array)
    {
        // The first character is the marker tested in isInterestedInDragSource, not part of the
        // identifier.
        const auto identifier = element.toString().substring (1);
        if (! juce::isPositiveAndBelow (index, (int) packs.size()))
            break;
        // Erasing from the other packs first makes the drop a move: afterwards, of all the packs,
        // the identifier is in this one alone.
        for (size_t i = 0; i < packs.size(); ++i)
            if ((int) i != index)
                packs[i]->presets.erase (identifier);
        packs[(size_t) index]->presets.insert (identifier);
    }

    presetManager->saveContent();
    // A pack on show may just have lost the dropped presets, so its list is rebuilt.
    if (presetManager->browserFolder == PresetFolder::pack)
        item->panel->presetList->updateContent (false);
    item->dragHovering = false;
    item->repaintItem();
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::exportPack()
{
    auto* panel = item->panel;
    const auto packName = item->name;
    const auto extension = juce::String (GxGlobal::packFileExtension);
    const juce::Component::SafePointer<GxLibraryPanel> safe (panel);

    // Captures the name and the safe pointer but not this: the tree may replace its rows while the
    // chooser is open. The index is looked up just before use for the same reason.
    auto write = [safe, packName] (const juce::File& target)
    {
        if (safe == nullptr)
            return;
        const auto index = findPackIndex (*safe->presetManager, packName);
        if (index < 0)
            return;
        // The next export most likely goes beside this one, a new file or a replaced one alike.
        safe->documentsFolder = target.getParentDirectory();
        safe->presetManager->exportPack ((juce::int16) index, target, nullptr);
    };

    GxChooser::launch (panel->fileChooser, "Export pack " + packName + "..",
                       panel->documentsFolder.getChildFile (packName), "*." + extension, GxChooser::saveFlags, nullptr,
                       [safe, extension, write] (const juce::URL& url)
                       {
                           // The panel may have closed while the chooser was open, so it is
                           // checked here before its popup controller is used, and again in write
                           // once the target is confirmed.
                           if (safe != nullptr)
                               GxChooser::confirmSaveTarget (url, extension, safe->manager.getPopupController(), write);
                       });
}

void GxLibraryPanel::BrowserPresetItem::PackComponent::askToDelete()
{
    auto* panel = item->panel;
    const auto packName = item->name;
    panel->manager.getPopupController().addPopupMessage (
        GxPopupType::DeletePack, packName,
        [safe = juce::Component::SafePointer<GxLibraryPanel> (panel), packName] (int answer)
        {
            // Only -1 cancels. Any other answer removes the pack, and 1 also sets removePack's
            // second argument.
            if (safe == nullptr || answer == -1)
                return;
            const auto index = findPackIndex (*safe->presetManager, packName);
            if (index < 0)
                return;
            safe->presetManager->removePack ((juce::int16) index, answer == 1);
            safe->packsUpdated();
        });
}

//==============================================================================
GxLibraryPanel::BrowserPresetItem::ImportButton::ImportButton (GxLibraryPanel* owner) : juce::Button ({}), panel (owner)
{}

void GxLibraryPanel::BrowserPresetItem::ImportButton::clicked()
{
    panel->importPack();
}

void GxLibraryPanel::BrowserPresetItem::ImportButton::paintButton (juce::Graphics& g, bool, bool isDown)
{
    if (isDown)
        g.fillAll (GxColours::librarySelectedItem);
    drawRowText (g, "Import Pack +", isDown ? GxColours::whiteText : GxColours::inactiveText,
                 panel->getWidth() * 4 / 100, getWidth(), getHeight());
}

//==============================================================================
GxLibraryPanel::BrowserPresetItem::BrowsePacks::BrowsePacks (GxLibraryPanel* owner) : juce::Button ({}), panel (owner)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void GxLibraryPanel::BrowserPresetItem::BrowsePacks::clicked()
{
    GxDesktopLauncher::open (packCatalogueAddress);
}

void GxLibraryPanel::BrowserPresetItem::BrowsePacks::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The pill covers the left part of the row: at w = 200 and h = 40 it starts at 7.4 and is
    // 103.2 wide and 25.8 high. Half its height as corner radius makes the ends round.
    const juce::Rectangle<float> r (0.037f * w, 0.02f * h, w - 0.447f * w - 0.037f * w, h - 0.355f * h);
    g.setGradientFill (juce::ColourGradient (GxColours::gradientLeft, r.getX(), 0.0f, GxColours::gradientRight,
                                             r.getRight(), 0.0f, false));
    g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
    g.drawRoundedRectangle (r, r.getHeight() * 0.5f, 0.03f * h);
    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::bold (0.3f * h, 0.1f));
    g.drawText ("Browse More Packs", r, juce::Justification::centred, true);
}
