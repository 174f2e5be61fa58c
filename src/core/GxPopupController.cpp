#include "core/GxPopupController.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxPlainButtonLAF.h"

namespace
{
/** A percentage of a whole-pixel length, formed in single precision and truncated, as every popup size is. */
int percentOf (int length, float percent)
{
    return (int) ((float) length * percent * 0.01f);
}

juce::String messageFor (GxPopupType type, const juce::String& text)
{
    switch (type)
    {
        case GxPopupType::PresetSystemFailed:
            return "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.";
        case GxPopupType::ImageLoadFailed:
            return "Failed to load image file.";
        case GxPopupType::PackImportFailed:
            return "Failed to import pack.\r\n\r\nThe file may be damaged.";
        case GxPopupType::PackExportFailed:
            return "Failed to export pack.";
        case GxPopupType::PackNameExists:
            return "Pack with the following name already exists:\r\n\r\n" + text;
        case GxPopupType::PackImageFailed:
            return "Failed to assign pack image:\r\n\r\n" + text;
        case GxPopupType::PresetLoadFailed:
            return "Failed to load preset with name:\r\n\r\n" + text;
        case GxPopupType::PresetSaveFailed:
            return "Failed to save preset with name:\r\n\r\n" + text;
        case GxPopupType::PresetNameExists:
            return "Preset with the following name already exists:\r\n\r\n" + text;
        case GxPopupType::NewerVersionState:
            return "The preset or plugin state was saved with newer version of Trommix";
        case GxPopupType::MissingSamples:
            return "The following audio samples are missing or invalid:";
        case GxPopupType::UserSampleImportFailed:
            return "Failed to import new user sample";
        case GxPopupType::UnspecifiedError:
            return {};
        case GxPopupType::DeletePack:
            return "Are you sure you want to delete " + text + " pack.\r\n\r\nRemove presets along with the pack?";
        case GxPopupType::DeletePreset:
            return "Are you sure you want to delete this preset:\r\n\r\n" + text;
        case GxPopupType::RemoveFolder:
            return "Are you sure you want to remove this folder from the list:\r\n\r\n" + text;
    }

    // A value outside the enumeration can only come from a cast; it shows as an unspecified error.
    return {};
}
} // namespace

//==============================================================================
GxPopupController::Popup::Popup (GxPopupController& owner, GxPopupType popupType, const juce::String& text,
                                 ResultCallback callback)
    : type (popupType), controller (owner), resultCallback (std::move (callback))
{
    // The buttons must not take the focus, or Return would press whichever of them was last clicked or tabbed to.
    setWantsKeyboardFocus (true);

    label.setText (messageFor (type, text), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);

    if (! isConfirmation())
    {
        okButton = makeButton ("Ok", 0);
    }
    else
    {
        if (type == GxPopupType::DeletePack)
            cancelButton = makeButton ("Cancel", -1);

        yesButton = makeButton ("Yes", 1);
        noButton = makeButton ("No", 0);
    }

    if (type == GxPopupType::MissingSamples)
    {
        textEditor = std::make_unique<juce::TextEditor>();
        textEditor->setMultiLine (true, true);
        textEditor->setReadOnly (true);
        textEditor->setColour (juce::TextEditor::backgroundColourId, GxColours::editorBackground);
        textEditor->setColour (juce::TextEditor::textColourId, GxColours::whiteText);
        textEditor->setColour (juce::TextEditor::outlineColourId, GxColours::controllerInactive);
        textEditor->setText (text, false);
        addAndMakeVisible (*textEditor);
    }
}

std::unique_ptr<juce::TextButton> GxPopupController::Popup::makeButton (const juce::String& text, int result)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setLookAndFeel (controller.buttonLook.get());
    button->setWantsKeyboardFocus (false);

    if (isConfirmation())
        button->onClick = [this, result] { answer (result); };
    else
        button->onClick = [this] { controller.removePopup (*this); };

    addAndMakeVisible (*button);
    return button;
}

void GxPopupController::Popup::answer (int result)
{
    // The callback may request popups, or even take the controller down with it; a copy keeps it alive while it
    // runs, and the popup is removed only if it still exists afterwards.
    const auto callback = resultCallback;
    const SafePointer<Popup> safePopup (this);

    if (callback != nullptr)
        callback (result);

    if (safePopup != nullptr)
        controller.removePopup (*this);
}

