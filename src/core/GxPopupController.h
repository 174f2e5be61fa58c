#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** The popups the system can show. Each type fixes its title, its message and its buttons; the caller supplies
    only the variable part of the message. Every type reports an error with one "Ok" button except the
    confirmations DeletePack, DeletePreset, RemoveFolder, ReplacePreset and RemoveSample. */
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
    RemoveFolder = 15,
    ReplacePreset = 16,
    RemoveSample = 17,
    LoopExportFailed = 18,
    ReplaceExportFile = 19,
    LibrarySaveFailed = 20,
    PackImportNotWritten = 21,
    PackImportIncomplete = 22,
    ImageSaveFailed = 23,
    IndexUnreadable = 24,
    PackImportRenamed = 25,
    ImageTooLarge = 26,
    LibraryEntriesDropped = 27,
    LibraryChangesKept = 28,
    PackImportNameClash = 29,
    PackImportRefused = 30,
    PackImportReadOnly = 31,
    PackImportNoPermission = 32,
    PackImportBadName = 33,
    PresetNameIsFactory = 34,
    PackExportNotWritten = 35,
    PackExportReadOnly = 36,
    PackExportNoPermission = 37,
    PackExportBadName = 38,
    PackExportRefused = 39,
    PackExportFolderMissing = 40,
    QuickSlotTaken = 41,
    QuitSaveFailed = 42,
    PackImportBadNames = 43
};

//==============================================================================
/** The queue of popups: the one way the system reports an error to the user or asks a yes/no question.

    The manager owns the single queue; it needs no display, and requests made before any editor exists simply wait
    in it. The editor shows the queue through a view (GxPopupView) that listens to it, draws each queued popup and
    answers it with the user's choice.

    addPopupMessage() may be called from any thread; everything else, the listener calls and the result callbacks
    included, runs on the message thread. */
class GxPopupController final
{
public:
    /** Receives a confirmation's answer on the message thread: 1 for "Yes", 0 for "No", -1 for "Cancel".
        Error popups never call it. */
    using ResultCallback = std::function<void (int)>;

    //==============================================================================
    /** One queued popup: its type, the texts it shows and the callback of its answer. Built and owned by the
        queue. */
    class Popup final
    {
    public:
        /** Fills in the message of the type; for MissingSamples the text becomes the first line of the list. */
        Popup (GxPopupType popupType, const juce::String& text, ResultCallback callback);

        /** The type the popup was built for. */
        GxPopupType getType() const noexcept { return type; }

        /** "Warning" for a confirmation, "Pack Imported" for the news of an import that went through, "Error"
            otherwise. */
        juce::String getTitleText() const;

        /** The message under the title, with the caller's text in its place; types without a variable part leave
            the text out. */
        const juce::String& getMessageText() const noexcept { return message; }

        /** The missing paths of a MissingSamples popup, one per line with "\r\n" between lines; empty for every
            other type. */
        const juce::String& getListText() const noexcept { return listText; }

        /** True for DeletePack, DeletePreset, RemoveFolder, ReplacePreset, RemoveSample and ReplaceExportFile. */
        bool isConfirmation() const noexcept;

    private:
        friend class GxPopupController;

        /** Adds a missing path as a line of the list unless the list already holds that line; true when it did. */
        bool addToList (const juce::String& text);

        const GxPopupType type;
        const juce::String message;
        juce::String listText;
        ResultCallback resultCallback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
    };

    //==============================================================================
    /** Hears the queue change. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A popup joined the queue as its newest entry. */
        virtual void popupAdded (Popup&) = 0;

        /** A popup is leaving the queue; it is destroyed right after the call. */
        virtual void popupRemoved (Popup&) = 0;

        /** A MissingSamples popup listed one more path. */
        virtual void popupListChanged (Popup&) {}
    };

    //==============================================================================
    /** An empty queue. Needs no display. */
    GxPopupController();

    /** Removes the queued popups, newest first, telling the listeners, without calling any callback. */
    ~GxPopupController();

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Queues a popup; callable from any thread. On the message thread the request is added at once; from any other
        thread it is posted, carrying its own copies of the text and the callback, and dropped if the queue is gone
        by the time the message loop runs it. */
    void addPopupMessage (GxPopupType type, const juce::String& text, ResultCallback callback = {});

    /** Queues a popup and tells the listeners. A MissingSamples request while such a popup is queued adds its text
        as a line of that popup's list instead (a line already listed is not repeated) and its callback is dropped.
        Message thread only. */
    void add (GxPopupType type, const juce::String& text, ResultCallback callback = {});

    /** Answers a queued popup: a confirmation's callback hears the result, then the popup leaves the queue; an
        error popup leaves without any call. The callback may queue further popups, or even destroy the queue.
        Nothing happens for a popup that is no longer queued. Message thread only. */
    void answer (Popup& popup, int result);

    /** The number of queued popups. */
    int getNumPopups() const noexcept { return (int) popups.size(); }

    /** A queued popup, oldest first; nullptr when the index is out of range. */
    Popup* getPopup (int index) const noexcept;

    /** True while the popup is in the queue. */
    bool contains (const Popup& popup) const noexcept;

private:
    void removePopup (Popup&);

    std::vector<std::unique_ptr<Popup>> popups;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxPopupController)

    // Made once here, on the owner's thread: creating a weak reference lazily on a worker would race the message
    // thread doing the same.
    const juce::WeakReference<GxPopupController> safeThis { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPopupController)
};
