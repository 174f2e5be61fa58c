#include "standalone/GxStandaloneApp.h"

#include "library/store/GxStoreWorker.h"

#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/browser/GxLibraryPanel.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "library/store/GxIndexReread.h"
#include "library/store/GxStoreWorker.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/shell/GxEditor.h"
#include "standalone/GxQuitNote.h"
#include "standalone/GxStandaloneHolder.h"
#include "core/GxFileQuestion.h"
#include "core/GxFreedMemory.h"
#include "core/GxLatePost.h"
#include "core/GxPopupController.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

GxStandaloneApp::~GxStandaloneApp()
{
    mainWindow.reset();
}

const juce::String GxStandaloneApp::getApplicationName()
{
    return "Trommix 3";
}

const juce::String GxStandaloneApp::getApplicationVersion()
{
    return "3.2.0";
}

void GxStandaloneApp::initialise (const juce::String&)
{
    // First of all: a quit asked for while the rest starts is kept and carried out once the program stands.
    quitSignals = std::make_unique<GxQuitSignals> ([this] { requestQuit(); });

    // Process tests cannot hang a real stick: this stands in for one whose driver stopped answering, before the
    // state that names its samples is restored.
    if (const auto* hung = std::getenv (hangSampleDriveVariable))
        GxFileQuestion::useLookForTesting (
            [stick = juce::File (juce::String::fromUTF8 (hung))] (const juce::File& file)
            {
                if (file.isAChildOf (stick))
                    juce::WaitableEvent().wait (-1);
                return GxFileQuestion::lookOnDisk (file);
            });

    GxStandaloneWindow::assumeCommonRefreshRate();
    displayFrames = std::make_unique<GxDisplayFrames>();
    auto window = std::make_unique<GxStandaloneWindow> (getApplicationName());
    window->setHolder (std::make_unique<GxStandaloneHolder>());
    window->setUsingNativeTitleBar (false);

    // Process tests cannot hang a real mount: this stands in for one that stops answering before the quit.
    if (std::getenv (GxQuitWriter::holdWritesVariable) != nullptr)
        GxQuitWriter::useWriteForTesting (
            [] (const juce::XmlElement&, const juce::File&)
            {
                juce::WaitableEvent().wait (-1);
                return false;
            });

    if (auto* editor = window->getHolder()->getEditor())
        window->showEditor (*editor);
    else
        window->centreWithSize (1024, 768);

    window->centreWithSize (window->getWidth(), window->getHeight());
    window->onCloseRequested = [this] { requestQuit(); };
    // The click that brings the window to the front may be the one on its close button: the reread waits until the
    // click is over, so that a quit it asks for begins first, and the reread is then left out.
    window->onBecameActive = []
    {
        juce::Timer::callAfterDelay (comingToFrontDelayMs,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->resumed();
                                     });
    };

    mainWindow = std::move (window);
    mainWindow->setVisible (true);

    tellWhatTheLastQuitCouldNotSave();

    isStarting = false;
    if (quitRequestedWhileStarting)
        systemRequestedQuit();
}

void GxStandaloneApp::tellWhatTheLastQuitCouldNotSave()
{
    // Off the message thread, as all file work; the note's folder is in memory and answers at once.
    GxLatePost::open();
    try
    {
        std::thread (
            []
            {
                const auto pass = GxLatePost::enter();
                if (! pass)
                    return;
                const auto unsaved = GxQuitNote (GxQuitNote::defaultFile()).take();
                if (unsaved.empty())
                    return;
                (void) GxLatePost::post (
                    [text = GxQuitNote::describe (unsaved)]
                    {
                        // The window may have gone with a quit meanwhile: the terminal hears of it instead.
                        auto* app = dynamic_cast<GxStandaloneApp*> (juce::JUCEApplicationBase::getInstance());
                        auto* holder =
                            app != nullptr && app->mainWindow != nullptr ? app->mainWindow->getHolder() : nullptr;
                        if (holder != nullptr)
                            holder->getManager().getPopupController().addPopupMessage (GxPopupType::QuitSaveFailed,
                                                                                       text);
                        else
                            std::fprintf (stderr, "Trommix 3: not saved at the last quit:\n%s\n", text.toRawUTF8());
                    });
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the note stays for the next start.
    }
}

void GxStandaloneApp::requestQuit()
{
    // Something in start-up may run the message loop for a moment; quitting from inside it would leave the window
    // half made and the files unwritten.
    if (isStarting)
        quitRequestedWhileStarting = true;
    else
        systemRequestedQuit();
}

void GxStandaloneApp::beginQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isQuitting)
        return;
    isQuitting = true;

    // The files are written beside the rest of the quit, and the deadline counts from here: whatever holds the
    // message thread from now on (a modal component's end, a call waiting on a drive, the teardown) holds neither.
    quitStart = std::chrono::steady_clock::now();
    quitWriter = startQuitWrites();
    quitDeadline = std::make_unique<GxQuitDeadline> (quitStart + quitTime, [writer = quitWriter, report = quitReport]
                                                     { endAtDeadline (writer, *report); });
}

void GxStandaloneApp::endAtDeadline (const std::shared_ptr<GxQuitWriter>& writer, QuitReport& report)
{
    // The deadline's own thread: the message thread is held somewhere, and the writes have had their time.
    if (writer != nullptr)
        (void) tellUnsaved (writer->waitUntil (std::chrono::steady_clock::now()), report);
    GxQuitDeadline::endProcess();
}

