#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The information page that slides over the editor: the product and its version, a short help text, six link
    cards that open our web pages, a thanks line and our logo.

    The page is a button: a click anywhere outside the links clicks the page, and its listener (the editor) closes
    it. A click on a link opens the link's page and does not reach the page. Message thread only. */
class GxInfoPanel final : public juce::Button
{
public:
    /** One link card: an icon over a caption, with a hover icon, opening its address when clicked. */
    class GxHyperlinkButton final : public juce::Button
    {
    public:
        /** The pictures belong to the image set, which outlives every button; either may be null. */
        GxHyperlinkButton (const juce::String& caption, const juce::URL& url, const juce::Drawable* normalImage,
                           const juce::Drawable* hoverImage);

        const juce::String& getCaption() const noexcept { return caption; }
        const juce::URL& getUrl() const noexcept { return url; }

        /** Opens the address in the default browser; an empty address does nothing. */
        void clicked() override;
        using juce::Button::clicked;

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::String caption;
        juce::URL url;
        const juce::Drawable* normalImage;
        const juce::Drawable* hoverImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxHyperlinkButton)
    };

    static constexpr int numLinks = 6;

    GxInfoPanel();
    ~GxInfoPanel() override;

    /** The links, left to right. */
    GxHyperlinkButton& getLink (int index) const { return *links[(size_t) index]; }

    void resized() override;

    /** The page looks the same whatever its button state. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::array<std::unique_ptr<GxHyperlinkButton>, numLinks> links;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxInfoPanel)
};
