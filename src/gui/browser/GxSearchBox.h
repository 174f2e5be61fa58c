#pragma once

#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The browser's search field: a text field with a clear button and a placeholder, reporting every change of its
    text. Message thread only. */
class GxSearchBox final : public juce::Component
{
public:
    GxSearchBox();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called with the whole text after every change. */
    std::function<void (const juce::String&)> onSearchTextChanged;

    juce::TextEditor textField;
    GxDrawableButton clearButton { {}, juce::DrawableButton::ImageFitted };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSearchBox)
};
