/*
 * Builds the top bar's children, lays them out in shares of the bar's size and passes undo, redo
 * and collapse clicks to the manager. The instruction label is driven by the MIDI learn manager: a
 * reported state becomes a text, a changed text calls infoTextChanged, and that starts the fade.
 * Layout uses the children without null checks, so they must all exist before the header gets its
 * first size.
 */
#include "gui/sequencer/GxHeaderPanel.h"

#include "core/GxColours.h"
#include "core/GxToolTips.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
using AssignState = GxMidiLearnManager::MidiLearnAssignedState;

// Percentages with a fractional part that would round differently in single precision at some widths.
int precisePercentOf (int length, double percent) noexcept
{
    // The factor 0.01f stays slightly below one hundredth when widened to double, and the cast
    // cuts off the fraction. A share that should be whole therefore comes out one lower: 22.2
    // percent of 1000 gives 221, not 222. Changing the factor to 0.01 would shift the layout by a
    // pixel at such widths.
    return (int) ((double) length * percent * (double) 0.01f);
}

constexpr int fadeMilliseconds = 300;

// A DrawableButton fills its background with this colour while toggled on; transparent leaves the
// picture alone to show the state.
std::unique_ptr<juce::DrawableButton> makeImageButton (const juce::String& name)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    return button;
}
} // namespace

