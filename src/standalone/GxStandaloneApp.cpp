#include "standalone/GxStandaloneApp.h"

#include "engine/GxManager.h"
#include "library/GxPresetManager.h"
#include "library/GxSampleManager.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/shell/GxEditor.h"
#include "standalone/GxStandaloneHolder.h"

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
    // Installed first: the audio device starts while the window is built, and a quit signal from then on must
    // still end in a clean quit. The request waits in the event loop until the window exists.
    quitSignals = std::make_unique<GxQuitSignals> ([this] { systemRequestedQuit(); });

    auto window = std::make_unique<GxStandaloneWindow> (getApplicationName());
    window->setHolder (std::make_unique<GxStandaloneHolder>());
    window->setUsingNativeTitleBar (false);

    if (auto* editor = window->getHolder()->getEditor())
        window->setContentNonOwned (editor, true);
    else
        window->centreWithSize (1024, 768);

    window->centreWithSize (window->getWidth(), window->getHeight());
    window->onBecameActive = [this] { resumed(); };

    mainWindow = std::move (window);
    mainWindow->setVisible (true);
}

void GxStandaloneApp::shutdown()
{
    if (mainWindow != nullptr)
    {
        if (auto* holder = mainWindow->getHolder())
        {
            auto& manager = holder->getManager();
            // Neither failure is reported: the program is going, and the old files are still in place.
            [[maybe_unused]] const auto mappingsWritten = manager.midiLearnManager.saveStateToXml();
            [[maybe_unused]] const auto stateWritten = holder->writeStateFile();
        }
    }

    mainWindow.reset();
    // Kept until the files are written, so that a second signal cannot cut the writing short.
    quitSignals.reset();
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

    rereadLibraries (*mainWindow->getHolder());
}

void GxStandaloneApp::rereadLibraries (GxStandaloneHolder& holder)
{
    // One after the other, so the presets are taken before the samples and the bar is relabelled last. Each step
    // runs only while its library exists, and so the holder that owns it.
    holder.getManager().getPresetManager().updateContentInBackground (
        [&holder]
        {
            holder.getManager().getSampleManager().updateContentInBackground (
                [&holder]
                {
                    // Rereading tells no listener, so the bar would go on showing the slots as they were.
                    if (auto* editor = holder.getEditor())
                        editor->getBottomPanel().assignedFastPresetChanged ({}, 0);
                });
        });
}
