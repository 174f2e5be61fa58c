#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class GxPlainButtonLAF;

/** The popups the system can show. Each type fixes its title, its message and its buttons; the caller supplies
    only the variable part of the message. Types up to UnspecifiedError report an error and have one "Ok" button;
    DeletePack, DeletePreset and RemoveFolder ask for a confirmation. */
enum class GxPopupType : juce::uint8
{
    PresetSystemFailed = 0,
    ImageLoadFailed = 1,
    PackImportFailed = 2,
    PackExportFailed = 3,
    PackNameExists = 4,
    PackImageFailed = 5,
    PresetLoadFailed = 6,
    PresetSaveFailed = 7,
    PresetNameExists = 8,
    NewerVersionState = 9,
    MissingSamples = 10,
    UserSampleImportFailed = 11,
    UnspecifiedError = 12,
    DeletePack = 13,
    DeletePreset = 14,
    RemoveFolder = 15
};

//==============================================================================
/** The queue of in-editor popups: the one way the system reports an error to the user or asks a yes/no question.

    The manager owns the single controller; building it needs no display, and requests made before any editor
    exists simply wait in the queue. The editor adds the controller as a child, sizes it, and calls showIfNeeded().
    The controller then lays a translucent veil over its area with the queued popups on top, the newest uppermost,
    and hides itself again when the last popup is answered.

    Answers: a popup's buttons; a click on the veil presses the newest popup's "Ok" or, failing that, its "No";
    Escape presses the newest popup's "Cancel", "Ok" or "No" (whichever it has, in that order) and Return its "Yes",
    wherever the keyboard focus is in the window, unless the focused component uses the key itself.

    addPopupMessage() may be called from any thread; everything else, the result callbacks included, runs on the
    message thread. */
class GxPopupController final : public juce::Component
{
public:
    /** Receives a confirmation's answer on the message thread: 1 for "Yes", 0 for "No", -1 for "Cancel".
        Error popups never call it. */
    using ResultCallback = std::function<void (int)>;

    //==============================================================================
    /** One queued popup: a title bar, the message and the buttons of its type. Built and owned by the controller. */
    class Popup final : public juce::Component
    {
    public:
        /** Builds the label, the buttons and, for MissingSamples, the list holding the text. */
        Popup (GxPopupController& owner, GxPopupType popupType, const juce::String& text, ResultCallback callback);

        /** The type the popup was built for. */
        GxPopupType getType() const noexcept { return type; }

        /** "Warning" for a confirmation, "Error" otherwise. */
        juce::String getTitleText() const;

        /** True for DeletePack, DeletePreset and RemoveFolder. */
        bool isConfirmation() const noexcept;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        friend class GxPopupController;

        std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int result);
        void answer (int result);
        juce::Button* findEscapeButton() const noexcept;
        bool pressButtonForKey (const juce::KeyPress&);

        /** Adds a missing path as a line of the list unless the list already holds that line. */
        void addToList (const juce::String& text);

        const GxPopupType type;
        std::unique_ptr<juce::TextEditor> textEditor;
        GxPopupController& controller;
        juce::Label label;
        std::unique_ptr<juce::TextButton> okButton;
        std::unique_ptr<juce::TextButton> yesButton;
        std::unique_ptr<juce::TextButton> noButton;
        std::unique_ptr<juce::TextButton> cancelButton;
        ResultCallback resultCallback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
    };

    //==============================================================================
    /** An empty, hidden controller with the component ID "popupController". Needs no display. */
    GxPopupController();

    /** Destroys the queued popups, newest first, without calling any callback. */
    ~GxPopupController() override;

    /** Queues a popup; callable from any thread. On the message thread the request is added at once; from any other
        thread it is posted, carrying its own copies of the text and the callback, and dropped if the controller is
        gone by the time the message loop runs it. */
    void addPopupMessage (GxPopupType type, const juce::String& text, ResultCallback callback = {});

    /** Queues a popup and shows it when the controller sits in a parent. A MissingSamples request while such a
        popup is queued adds its text as a line of that popup's list instead (a line already listed is not
        repeated) and its callback is dropped. Message thread only. */
    void add (GxPopupType type, const juce::String& text, ResultCallback callback = {});

    /** When the controller has a parent and holds popups: lays them out centred at half the controller's width and a
        quarter of its height, makes the controller visible and, if it is showing, gives the newest popup the
        keyboard focus. Otherwise does nothing. Message thread only. */
    void showIfNeeded();

    /** The number of queued popups. */
    int getNumPopups() const noexcept { return (int) popups.size(); }

    /** A queued popup, oldest first; nullptr when the index is out of range. */
    Popup* getPopup (int index) const noexcept;

    /** A click on the veil answers the newest popup with "Ok", or "No" when it has no "Ok". */
    void mouseDown (const juce::MouseEvent&) override;

    /** Darkens the whole area behind the popups. */
    void paint (juce::Graphics&) override;

    /** Lays the popups out to follow the controller's size. */
    void resized() override;

    /** Escape and Return answer the newest popup; the press arrives like a click, from the message loop. False
        for other keys, for Return on an error popup, and when no popup is queued. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Follows the window the controller sits in, whose unused keys it listens to. */
    void parentHierarchyChanged() override;

private:
    /** Hears the keys that reach the window unused, so the answer keys work wherever the focus is. */
    struct WindowKeys final : public juce::KeyListener
    {
        explicit WindowKeys (GxPopupController& c) : controller (c) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        GxPopupController& controller;
    };

    void layoutPopups();
    void removePopup (Popup&);
    void listenToWindow (juce::Component* window);

    std::unique_ptr<GxPlainButtonLAF> buttonLook;
    std::vector<std::unique_ptr<Popup>> popups;

    // Made once here, on the owner's thread: creating a weak reference lazily on a worker would race the message
    // thread doing the same.
    const SafePointer<GxPopupController> safeThis;

    WindowKeys windowKeys { *this };
    juce::WeakReference<juce::Component> keySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPopupController)
};
