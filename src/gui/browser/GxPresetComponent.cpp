#include "gui/browser/GxPresetComponent.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxLook.h"
#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/browser/GxFileNameFilter.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"

namespace
{
void setImages (GxDrawableButton& button, const char* normal, const char* down, const char* normalOn = nullptr)
{
    button.setImages (GxImages::get (normal), nullptr, down != nullptr ? GxImages::get (down) : nullptr, nullptr,
                      normalOn != nullptr ? GxImages::get (normalOn) : nullptr);
}

/** The text a row or drag image shows for an identifier. */
juce::String rowLabel (const juce::String& identifier)
{
    return identifier.length() > 31 ? identifier.substring (1, 30) + ".." : GxPresetManager::getPresetName (identifier);
}

/** The deepest component under a screen point in the application's topmost window there, if any. */
juce::Component* componentUnder (juce::Point<int> screenPosition)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i);
            window != nullptr && window->isShowing() && window->getScreenBounds().contains (screenPosition))
            return window->getComponentAt (window->getLocalPoint (nullptr, screenPosition));
    return nullptr;
}
} // namespace

//==============================================================================
GxPresetList::PresetItem::PresetComponent::SampleButton::SampleButton (GxSamplePlayer& player) : samplePlayer (player)
{}

void GxPresetList::PresetItem::PresetComponent::SampleButton::mouseDown (const juce::MouseEvent& e)
{
    // The mouse reaches a disabled component too; in the MIDI edition these buttons neither play nor carry.
    if constexpr (GxGlobal::isMidiEdition)
        return;

    if (e.position.x < 2.5f * (float) getHeight())
    {
        samplePlayer.play (file);
        playing = true;
        repaint();
    }
}

void GxPresetList::PresetItem::PresetComponent::SampleButton::mouseDrag (const juce::MouseEvent& e)
{
    // A button without a file has nothing to carry; the lanes would refuse the empty path anyway.
    if (GxGlobal::isMidiEdition || playing || dragStarted || file == juce::File())
        return;

    const auto w = getWidth(), h = getHeight();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
        g.setFont (GxFonts::bold (0.27f * (float) h, 0.1f));
        g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
        auto name = file.getFileNameWithoutExtension();
        if (name.length() > 51)
            name = name.substring (0, 49) + "..";
        const auto x = (int) (1.2f * (float) h);
        g.drawFittedText (name, x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * h), h,
                          juce::Justification::centredLeft, 1);
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        const auto offset = -e.getPosition();
        container->startDragging ("sf" + file.getFullPathName(), this, juce::ScaledImage (image), false, &offset);
    }
    dragStarted = true;
}

void GxPresetList::PresetItem::PresetComponent::SampleButton::mouseUp (const juce::MouseEvent&)
{
    if constexpr (GxGlobal::isMidiEdition)
        return;

    samplePlayer.stopAudition();
    playing = dragStarted = false;
    repaint();
}

void GxPresetList::PresetItem::PresetComponent::SampleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto name = file.getFileNameWithoutExtension();
    if (name.length() > 29)
        name = name.substring (0, 28) + "..";

    const auto a = juce::jmax (0.0f, w - 1.5f * h);
    const auto s = juce::jmin (a, h);
    if (auto* icon = GxImages::get (playing ? "playactive_svg" : "playinactive_svg"))
        icon->drawWithin (g, { 1.7f * h, 0.2f * h, juce::jmax (0.0f, s - 0.4f * h), 0.6f * h },
                          juce::RectanglePlacement::centred, GxGlobal::isMidiEdition ? 0.5f : 1.0f);

    g.setColour (name.isNotEmpty() && playing ? GxColours::libraryLoadedPreset : GxColours::inactiveText);
    g.setFont (GxFonts::bold ((name.isNotEmpty() ? 0.37f : 0.25f) * h, 0.1f));
    g.drawText (name.isEmpty() ? juce::String ("---") : name,
                juce::Rectangle<float> (1.7f * h + s, 0.0f, juce::jmax (0.0f, a - s - 0.2f * h), h),
                juce::Justification::centredLeft, true);
}

