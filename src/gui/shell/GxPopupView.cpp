/*
 * Shows the requests of the popup controller as a stack of message boxes over a darkened
 * background. The controller's notifications add, refresh or remove a Popup; a pressed button goes
 * through answer() back to the controller, whose removal notice then takes the popup away. The
 * newest popup is the last in the vector, and it receives background clicks and keys. Font sizes
 * and fixed parts scale with a base height, while the message alone takes any extra height, so
 * measuring and layout have to follow the same steps.
 */
#include "gui/shell/GxPopupView.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"
#include "gui/shell/GxTextWrap.h"

#include <cmath>

//==============================================================================
GxPopupView::Popup::Popup (GxPopupView& owner, GxPopupController::Popup& requestToShow)
    : request (requestToShow), view (owner)
{
    // The buttons must not take the focus, or Return would press whichever of them was last clicked or tabbed to.
    setWantsKeyboardFocus (true);

    // The unwrapped text is only a start; resized() replaces it with the message broken into
    // lines.
    label.setText (request.getMessageText(), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);

    if (! request.isConfirmation())
    {
        okButton = makeButton ("Ok", 0);
    }
    else
    {
        // Cancel exists only together with Yes and No, and resized() relies on that when it places
        // all three. Its result is -1, which keeps it apart from No with 0.
        if (request.getType() == GxPopupType::DeletePack)
            cancelButton = makeButton ("Cancel", -1);

        yesButton = makeButton ("Yes", 1);
        noButton = makeButton ("No", 0);
    }

    if (request.getType() == GxPopupType::MissingSamples)
    {
        textEditor = std::make_unique<juce::TextEditor>();
        textEditor->setMultiLine (true, true);
        textEditor->setReadOnly (true);
        textEditor->setColour (juce::TextEditor::backgroundColourId, GxColours::editorBackground);
        textEditor->setColour (juce::TextEditor::textColourId, GxColours::whiteText);
        textEditor->setColour (juce::TextEditor::outlineColourId, GxColours::controllerInactive);
        // updateList() expects the editor to exist, so it is called only after the editor has been
        // made.
        updateList();
        addAndMakeVisible (*textEditor);
    }
}

std::unique_ptr<juce::TextButton> GxPopupView::Popup::makeButton (const juce::String& text, int result)
{
    auto button = std::make_unique<juce::TextButton> (text);
    // The look belongs to the view and is not owned by the button, so it has to outlive every
    // popup; the view's destructor empties the stack while the look still exists.
    button->setLookAndFeel (&view.buttonLook);
    button->setWantsKeyboardFocus (false);
    button->onClick = [this, result] { view.answer (*this, result); };
    addAndMakeVisible (*button);
    return button;
}

// Picks the least committing button: Cancel if there is one, then Ok, then No. A popup without Ok
// is a confirmation and so has a No button.
juce::Button* GxPopupView::Popup::findEscapeButton() const noexcept
{
    if (cancelButton != nullptr)
        return cancelButton.get();

    if (okButton != nullptr)
        return okButton.get();

    return noButton.get();
}

// Return presses Yes only, so a popup with just an Ok button leaves that key unused and returns
// false, letting it travel on. The comparison includes modifiers: Shift with Return does not
// match.
bool GxPopupView::Popup::pressButtonForKey (const juce::KeyPress& key)
{
    juce::Button* button = nullptr;

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        button = findEscapeButton();
    else if (key == juce::KeyPress (juce::KeyPress::returnKey))
        button = yesButton.get();

    if (button == nullptr)
        return false;

    // triggerClick() posts the click instead of running it here, so the popup still exists when
    // this method returns.
    button->triggerClick();
    return true;
}

void GxPopupView::Popup::updateList()
{
    jassert (textEditor != nullptr);
    textEditor->setText (request.getListText(), false);
}

// Based on the base height and not the real one, so a popup made taller for a long message keeps
// its font size. A base height of 200 gives 14.
juce::Font GxPopupView::Popup::messageFont() const
{
    return GxFonts::semibold ((float) unitHeight() * 7.0f * 0.01f, 0.1f);
}