void GxStandaloneApp::shutdown()
{
    // A quit that came another way than systemRequestedQuit begins here.
    beginQuit();

    // Process tests cannot hold a real teardown: this stands in for a job or device waiting in a drive.
    if (std::getenv (holdTeardownVariable) != nullptr)
        juce::WaitableEvent().wait (-1);

    // Only the teardown is left: the libraries' lists go with the process rather than one entry at a time.
    GxFreedMemory::keepUntilExitFromNowOn();
    mainWindow.reset();
    displayFrames.reset();
    // The handlers stay installed after this, so a second signal cannot cut the teardown short either.
    quitSignals.reset();

    if (quitWriter != nullptr)
        finishQuitWrites (*quitWriter, quitStart + quitWriteTime, *quitReport);

    // A library step left running (the first read of a large library at a quit during the start, a checkpoint) uses
    // the names that documents share, which the end of the program destroys: the process ends here, as a completed
    // quit. What the user changed is in the journals already, and a checkpoint cut short leaves the index as it was.
    if (GxStoreWorker::isAnyStepRunning() || GxIndexReread::isAnyReadUnderWay())
    {
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (0);
    }
}

std::shared_ptr<GxQuitWriter> GxStandaloneApp::startQuitWrites()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mainWindow == nullptr || mainWindow->getHolder() == nullptr)
        return {};

    // Copies, made here before the engine goes: the writing thread may outlive everything else.
    auto& holder = *mainWindow->getHolder();
    std::vector<GxQuitWriter::Document> documents;
    documents.push_back ({ "the MIDI mappings", holder.getManager().midiLearnManager.createXml(),
                           GxMidiLearnManager::getDefaultMappingsFile() });
    documents.push_back ({ "the settings", holder.createStateXml(), holder.getStateFile() });
    return std::make_shared<GxQuitWriter> (std::move (documents));
}

void GxStandaloneApp::finishQuitWrites (const GxQuitWriter& writer, std::chrono::steady_clock::time_point deadline,
                                        QuitReport& report)
{
    if (! tellUnsaved (writer.waitUntil (deadline), report))
        return;

    // A write stuck in the kernel cannot be stopped, and the static objects must not be torn down beside a thread
    // that may wake at any moment: the process ends here, as a completed quit.
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (0);
}

bool GxStandaloneApp::tellUnsaved (const std::vector<GxQuitWriter::Outcome>& outcomes, QuitReport& report)
{
    auto isStillWriting = false;
    for (const auto& outcome : outcomes)
        isStillWriting = isStillWriting || outcome.result == GxQuitWriter::Result::pending;

    // Told once: the deadline may pass while the end of the writes is being told.
    const std::scoped_lock hold (report.lock);
    if (report.isTold)
        return isStillWriting;
    report.isTold = true;

    // No window is left to show a popup in: the terminal or the session's log is told, and the next start tells the
    // user. Either way the file from before is still in place, whole, and the next start reads it. Written straight
    // to the descriptor: the thread that holds the quit may hold the stream's lock.
    std::vector<GxQuitNote::Entry> unsaved;
    juce::String told;
    for (const auto& outcome : outcomes)
    {
        if (outcome.result == GxQuitWriter::Result::written)
            continue;
        const auto isPending = outcome.result == GxQuitWriter::Result::pending;
        unsaved.push_back ({ outcome.name, outcome.target, isPending, outcome.hadVersionBefore });
        told << "Trommix 3: " << outcome.name << " could not be saved to " << outcome.target.getFullPathName()
             << (isPending ? " in time: the drive did not answer\n" : "\n");
    }
    if (! unsaved.empty() && ! GxQuitNote (GxQuitNote::defaultFile()).add (unsaved))
        told << "Trommix 3: the next start cannot be told: no runtime folder took the note\n";

    const auto text = told.toStdString();
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text.data(), text.size());
    return isStillWriting;
}

bool GxStandaloneApp::endModalComponents()
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    const auto count = modals.getNumModalComponents();

    // Index 0 is the most recent; they are collected first because ending one reorders the rest.
    juce::Array<juce::Component::SafePointer<juce::Component>> oldestFirst;
    for (int i = count; --i >= 0;)
        oldestFirst.add (modals.getModalComponent (i));

    for (auto& modal : oldestFirst)
        if (modal != nullptr)
            modal->exitModalState (0);

    return count > 0;
}

void GxStandaloneApp::systemRequestedQuit()
{
    beginQuit();

    if (endModalComponents())
    {
        // Whatever the ended components do on their way out gets a moment before the question is asked again.
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quit();
}

void GxStandaloneApp::resumed()
{
    // Nothing more is begun once a quit has: it would only race the teardown.
    if (isQuitting || mainWindow == nullptr || mainWindow->getHolder() == nullptr)
        return;

    // Process tests cannot hold a real drive: this stands in for a call on this path that waits on one.
    if (std::getenv (holdComingToFrontVariable) != nullptr)
        juce::WaitableEvent().wait (-1);

    // A drive plugged in while the program was in the background brings back the samples it was missing.
    mainWindow->getHolder()->getManager().loadAwaitedSamples();
    rereadLibraries (*mainWindow->getHolder());
}

void GxStandaloneApp::rereadLibraries (GxStandaloneHolder& holder)
{
    // One after the other, so the presets are taken before the samples. Each step runs only while its library
    // exists, and so the holder that owns it. The quick-preset bar and the lists follow each reread through their
    // listeners.
    holder.getManager().getPresetManager().updateContentInBackground (
        [&holder]
        {
            holder.getManager().getSampleManager().updateContentInBackground (
                [&holder]
                {
                    // Folders made or removed while the program was in the background are looked at again.
                    if (auto* editor = holder.getEditor())
                        editor->getLibraryPanel().sampleLibraryReread();
                });
        });
}