//==============================================================================
GxPresetList::PresetItem::PresetComponent::PresetComponent (PresetItem* itemToShow)
    : item (itemToShow), presetManager (*item->list.presetManager), popupController (*item->list.popupController)
{
    buildTopStrip();
    buildOpenPart();

    item->onOpennessChanged = [safe = juce::Component::SafePointer<PresetComponent> (this)] (bool isOpen)
    {
        if (safe != nullptr)
            safe->expandButton.setToggleState (isOpen, juce::dontSendNotification);
    };
    presetManager.addListener (this);
}

GxPresetList::PresetItem::PresetComponent::~PresetComponent()
{
    presetManager.removeListener (this);
    // The item outlives its rows; a handler left behind would reach this one after it is gone.
    item->onOpennessChanged = nullptr;
}

void GxPresetList::PresetItem::PresetComponent::buildTopStrip()
{
    auto& list = item->list;

    setImages (previewButton, "playinactive_svg", nullptr, "playactive_svg");
    previewButton.setTriggeredOnMouseDown (true);
    previewButton.imageMarginPercent = 25;
    previewButton.setToggleState (presetManager.previewedPreset == item->identifier, juce::dontSendNotification);
    previewButton.onClick = [this]
    {
        selectAlone();
        presetManager.previewPreset (presetManager.previewedPreset == item->identifier ? juce::String()
                                                                                       : item->identifier);
    };
    addChildComponent (previewButton);
    previewButton.setVisible (! item->isLoaded);

    if (! item->isFactory)
    {
        nameEditor = std::make_unique<juce::TextEditor>();
        nameEditor->setColour (juce::TextEditor::textColourId, GxColours::whiteText);
        nameEditor->setColour (juce::TextEditor::backgroundColourId, GxColours::controllerBackground);
        nameEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        nameEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        nameEditor->setColour (juce::TextEditor::highlightColourId, GxColours::inactiveText);
        nameEditor->setColour (juce::CaretComponent::caretColourId, GxColours::whiteText);
        nameEditor->setJustification (juce::Justification::centredLeft);
        nameEditor->setInputFilter (new GxFileNameFilter (GxFileNameFilter::nameCharacters), true);
        nameEditor->onReturnKey = [this] { commitRename(); };
        nameEditor->onEscapeKey = [this]
        {
            nameEditor->setVisible (false);
            nameEditor->setText (GxPresetManager::getPresetName (item->identifier), true);
        };
        nameEditor->onFocusLost = [this]
        {
            if (nameEditor->isVisible())
                commitRename();
        };
        addChildComponent (*nameEditor);
    }

    fastPresetCombo.addItem ("-", 1);
    for (int slot = 1; slot <= GxPresetManager::numFastPresets; ++slot)
        fastPresetCombo.addItem (juce::String (slot), slot + 1);
    fastPresetCombo.setLookAndFeel (&list.fastPresetComboLAF);
    fastPresetCombo.setSelectedId (presetManager.getAssignedFastPresetForPreset (item->identifier) + 2,
                                   juce::dontSendNotification);
    fastPresetCombo.onChange = [this]
    {
        presetManager.setAssignedFastPresetForPreset (item->identifier,
                                                      (juce::int8) (fastPresetCombo.getSelectedId() - 2));
    };
    addAndMakeVisible (fastPresetCombo);

    if (! item->isFactory)
    {
        renameButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        setImages (*renameButton, "editinactive_svg", "editactive_svg");
        renameButton->imageMarginPercent = 35;
        renameButton->onClick = [this] { startRename(); };
        addAndMakeVisible (*renameButton);
    }

    setImages (favoriteButton, "loveinactive_svg", nullptr, "loveactive_svg");
    favoriteButton.setClickingTogglesState (true);
    favoriteButton.setToggleState (item->isFavorite, juce::dontSendNotification);
    favoriteButton.onClick = [this]
    {
        selectAlone();
        item->isFavorite = favoriteButton.getToggleState();
        // May rebuild the list and delete this row: nothing of it is used afterwards.
        presetManager.setFavorite (item->identifier, item->isFavorite);
    };
    addAndMakeVisible (favoriteButton);

    setImages (smartButton, "smartpresetinactive_svg", nullptr, "smartpresetactive_svg");
    smartButton.setClickingTogglesState (true);
    smartButton.setToggleState (item->isSmart, juce::dontSendNotification);
    smartButton.onClick = [this]
    {
        selectAlone();
        item->isSmart = smartButton.getToggleState();
        presetManager.setSmart (item->identifier, item->isSmart);
    };
    addAndMakeVisible (smartButton);

    setImages (expandButton, "arrowdown_svg", nullptr, "arrowup_svg");
    expandButton.setClickingTogglesState (true);
    expandButton.setTriggeredOnMouseDown (true);
    expandButton.imageMarginPercent = 40;
    expandButton.setToggleState (item->isOpen(), juce::dontSendNotification);
    expandButton.onClick = [this]
    {
        selectAlone();
        item->setOpen (expandButton.getToggleState());
    };
    addAndMakeVisible (expandButton);
}

