#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A window with no display behind it, whose frames the test gives by hand. */
class GxFakeWindowPeer final : public juce::ComponentPeer
{
public:
    using juce::ComponentPeer::ComponentPeer;
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    /** One frame, as the window's repaint clock gives it; a listener may leave during it. */
    void frame()
    {
        const auto listeners = vBlankListeners.getListeners();
        for (auto* listener : listeners)
            if (vBlankListeners.contains (listener))
                listener->onVBlank();
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>& area) override { repaints.push_back (area); }
    void performAnyPendingRepaintsNow() override { ++repaintPasses; }
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    /** Times the window was asked to paint what waits to be painted. */
    int repaintPasses = 0;
    /** Every area the window was asked to repaint, in order. */
    std::vector<juce::Rectangle<int>> repaints;

private:
    juce::Rectangle<int> bounds;
};

/** A component that goes on the desktop in a GxFakeWindowPeer, with no display needed. */
class GxFakeWindow final : public juce::Component
{
public:
    GxFakeWindowPeer* peer = nullptr;

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return peer = new GxFakeWindowPeer (*this, styleFlags);
    }
};
