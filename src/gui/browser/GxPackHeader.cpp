/*
 * Shows and edits one pack, or a pack still to be made, above the preset list. currentPack() picks
 * between the two: with a valid index, edits go straight into the manager's pack and are saved,
 * while at -1 they wait in the editors and in pendingImage until commitName() creates the pack.
 * The texts are painted by paintOverChildren() and an editor is visible only while it is being
 * edited. Pictures are handed to the preset manager and come back through packImageUpdated(),
 * after which the artwork, its blurred background and the two image buttons are brought in line.
 */
#include "gui/browser/GxPackHeader.h"

#include "core/GxColours.h"
#include "core/GxPopupController.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxFileNameFilter.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxPaint.h"

namespace
{
// The author suggested for a new pack; the logon name steps in when the system holds no full name.
juce::String fullUserName()
{
    const auto name = juce::SystemStats::getFullUserName();
    return name.isNotEmpty() ? name : juce::SystemStats::getLogonName();
}

/** The artwork blurred for the header's background. Made once per image, on a quarter-size copy: the blur then
    costs little, and the copy is drawn large again, which softens it further. */
juce::Image blurred (const juce::Image& image)
{
    // Without artwork the result is a null image too, so the background paints its gradient alone.
    if (! image.isValid())
        return {};
    // A 400 x 300 picture gives a 100 x 75 copy. The lower limit of 1 matters for pictures under
    // four pixels wide or high, whose quarter would round down to an empty image.
    const auto w = juce::jmax (1, image.getWidth() / 4), h = juce::jmax (1, image.getHeight() / 4);
    // The kernel needs source and destination of equal size and pixel format, so the copy is
    // converted to the ARGB format of the result.
    const auto small =
        image.rescaled (w, h, juce::Graphics::highResamplingQuality).convertedToFormat (juce::Image::ARGB);

    // Nine pixels reach four to each side, which on the quarter-size copy corresponds to about 16
    // pixels of the original.
    juce::ImageConvolutionKernel kernel (9);
    kernel.createGaussianBlur (3.0f);
    juce::Image result (juce::Image::ARGB, w, h, true);
    kernel.applyToImage (result, small, result.getBounds());
    return result;
}
} // namespace

GxLibraryPanel::PackHeader::PackHeader (GxLibraryPanel* ownerPanel)
    : owner (ownerPanel), presetManager (ownerPanel->presetManager)
{
    // Allowed because paint() fills the whole area; a header painted only in part would have to
    // give this up.
    setOpaque (true);
    // Child order is drawing order: the background comes first, then the artwork, and the buttons
    // and editors added later lie over both.
    addAndMakeVisible (background);
    addAndMakeVisible (artwork);
    // The artwork is a component of its own and would keep its clicks; as its listener, the header
    // receives them in mouseDown().
    artwork.addMouseListener (this, false);

    buildButtons();
    buildTextEditors();

    presetManager->addListener (this);
}

// The captions beside the edit buttons are painted, not components, so resized() and
// paintOverChildren() must agree on where they are.
void GxLibraryPanel::PackHeader::buildButtons()
{
    auto setUp = [this] (GxDrawableButton& button, const char* normal, const char* down, int margin)
    {
        button.setImages (GxImages::get (normal), nullptr, GxImages::get (down));
        button.imageMarginPercent = margin;
        addAndMakeVisible (button);
    };
    setUp (addImageButton, "plus_svg", "plusdown_svg", 36);
    setUp (removeImageButton, "close_svg", "closedown_svg", 42);
    setUp (nameEditButton, "editinactive_svg", "editactive_svg", 35);
    setUp (authorEditButton, "editinactive_svg", "editactive_svg", 35);
    setUp (descriptionEditButton, "editinactive_svg", "editactive_svg", 35);
    addImageButton.onClick = [this] { chooseImage(); };
    removeImageButton.onClick = [this] { removeImage(); };
}