void GxPresetList::PresetItem::PresetComponent::buildOpenPart()
{
    auto& list = item->list;

    for (auto& combo : tagCombos)
    {
        for (int i = 0; i < GxLook::presetTags.size(); ++i)
            combo.addItem (GxLook::presetTags[i], i + 1);
        combo.setLookAndFeel (&list.presetTagComboLAF);
        combo.setColour (juce::ComboBox::textColourId, GxColours::inactiveText);
        combo.setWantsKeyboardFocus (false);
        combo.setEnabled (! item->isFactory);
        combo.onChange = [this] { changeTags(); };
        addAndMakeVisible (combo);
    }

    for (auto* button : { &loadSoundsButton, &loadPatternButton })
    {
        button->setLookAndFeel (&list.plainButtonLAF);
        addAndMakeVisible (*button);
    }
    if constexpr (GxGlobal::isMidiEdition)
        GxInert::dim (loadSoundsButton);
    loadSoundsButton.onClick = [this]
    { item->list.loadPresetAsOneStep (item->identifier, GxPresetManager::LoadingMode::samplesOnly); };
    loadPatternButton.onClick = [this]
    { item->list.loadPresetAsOneStep (item->identifier, GxPresetManager::LoadingMode::keepSamples); };

    if (! item->isFactory)
    {
        deleteButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        setImages (*deleteButton, "eraseinactive_svg", "eraseactive_svg");
        deleteButton->setLookAndFeel (&list.plainButtonLAF);
        deleteButton->imageMarginPercent = 25;
        deleteButton->onClick = [this] { askToDelete(); };
        addAndMakeVisible (*deleteButton);
    }

    for (auto& button : sampleButtons)
    {
        button = std::make_unique<SampleButton> (list.manager.samplePlayer);
        addAndMakeVisible (*button);
        if constexpr (GxGlobal::isMidiEdition)
            GxInert::dim (*button);
    }
}

//==============================================================================
void GxPresetList::PresetItem::PresetComponent::selectAlone()
{
    item->setSelected (true, true);
}

void GxPresetList::PresetItem::PresetComponent::startRename()
{
    selectAlone();
    nameEditor->setText (GxPresetManager::getPresetName (item->identifier), true);
    nameEditor->setVisible (true);
    nameEditor->toFront (true);
    nameEditor->grabKeyboardFocus();
    nameEditor->selectAll();
}

