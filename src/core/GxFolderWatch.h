#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Hears of changes in a few folders through the kernel's file notifications (inotify), without polling: a thread
    of its own sleeps until the kernel reports a file made, written, moved or removed in one of them.

    The thread holds only state it shares with this object and the callback, never the object: the destructor asks
    it to end and waits for it a short while only, so a folder on a drive that stopped answering (adding a watch
    reads the folder) never holds up its owner. Watches are added on that thread for the same reason.

    The callback runs on the watch thread with the folder and the name of the file that changed; it must post what it
    does to the thread that owns the work. Any thread may make and destroy one. */
class GxFolderWatch final
{
public:
    using Callback = std::function<void (const juce::File& folder, const juce::String& fileName)>;

    GxFolderWatch (juce::Array<juce::File> folders, Callback callback);
    ~GxFolderWatch();

    /** True once every folder that exists has its watch (tests wait for it before changing anything). */
    [[nodiscard]] bool isWatching() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFolderWatch)
};
