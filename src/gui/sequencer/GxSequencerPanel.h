#pragma once

#include "core/GxColours.h"
#include "gui/panels/GxVolumeMeterView.h"
#include "gui/sequencer/GxTrackView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;

/** The step grid: eight rows with their buttons and meters, and the beat-group lines. For now the children are
    empty components laid out in rows. Message thread only. */
class GxSequencerPanel : public juce::Component
{
public:
    explicit GxSequencerPanel (GxManager& manager)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            rows[i] = std::make_unique<GxTrackView>();
            solo[i] = std::make_unique<juce::TextButton> ("S");
            mute[i] = std::make_unique<juce::TextButton> ("M");
            erase[i] = std::make_unique<juce::DrawableButton> ("E", juce::DrawableButton::ImageFitted);
            lock[i] = std::make_unique<juce::DrawableButton> ("L", juce::DrawableButton::ImageFitted);
            drag[i] = std::make_unique<juce::Component>();
            selector[i] = std::make_unique<juce::TextButton> (juce::String (i + 1));
            meters[i] = std::make_unique<GxVolumeMeterView> (manager, (juce::uint8) i);

            for (auto* child :
                 { (juce::Component*) rows[i].get(), (juce::Component*) solo[i].get(), (juce::Component*) mute[i].get(),
                   (juce::Component*) erase[i].get(), (juce::Component*) lock[i].get(), drag[i].get(),
                   (juce::Component*) selector[i].get(), (juce::Component*) meters[i].get() })
                addAndMakeVisible (child);
        }

        for (auto& line : dots)
        {
            line = std::make_unique<juce::Component>();
            addAndMakeVisible (*line);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::sequencerBackground); }

    void resized() override
    {
        const auto rowHeight = getHeight() / (int) rows.size();
        const auto cell = proportionOfWidth (0.03f);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto row = juce::Rectangle<int> (0, (int) i * rowHeight, getWidth(), rowHeight).reduced (0, 2);
            for (auto* child : { (juce::Component*) selector[i].get(), (juce::Component*) solo[i].get(),
                                 (juce::Component*) mute[i].get(), (juce::Component*) erase[i].get(),
                                 (juce::Component*) lock[i].get(), drag[i].get() })
                child->setBounds (row.removeFromLeft (cell));
            meters[i]->setBounds (row.removeFromRight (cell));
            rows[i]->setBounds (row);
        }
    }

    std::array<std::unique_ptr<GxTrackView>, 8> rows;
    std::array<std::unique_ptr<juce::TextButton>, 8> solo;
    std::array<std::unique_ptr<juce::TextButton>, 8> mute;
    std::array<std::unique_ptr<juce::DrawableButton>, 8> erase;
    std::array<std::unique_ptr<juce::DrawableButton>, 8> lock;
    std::array<std::unique_ptr<juce::Component>, 8> drag;
    std::array<std::unique_ptr<juce::TextButton>, 8> selector;
    std::array<std::unique_ptr<juce::Component>, 3> dots;
    std::array<std::unique_ptr<GxVolumeMeterView>, 8> meters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSequencerPanel)
};
