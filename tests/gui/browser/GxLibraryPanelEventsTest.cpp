#include "gui/browser/GxLibraryPanel.h"

#include "engine/GxControlsManager.h"
#include "engine/GxPlayhead.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxSampleLane.h"
#include "gui/shell/GxFakeWindow.h"

#include <map>

namespace
{
/** Every test starts with a library panel over a fresh library, 1000 x 600, showing its presets (the first
    showing is posted by the panel itself). */
class GxLibraryPanelEventsTest : public GxPackTest
{
protected:
    GxLibraryPanelEventsTest()
    {
        build();
        panel = std::make_unique<GxLibraryPanel> (manager());
        panel->setBounds (0, 0, 1000, 600);
        gxPumpPosted();
    }

    ~GxLibraryPanelEventsTest() override
    {
        window.removeFromDesktop();
        panel.reset();
    }

    /** Puts the panel in a window with no display behind it, opened as the editor opens the library: a panel that
        is showing and has been told so. */
    void openInWindow()
    {
        window.setSize (panel->getWidth(), panel->getHeight());
        window.addAndMakeVisible (*panel);
        window.setVisible (true);
        window.addToDesktop (0);
        ASSERT_TRUE (panel->isShowing());
        panel->prepareToShow (GxLibraryPanel::ContentType::presets);
    }

    /** Runs the message loop, giving the window its frames too, until the lit lanes are exactly these. */
    bool waitForLitLanes (std::initializer_list<int> tracks)
    {
        const juce::Array<int> expected (tracks);
        return gxPumpUntil (
            [&]
            {
                if (window.peer != nullptr)
                    window.peer->frame();
                for (int t = 0; t < GxGlobal::numTracks; ++t)
                    if (panel->lanes[(size_t) t]->trackButton.getToggleState() != expected.contains (t))
                        return false;
                return true;
            });
    }

    /** The names of the files the sample list shows, in row order. */
    juce::StringArray sampleNames() const
    {
        juce::StringArray names;
        for (const auto& file : panel->sampleList->getFiles())
            names.add (file.getFileName());
        return names;
    }

    GxTempFolder folder;
    GxFakeWindow window;
    std::unique_ptr<GxLibraryPanel> panel;
};

/** A hit of the track's sample, as the voice starts it on the audio thread, reading at a fraction of the file. */
void soundAt (GxSample& sample, double fraction)
{
    const juce::ScopedLock sl (sample.lock);
    sample.setNextReadPosition ((juce::int64) (fraction * (double) sample.getTotalLength()));
    sample.sounding = true;
}
} // namespace

TEST_F (GxLibraryPanelEventsTest, ALanesTrackButtonLightsOnlyWhileItsSamplePlaysInsideItsRegion)
{
    ASSERT_TRUE (gxWriteSilentWav (folder / "long.wav", 44100));
    auto& track = manager().getTrack (2);
    manager().getSampleManager().loadSample (juce::URL (folder / "long.wav"), 2, false);
    ASSERT_TRUE (gxPumpUntil ([&track] { return track.sample.loaded.load(); }));
    openInWindow();

    manager().setTransportPlaying (true);
    soundAt (track.sample, 0.5);
    EXPECT_TRUE (waitForLitLanes ({ 2 }));

    // A hit that ends and a later one, while the transport runs on.
    track.stopVoice();
    EXPECT_TRUE (waitForLitLanes ({})) << "the voice stopped";
    soundAt (track.sample, 0.5);
    ASSERT_TRUE (waitForLitLanes ({ 2 }));

    // Read from before the region's start, or past its end: nothing of the region sounds.
    track.sample.setStartPosition (0.6);
    EXPECT_TRUE (waitForLitLanes ({})) << "before the region";
    track.sample.setStartPosition (0.0);
    ASSERT_TRUE (waitForLitLanes ({ 2 }));
    track.sample.setEndPosition (0.4);
    EXPECT_TRUE (waitForLitLanes ({})) << "past the region";
    track.sample.setEndPosition (1.0);
    ASSERT_TRUE (waitForLitLanes ({ 2 }));

    // The transport stops while the hit still sounds (an audition ringing out sounds so too).
    manager().setTransportPlaying (false);
    EXPECT_TRUE (waitForLitLanes ({})) << "the transport stopped";
}

//==============================================================================
namespace
{
/** Writes down each state a button is put in, in order, one line per change: "name:state". */
struct ButtonStates final : juce::Button::Listener
{
    void watch (juce::Button& button, const juce::String& name)
    {
        names[&button] = name;
        button.addListener (this);
    }

    void unwatch()
    {
        for (auto& [button, name] : names)
            button->removeListener (this);
        names.clear();
    }

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button* button) override
    {
        events.add (names[button] + (button->getState() == juce::Button::buttonDown ? ":down" : ":normal"));
    }

    std::map<juce::Button*, juce::String> names;
    juce::StringArray events;
};
} // namespace

