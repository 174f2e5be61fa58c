/*
 * Keeps the name button in step with the preset manager, and lays out and paints the strip around
 * it. The constructor fills in the name once; after that the manager's callbacks set the text and
 * the deleted mark separately, so either can change without the other. Painting asks getShownText,
 * which joins the two and shortens a marked name to fit between the arrows. Arrow clicks go to the
 * preset list and a Load click goes through the name button, while Save is left to outside
 * listeners.
 */
#include "gui/sequencer/GxPresetController.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/browser/GxPresetList.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
constexpr int longestWholeIdentifier = 21;
constexpr int shortenedNameLength = 19;
// How far the name may be narrowed to fit, as the framework narrows fitted text by default.
constexpr float narrowestTextScale = 0.7f;
} // namespace

//==============================================================================
GxPresetController::PresetButton::PresetButton (GxPresetManager& presetManagerToUse)
    : presetManager (presetManagerToUse)
{
    presetManager.addListener (this);
    showWhetherListed();
}

GxPresetController::PresetButton::~PresetButton()
{
    presetManager.removeListener (this);
}

void GxPresetController::PresetButton::setPresetName (const juce::String& identifier)
{
    // An identifier of 21 characters shows all 20 after the prefix, while one of 22 shows 19 of
    // them and two dots, so its last two are dropped. An empty identifier gives an empty text.
    const auto name = identifier.length() > longestWholeIdentifier
                          ? identifier.substring (1, 1 + shortenedNameLength) + ".."
                          : identifier.substring (1);

    if (name != getButtonText())
        setButtonText (name);
}

void GxPresetController::PresetButton::loadedPresetChanged (const juce::String& identifier)
{
    setPresetName (identifier);
    // Checked apart from the name: if the old and the new preset are both deleted, the mark stays
    // as it is and the new text alone brings the repaint.
    showWhetherListed();
}

void GxPresetController::PresetButton::presetsFolderChanged()
{
    showWhetherListed();
}

void GxPresetController::PresetButton::libraryReread()
{
    showWhetherListed();
}

void GxPresetController::PresetButton::showWhetherListed()
{
    const auto marked = presetManager.isLoadedPresetDeleted();
    if (marked == markedDeleted)
        return;

    markedDeleted = marked;
    setTooltip (marked ? "This preset is no longer in the library: Save keeps what plays" : juce::String());
    repaint();
}

// With a controller height of 100, resized expands the name button by 7 on each side to a height
// of 114, and an arrow 90 wide ends 97 from the button's edge: 97 / 114 is about 0.85.
juce::Rectangle<int> GxPresetController::PresetButton::markedTextArea() const
{
    // Between the arrows, which lie over both ends of the pill: each reaches in about 0.85 of the height, from the
    // controller's proportions of arrow to pill.
    return getLocalBounds().reduced ((int) (0.85f * (float) getHeight()), 0);
}

juce::Font GxPresetController::PresetButton::nameFont() const
{
    return GxFonts::bold ((float) getHeight() * 36.0f * 0.01f, 0.1f);
}

juce::String GxPresetController::PresetButton::getShownText() const
{
    if (! markedDeleted)
        return getButtonText();

    // The painting may narrow the text to fit; the mark must stay whole, so the name gives way.
    const auto font = nameFont();
    // Text can be narrowed to 0.7 of its width, so an area of 210 pixels has room for text
    // measuring 300.
    const auto room = (float) markedTextArea().getWidth() / narrowestTextScale;
    const juce::String mark (deletedMark);
    auto name = getButtonText();
    if (font.getStringWidthFloat (name + mark) <= room)
        return name + mark;

    // A long name already ends in the shortening dots: they are added once.
    if (name.endsWith (".."))
        name = name.dropLastCharacters (2);

    // If not even one character fits, the loop ends with an empty name, and the dots and the mark
    // remain. The trimming below keeps a space from standing before the dots.
    while (name.isNotEmpty() && font.getStringWidthFloat (name + ".." + mark) > room)
        name = name.dropLastCharacters (1);
    return name.trimEnd() + ".." + mark;
}

void GxPresetController::PresetButton::previewedPresetChanged (const juce::String&)
{
    repaint();
}

