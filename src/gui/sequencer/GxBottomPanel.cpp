/*
 * Turns presses on a row of buttons into saves and loads through the preset manager, and mirrors
 * the manager's state back as labels and toggle states. A press on a filled slot starts a timer;
 * whichever comes first, the timer or the release, decides between overwriting and loading, and
 * swallowRelease carries the outcome of a saving press to its release. Identifiers are read from
 * the preset manager when needed, so only the lit slot is remembered here.
 */
#include "gui/sequencer/GxBottomPanel.h"

#include "core/GxToolTips.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"

GxBottomPanel::GxBottomPanel (GxManager& manager) : GxBottomPanel (manager.getPresetManager(), manager.playhead)
{}

GxBottomPanel::GxBottomPanel (GxPresetManager& presetManagerToUse, GxPlayhead& playhead)
    : presetManager (presetManagerToUse)
{
    setWantsKeyboardFocus (false);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto button = std::make_unique<GxPresetButton> (playhead);
        // The panel watches its buttons as a mouse listener, so their presses arrive in its own
        // mouseDown and mouseUp with the button as event component. The destructor has to undo
        // this for each button.
        button->addMouseListener (this, false);
        button->setWantsKeyboardFocus (false);
        button->setComponentID ("fp" + juce::String ((int) i + 1));
        addAndMakeVisible (*button);
        buttons[i] = std::move (button);
    }

    // The listener added below hears only later changes, so a quick preset that is already loaded
    // is lit here.
    if (const auto loaded = presetManager.loadedFastPreset; loaded >= 0 && loaded < (int) buttons.size())
    {
        buttons[(size_t) loaded]->setToggleState (true, juce::dontSendNotification);
        currentSlot = (juce::uint8) loaded;
    }

    refreshSlots();
    presetManager.addListener (this);
}

GxBottomPanel::~GxBottomPanel()
{
    presetManager.removeListener (this);
    for (auto& button : buttons)
        button->removeMouseListener (this);
}

// The "+" is more than a label: the mouse handlers and the button's painting test for it to
// recognise an empty slot. Slot 3 with an empty identifier shows "+"; once filled it shows "4" and
// its tooltip gives the preset's name.
void GxBottomPanel::refreshSlots()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& identifier = presetManager.fastPresets[i];
        const auto number = juce::String ((int) i + 1);
        buttons[i]->setButtonText (identifier.isEmpty() ? juce::String ("+") : number);
        buttons[i]->setTooltip (identifier.isEmpty() ? GxToolTips::bottomPreset + number
                                                     : GxPresetManager::getPresetName (identifier));
    }
}

int GxBottomPanel::slotOf (const juce::Component* component) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].get() == component)
            return (int) i;
    return -1;
}

//==============================================================================
void GxBottomPanel::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the bar itself arrive here too; slotOf gives -1 for them.
    const auto slot = slotOf (e.eventComponent);
    if (slot < 0)
        return;

    if (buttons[(size_t) slot]->getButtonText() == "+")
    {
        // A failed save shows its own popup and leaves the slot empty. The slot now shows its number, so its
        // release must not be taken for a click on a filled slot.
        [[maybe_unused]] const auto saved = presetManager.saveFastPreset ((juce::uint8) slot);
        swallowRelease = true;
        return;
    }

    // The timer callback gets no event to read the slot from, so the slot is kept until then.
    pendingSlot = (juce::uint8) slot;
    startTimer (1000);
}

void GxBottomPanel::timerCallback()
{
    // A juce::Timer repeats until it is stopped, and one long press must save only once.
    stopTimer();
    // Set before the save and whatever its result, so a held press whose save fails does not load
    // the old preset on release either.
    swallowRelease = true;

    auto& button = *buttons[pendingSlot];
    if (presetManager.saveFastPreset (pendingSlot))
        button.startGlow();
    // The mouse is still held, and a button painted as pressed would ignore its lit or unlit
    // colour until the release.
    button.setState (juce::Button::buttonNormal);
}

void GxBottomPanel::mouseUp (const juce::MouseEvent& e)
{
    // A release within the second cancels the long press, leaving an ordinary click.
    stopTimer();

    // The release is reported for the pressed button, also when the pointer has left it.
    const auto slot = slotOf (e.eventComponent);
    if (slot < 0)
        return;

    if (swallowRelease)
    {
        swallowRelease = false;
        return;
    }

    // The label is read again because the slot may have been emptied and relabelled since the
    // press; there would be nothing to load.
    if (buttons[(size_t) slot]->getButtonText() != "+")
        presetManager.loadPreset (presetManager.fastPresets[(size_t) slot], GxPresetManager::LoadingMode::keepSamples);
}

//==============================================================================
void GxBottomPanel::assignedFastPresetChanged (const juce::String&, int)
{
    refreshSlots();
}

void GxBottomPanel::libraryReread()
{
    // Another running copy may have filled or emptied slots.
    refreshSlots();
}

void GxBottomPanel::loadedFastPresetChanged (juce::int8 slot)
{
    // Anything outside the row, such as -1, becomes 255. That value is beyond the last button, so
    // the size checks below skip it as well: going from 3 to -1 only turns slot 3 off.
    const auto k = (juce::uint8) (slot >= 0 && slot < (int) buttons.size() ? slot : 255);
    if (k == currentSlot)
        return;

    if (currentSlot < buttons.size())
        buttons[currentSlot]->setToggleState (false, juce::dontSendNotification);
    currentSlot = k;
    if (currentSlot < buttons.size())
        buttons[currentSlot]->setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
void GxBottomPanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto percent = [] (float length, float share) { return length * share * 0.01f; };

    const auto left = percent (w, 12.0f);
    const auto available = std::max (0.0f, std::max (0.0f, w - left) - percent (w, 3.2f));
    const auto top = percent (h, 24.0f);
    const auto band = std::max (0.0f, h - 2.0f * top);
    const auto margin = percent (w, 2.0f);
    // What remains after the left share, the right share, a reserved 8.8 percent and two margins.
    // At a width of 1000 that is 880 - 32 - 88 - 40 = 720, so sixteen slots get 45 each, starting
    // at x = 140. The clamps keep each step from going negative in a tiny window.
    const auto strip = std::max (0.0f, available - std::min (available, percent (w, 8.8f)) - 2.0f * margin);
    const auto slotWidth = strip / (float) buttons.size();
    // Buttons are square: the smaller of the band's height and a slot's width, centred in the slot
    // both ways.
    const auto side = std::min (band, slotWidth);

    auto x = left + margin;
    auto widthLeft = strip;
    for (auto& button : buttons)
    {
        const auto width = std::min (slotWidth, widthLeft);
        button->setBounds (juce::roundToInt (x + (width - side) / 2.0f), juce::roundToInt (top + (band - side) / 2.0f),
                           juce::roundToInt (side), juce::roundToInt (side));
        x += width;
        widthLeft -= width;
    }
}