TEST_F (GxLibraryPanelEventsTest, ARandomiseRipplesDownTheLanesDicePressingRandomizeAllOnlyWhenRemote)
{
    auto& p = *panel;
    // A track that can draw another sample, so the randomise has something to do.
    for (auto* name : { "a.wav", "b.wav" })
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
    manager().getSampleManager().loadSample (juce::URL (folder / "a.wav"), 0, false);

    struct Case
    {
        const char* name;
        bool remote;
    };
    for (const auto& c :
         { Case { "remote (controls manager, as a MIDI command)", true }, Case { "the panel's Randomize All", false } })
    {
        SCOPED_TRACE (c.name);
        ButtonStates states;
        states.watch (*p.randomizeAllButton, "all");
        for (int k = 0; k < GxGlobal::numTracks; ++k)
            states.watch (p.lanes[(size_t) k]->diceButton, juce::String (k));

        if (c.remote)
            manager().controlsManager.randomAllSamples();
        else
            p.randomizeAllButton->onClick();

        const auto lanesReleased = [&states]
        {
            for (int k = 0; k < GxGlobal::numTracks; ++k)
                if (states.events.indexOf (juce::String (k) + ":normal") < 0)
                    return false;
            return true;
        };
        ASSERT_TRUE (gxPumpUntil (lanesReleased, 10000)) << states.events.joinIntoString (" ");
        EXPECT_TRUE (gxPumpUntil ([&p] { return ! p.pressFlash.isActive() && ! p.releaseFlash.isActive(); }));
        gxPumpPosted();
        states.unwatch();

        // Every lane's dice goes down once and comes back, lane by lane from the first; "Randomize All" itself goes
        // down with the first lane only when the randomise came from elsewhere.
        const auto eventsOf = [&states] (const juce::String& name)
        {
            juce::StringArray own;
            for (const auto& event : states.events)
                if (event.upToFirstOccurrenceOf (":", false, false) == name)
                    own.add (event);
            return own;
        };
        for (int k = 0; k < GxGlobal::numTracks; ++k)
        {
            const juce::String name (k);
            EXPECT_EQ (eventsOf (name), juce::StringArray (name + ":down", name + ":normal"))
                << states.events.joinIntoString (" ");
            if (k > 0)
            {
                EXPECT_LT (states.events.indexOf (juce::String (k - 1) + ":down"),
                           states.events.indexOf (name + ":down"));
                EXPECT_LT (states.events.indexOf (juce::String (k - 1) + ":normal"),
                           states.events.indexOf (name + ":normal"));
            }
        }
        EXPECT_EQ (eventsOf ("all"), c.remote ? juce::StringArray ({ "all:down", "all:normal" }) : juce::StringArray())
            << states.events.joinIntoString (" ");
        if (c.remote)
        {
            EXPECT_LT (states.events.indexOf ("all:down"), states.events.indexOf ("1:down"));
        }
    }
}

TEST_F (GxLibraryPanelEventsTest, ChoosingTheDashInTheGenreFilterShowsGenreStyleAndEveryPresetAgain)
{
    auto& p = *panel;
    ASSERT_TRUE (presets().savePreset ("UDeep", { 0, 5, 0 }));
    ASSERT_TRUE (presets().savePreset ("UPlain", {}));
    presets().setBrowserFolder (GxPresetManager::FolderId::user, -1);
    p.presetList->updateContent (false);
    ASSERT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "UDeep", "UPlain" }));
    ASSERT_EQ (p.tagFilter->getText(), "Genre/Style");

    p.tagFilter->setSelectedId (6, juce::sendNotificationSync); // "Bass", tag 5
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "UDeep" }));

    p.tagFilter->setSelectedId (1, juce::sendNotificationSync); // "-"
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "UDeep", "UPlain" }));
    ASSERT_TRUE (gxPumpUntil ([&p] { return p.tagFilter->getText() == "Genre/Style"; })) << p.tagFilter->getText();
    gxPumpPosted();
    EXPECT_EQ (p.tagFilter->getSelectedId(), 0);
    EXPECT_EQ (p.presetList->filter.tag, 0);
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "UDeep", "UPlain" }));
}

TEST_F (GxLibraryPanelEventsTest, TheSearchTextNarrowsBothListsWhicheverIsShown)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = *panel;
    for (auto* identifier : { "UKick Room", "USnare Up", "UPlain" })
        ASSERT_TRUE (presets().savePreset (identifier, {}));
    presets().setBrowserFolder (GxPresetManager::FolderId::user, -1);
    p.presetList->updateContent (false);
    auto& samples = manager().getSampleManager();
    for (auto* name : { "kick.wav", "snare.wav", "hat.wav" })
    {
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
        samples.addToUserSamples (folder / name);
    }
    samples.setBrowserFolder (GxSampleManager::FolderId::user, {});
    // The field tells its change through the message loop.
    const auto type = [&p] (const juce::String& text)
    {
        p.searchBox->textField.setText (text, true);
        gxPumpPosted();
    };

    // Typed while the presets are shown.
    type ("kick");
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "UKick Room" }));
    p.showContent (GxLibraryPanel::ContentType::samples, false);
    EXPECT_EQ (sampleNames(), juce::StringArray ({ "kick.wav" }));

    // Typed while the samples are shown: the presets are narrowed too, as switching back shows.
    type ("SNARE");
    EXPECT_EQ (sampleNames(), juce::StringArray ({ "snare.wav" }));
    p.showContent (GxLibraryPanel::ContentType::presets, false);
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "USnare Up" }));

    // The search keeps the genre chosen, and clearing the field lists everything again.
    ASSERT_TRUE (presets().savePreset ("USnare Deep", { 5, 0, 0 }));
    p.tagFilter->setSelectedId (6, juce::sendNotificationSync); // "Bass", tag 5
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "USnare Deep" }));
    p.searchBox->clearButton.onClick();
    gxPumpPosted();
    EXPECT_EQ (p.presetList->getIdentifiers(), juce::StringArray ({ "USnare Deep" }));
    p.tagFilter->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.presetList->getIdentifiers().size(), 4);
    p.showContent (GxLibraryPanel::ContentType::samples, false);
    EXPECT_EQ (sampleNames().size(), 3);
}
