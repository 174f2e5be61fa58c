#pragma once

#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "library/presets/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;
class GxPresetList;

/** The preset group of the header: the loaded preset's name in a dark pill between a previous and a next arrow,
    then "Load" and "Save".

    The arrows step through the library browser's preset list. "Load" acts as a click on the name unless the name
    is toggled on (the browser is open). The editor listens to the name and "Save" buttons and opens the browser or
    its save panel; it also sets the name button's toggle state. Message thread only. */
class GxPresetController final : public juce::Component
{
public:
    /** The name button: follows the loaded preset and shows its name without the origin prefix, shortened when
        long. A loaded user preset that is no longer in the library (deleted since it was loaded) keeps its name,
        marked " (deleted)" with a tooltip that says how to keep it. A click toggles it. */
    class PresetButton final : public juce::TextButton, private GxPresetManager::Listener
    {
    public:
        explicit PresetButton (GxPresetManager& presetManager);
        ~PresetButton() override;

        /** Shows the name of a preset identifier: everything after its prefix, or for identifiers longer than 21
            characters the 19 characters after the prefix and "..". Empty for an empty identifier. */
        void setPresetName (const juce::String& identifier);

        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

        /** Whether the loaded preset is shown as no longer in the library. */
        bool isMarkedDeleted() const noexcept { return markedDeleted; }

        /** The text painted: the name, and the mark with the name shortened to leave it room. */
        juce::String getShownText() const;

        /** What the mark adds to the name. */
        static constexpr const char* deletedMark = " (deleted)";

    private:
        void loadedPresetChanged (const juce::String& identifier) override;
        // An audition keeps the loaded preset's name; the button only repaints.
        void previewedPresetChanged (const juce::String& identifier) override;
        // The library's own lists changed (a reread, a pack removed): the loaded preset may have left it or returned.
        void presetsFolderChanged() override;
        void libraryReread() override;

        /** Marks the loaded preset when it is a user preset the library no longer lists. */
        void showWhetherListed();
        juce::Font nameFont() const;
        juce::Rectangle<int> markedTextArea() const;

        GxPresetManager& presetManager;
        bool markedDeleted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    /** The preset list is the library browser's and may be null (the arrows then do nothing). */
    GxPresetController (GxManager& manager, GxPresetList* presetList);
    ~GxPresetController() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    GxPresetManager& presetManager;
    GxPresetList* presetList;
    GxPlainButtonLAF buttonLook;

public:
    /** Public for the editor, which listens to the name and "Save" buttons, and for tests. */
    std::unique_ptr<PresetButton> presetNameButton;
    std::unique_ptr<GxDrawableButton> previousButton;
    std::unique_ptr<GxDrawableButton> nextButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::TextButton> saveButton;

private:
    void step (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetController)
};