juce::String GxPopupController::Popup::getTitleText() const
{
    return isConfirmation() ? "Warning" : "Error";
}

bool GxPopupController::Popup::isConfirmation() const noexcept
{
    return type == GxPopupType::DeletePack || type == GxPopupType::DeletePreset || type == GxPopupType::RemoveFolder;
}

juce::Button* GxPopupController::Popup::findEscapeButton() const noexcept
{
    if (cancelButton != nullptr)
        return cancelButton.get();

    if (okButton != nullptr)
        return okButton.get();

    return noButton.get();
}

bool GxPopupController::Popup::pressButtonForKey (const juce::KeyPress& key)
{
    juce::Button* button = nullptr;

    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        button = findEscapeButton();
    else if (key == juce::KeyPress (juce::KeyPress::returnKey))
        button = yesButton.get();

    if (button == nullptr)
        return false;

    button->triggerClick();
    return true;
}

void GxPopupController::Popup::addToList (const juce::String& text)
{
    jassert (textEditor != nullptr);

    // Whole lines are compared: a path that merely occurs inside a longer listed path is another file. An empty path
    // adds nothing worth a line. The editor keeps its line breaks as line feeds, whatever was given to it.
    const auto listed = textEditor->getText();

    if (text.isEmpty() || juce::StringArray::fromLines (listed).contains (text))
        return;

    textEditor->setText (listed + "\r\n" + text, false);
}

void GxPopupController::Popup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto corner = h * 2.0f * 0.01f;

    g.setColour (GxColours::popupBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);

    const auto m = h * 0.01f;
    const juce::Rectangle<float> titleBar (m, m, juce::jmax (w - 2.0f * m, 0.0f),
                                           juce::jmax (juce::jmax (h * 15.0f * 0.01f, 0.0f) - 2.0f * m, 0.0f));
    g.setColour (GxColours::controllerInactive);
    g.fillRoundedRectangle (titleBar, corner);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::semibold (h * 8.0f * 0.01f, 0.1f));
    g.drawText (getTitleText(), titleBar, juce::Justification::centred, true);
}

void GxPopupController::Popup::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto d = percentOf (w, 12.0f);
    const auto e = juce::jmax (w - 2 * d, 0);
    const auto t = percentOf (h, type == GxPopupType::MissingSamples ? 12.0f : 15.0f);

    auto a = juce::jmax (juce::jmax (h, 0) - t, 0);
    a = juce::jmax (a - percentOf (h, 7.0f), 0);
    const auto b = juce::jmin (a, percentOf (h, 16.0f));
    const auto y = t + a - b;
    const auto g = percentOf (w, 2.0f);

    if (okButton != nullptr)
        okButton->setBounds (d, y, e, b);

    if (cancelButton != nullptr)
    {
        const auto r = juce::jmin (e, percentOf (e, 33.3f));
        const auto v = juce::jmin (e - r, percentOf (e, 33.3f));
        yesButton->setBounds (d, y, juce::jmax (r - g, 0), b);
        cancelButton->setBounds (d + e - v + g, y, juce::jmax (v - g, 0), b);
        noButton->setBounds (d + r, y, e - r - v, b);
    }
    else if (yesButton != nullptr)
    {
        const auto r = juce::jmin (e, percentOf (e, 50.0f));
        yesButton->setBounds (d, y, juce::jmax (r - g, 0), b);
        noButton->setBounds (d + r + g, y, juce::jmax (e - r - g, 0), b);
    }

    a -= b;

    if (textEditor != nullptr)
    {
        const auto u = juce::jmin (a, percentOf (h, 40.0f));
        textEditor->setBounds (d, t + a - u, e, juce::jmax (u - percentOf (h, 6.0f), 0));
        textEditor->applyFontToAllText (GxFonts::semibold ((float) h * 6.0f * 0.01f, 0.1f));
        a -= u;
    }

    label.setBounds (d, t, e, a);
    label.setFont (GxFonts::semibold ((float) h * 7.0f * 0.01f, 0.1f));
}