void GxLibraryPanel::PackHeader::buildTextEditors()
{
    // The editor takes ownership of the filter through the second argument, so it is not deleted
    // here.
    nameEditor.setInputFilter (new GxFileNameFilter (GxFileNameFilter::nameCharacters), true);
    authorEditor.setInputRestrictions (30);
    descriptionEditor.setInputRestrictions (120);
    // Wraps long lines. Return still confirms the text instead of breaking the line, because
    // Return as a new line is not switched on.
    descriptionEditor.setMultiLine (true, true);

    for (auto* editor : { &nameEditor, &authorEditor, &descriptionEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, GxColours::controllerBackground);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::textColourId, GxColours::whiteText);
        editor->setColour (juce::TextEditor::highlightColourId, GxColours::inactiveText);
        editor->setColour (juce::TextEditor::highlightedTextColourId, GxColours::whiteText);
        // Hidden until its edit button is pressed; meanwhile paintOverChildren() draws the text
        // the editor holds.
        addChildComponent (*editor);
        editor->onEscapeKey = [this, editor] { restoreText (*editor); };
        // Leaving a field confirms it like Return. The commit and restore methods hide the editor
        // before anything else, so the focus loss caused by that hiding fails the visibility test,
        // and a text is neither committed twice nor committed after Escape.
        editor->onFocusLost = [editor]
        {
            if (editor->isVisible() && editor->onReturnKey)
                editor->onReturnKey();
        };
    }
    nameEditor.onReturnKey = [this] { commitName(); };
    authorEditor.onReturnKey = [this] { commitText (authorEditor, &GxPresetManager::Pack::author); };
    descriptionEditor.onReturnKey = [this] { commitText (descriptionEditor, &GxPresetManager::Pack::description); };

    // The editor is made visible first, since a hidden component cannot take the keyboard focus.
    auto edit = [] (juce::TextEditor& editor)
    {
        editor.setVisible (true);
        editor.toFront (true);
        editor.grabKeyboardFocus();
        editor.selectAll();
    };
    nameEditButton.onClick = [this, edit] { edit (nameEditor); };
    authorEditButton.onClick = [this, edit] { edit (authorEditor); };
    descriptionEditButton.onClick = [this, edit] { edit (descriptionEditor); };
}

GxLibraryPanel::PackHeader::~PackHeader()
{
    // Unregistered before the picture is dropped, so that nothing announced by the drop reaches a
    // header being destroyed. The drop itself has to happen here because the manager was given the
    // address of pendingImage, which dies with this object.
    presetManager->removeListener (this);
    discardPendingImage();
}

int GxLibraryPanel::PackHeader::currentPack() const
{
    // The index is checked on each call because the list of packs can change under it: with five
    // packs, 0 to 4 are returned as they are, while 5 or a negative index means the new-pack page.
    const auto index = (int) presetManager->browserPackIndex;
    return juce::isPositiveAndBelow (index, (int) presetManager->packs.size()) ? index : -1;
}

// Where the picture of the page on show is kept; never null. Ask again after a change of folder or
// pack instead of keeping the pointer, as it may lead into a pack that has since gone.
GxPresetManager::PackImage* GxLibraryPanel::PackHeader::imageTarget()
{
    const auto index = currentPack();
    return index < 0 ? &pendingImage : &presetManager->packs[(size_t) index]->image;
}

// Renames the pack shown or, on the new-pack page, creates one from all three editors and the
// pending picture. Either way a name that another pack has is refused with a message.
void GxLibraryPanel::PackHeader::commitName()
{
    // Hidden first, so that the loss of focus this causes does not commit a second time.
    nameEditor.setVisible (false);
    const auto typed = nameEditor.getText();
    const auto name = GxFileNameFilter::toPlainName (typed);
    const auto index = currentPack();

    if (index >= 0)
    {
        auto& pack = *presetManager->packs[(size_t) index];
        // A blank name, or one unchanged after cleaning, puts the stored name back and saves
        // nothing.
        if (name.isEmpty() || name == pack.name)
        {
            nameEditor.setText (pack.name, false);
            return;
        }
        // The pack itself is skipped by address, and the check comes before the assignment, so a
        // refused name leaves the pack untouched.
        for (const auto& other : presetManager->packs)
            if (other.get() != &pack && other->name == name)
            {
                presetManager->manager.getPopupController().addPopupMessage (GxPopupType::PackNameExists, name);
                nameEditor.setText (pack.name, false);
                return;
            }
        pack.name = name;
        // Saved first, then the rows under "Packs" are rebuilt to show the new name.
        presetManager->saveContent();
        owner->packsUpdated();
        return;
    }

    // Without a name no pack is made, but the author, description and picture entered so far stay
    // for a later attempt.
    if (name.isEmpty())
        return;

    // A pack's name names its folder of imported samples and its archive: it is stored trimmed.
    auto pack = std::make_unique<GxPresetManager::Pack>();
    pack->name = name;
    pack->author = authorEditor.getText();
    pack->description = descriptionEditor.getText();
    pack->image = pendingImage;
    if (presetManager->addNewPack (pack))
    {
        // The new pack has its own copy of the picture entry, while pendingImage lives on as the
        // slot for the next new pack, so the manager must stop treating this address as a target.
        presetManager->forgetPackImageTarget (&pendingImage);
        // Emptied by plain assignment rather than by discardPendingImage(), which would also drop
        // the stored copy that the new pack now uses.
        pendingImage = {};
        owner->packsUpdated();
    }
    else
    {
        presetManager->manager.getPopupController().addPopupMessage (GxPopupType::PackNameExists, name);
        // Only the name is cleared; the other entries stay, so that confirming another name is
        // enough.
        nameEditor.clear();
    }
}