void GxPresetController::PresetButton::paintButton (juce::Graphics& g, bool, bool isDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = h * 12.0f * 0.01f;
    const auto pillHeight = std::max (0.0f, h - 2.0f * m);

    g.setColour (GxColours::controllerInactive);
    g.fillRoundedRectangle (m, m, std::max (0.0f, w - 2.0f * m), pillHeight, pillHeight / 2.0f);

    g.setColour (isDown ? GxColours::sampleEditorText : GxColours::whiteText);
    g.setFont (nameFont());
    // A marked name is kept between the arrows, since the mark at its end could otherwise lie
    // under the next arrow; an unmarked one may use the whole button.
    g.drawFittedText (getShownText(), markedDeleted ? markedTextArea() : getLocalBounds(), juce::Justification::centred,
                      1, narrowestTextScale);
}

//==============================================================================
GxPresetController::GxPresetController (GxManager& managerToUse, GxPresetList* presetListToUse)
    : presetManager (managerToUse.getPresetManager()), presetList (presetListToUse)
{
    presetNameButton = std::make_unique<PresetButton> (presetManager);
    presetNameButton->setClickingTogglesState (true);
    presetNameButton->setPresetName (presetManager.loadedPreset);
    // Added before the arrows, which overlap both its ends, so that they lie on top and get the
    // clicks there.
    addAndMakeVisible (*presetNameButton);

    auto& images = GxImages::images();

    previousButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    previousButton->setImages (images.decArrowInactive.get(), nullptr, images.decArrowActive.get());
    previousButton->onClick = [this] { step (-1); };
    addAndMakeVisible (*previousButton);

    nextButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    nextButton->setImages (images.incArrowInactive.get(), nullptr, images.incArrowActive.get());
    nextButton->onClick = [this] { step (1); };
    addAndMakeVisible (*nextButton);

    previousButton->imageMarginPercent = 34;
    nextButton->imageMarginPercent = 34;

    loadButton = std::make_unique<juce::TextButton> ("Load");
    loadButton->setLookAndFeel (&buttonLook);
    // Asynchronous, so the editor opens the browser exactly as for a click on the name.
    loadButton->onClick = [this]
    {
        // A click would toggle a lit name button off, so none is sent while it is on.
        if (! presetNameButton->getToggleState())
            presetNameButton->triggerClick();
    };
    addAndMakeVisible (*loadButton);

    saveButton = std::make_unique<juce::TextButton> ("Save");
    saveButton->setLookAndFeel (&buttonLook);
    addAndMakeVisible (*saveButton);
}

GxPresetController::~GxPresetController()
{
    // The buttons are declared after buttonLook and so are destroyed before it; detaching them
    // here keeps that from depending on the order of declaration.
    saveButton->setLookAndFeel (nullptr);
    loadButton->setLookAndFeel (nullptr);
}

void GxPresetController::step (int direction)
{
    if (presetList != nullptr)
        presetList->loadNextPreset ((juce::int8) direction);
}

//==============================================================================
void GxPresetController::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);
}

void GxPresetController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    auto area = juce::Rectangle<int> (0, 0, std::max (0, w - GxLookMetrics::percentOf (w, 2.0f)), h);
    const auto buttonWidth = GxLookMetrics::percentOf (w, 15.0f);
    // Save is cut off first and so ends up rightmost. At a width of 400 both buttons are about 60
    // wide, starting at 332 and 272, and the name and arrows share what is left, 0 to 264.
    saveButton->setBounds (area.removeFromRight (buttonWidth));
    loadButton->setBounds (area.removeFromRight (buttonWidth));
    area.removeFromRight (GxLookMetrics::percentOf (w, 2.0f));

    // The name's pill reaches a little beyond the controller; its own inset brings it back inside.
    const auto d = (int) ((double) h * 7.7 * (double) 0.01f);
    presetNameButton->setBounds (area.expanded (d));

    const auto arrowWidth = GxLookMetrics::percentOf (h, 90.0f);
    previousButton->setBounds (area.removeFromLeft (arrowWidth));
    nextButton->setBounds (area.removeFromRight (arrowWidth));
}
