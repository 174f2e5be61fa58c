#pragma once

#include "gui/browser/GxChooser.h"
#include "support/GxTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The file browser the framework's own save dialog puts inside its window for the last chooser GxChooser launched:
    same flags, same start and the same filter, built without a window. */
struct GxBrowserAsLaunched
{
    GxBrowserAsLaunched()
        : filter (selects (juce::FileBrowserComponent::canSelectFiles) ? GxChooser::lastPatterns : juce::String(),
                  selects (juce::FileBrowserComponent::canSelectDirectories) ? "*" : juce::String(), {}),
          browser (GxChooser::lastFlags, GxChooser::lastStart, &filter, nullptr)
    {
        browser.setSize (600, 400);
    }

    static bool selects (int flag) { return (GxChooser::lastFlags & flag) != 0; }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
};

/** The list view inside a file browser or a file dialog, null when it has none. */
inline juce::DirectoryContentsDisplayComponent* gxFileListIn (juce::Component& parent)
{
    if (auto* list = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (&parent))
        return list;

    for (auto* child : parent.getChildren())
        if (auto* list = gxFileListIn (*child))
            return list;

    return nullptr;
}

/** The names a file browser lists once its folder has been read (folders included), sorted; waits for the read. */
inline juce::StringArray gxListedNames (juce::Component& browserOrDialog)
{
    juce::StringArray names;
    auto* display = gxFileListIn (browserOrDialog);
    if (display == nullptr)
        return names;

    auto& contents = display->directoryContentsList;
    // The folder is read on a thread of its own; an empty folder may list nothing at first.
    if (! gxPumpUntil ([&] { return ! contents.isStillLoading(); }, 20000))
        return { "(still reading)" };

    for (int i = 0; i < contents.getNumFiles(); ++i)
        names.add (contents.getFile (i).getFileName());
    names.sort (false);
    return names;
}

/** A window of the framework's of the given type on the desktop, null when none is open. */
template <typename WindowType>
WindowType* gxOpenWindowOf()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}

/** The text button of a window with the given text, null when none. */
inline juce::Button* gxButtonIn (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* button = gxButtonIn (*child, text))
            return button;
    }

    return nullptr;
}