//==============================================================================
void GxHeaderPanel::InfoLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Everything scales with the label's height: at 60 pixels the corner radius is 6 and the font
    // height 21. Text too long for the box ends in an ellipsis.
    const auto bounds = label.getLocalBounds().toFloat();
    const auto h = (float) label.getHeight();

    g.setColour (GxColours::orangeControl);
    g.fillRoundedRectangle (bounds, h * 10.0f * 0.01f);

    g.setFont (GxFonts::nexaBold (h * 35.0f * 0.01f, 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
GxHeaderPanel::GxHeaderPanel (GxManager& managerToUse, GxPresetList* presetList) : manager (managerToUse)
{
    // Opaque promises JUCE that paint covers the whole area, so the fill in paint must stay.
    setOpaque (true);

    transport = std::make_unique<GxTransportComponent> (manager);
    addAndMakeVisible (*transport);

    buildEditButtons();
    buildPanelButtons();

    presetController = std::make_unique<GxPresetController> (manager, presetList);
    addAndMakeVisible (*presetController);

    infoLabel = std::make_unique<juce::Label>();
    // Has to be in place before the first state is shown below, because the fade starts from this
    // callback.
    infoLabel->onTextChange = [this] { infoTextChanged(); };
    infoLabel->setLookAndFeel (&infoLabelLook);
    // Added without being made visible, since the fade-in does that, and added last so that it
    // lies over the other children.
    addChildComponent (*infoLabel);

    // Shows the instruction at once if learn mode is already on when the header is built. With
    // learn mode off the empty text equals the label's own and nothing fades.
    showAssingStateChanged (manager.midiLearnManager.assignState);
    manager.midiLearnManager.addListener (this);
}

void GxHeaderPanel::buildEditButtons()
{
    auto& images = GxImages::images();

    undoButton = makeImageButton ("undo");
    undoButton->addListener (this);
    // The first picture is the resting one and the third is shown while the button is pressed.
    undoButton->setImages (images.undoOff.get(), nullptr, images.undoOn.get());
    addAndMakeVisible (*undoButton);
    undoButton->setTooltip (GxToolTips::undo);

    redoButton = makeImageButton ("redo");
    redoButton->addListener (this);
    redoButton->setImages (images.redoOff.get(), nullptr, images.redoOn.get());
    addAndMakeVisible (*redoButton);

    // commandModifier is Cmd on macOS and Ctrl elsewhere. A shortcut triggers the button itself,
    // so keys and mouse take the same path through buttonClicked.
    undoButton->addShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    redoButton->addShortcut (
        juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));

    collapseButton = makeImageButton ("collapse");
    collapseButton->setImages (images.collapseInactive.get(), nullptr, images.collapseActive.get());
    collapseButton->setLookAndFeel (&collapseLook);
    collapseButton->addListener (this);
    collapseButton->setTooltip (GxToolTips::collapse);
    addAndMakeVisible (*collapseButton);
}

void GxHeaderPanel::buildPanelButtons()
{
    auto& images = GxImages::images();

    // The click handler looks up infoButton only when it runs, so it does not matter that this
    // button is built further down. The same picture is given for the toggled state.
    logoButton = makeImageButton ("logo");
    logoButton->setImages (images.logo.get(), nullptr, nullptr, nullptr, images.logo.get());
    // Asynchronous, so the editor sees an ordinary click of the information button.
    logoButton->onClick = [this] { infoButton->triggerClick(); };
    addAndMakeVisible (*logoButton);

    settingsButton = makeImageButton ("settings");
    // The fifth picture is the one for the toggled-on state.
    settingsButton->setImages (images.settings.get(), nullptr, nullptr, nullptr, images.settingsDown.get());
    settingsButton->setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (*settingsButton);

    learnButton = std::make_unique<GxDrawableButton> ("learn", juce::DrawableButton::ImageFitted);
    learnButton->setImages (GxImages::get ("midilearn_svg"), nullptr, nullptr, nullptr,
                            GxImages::get ("midilearnClicked_svg"));
    learnButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    learnButton->imageMarginPercent = 19;
    addAndMakeVisible (*learnButton);

    infoButton = std::make_unique<GxDrawableButton> ("info", juce::DrawableButton::ImageFitted);
    infoButton->setImages (GxImages::get ("info_svg"), nullptr, nullptr, nullptr, GxImages::get ("infoactive_svg"));
    infoButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    infoButton->imageMarginPercent = 19;
    addAndMakeVisible (*infoButton);
}

GxHeaderPanel::~GxHeaderPanel()
{
    // Done first, so no state report reaches a header that is being taken apart.
    manager.midiLearnManager.removeListener (this);

    // A fade still running would otherwise touch the label after it is gone.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (infoLabel.get(), false);
    // Both looks are declared ahead of the components that use them and so outlive them. If those
    // members were reordered, the components would depend on these two lines.
    infoLabel->setLookAndFeel (nullptr);
    collapseButton->setLookAndFeel (nullptr);
}

//==============================================================================
void GxHeaderPanel::paint (juce::Graphics& g)
{
    g.fillAll (GxColours::headerBackground);
}

void GxHeaderPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto mx = GxLookMetrics::percentOf (w, 3.0f);
    const auto my = GxLookMetrics::percentOf (h, 10.0f);
    const auto innerWidth = std::max (0, w - 2 * mx);
    const auto innerHeight = std::max (0, h - 2 * my);

    transport->setBounds (GxLookMetrics::percentOf (w, 22.0f), my, GxLookMetrics::percentOf (w, 15.0f),
                          std::max (0, GxLookMetrics::percentOf (h, 90.0f)));

    // Centred in the inner area, then moved right to leave the undo pair room on its right.
    const auto presetWidth = precisePercentOf (w, 22.2);
    const auto presetHeight = precisePercentOf (h, 47.1);
    presetController->setBounds (mx + precisePercentOf (w, 3.6) + (innerWidth - presetWidth) / 2,
                                 my + (innerHeight - presetHeight) / 2, presetWidth, presetHeight);

    const auto logoHeight = GxLookMetrics::percentOf (h, 90.0f);
    logoButton->setBounds (GxLookMetrics::percentOf (w, 0.9f),
                           (h - logoHeight) / 2 + GxLookMetrics::percentOf (h, 2.0f),
                           GxLookMetrics::percentOf (w, 15.5f), logoHeight);
    logoButton->setEdgeIndent (GxLookMetrics::percentOf (h, 6.0f));

    const auto a = GxLookMetrics::percentOf (h, 15.0f);
    const auto b = GxLookMetrics::percentOf (h, 6.0f);
    // The strip is inset from the inner area by a + b at the top and the bottom, which leaves
    // roughly 100 - 2 * (10 + 15 + 6) = 38 percent of the height. It is the side of the square
    // buttons and the height of undo and redo.
    const auto stripHeight = std::max (0, innerHeight - 2 * a - 2 * b);
    const auto stripTop = my + a + b;
    const auto gap = GxLookMetrics::percentOf (w, 2.0f);

    // Square buttons from the right end of the inner area leftwards; at very small heights they shrink to nothing.
    auto right = mx + innerWidth;
    auto widthLeft = innerWidth;
    // The list runs from right to left. The casts give its elements one type, which the braced
    // list needs.
    for (auto* button : { collapseButton.get(), (juce::DrawableButton*) infoButton.get(), settingsButton.get(),
                          (juce::DrawableButton*) learnButton.get() })
    {
        // A button never gets wider than the room left, so in a narrow bar the last ones shrink
        // first. With a side of 40, a gap of 20 and the inner area ending at 970, the right edges
        // fall at 970, 910, 850 and 790.
        const auto side = std::max (0, std::min (widthLeft, stripHeight));
        button->setBounds (right - side, stripTop, side, side);
        right -= side + gap;
        widthLeft = std::max (0, widthLeft - side - gap);
    }

    collapseButton->setEdgeIndent (GxLookMetrics::percentOf (h, 10.0f));
    settingsButton->setEdgeIndent (precisePercentOf (h, 8.6));
    learnButton->setEdgeIndent (GxLookMetrics::percentOf (h, 10.0f));

    const auto undoWidth = GxLookMetrics::percentOf (w, 4.0f);
    undoButton->setBounds (precisePercentOf (w, 68.4), stripTop, undoWidth, stripHeight);
    redoButton->setBounds (precisePercentOf (w, 71.5), stripTop, undoWidth, stripHeight);
    undoButton->setEdgeIndent (GxLookMetrics::percentOf (h, 25.0f));
    redoButton->setEdgeIndent (GxLookMetrics::percentOf (h, 25.0f));

    // Starts at the transport's left edge and leaves the same share free on the right, about 56
    // percent of the width. While shown it lies over the transport, the preset controller and the
    // undo pair.
    const auto labelX = GxLookMetrics::percentOf (w, 22.0f);
    const auto labelY = GxLookMetrics::percentOf (h, 19.0f);
    infoLabel->setBounds (labelX, labelY, std::max (0, w - 2 * labelX), std::max (0, h - 2 * labelY));
}

