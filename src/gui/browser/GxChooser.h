#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GxPopupController;

/** Opens the browser's and the export panel's file and folder choosers, always asynchronously, and lets tests
    answer them instead of a dialog. Message thread only. */
class GxChooser final
{
public:
    /** The flags of every save chooser: the folder's files are listed, so an earlier export can be seen and picked
        to be replaced, and the name typed is kept while the user changes folders. Whether a file is replaced is
        asked by confirmSaveTarget alone. */
    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::doNotClearFileNameOnRootChange;

    /** Receives the chosen URL on the message thread; an empty URL when the user cancelled. */
    using Completion = std::function<void (const juce::URL&)>;

    /** What a test answers for a chooser of the given title. */
    using Responder = std::function<juce::URL (const juce::String& title)>;

    /** Replaces the chooser held in holder (the previous one is dismissed) and launches it with the flags; the
        completion runs once the user has chosen. A location that does not exist gives way to startFor's. With a
        responder installed, no dialog opens: the responder's URL arrives through the completion from the message
        loop, as a real chooser's would. The framework's own question about replacing a file is never asked: it
        knows nothing of the extension confirmSaveTarget adds, and would ask in another look. */
    static void launch (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                        const juce::File& initialLocation, const juce::String& patterns, int flags,
                        juce::Component* parent, Completion completion);

    /** Where a chooser opens for a location that may be gone: the location itself while it exists; otherwise, in
        save mode, a file of the same name in the nearest existing folder above it, and in any other mode that
        folder. */
    static juce::File startFor (const juce::File& initialLocation, bool isSaving);

    /** The nearest existing folder at or above the location, walking up its parents; the home folder when only the
        file-system root exists above it (or the path is not absolute). */
    static juce::File nearestExistingFolder (const juce::File& location);

    /** The file a save chooser's answer names, with "." + extension added unless its name ends in it (in either
        case): the save dialogs of this platform add none. */
    static juce::File withExtension (const juce::File& named, const juce::String& extension);

    /** Hands a save chooser's answer to write as the file with its extension. When that file exists, whether the
        user typed the extension or not, the popups ask first (ReplaceExportFile) and write runs only on "Yes". A
        cancel, or a location that is not a local file, writes nothing. write runs on the message thread, perhaps
        later: it checks its own target still exists. */
    static void confirmSaveTarget (const juce::URL& answer, const juce::String& extension, GxPopupController& popups,
                                   std::function<void (const juce::File&)> write);

    /** Answers every chooser launched during its life with the responder. */
    class ScopedResponder final
    {
    public:
        explicit ScopedResponder (Responder responder);
        ~ScopedResponder();

    private:
        Responder previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedResponder)
    };

    /** The title of the last chooser launched, for tests. */
    static juce::String lastTitle;

    /** Where the last chooser launched opened (after startFor), for tests. */
    static juce::File lastStart;

    /** The patterns and flags the last chooser launched was given (as the dialog gets them), for tests. */
    static juce::String lastPatterns;
    static int lastFlags;

private:
    static Responder& currentResponder();
};