void GxPresetList::PresetItem::PresetComponent::commitRename()
{
    if (nameEditor == nullptr)
        return;

    nameEditor->setVisible (false);
    const auto name = GxFileNameFilter::toPlainName (nameEditor->getText());
    const auto oldIdentifier = item->identifier;

    // A blank or unusable name keeps the old one rather than making a file without a name.
    if (name.isEmpty() || "U" + name == oldIdentifier)
    {
        nameEditor->setText (GxPresetManager::getPresetName (oldIdentifier), false);
        return;
    }

    presetManager.renamePreset (oldIdentifier, "U" + name);
    if (presetManager.userPresets.count ("U" + name) == 0 || presetManager.userPresets.count (oldIdentifier) > 0)
    {
        nameEditor->setText (GxPresetManager::getPresetName (oldIdentifier), false);
        return;
    }

    auto& list = item->list;
    item->identifier = "U" + name;
    list.forgetTags();
    if (list.filter.searchText.isNotEmpty())
    {
        list.updateContent (true);
        return;
    }

    PresetComparator comparator;
    list.getRootItem()->sortSubItems (comparator);
    list.restoreOpennessState (list.opennessState, false);
    list.scrollToKeepItemVisible (item);
}

void GxPresetList::PresetItem::PresetComponent::changeTags()
{
    GxPresetManager::Tags tags {};
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = (juce::uint8) juce::jmax (0, tagCombos[i].getSelectedItemIndex()); // no choice means no tag

    auto& list = item->list;
    presetManager.setTagsForPreset (item->identifier, tags);
    list.forgetTags();
    if (list.filter.tag != 0)
        list.updateContent (true);
}

void GxPresetList::PresetItem::PresetComponent::askToDelete()
{
    item->list.askToDeletePreset (item->identifier);
}

//==============================================================================
void GxPresetList::PresetItem::PresetComponent::loadedPresetChanged (const juce::String& identifier)
{
    item->isLoaded = identifier == item->identifier;
    previewButton.setVisible (! item->isLoaded);
    repaint();
}

void GxPresetList::PresetItem::PresetComponent::previewedPresetChanged (const juce::String& identifier)
{
    item->isPreviewed = identifier == item->identifier;
    previewButton.setToggleState (item->isPreviewed, juce::dontSendNotification);
}

void GxPresetList::PresetItem::PresetComponent::preloadedPresetUpdated (const juce::String& identifier)
{
    if (identifier != item->identifier)
        return;

    for (auto track : GxGlobal::allTracks)
    {
        const auto& path = presetManager.preloadedSamples[track];
        auto& button = *sampleButtons[track];
        button.file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        button.setTooltip (path);
        button.repaint();
    }

    for (size_t i = 0; i < tagCombos.size(); ++i)
        tagCombos[i].setSelectedId (presetManager.preloadedTags[i] + 1, juce::dontSendNotification);
}

void GxPresetList::PresetItem::PresetComponent::assignedFastPresetChanged (const juce::String& identifier, int slot)
{
    if (identifier == item->identifier)
        fastPresetCombo.setSelectedId (slot + 2, juce::dontSendNotification);
}

//==============================================================================
float GxPresetList::PresetItem::PresetComponent::closedHeight() const
{
    return (float) item->list.rowReferenceHeight * (float) item->closedHeightPercent / 100.0f;
}

juce::String GxPresetList::PresetItem::PresetComponent::label() const
{
    return rowLabel (item->identifier);
}

void GxPresetList::PresetItem::PresetComponent::paint (juce::Graphics& g)
{
    if (item->isSelected())
        g.fillAll (GxColours::librarySelectedItem);

    const auto m = closedHeight();
    const auto width = item->list.getWidth();
    g.setColour (item->isLoaded       ? GxColours::libraryLoadedPreset
                 : item->isSelected() ? GxColours::whiteText
                                      : GxColours::inactiveText);
    g.setFont (GxFonts::bold (0.27f * m, 0.1f));
    const auto x = (int) (1.2f * m);
    g.drawFittedText (label(), x, 0, juce::jmax (0, juce::jmax (0, width - x) - (int) (2.0f * m)), (int) m,
                      juce::Justification::centredLeft, 1);
}