//==============================================================================
void GxHeaderPanel::buttonClicked (juce::Button* button)
{
    if (button == undoButton.get())
        manager.actionManager.undo();
    else if (button == redoButton.get())
        manager.actionManager.redo();
    else if (button == collapseButton.get())
        manager.setCollapsed();
}

void GxHeaderPanel::showAssingStateChanged (GxMidiLearnManager::MidiLearnAssignedState state)
{
    juce::String text;

    // Whether learn mode is on is read from the manager, not from the argument, so the manager
    // must update isActive before it reports. When it is off the text stays empty whatever the
    // state, and the label fades out.
    if (manager.midiLearnManager.isActive.load())
    {
        switch (state)
        {
            case AssignState::SelectControl:
                text = "Click a control to activate it for midi learn mode.";
                break;
            case AssignState::AwaitControlChange:
                text = "Move a slider/knob on your midi controller to associate it.";
                break;
            case AssignState::AwaitNote:
                text = "Press a key on your midi controller to associate it.";
                break;
            // A state without an instruction of its own leaves the current text standing.
            default:
                return;
        }
    }

    // The label reports only a text that differs, so a repeated state never restarts a fade.
    infoLabel->setText (text, juce::sendNotificationSync);
}

// Runs inside setText, because the notification is synchronous. The text is already empty when a
// fade-out starts, so only the orange box fades. Between two instructions fadeIn finds a fully
// visible label and leaves it alone.
void GxHeaderPanel::infoTextChanged()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (infoLabel->getText().isNotEmpty())
        animator.fadeIn (infoLabel.get(), fadeMilliseconds);
    else
        animator.fadeOut (infoLabel.get(), fadeMilliseconds);
}
