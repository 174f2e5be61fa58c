#include "standalone/GxStandaloneWindow.h"

#include "core/GxColours.h"
#include "standalone/GxStandaloneHolder.h"

#include <cstdio>
#include <cstdlib>

GxStandaloneWindow::GxStandaloneWindow (const juce::String& title)
    : juce::DocumentWindow (title, GxColours::editorBackground,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      firstPaintToReport (std::getenv (reportFirstPaintVariable) != nullptr)
{
    editorConstrainer.getRoom = [this] { return getRoomForEditor(); };
}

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

void GxStandaloneWindow::showEditor (juce::AudioProcessorEditor& editor)
{
    editor.setConstrainer (&editorConstrainer);
    setContentNonOwned (&editor, true);
    resized();
}

juce::Rectangle<int> GxStandaloneWindow::getRoomForEditor()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return {};

    const auto frame = getContentComponentBorder();
    return display->userArea.withZeroOrigin()
        .withTrimmedRight (frame.getLeftAndRight())
        .withTrimmedBottom (frame.getTopAndBottom());
}

juce::Rectangle<int> GxStandaloneWindow::keptInside (juce::Rectangle<int> bounds, juce::Rectangle<int> area) noexcept
{
    const auto x = juce::jmax (area.getX(), juce::jmin (bounds.getX(), area.getRight() - bounds.getWidth()));
    const auto y = juce::jmax (area.getY(), juce::jmin (bounds.getY(), area.getBottom() - bounds.getHeight()));
    return bounds.withPosition (x, y);
}

void GxStandaloneWindow::keepOnScreenAfterGrowing()
{
    // The window grows from its top left corner, so a larger editor can push it past the bottom or right of the
    // screen. Only growth moves it: a window the user has dragged partly off the screen stays where it was put.
    const auto size = juce::Point<int> (getWidth(), getHeight());
    const auto hasGrown = size.x > lastSize.x || size.y > lastSize.y;
    lastSize = size;

    if (! hasGrown || ! isOnDesktop())
        return;

    const auto bounds = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    if (display == nullptr)
        return;

    if (const auto kept = keptInside (bounds, display->userArea); kept != bounds)
        setTopLeftPosition (kept.getPosition());
}

void GxStandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    keepOnScreenAfterGrowing();

    // A window manager may give the window any shape; the editor then goes back to the nearest 4:3 size inside it,
    // and the window follows the editor.
    auto* content = getContentComponent();
    if (content == nullptr || isFittingEditor)
        return;

    const auto size = GxFourToThreeConstrainer::fit ({ content->getWidth(), content->getHeight() }, getRoomForEditor());
    if (size == juce::Point<int> (content->getWidth(), content->getHeight()))
        return;

    const juce::ScopedValueSetter<bool> fitting (isFittingEditor, true);
    content->setSize (size.x, size.y);
}

void GxStandaloneWindow::assumeCommonRefreshRate()
{
    // Virtual displays and some remote desktops tell no refresh rate; the framework then checks every window for
    // pending repaints a hundred times a second, waking the program that often while nothing changes. The displays
    // belong to the desktop, which only hands them out read-only.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (juce::roundToInt (display.verticalFrequencyHz.value_or (0.0)) == 0)
            display.verticalFrequencyHz = commonRefreshRateHz;
}

void GxStandaloneWindow::closeButtonPressed()
{
    if (onCloseRequested)
        onCloseRequested();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        juce::JUCEApplicationBase::quit();
}

void GxStandaloneWindow::paintOverChildren (juce::Graphics& g)
{
    if (! firstPaintToReport)
        return;

    // Painting over the children comes last in a paint pass, so the editor is drawn by now; a pass that did not
    // reach the editor (one clipped to the title bar) does not count.
    const auto* content = getContentComponent();
    if (content == nullptr || ! g.getClipBounds().intersects (content->getBoundsInParent()))
        return;

    firstPaintToReport = false;
    std::fprintf (stderr, "first paint at %lld\n", (long long) juce::Time::currentTimeMillis());
    std::fflush (stderr);
}

void GxStandaloneWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    const auto isActive = isActiveWindow();
    const auto becameActive = isActive && ! wasActive;
    wasActive = isActive;

    if (! becameActive)
        return;

    if (hasBeenActive && onBecameActive)
        onBecameActive();
    hasBeenActive = true;
}