// Serves author and description alike, with the member pointer saying which field to write. On the
// new-pack page nothing is stored: the text stays in its editor, where commitName() reads it.
void GxLibraryPanel::PackHeader::commitText (juce::TextEditor& editor, juce::String GxPresetManager::Pack::*field)
{
    editor.setVisible (false);
    if (const auto index = currentPack(); index >= 0)
    {
        presetManager->packs[(size_t) index].get()->*field = editor.getText();
        presetManager->saveContent();
    }
    repaint();
}

// Escape: hides the editor unsaved and puts back the pack's stored text. On the new-pack page the
// author returns to the user's name, and the name and description to empty.
void GxLibraryPanel::PackHeader::restoreText (juce::TextEditor& editor)
{
    editor.setVisible (false);
    const auto index = currentPack();
    const auto* pack = index >= 0 ? presetManager->packs[(size_t) index].get() : nullptr;
    if (&editor == &nameEditor)
        editor.setText (pack != nullptr ? pack->name : juce::String(), false);
    else if (&editor == &authorEditor)
        editor.setText (pack != nullptr ? pack->author : fullUserName(), false);
    else
        editor.setText (pack != nullptr ? pack->description : juce::String(), false);
    repaint();
}

void GxLibraryPanel::PackHeader::chooseImage()
{
    GxChooser::launch (owner->fileChooser, "Load image for pack [" + nameEditor.getText() + "]..",
                       owner->picturesFolder, "*.jpg;*.jpeg;*.gif;*.png",
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, nullptr,
                       [safe = juce::Component::SafePointer<PackHeader> (this)] (const juce::URL& url)
                       {
                           // The chooser answers later, when the header may be gone, so the safe
                           // pointer is tested before anything else. A cancelled choice arrives as
                           // an empty URL.
                           if (safe == nullptr || url.isEmpty() || ! url.isLocalFile())
                               return;
                           const auto file = url.getLocalFile();
                           if (! file.existsAsFile())
                               return;
                           // Index and target are looked up now, not when the chooser opened, so
                           // both name the page on show at this moment and always belong together.
                           safe->presetManager->setPackImage ((juce::int16) safe->currentPack(), file, {},
                                                              safe->imageTarget());
                           // The next image chooser starts in the folder this picture came from.
                           safe->owner->picturesFolder = file.getParentDirectory();
                       });
}

void GxLibraryPanel::PackHeader::discardPendingImage()
{
    // Cleared like a pack's picture: the stored copy of a pack never made shows nowhere and leaves the cache.
    presetManager->setPackImage (-1, {}, {}, &pendingImage);
}

// An empty file clears the picture of the pack shown, or of the pack to be made.
void GxLibraryPanel::PackHeader::removeImage()
{
    presetManager->setPackImage ((juce::int16) currentPack(), {}, {}, imageTarget());
    updateImageButtons();
}

void GxLibraryPanel::PackHeader::showImage (const juce::Image& image)
{
    // Images compare by their shared pixel data, not pixel by pixel, so this is a cheap test.
    if (artwork.getImage() != image)
        artwork.setImage (image);
    background.setImage (blurred (image));
    updateImageButtons();
    repaint();
}

// Goes by the image the artwork component holds, so it must run after that image was set. Exactly
// one of the two buttons is left visible.
void GxLibraryPanel::PackHeader::updateImageButtons()
{
    addImageButton.setVisible (! artwork.getImage().isValid());
    removeImageButton.setVisible (! addImageButton.isVisible());
}

void GxLibraryPanel::PackHeader::presetsFolderChanged()
{
    // Other folders leave the header as it was; its contents are renewed when a pack is next
    // chosen.
    if (presetManager->browserFolder != GxPresetManager::FolderId::pack)
        return;

    const auto index = currentPack();
    if (index < 0)
    {
        nameEditor.setText ({}, true);
        authorEditor.setText (fullUserName(), true);
        descriptionEditor.setText ({}, true);
        // Each visit to the new-pack page starts empty, so a picture chosen earlier but never used
        // for a pack is dropped as well.
        discardPendingImage();
        artwork.setImage ({});
        background.setImage ({});
    }
    else
    {
        const auto& pack = *presetManager->packs[(size_t) index];
        nameEditor.setText (pack.name, true);
        authorEditor.setText (pack.author, true);
        descriptionEditor.setText (pack.description, true);
        // Skips the blur, the costly part, when the same picture is on show already.
        if (artwork.getImage() != pack.image.second)
        {
            artwork.setImage (pack.image.second);
            background.setImage (blurred (pack.image.second));
        }
    }
    // The tree's row selection does this too, but a folder set from elsewhere must not leave "+" over the artwork.
    updateImageButtons();
    repaint();
}

