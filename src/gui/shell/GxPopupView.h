#pragma once

#include "core/GxPopupController.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/** Shows the popup queue in the editor: a translucent veil over the view's area with one panel per queued popup on
    top, the newest uppermost, and answers the popups with the user's choice.

    The editor adds the view as a child, sizes it, and calls showIfNeeded(). The view stays hidden while the queue is
    empty and hides itself again when the last popup is answered.

    Answers: a popup's buttons; a click on the veil presses the newest popup's "Ok" or, failing that, its "No";
    Escape presses the newest popup's "Cancel", "Ok" or "No" (whichever it has, in that order) and Return its "Yes",
    wherever the keyboard focus is in the window, unless the focused component uses the key itself.

    Message thread only. The queue may go before the view; the view then shows nothing. */
class GxPopupView final : public juce::Component, private GxPopupController::Listener
{
public:
    //==============================================================================
    /** One queued popup on screen: a title bar, the message and the buttons of its type. Built and owned by the
        view. */
    class Popup final : public juce::Component
    {
    public:
        /** Builds the label, the buttons and, for MissingSamples, the list of the queued request. */
        Popup (GxPopupView& owner, GxPopupController::Popup& request);

        /** The type the popup was built for. */
        GxPopupType getType() const noexcept { return request.getType(); }

        /** The title the queue gives the request: "Warning", "Error" or "Pack Imported". */
        juce::String getTitleText() const { return request.getTitleText(); }

        /** The height the popup needs at this width to show every line of its message, its sizes (fonts, title,
            buttons) taken from baseHeight: baseHeight itself when the message fits there. */
        int heightFor (int width, int baseHeight) const;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        friend class GxPopupView;

        /** The height that sets the popup's fonts and parts: the height it was laid out for, whatever it grew. */
        int unitHeight() const noexcept { return baseHeight > 0 ? baseHeight : getHeight(); }
        /** The height the message has at the unit height h, before the popup grows. */
        int labelHeightAt (int h) const;
        juce::Font messageFont() const;
        /** The message broken into lines that fit the label's text width. */
        juce::StringArray messageLines (int popupWidth) const;

        std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int result);
        juce::Button* findEscapeButton() const noexcept;
        bool pressButtonForKey (const juce::KeyPress&);
        void updateList();

        GxPopupController::Popup& request;
        std::unique_ptr<juce::TextEditor> textEditor;
        GxPopupView& view;
        juce::Label label;
        std::unique_ptr<juce::TextButton> okButton;
        std::unique_ptr<juce::TextButton> yesButton;
        std::unique_ptr<juce::TextButton> noButton;
        std::unique_ptr<juce::TextButton> cancelButton;
        int baseHeight = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
    };

    //==============================================================================
    /** A hidden view of the queue with the component ID "popupController", holding a panel for each popup already
        queued. */
    explicit GxPopupView (GxPopupController& controller);

    /** Destroys the panels, newest first; the queue keeps its popups. */
    ~GxPopupView() override;

    /** When the view has a parent and holds popups: lays them out centred at half the view's width and a quarter of
        its height (taller where a message needs more lines, up to nearly the view's height), makes the view visible and, if it is showing, gives the newest popup the keyboard focus.
        Otherwise does nothing. */
    void showIfNeeded();

    /** The number of popups on screen (those of the queue). */
    int getNumPopups() const noexcept { return (int) popups.size(); }

    /** A popup on screen, oldest first; nullptr when the index is out of range. */
    Popup* getPopup (int index) const noexcept;

    /** A click on the veil answers the newest popup with "Ok", or "No" when it has no "Ok". */
    void mouseDown (const juce::MouseEvent&) override;

    /** Darkens the whole area behind the popups. */
    void paint (juce::Graphics&) override;

    /** Lays the popups out to follow the view's size. */
    void resized() override;

    /** Escape and Return answer the newest popup; the press arrives like a click, from the message loop. False
        for other keys, for Return on an error popup, and when no popup is queued. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Follows the window the view sits in, whose unused keys it listens to. */
    void parentHierarchyChanged() override;

private:
    /** Hears the keys that reach the window unused, so the answer keys work wherever the focus is. */
    struct WindowKeys final : public juce::KeyListener
    {
        explicit WindowKeys (GxPopupView& v) : view (v) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        GxPopupView& view;
    };

    void popupAdded (GxPopupController::Popup&) override;
    void popupRemoved (GxPopupController::Popup&) override;
    void popupListChanged (GxPopupController::Popup&) override;

    void answer (Popup&, int result);
    void layoutPopups();
    void listenToWindow (juce::Component* window);

    juce::WeakReference<GxPopupController> controller;
    GxPlainButtonLAF buttonLook;
    std::vector<std::unique_ptr<Popup>> popups;

    WindowKeys windowKeys { *this };
    juce::WeakReference<juce::Component> keySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPopupView)
};
