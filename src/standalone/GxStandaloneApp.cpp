#include "standalone/GxStandaloneApp.h"

#include "library/GxStoreWorker.h"

#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/browser/GxLibraryPanel.h"
#include "library/GxPresetManager.h"
#include "library/GxSampleManager.h"
#include "library/GxStoreWorker.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/shell/GxEditor.h"
#include "standalone/GxQuitNote.h"
#include "standalone/GxStandaloneHolder.h"
#include "core/GxLatePost.h"
#include "core/GxPopupController.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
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
    window->onBecameActive = [this] { resumed(); };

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

void GxStandaloneApp::shutdown()
{
    // The files are written beside the teardown, and both get the same time: a drive that does not answer holds
    // neither.
    const auto start = std::chrono::steady_clock::now();
    quitDeadline = std::make_unique<GxQuitDeadline> (start + quitTime);
    const auto writer = startQuitWrites();

    // Process tests cannot hold a real teardown: this stands in for a job or device waiting in a drive.
    if (std::getenv (holdTeardownVariable) != nullptr)
        juce::WaitableEvent().wait (-1);

    mainWindow.reset();
    displayFrames.reset();
    // The handlers stay installed after this, so a second signal cannot cut the teardown short either.
    quitSignals.reset();

    if (writer != nullptr)
        finishQuitWrites (*writer, start + quitWriteTime);

    // A library step left running (the first read of a large library at a quit during the start, a checkpoint) uses
    // the names that documents share, which the end of the program destroys: the process ends here, as a completed
    // quit. What the user changed is in the journals already, and a checkpoint cut short leaves the index as it was.
    if (GxStoreWorker::isAnyStepRunning())
    {
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (0);
    }
}

std::unique_ptr<GxQuitWriter> GxStandaloneApp::startQuitWrites()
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
    return std::make_unique<GxQuitWriter> (std::move (documents));
}

void GxStandaloneApp::finishQuitWrites (const GxQuitWriter& writer, std::chrono::steady_clock::time_point deadline)
{
    auto isStillWriting = false;
    std::vector<GxQuitNote::Entry> unsaved;

    // No window is left to show a popup in: the terminal or the session's log is told, and the next start tells the
    // user. Either way the file from before is still in place, whole, and the next start reads it.
    for (const auto& outcome : writer.waitUntil (deadline))
    {
        if (outcome.result != GxQuitWriter::Result::written)
            unsaved.push_back ({ outcome.name, outcome.target, outcome.result == GxQuitWriter::Result::pending,
                                 outcome.hadVersionBefore });
        const auto* name = outcome.name.toRawUTF8();
        const auto* path = outcome.target.getFullPathName().toRawUTF8();
        if (outcome.result == GxQuitWriter::Result::failed)
            std::fprintf (stderr, "Trommix 3: %s could not be saved to %s\n", name, path);
        else if (outcome.result == GxQuitWriter::Result::pending)
            std::fprintf (stderr, "Trommix 3: %s could not be saved to %s in time: the drive did not answer\n", name,
                          path);
        isStillWriting = isStillWriting || outcome.result == GxQuitWriter::Result::pending;
    }
    if (! unsaved.empty() && ! GxQuitNote (GxQuitNote::defaultFile()).add (unsaved))
        std::fprintf (stderr, "Trommix 3: the next start cannot be told: no runtime folder took the note\n");

    if (! isStillWriting)
        return;

    // A write stuck in the kernel cannot be stopped, and the static objects must not be torn down beside a thread
    // that may wake at any moment: the process ends here, as a completed quit.
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (0);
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
    if (mainWindow == nullptr || mainWindow->getHolder() == nullptr)
        return;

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