void GxLibraryPanel::PackHeader::packImageUpdated (juce::int16 index)
{
    // On the new-pack page both sides are -1, so the pending picture passes this test too. News of
    // packs not on show is ignored, since choosing them reads their picture afresh.
    if ((int) index != currentPack())
        return;
    showImage (imageTarget()->second);
}

void GxLibraryPanel::PackHeader::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the bare header are ignored. With a picture on show the add button is hidden, yet
    // triggering it still works, so a press on the artwork replaces the picture.
    if (e.originalComponent == &artwork)
        addImageButton.triggerClick();
}

void GxLibraryPanel::PackHeader::paint (juce::Graphics& g)
{
    g.fillAll (GxColours::libraryPackHeader);
}

void GxLibraryPanel::PackHeader::paintOverChildren (juce::Graphics& g)
{
    const auto H = getHeight();
    // An empty artwork area gets a frame scaled with the header: at a height of 200 it lies 2
    // pixels outside the area, with corners of 5 and a line of 1.
    if (! artwork.getImage().isValid())
    {
        g.setColour (GxColours::controllerActive);
        g.drawRoundedRectangle (artwork.getBounds().toFloat().expanded (0.01f * (float) H), 0.025f * (float) H,
                                0.005f * (float) H);
    }

    const auto L = (float) labelHeight;
    // The same font as resized() gives the editors, so a text keeps its size when editing begins.
    g.setFont (GxFonts::semibold (0.9f * L, 0.1f));
    g.setColour (GxColours::inactiveText);
    // Each caption fills the band directly above its editor, which resized() keeps free by placing
    // the editor below it.
    g.drawText ("Pack Name", nameEditor.getBounds().translated (0, -labelHeight).withHeight (labelHeight),
                juce::Justification::centredLeft, true);
    g.drawText ("Author", authorEditor.getBounds().translated (0, -labelHeight).withHeight (labelHeight),
                juce::Justification::centredLeft, true);
    g.drawText ("Description", descriptionEditor.getBounds().translated (0, -labelHeight).withHeight (labelHeight),
                juce::Justification::centredLeft, true);

    struct Field
    {
        juce::TextEditor* editor;
        const char* placeholder;
    };
    for (const auto& field :
         { Field { &nameEditor, "Enter new pack name to save it" }, Field { &authorEditor, "Your name" },
           Field { &descriptionEditor, "Short description goes here" } })
    {
        auto& editor = *field.editor;
        // A visible editor draws its own text; painting here as well would double it.
        if (editor.isVisible())
            continue;
        const auto hasText = ! editor.isEmpty();
        g.setColour (hasText ? GxColours::whiteText : GxColours::greyText);
        const auto text = hasText ? editor.getText() : juce::String (field.placeholder);
        // The description may wrap to six lines and is not squeezed; the other two fields are
        // single lines.
        if (&editor == &descriptionEditor)
            g.drawFittedText (text, editor.getBounds().translated (0, (int) (0.3f * L)), juce::Justification::topLeft,
                              6, 1.0f);
        else
            g.drawText (text, editor.getBounds().translated (0, (int) (0.1f * L)), juce::Justification::centredLeft,
                        true);
    }
}

//==============================================================================
GxLibraryPanel::PackHeader::BackgroundImage::BackgroundImage (PackHeader& owner) : header (owner)
{
    // Covers the whole header, so it must let clicks through.
    setInterceptsMouseClicks (false, false);
    setImagePlacement (juce::RectanglePlacement::fillDestination);
    // The shadow depends on the header's artwork, which this cached drawing does not watch. A new
    // artwork therefore needs a new background image as well, whose setting triggers the repaint.
    setBufferedToImage (true);
}

void GxLibraryPanel::PackHeader::BackgroundImage::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    if (const auto& blurredCopy = getImage(); blurredCopy.isValid())
    {
        // Enlarged past every edge, so the blur's soft rim never shows.
        const auto u = H * 25 / 100;
        g.drawImage (blurredCopy, juce::Rectangle<int> (-u, -u, W + 2 * u, H + 2 * u).toFloat(),
                     juce::RectanglePlacement::fillDestination);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                             GxColours::libraryBrowserBackground, 0.0f, (float) H, false));
    g.fillRect (g.getClipBounds());

    if (const auto area = shadowArea(); ! area.isEmpty())
        GxPaint::shadow (g, shadow, area, 0.0f);
}