juce::StringArray GxPopupView::Popup::messageLines (int popupWidth) const
{
    // The label draws inside its border; a line as wide as the space left would be broken again there.
    const auto border = label.getBorderSize();
    // Must stay the same width that resized() gives the label: a popup 500 wide has margins of 60
    // and leaves 380. The label's border and one more pixel come off that before wrapping.
    const auto e = juce::jmax (popupWidth - 2 * GxLookMetrics::percentOf (popupWidth, 12.0f), 0);
    const auto textWidth = (float) (e - border.getLeftAndRight()) - 1.0f;
    return GxTextWrap::lines (request.getMessageText(), messageFont(), juce::jmax (textWidth, 1.0f));
}

// Repeats the vertical steps of resized() for a popup without extra height; a change to either has
// to be made in both. With h at 200 and no list, 30 go to the title, 14 to the bottom margin and
// 32 to the buttons, leaving 124. With a list, the title takes 24 and the list 80, leaving 50.
int GxPopupView::Popup::labelHeightAt (int h) const
{
    const auto t = GxLookMetrics::percentOf (h, getType() == GxPopupType::MissingSamples ? 12.0f : 15.0f);
    auto a = juce::jmax (juce::jmax (h, 0) - t, 0);
    a = juce::jmax (a - GxLookMetrics::percentOf (h, 7.0f), 0);
    a -= juce::jmin (a, GxLookMetrics::percentOf (h, 16.0f));

    if (textEditor != nullptr)
        a -= juce::jmin (a, GxLookMetrics::percentOf (h, 40.0f));

    return a;
}

int GxPopupView::Popup::heightFor (int width, int heightToUse) const
{
    // Measured as laid out at the base height; only the message's part grows, by its lines and one more, which
    // keeps it clear of the title and the buttons.
    const juce::ScopedValueSetter<int> unit (const_cast<Popup*> (this)->baseHeight, heightToUse);
    const auto lines = messageLines (width).size() + 1;
    const auto needed =
        (int) std::ceil ((float) lines * messageFont().getHeight()) + label.getBorderSize().getTopAndBottom();
    // Adds only what is lacking: at a base height of 200 with 124 for the label, a message needing
    // 150 gives 226, and one needing 100 stays at 200.
    return heightToUse + juce::jmax (0, needed - labelHeightAt (heightToUse));
}

void GxPopupView::Popup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) unitHeight();
    const auto corner = h * 2.0f * 0.01f;

    g.setColour (GxColours::popupBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);

    // The margin is 1 percent of the base height, so at 200 the title bar lies 2 pixels inside the
    // edges and is 26 high, however tall the popup has grown.
    const auto m = h * 0.01f;
    const juce::Rectangle<float> titleBar (m, m, juce::jmax (w - 2.0f * m, 0.0f),
                                           juce::jmax (juce::jmax (h * 15.0f * 0.01f, 0.0f) - 2.0f * m, 0.0f));
    g.setColour (GxColours::controllerInactive);
    g.fillRoundedRectangle (titleBar, corner);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::semibold (h * 8.0f * 0.01f, 0.1f));
    g.drawText (getTitleText(), titleBar, juce::Justification::centred, true);
}