void GxPresetList::PresetItem::PresetComponent::resized()
{
    const auto W = getWidth();
    const auto R = item->list.rowReferenceHeight;
    const auto m = R * item->closedHeightPercent / 100;
    const auto t = juce::jmin (getHeight(), m);
    auto scrollBar = 0;
    if (auto* viewport = item->list.getViewport())
        scrollBar = viewport->getScrollBarThickness();
    const auto w0 = juce::jmax (0, W - scrollBar);
    const auto p = juce::jmin (w0, (int) (1.2 * m));
    const auto i = (int) (0.7 * m);
    const auto d = (int) (0.3 * m);

    previewButton.setBounds (0, 0, p, t);
    auto r = w0 - p;
    auto place = [&] (juce::Component* c)
    {
        const auto w = juce::jmin (r, i);
        if (c != nullptr)
            c->setBounds (p + r - w, 0, w, t);
        r -= w;
    };
    place (&expandButton);
    place (&smartButton);
    place (&favoriteButton);
    place (renameButton.get());
    const auto f = juce::jmin (r, (int) (0.1 * W));
    fastPresetCombo.setBounds (p + r - f, d, f, juce::jmax (0, t - 2 * d));
    if (nameEditor != nullptr)
    {
        nameEditor->setBounds (p, d, juce::jmax (0, r - f - (int) (0.02 * W)), juce::jmax (0, t - 2 * d));
        nameEditor->applyFontToAllText (GxFonts::bold (0.27f * (float) m, 0.1f));
    }

    const auto E = R * (item->openHeightPercent - item->closedHeightPercent) / 100;
    const auto g = juce::jmin (E, i);
    const auto q = (int) (0.15 * m);
    const auto inner = juce::jmax (0, W - 2 * d);
    const auto w = (int) (0.32 * inner);
    const auto l = juce::jmin (E - g, (int) (0.8 * m));
    const auto A = juce::jmax (0, E - g - l);

    const auto w1 = juce::jmin (inner, w);
    const auto w3 = juce::jmin (inner - w1, w);
    const auto tagHeight = juce::jmax (0, g - 2 * q);
    tagCombos[0].setBounds (d, m + q, w1, tagHeight);
    tagCombos[2].setBounds (d + inner - w3, m + q, w3, tagHeight);
    tagCombos[1].setBounds (d + w1 + (inner - w1 - w3 - w) / 2, m + q, w, tagHeight);

    const auto loadY = m + g + q;
    if (deleteButton != nullptr)
    {
        loadPatternButton.setBounds (tagCombos[0].getBounds().withY (loadY));
        loadSoundsButton.setBounds (tagCombos[1].getBounds().withY (loadY));
        deleteButton->setBounds (tagCombos[2].getBounds().withY (loadY));
    }
    else
    {
        const auto centre = tagCombos[1].getX() + tagCombos[1].getWidth() / 2;
        const auto gap = (int) (0.01 * W);
        loadPatternButton.setBounds (d, loadY, juce::jmax (0, centre - d - gap), tagHeight);
        loadSoundsButton.setBounds (centre + gap, loadY, juce::jmax (0, tagCombos[2].getRight() - centre - gap),
                                    tagHeight);
    }

    auto y = m + g + l;
    const auto buttonHeight = (int) (0.125 * A - 0.005 * A);
    for (auto& button : sampleButtons)
    {
        const auto h = juce::jmax (0, juce::jmin (m + g + l + A - y, buttonHeight));
        button->setBounds (-(int) (0.0713 * W), y, W, h);
        y += h;
    }
}

