#pragma once

#include "standalone/GxFourToThreeConstrainer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GxStandaloneHolder;

/** The program's main window: our own title bar, a close and a minimise button, and the holder's editor as
    content, followed in size. It owns the holder and deletes it before its own teardown. Message thread. */
class GxStandaloneWindow final : public juce::DocumentWindow
{
public:
    explicit GxStandaloneWindow (const juce::String& title);
    ~GxStandaloneWindow() override;

    /** Takes the holder; the application shows its editor. */
    void setHolder (std::unique_ptr<GxStandaloneHolder> newHolder);
    GxStandaloneHolder* getHolder() const noexcept { return holder.get(); }

    /** Shows the editor (not owned) and follows its size. From then on every resize, by the editor's corner grip
        or by a window manager, keeps the editor exactly 4:3 within its limits and the screen's work area. */
    void showEditor (juce::AudioProcessorEditor& editor);

    /** The largest editor the work area of the window's screen leaves room for, the frame taken off; empty when
        no screen is known. */
    juce::Rectangle<int> getRoomForEditor();

    /** Where a window with the given bounds goes so that it lies inside area (the user area of its screen): moved
        back as far as it reaches past an edge, its size kept (the constrainer keeps it to the room the screen
        leaves). A window larger than the area keeps its top left corner inside it. */
    static juce::Rectangle<int> keptInside (juce::Rectangle<int> bounds, juce::Rectangle<int> area) noexcept;

    /** Gives every display that reports no refresh rate the common desktop rate, commonRefreshRateHz. The framework
        repaints a window at its display's rate and reads it when the window is put on the desktop, so this is called
        before the window is made. Message thread. */
    static void assumeCommonRefreshRate();
    static constexpr double commonRefreshRateHz = 60.0;

    /** The close button and the window manager's close (which the framework hands here too) go where every other
        quit goes: onCloseRequested. Without it, the application is asked to quit as the system asks it. */
    void closeButtonPressed() override;

    /** Called by closeButtonPressed; the program quits there as on SIGTERM. */
    std::function<void()> onCloseRequested;

    /** Called each time the window becomes the active one again after it was not, but not when it is first shown
        (the libraries were read a moment before); the program rereads its libraries there, since this platform tells
        an application nothing when it is brought to the front. */
    std::function<void()> onBecameActive;

    /** Set in the environment, GX_REPORT_FIRST_PAINT makes the window print "first paint at " and the time in
        milliseconds since 1970 to stderr once, when its first paint has drawn the editor. Benchmarks and process
        tests wait for it. */
    static constexpr const char* reportFirstPaintVariable = "GX_REPORT_FIRST_PAINT";

private:
    void activeWindowStatusChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void keepOnScreenAfterGrowing();

    // Before the holder: the editor the holder owns points at it until it goes.
    GxFourToThreeConstrainer editorConstrainer;
    bool isFittingEditor = false;
    juce::Point<int> lastSize;
    std::unique_ptr<GxStandaloneHolder> holder;
    bool firstPaintToReport = false;
    // The framework also calls activeWindowStatusChanged when only the look changes: the reread waits for a change.
    bool wasActive = false;
    bool hasBeenActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStandaloneWindow)
};