// Works inwards from both ends: title at the top, buttons at the bottom, then the list above the
// buttons, and the message gets what is left. The height still to be given away is carried in one
// variable, so the order of the blocks matters.
void GxPopupView::Popup::resized()
{
    const auto w = getWidth();
    const auto h = unitHeight();

    const auto d = GxLookMetrics::percentOf (w, 12.0f);
    const auto e = juce::jmax (w - 2 * d, 0);
    const auto t = GxLookMetrics::percentOf (h, getType() == GxPopupType::MissingSamples ? 12.0f : 15.0f);

    // What the popup grew beyond its base height goes to the message.
    auto a = juce::jmax (juce::jmax (h, 0) - t, 0) + juce::jmax (getHeight() - h, 0);
    a = juce::jmax (a - GxLookMetrics::percentOf (h, 7.0f), 0);
    const auto b = juce::jmin (a, GxLookMetrics::percentOf (h, 16.0f));
    // At a base height of 200 without a list the buttons are 32 high and start at 154, ending 14
    // above the bottom edge. Extra height moves them down by the same amount.
    const auto y = t + a - b;
    const auto g = GxLookMetrics::percentOf (w, 2.0f);

    if (okButton != nullptr)
        okButton->setBounds (d, y, e, b);

    if (cancelButton != nullptr)
    {
        // Yes and Cancel each claim a third, cut to whole pixels, and No takes the rest. For a
        // popup 500 wide the shares are 126, 126 and 128; the gap of 10 is taken from Yes and
        // Cancel only, so No keeps its full 128 with 10 free on either side.
        const auto r = juce::jmin (e, GxLookMetrics::percentOf (e, 33.3f));
        const auto v = juce::jmin (e - r, GxLookMetrics::percentOf (e, 33.3f));
        yesButton->setBounds (d, y, juce::jmax (r - g, 0), b);
        cancelButton->setBounds (d + e - v + g, y, juce::jmax (v - g, 0), b);
        noButton->setBounds (d + r, y, e - r - v, b);
    }
    else if (yesButton != nullptr)
    {
        // Here both buttons give up the gap on their inner side: at a width of 500 each is 180
        // wide with 20 between them.
        const auto r = juce::jmin (e, GxLookMetrics::percentOf (e, 50.0f));
        yesButton->setBounds (d, y, juce::jmax (r - g, 0), b);
        noButton->setBounds (d + r + g, y, juce::jmax (e - r - g, 0), b);
    }

    // From here on the variable holds only the height above the buttons, which the list and the
    // message share.
    a -= b;

    if (textEditor != nullptr)
    {
        const auto u = juce::jmin (a, GxLookMetrics::percentOf (h, 40.0f));
        // The editor is shorter than its block by 6 percent, which keeps it clear of the buttons:
        // at a base height of 200 it fills 68 of 80 pixels.
        textEditor->setBounds (d, t + a - u, e, juce::jmax (u - GxLookMetrics::percentOf (h, 6.0f), 0));
        textEditor->applyFontToAllText (GxFonts::semibold ((float) h * 6.0f * 0.01f, 0.1f));
        a -= u;
    }

    label.setBounds (d, t, e, a);
    label.setFont (messageFont());
    // The explicit line breaks make the label show the very lines that heightFor() counted for
    // this width.
    label.setText (messageLines (w).joinIntoString ("\n"), juce::dontSendNotification);
}

//==============================================================================
GxPopupView::GxPopupView (GxPopupController& controllerToShow) : controller (&controllerToShow)
{
    setComponentID ("popupController");
    setWantsKeyboardFocus (true);

    buttonLook.backgroundOnColour = GxColours::controllerInactive;
    buttonLook.backgroundOffColour = GxColours::controllerActive;
    buttonLook.textOffColour = GxColours::whiteText;

    // Requests made before the editor existed wait in the queue; they are shown once the view has a parent.
    for (int i = 0; i < controllerToShow.getNumPopups(); ++i)
        popupAdded (*controllerToShow.getPopup (i));

    // Listening starts after the loop, which has already taken in the waiting requests.
    controllerToShow.addListener (this);
}

GxPopupView::~GxPopupView()
{
    // The controller may be gone before the view, so the pointer is checked before use.
    if (auto* queue = controller.get())
        queue->removeListener (this);

    // The window holds a plain pointer to windowKeys, a member of this view, so it has to be taken
    // off before the view is destroyed.
    listenToWindow (nullptr);

    // Without this, removing a focused popup would hand the focus to the view while it is going away.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    while (! popups.empty())
    {
        removeChildComponent (popups.back().get());
        popups.pop_back();
    }
}

void GxPopupView::popupAdded (GxPopupController::Popup& request)
{
    popups.push_back (std::make_unique<Popup> (*this, request));
    addAndMakeVisible (*popups.back());
    showIfNeeded();
}

