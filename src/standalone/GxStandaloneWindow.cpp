#include "standalone/GxStandaloneWindow.h"

#include "core/GxColours.h"
#include "standalone/GxStandaloneHolder.h"

GxStandaloneWindow::GxStandaloneWindow (const juce::String& title)
    : juce::DocumentWindow (title, GxColours::editorBackground,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{}

GxStandaloneWindow::~GxStandaloneWindow()
{
    // The editor belongs to the holder: the window lets go of it before the holder deletes it.
    clearContentComponent();
    holder.reset();
}

void GxStandaloneWindow::setHolder (std::unique_ptr<GxStandaloneHolder> newHolder)
{
    clearContentComponent();
    holder = std::move (newHolder);
}

void GxStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void GxStandaloneWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow() && onBecameActive)
        onBecameActive();
}