//==============================================================================
GxPopupController::GxPopupController() : buttonLook (std::make_unique<GxPlainButtonLAF>()), safeThis (this)
{
    setComponentID ("popupController");
    setWantsKeyboardFocus (true);

    buttonLook->backgroundOnColour = GxColours::controllerInactive;
    buttonLook->backgroundOffColour = GxColours::controllerActive;
    buttonLook->textOffColour = GxColours::whiteText;
}

GxPopupController::~GxPopupController()
{
    listenToWindow (nullptr);

    // Without this, removing a focused popup would hand the focus to the controller while it is going away.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    while (! popups.empty())
    {
        removeChildComponent (popups.back().get());
        popups.pop_back();
    }
}

void GxPopupController::addPopupMessage (GxPopupType type, const juce::String& text, ResultCallback callback)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        add (type, text, std::move (callback));
        return;
    }

    // If no message loop takes the call, it is dropped with its copies on this thread; nothing is shown.
    juce::MessageManager::callAsync (
        [target = safeThis, type, text, callback = std::move (callback)]() mutable
        {
            if (auto* controller = target.getComponent())
                controller->add (type, text, std::move (callback));
        });
}

void GxPopupController::add (GxPopupType type, const juce::String& text, ResultCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto shown = text;

    if (type == GxPopupType::MissingSamples)
    {
        // The list lays out each line as one word, at a cost that grows with the square of its length; a path from
        // a damaged document can be thousands of characters long. The end of a path names the file, so it stays.
        constexpr int longestLine = 256;
        if (shown.length() > longestLine)
            shown = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + shown.getLastCharacters (longestLine - 1);

        for (auto& popup : popups)
        {
            if (popup->getType() == GxPopupType::MissingSamples)
            {
                popup->addToList (shown);
                return;
            }
        }
    }

    popups.push_back (std::make_unique<Popup> (*this, type, shown, std::move (callback)));
    addAndMakeVisible (*popups.back());
    showIfNeeded();
}

void GxPopupController::showIfNeeded()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getParentComponent() == nullptr || popups.empty())
        return;

    layoutPopups();
    setVisible (true);

    if (isShowing())
        popups.back()->grabKeyboardFocus();
}

GxPopupController::Popup* GxPopupController::getPopup (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumPopups()) ? popups[(size_t) index].get() : nullptr;
}

void GxPopupController::mouseDown (const juce::MouseEvent&)
{
    if (popups.empty())
        return;

    auto& newest = *popups.back();

    if (newest.okButton != nullptr)
        newest.okButton->triggerClick();
    else if (newest.noButton != nullptr)
        newest.noButton->triggerClick();
}

void GxPopupController::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
}

void GxPopupController::resized()
{
    layoutPopups();
}

bool GxPopupController::keyPressed (const juce::KeyPress& key)
{
    return ! popups.empty() && popups.back()->pressButtonForKey (key);
}

void GxPopupController::parentHierarchyChanged()
{
    // Without a parent the controller is its own top level and hears its keys anyway.
    listenToWindow (getParentComponent() != nullptr ? getTopLevelComponent() : nullptr);
}

void GxPopupController::listenToWindow (juce::Component* window)
{
    if (window == keySource.get())
        return;

    if (auto* previous = keySource.get())
        previous->removeKeyListener (&windowKeys);

    keySource = window;

    if (window != nullptr)
        window->addKeyListener (&windowKeys);
}

bool GxPopupController::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys the controller itself passed on unused arrive here too; they find the same answer again.
    return controller.isShowing() && controller.keyPressed (key);
}

void GxPopupController::layoutPopups()
{
    const auto pw = percentOf (getWidth(), 50.0f);
    const auto ph = percentOf (getHeight(), 25.0f);
    const auto x = (getWidth() - pw) / 2;
    const auto y = (getHeight() - ph) / 2;

    for (auto* child : getChildren())
        child->setBounds (x, y, pw, ph);
}

void GxPopupController::removePopup (Popup& popup)
{
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        if (it->get() == &popup)
        {
            auto removed = std::move (*it);
            popups.erase (std::next (it).base());
            removeChildComponent (removed.get());
            break;
        }
    }

    // The focus is not handed to another popup: the controller keeps it and passes keys to the newest.
    if (popups.empty())
        setVisible (false);
}