//==============================================================================
void GxPresetList::PresetItem::PresetComponent::mouseDown (const juce::MouseEvent& e)
{
    auto& list = item->list;
    const auto isPrimary = e.source.getIndex() == 0;
    const auto extends = e.mods.isShiftDown() && list.getNumSelectedItems() > 0;

    if (isPrimary && ! extends)
        selectAlone();

    ++pressCount;
    if (pressCount >= 2)
    {
        if (list.dragScroller != nullptr)
            list.dragScroller->arm();
        dragStarted = true;
        return;
    }

    if (! extends)
        return;

    auto* root = list.getRootItem();
    auto* firstSelected = list.getSelectedItem (0);
    const auto first = firstSelected != nullptr ? firstSelected->getIndexInParent() : -1;
    const auto self = item->getIndexInParent();
    if (first < 0 || first == self)
        return;

    const auto stepDirection = self > first ? 1 : -1;
    for (auto i = first + stepDirection;; i += stepDirection)
    {
        root->getSubItem (i)->setSelected (true, false);
        if (i == self)
            break;
    }
}

void GxPresetList::PresetItem::PresetComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || pressCount != 1 || dragStarted)
        return;

    if (juce::roundToInt (e.getDistanceFromDragStart()) <= item->list.getWidth() * 10 / 100)
        return;

    startPresetDrag (e);
}

void GxPresetList::PresetItem::PresetComponent::startPresetDrag (const juce::MouseEvent& e)
{
    auto& list = item->list;
    const auto m = closedHeight();
    const auto identifiers = list.getSelectedIdentifiers();
    const auto width = juce::jmax (0, juce::jmax (0, list.getWidth() - (int) (1.2f * m)) - (int) (2.0f * m));
    const auto height = (int) ((float) identifiers.size() * m);

    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Array<juce::var> description;
    {
        juce::Graphics g (image);
        g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
        g.setFont (GxFonts::bold (0.27f * m, 0.1f));
        g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
        auto y = 0;
        for (const auto& identifier : identifiers)
        {
            const auto lineHeight = juce::jmin ((int) m, height - y);
            g.drawFittedText (rowLabel (identifier), (int) (1.2f * m), y, width, lineHeight,
                              juce::Justification::centredLeft, 1);
            y += lineHeight;
            description.add ("p" + identifier);
        }
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        const auto offset = -e.getPosition();
        container->startDragging (description, this, juce::ScaledImage (image), false, &offset);
    }
    dragStarted = true;
}

void GxPresetList::PresetItem::PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;

    // The list may be rebuilt below, deleting this row: the gesture is reset first.
    const auto wasDragging = pressCount == 1 && dragStarted;
    pressCount = 0;
    dragStarted = false;
    if (wasDragging)
        releaseDrag (e);
}

void GxPresetList::PresetItem::PresetComponent::releaseDrag (const juce::MouseEvent& e)
{
    auto& list = item->list;
    const auto screen = e.getScreenPosition();
    auto* under = componentUnder (screen);
    if (under == nullptr || list.getScreenBounds().contains (screen))
        return;

    const auto id = under->getComponentID();
    const auto packIndex = (int) presetManager.browserPackIndex;
    if (id == "pack" || id.startsWith ("sL") || presetManager.browserFolder != GxPresetManager::FolderId::pack
        || ! juce::isPositiveAndBelow (packIndex, (int) presetManager.packs.size()))
        return;

    auto& presets = presetManager.packs[(size_t) packIndex]->presets;
    for (const auto& identifier : list.getSelectedIdentifiers())
        presets.erase (identifier);
    presetManager.saveContent();
    list.updateContent (false);
}

void GxPresetList::PresetItem::PresetComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto& list = item->list;
    list.loadPresetAsOneStep (item->identifier, GxPresetManager::LoadingMode::full);
    if (list.onPresetDoubleClicked)
        list.onPresetDoubleClicked();
}
