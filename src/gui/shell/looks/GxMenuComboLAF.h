#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a combo-box look states about its drop-down menu. */
struct GxMenuComboStyle
{
    juce::Colour menuBackground;
    /** Fill of the item under the mouse. */
    juce::Colour highlight;
    /** Text of every item but the current one, which is orange. */
    juce::Colour itemText;
    /** Item text height in percent of the item's inner height. */
    int itemTextPercent = 70;
    /** Height of the display face the menu is measured in, in pixels. */
    float menuFontHeight = 22.0f;
    /** Left-aligned items keep at least 5 pixels from the menu's edge; centred ones at most 5. */
    bool isLeftAligned = false;
    /** A layer over menuBackground; transparent for none. */
    juce::Colour menuOverlay {};
};

/** The drawing shared by our combo-box looks: a menu filled in one colour whose items are the text alone on one
    line, the current one in orange, over a highlight while the mouse is on them. Separators, sub-menus, shortcuts
    and icons are not drawn. A look derived from it states its style and draws its own closed box. Message thread
    only. */
class GxMenuComboLAF : public juce::LookAndFeel_V4
{
public:
    explicit GxMenuComboLAF (GxMenuComboStyle);

    /** Fills the whole menu in the style's background and its overlay. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws an item's text in the colour of its state, over the highlight while highlighted and active. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    /** The display face at the style's absolute height. */
    juce::Font getPopupMenuFont() override;

    /** See GxLookMetrics::idealPopupMenuItemSize. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Draws nothing unless a look draws its box. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

protected:
    /** The font of an item whose inner area is innerHeight tall: the popup font at the style's share of it. */
    virtual juce::Font menuItemFont (int innerHeight);

    /** The item text height in percent; a look whose owner may change it answers for itself. */
    virtual int itemTextPercent() const;

    /** Where a closed box's text runs: it starts leftPercent of the width in (at most the width), and leaves
        rightPercent of what remains free at the right; width is never negative. */
    struct TextSpan
    {
        float left, width;
    };
    static TextSpan textSpan (int boxWidth, int leftPercent, float rightPercent);

    GxMenuComboStyle style;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMenuComboLAF)
};