// Finds the popup by the address of its request, searching from the newest.
void GxPopupView::popupRemoved (GxPopupController::Popup& request)
{
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        if (&(*it)->request == &request)
        {
            // Ownership moves to a local first, so the popup has left the vector before it is
            // detached, and it is destroyed at the end of this block.
            auto removed = std::move (*it);
            // The base() of a reverse iterator points one element further on, so the iterator is
            // advanced once to reach the element just found.
            popups.erase (std::next (it).base());
            removeChildComponent (removed.get());
            break;
        }
    }

    // The focus is not handed to another popup: the view keeps it and passes keys to the newest.
    if (popups.empty())
        setVisible (false);
}

// Popups without a list have no editor and are passed over.
void GxPopupView::popupListChanged (GxPopupController::Popup& request)
{
    for (auto& popup : popups)
        if (&popup->request == &request && popup->textEditor != nullptr)
            popup->updateList();
}

void GxPopupView::answer (Popup& popup, int result)
{
    // The queue tells this view to remove the popup, so nothing of it may be touched afterwards.
    if (auto* queue = controller.get())
        queue->answer (popup.request, result);
}

void GxPopupView::showIfNeeded()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getParentComponent() == nullptr || popups.empty())
        return;

    // Sizes and positions are settled before the view becomes visible; every popup is laid out
    // again, not just the new one.
    layoutPopups();
    setVisible (true);

    // A component can take the keyboard focus only while it is on screen.
    if (isShowing())
        popups.back()->grabKeyboardFocus();
}

GxPopupView::Popup* GxPopupView::getPopup (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumPopups()) ? popups[(size_t) index].get() : nullptr;
}

// A click on the background presses Ok or No, both of which answer 0. Where there is a Cancel
// button this differs from Escape, which answers -1.
void GxPopupView::mouseDown (const juce::MouseEvent&)
{
    if (popups.empty())
        return;

    auto& newest = *popups.back();

    if (newest.okButton != nullptr)
        newest.okButton->triggerClick();
    else if (newest.noButton != nullptr)
        newest.noButton->triggerClick();
}

void GxPopupView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
}

void GxPopupView::resized()
{
    layoutPopups();
}

// Only the newest popup is asked. False means the key was not used and may travel on to other
// components.
bool GxPopupView::keyPressed (const juce::KeyPress& key)
{
    return ! popups.empty() && popups.back()->pressButtonForKey (key);
}

void GxPopupView::parentHierarchyChanged()
{
    // Without a parent the view is its own top level and hears its keys anyway.
    listenToWindow (getParentComponent() != nullptr ? getTopLevelComponent() : nullptr);
}

void GxPopupView::listenToWindow (juce::Component* window)
{
    // Hierarchy changes that leave the top-level window the same stop here, so the listener is not
    // taken off and put back for nothing.
    if (window == keySource.get())
        return;

    // The former window may have been deleted since, in which case the pointer is null and there
    // is nothing to detach from.
    if (auto* previous = keySource.get())
        previous->removeKeyListener (&windowKeys);

    keySource = window;

    if (window != nullptr)
        window->addKeyListener (&windowKeys);
}

bool GxPopupView::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys the view itself passed on unused arrive here too; they find the same answer again.
    return view.isShowing() && view.keyPressed (key);
}

// Centres every popup at half the view's width and at least a quarter of its height. A view of
// 1000 by 800 gives a width of 500, a base height of 200 and a limit of 768, so a message needing
// 226 puts its popup at y = 287.
void GxPopupView::layoutPopups()
{
    const auto pw = GxLookMetrics::percentOf (getWidth(), 50.0f);
    const auto ph = GxLookMetrics::percentOf (getHeight(), 25.0f);
    const auto x = (getWidth() - pw) / 2;
    const auto tallest = juce::jmax (ph, getHeight() - 2 * GxLookMetrics::percentOf (getHeight(), 2.0f));

    // A message of more lines than the base height holds makes its popup taller, never wider.
    for (auto& popup : popups)
    {
        const auto height = juce::jmin (popup->heightFor (pw, ph), tallest);
        // Set before setBounds(), because the resized() call that follows takes its fonts and
        // fixed parts from the base height.
        popup->baseHeight = ph;
        popup->setBounds (x, (getHeight() - height) / 2, pw, height);
    }
}