// Repeats the fitting of the picture into the artwork area, taken as square, which it is while the
// header is at least as wide as high. A 300 x 200 picture in a 140 x 140 area has aspect 1.5,
// giving 140 x 93, placed 23 pixels down.
juce::Rectangle<int> GxLibraryPanel::PackHeader::BackgroundImage::shadowArea() const
{
    const auto& picture = header.artwork.getImage();
    if (! picture.isValid())
        return {};

    const auto bounds = header.artwork.getBounds();
    const auto aspect = (double) picture.getWidth() / (double) picture.getHeight();
    const auto w = (int) (juce::jmin (1.0, aspect) * bounds.getWidth());
    const auto h = (int) (juce::jmin (1.0, 1.0 / aspect) * bounds.getHeight());
    const juce::Rectangle<int> fitted (bounds.getX() + (bounds.getWidth() - w) / 2,
                                       bounds.getY() + (bounds.getHeight() - h) / 2, w, h);
    // Whole-number arithmetic: a header 800 wide adds 2 pixels on each side, one under 400 adds
    // none.
    return fitted.expanded (getWidth() * 25 / 10000);
}

//==============================================================================
void GxLibraryPanel::PackHeader::resized()
{
    // For a header of 600 x 200 the margin p is 15 % of the height, 30, leaving an area A of 540 x
    // 140 and a square artwork with s = 140. The add button is 100 wide and centred on it at (50,
    // 50); the remove button is 60 wide at (130, 10), over the top right corner.
    const auto W = getWidth(), H = getHeight();
    background.setBounds (getLocalBounds());
    const auto p = H * 15 / 100;
    const juce::Rectangle<int> A (p, p, juce::jmax (0, W - 2 * p), juce::jmax (0, H - 2 * p));
    const auto s = juce::jmin (A.getWidth(), A.getHeight());
    artwork.setBounds (p, p, s, A.getHeight());

    const auto l = H * 50 / 100;
    addImageButton.setBounds (artwork.getX() + (s - l) / 2, artwork.getY() + (A.getHeight() - l) / 2, l, l);
    const auto u = H * 10 / 100;
    removeImageButton.setBounds (artwork.getRight() - 2 * u, artwork.getY() - u, 3 * u, 3 * u);

    // Continuing the example, the gap is 30, so the text column starts at 200 and is 370 wide. A
    // third of the height, 46, makes one row, of which the upper 15 hold the caption and the next
    // 18 the editor. The limits keep sizes from turning negative in a tiny header.
    const auto gap = juce::jmin (A.getWidth() - s, W * 5 / 100);
    const auto x0 = p + s + gap;
    const auto tw = juce::jmax (0, A.getWidth() - s - gap);
    const auto r = (float) A.getHeight() / 3.0f;
    labelHeight = juce::roundToInt (r * 0.32f);
    const auto row = (int) r;
    const auto band = juce::jmin (row, labelHeight);

    // k is the caption's share of the column, so the button stands behind the caption. Its bounds
    // grow by a label height on every side, giving an area to press that is larger than the
    // caption band.
    auto placeRow = [&] (int y, GxDrawableButton& button, juce::TextEditor& editor, int k, int editorHeight)
    {
        button.setBounds (juce::Rectangle<int> (x0 + k, y, juce::jmax (0, juce::jmin (tw - k, labelHeight)), band)
                              .expanded (labelHeight));
        editor.setBounds (x0, y + band, tw, juce::jmax (0, editorHeight));
        // Applied to all text because setting the font alone would leave text already entered at
        // its old size.
        editor.applyFontToAllText (GxFonts::semibold (0.9f * (float) labelHeight, 0.1f));
    };
    const auto lineHeight = juce::jmin (row - band, (int) (1.2 * labelHeight));
    placeRow (p, nameEditButton, nameEditor, W * 18 / 100, lineHeight);
    placeRow (p + row, authorEditButton, authorEditor, W * 11 / 100, lineHeight);
    // The description takes what is left down to 97 % of the height: in the example from 137 to
    // 194, so 57 pixels.
    const auto descriptionTop = p + 2 * row + band;
    placeRow (p + 2 * row, descriptionEditButton, descriptionEditor, W * 18 / 100, H * 97 / 100 - descriptionTop);
}
