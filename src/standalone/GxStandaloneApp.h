#pragma once

#include "standalone/GxDisplayFrames.h"
#include "standalone/GxQuitDeadline.h"
#include "standalone/GxQuitSignals.h"
#include "standalone/GxQuitWriter.h"
#include "standalone/GxStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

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

    /** Deletes the window and everything it holds while the files the quit began writing are written, and gives the
        writes until quitWriteTime after the quit began. A file that could not be written, or not in time, is named
        on standard error and noted for the next start to tell (GxQuitNote), and its old file stays; a write still
        held by its drive then is left behind, and the process ends at once. Whatever holds the quit, the process
        ends quitTime after it began, the files not written by then named and noted all the same. */
    void shutdown() override;

    /** Every way of quitting comes here: the close button, the window manager's close, SIGINT and SIGTERM. Begins
        the quit at once (beginQuit), then ends open modal components first and asks again 100 ms later; quits once
        none is left. */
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

    /** How long the reread on coming to the front waits, so that a click that brings the window to the front ends
        first: a click on the close button then quits without it. */
    static constexpr int comingToFrontDelayMs = 400;

    /** How long a quit waits at most for its files, counted from its start. */
    static constexpr std::chrono::milliseconds quitWriteTime { 3500 };
    /** How long a quit may take at most; past it, the process ends wherever its teardown is held. */
    static constexpr std::chrono::milliseconds quitTime { 5000 };

    /** Set in the environment, this holds the teardown at quit for ever, as a job or device waiting in a drive that
        stopped answering would: for process tests. */
    static constexpr const char* holdTeardownVariable = "GX_HOLD_QUIT_TEARDOWN";

    /** Set in the environment to a folder, this makes every question about a file in it wait for ever, as on a
        sample stick whose driver stopped answering: for process tests. */
    static constexpr const char* hangSampleDriveVariable = "GX_HANG_SAMPLE_DRIVE";

    /** Set in the environment, this holds the message thread for ever in the reread on coming to the front, as a
        call waiting on a drive that stopped answering would: for process tests. */
    static constexpr const char* holdComingToFrontVariable = "GX_HOLD_COMING_TO_FRONT";

private:
    /** What a quit tells of its files: once, by whichever comes first, the end of the writes or the deadline. */
    struct QuitReport
    {
        std::mutex lock;
        bool isTold = false;
    };

    /** The first step of every quit, taken while the message thread is still free, before anything the quit's
        path runs can hold it: copies the two documents and starts writing them, and sets the deadline of the whole
        quit. Later calls do nothing. */
    void beginQuit();
    /** Copies the two documents on the message thread and starts writing them; null without a holder. */
    std::shared_ptr<GxQuitWriter> startQuitWrites();
    /** Waits for the writes until the deadline and names those that failed or are still held; ends the process
        when one is. */
    static void finishQuitWrites (const GxQuitWriter& writer, std::chrono::steady_clock::time_point deadline,
                                  QuitReport& report);
    /** Names on standard error, and notes for the next start, the files not written, unless the report was told
        already; true when a write is still held by its drive. Any thread: only the error stream and the runtime
        folder are touched. */
    static bool tellUnsaved (const std::vector<GxQuitWriter::Outcome>& outcomes, QuitReport& report);
    /** The deadline's last step: tells what was not written by then, and ends the process. */
    static void endAtDeadline (const std::shared_ptr<GxQuitWriter>& writer, QuitReport& report);

    /** SIGINT and SIGTERM: quits now, or once initialise has finished when it is still running. */
    void requestQuit();

    // First, so that they go last: they guard everything after them.
    std::shared_ptr<QuitReport> quitReport = std::make_shared<QuitReport>();
    std::shared_ptr<GxQuitWriter> quitWriter;
    std::unique_ptr<GxQuitDeadline> quitDeadline;
    std::chrono::steady_clock::time_point quitStart;
    bool isQuitting = false;
    std::unique_ptr<GxQuitSignals> quitSignals;
    // Before the window: the frames are taken over before it is made, and handed back after it has gone.
    std::unique_ptr<GxDisplayFrames> displayFrames;
    std::unique_ptr<GxStandaloneWindow> mainWindow;
    bool isStarting = true;
    bool quitRequestedWhileStarting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStandaloneApp)
};
