#pragma once

#include "standalone/GxDisplayFrames.h"
#include "standalone/GxQuitDeadline.h"
#include "standalone/GxQuitSignals.h"
#include "standalone/GxQuitWriter.h"
#include "standalone/GxStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>

class GxStandaloneHolder;

/** The standalone program: one main window showing the processor's editor. Several instances may run at once;
    they share the storage folders. Message thread. */
class GxStandaloneApp final : public juce::JUCEApplication
{
public:
    GxStandaloneApp() = default;
    ~GxStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    /** Builds the window, the holder with the engine and the devices, and shows the editor. */
    void initialise (const juce::String& commandLine) override;

    /** Writes "MidiMappings.gxx" and "state.gxx" on a thread of their own while it deletes the window and everything
        it holds, and gives the writes until quitWriteTime after the start. A file that could not be written, or not
        in time, is named on standard error and noted for the next start to tell (GxQuitNote), and its old file
        stays; a write still held by its drive then is left
        behind, and the process ends at once. Whatever holds the quit, the process ends quitTime after its start. */
    void shutdown() override;

    /** Ends open modal components first and asks again 100 ms later; quits once none is left. SIGINT and SIGTERM
        come here too. */
    void systemRequestedQuit() override;

    void suspended() override {}

    /** Rereads the preset and sample libraries, which another instance or the plug-in may have changed. Runs each
        time the main window becomes active. */
    void resumed() override;

    /** What resumed does to a holder: lists the user presets and reads the sample index on the thread pool; back on
        the message thread, takes the preset listing and index, then the sample lists, and relabels the quick-preset
        bar from the reread slots. */
    static void rereadLibraries (GxStandaloneHolder& holder);

    GxStandaloneWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** Reads the note of the files the last quit could not save (GxQuitNote) on a thread of its own, and shows them
        in a popup once read. */
    static void tellWhatTheLastQuitCouldNotSave();

    /** Ends the modal state of every open modal component with result 0, the oldest first; false when none was
        open. */
    static bool endModalComponents();

    /** How long a quit waits at most for its files, counted from its start. */
    static constexpr std::chrono::milliseconds quitWriteTime { 3500 };
    /** How long a quit may take at most; past it, the process ends wherever its teardown is held. */
    static constexpr std::chrono::milliseconds quitTime { 5000 };

    /** Set in the environment, this holds the teardown at quit for ever, as a job or device waiting in a drive that
        stopped answering would: for process tests. */
    static constexpr const char* holdTeardownVariable = "GX_HOLD_QUIT_TEARDOWN";

private:
    /** Copies the two documents on the message thread and starts writing them; null without a holder. */
    std::unique_ptr<GxQuitWriter> startQuitWrites();
    /** Waits for the writes until the deadline and names those that failed or are still held; ends the process
        when one is. */
    static void finishQuitWrites (const GxQuitWriter& writer, std::chrono::steady_clock::time_point deadline);

    /** SIGINT and SIGTERM: quits now, or once initialise has finished when it is still running. */
    void requestQuit();

    // First, so that it goes last: it guards everything after it.
    std::unique_ptr<GxQuitDeadline> quitDeadline;
    std::unique_ptr<GxQuitSignals> quitSignals;
    // Before the window: the frames are taken over before it is made, and handed back after it has gone.
    std::unique_ptr<GxDisplayFrames> displayFrames;
    std::unique_ptr<GxStandaloneWindow> mainWindow;
    bool isStarting = true;
    bool quitRequestedWhileStarting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStandaloneApp)
};
