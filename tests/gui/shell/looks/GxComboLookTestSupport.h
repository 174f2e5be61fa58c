#pragma once

#include "GxLookTestSupport.h"

/** A combo box of a given size with items "-", then the given texts, drawn with a look. */
struct GxLookedCombo
{
    GxLookedCombo (juce::LookAndFeel& look, int width, int height, const juce::StringArray& items = { "-", "A", "B" })
    {
        box.setLookAndFeel (&look);
        box.addItemList (items, 1);
        box.setSize (width, height);
    }

    ~GxLookedCombo()
    {
        box.hidePopup();
        box.setLookAndFeel (nullptr);
    }

    juce::Image paint() { return gxPaintComponent (box); }

    /** Marks the box's menu as open, as a click does, without showing a menu window: the click only posts the
        window's creation, and the post finds the box gone when the test's box has been destroyed. */
    void openMenu() { box.mouseDown (gxMouseEventAt (box, { 2.0f, 2.0f })); }

    juce::ComboBox box;
};
