#include "standalone/GxStandaloneApp.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

TEST (GxStandaloneAppTest, QuitEndsEveryOpenModalComponentFirst)
{
    EXPECT_FALSE (GxStandaloneApp::endModalComponents());

    juce::Component chooser, dialog;
    std::vector<int> results;
    chooser.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { results.push_back (r); }));
    dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { results.push_back (r); }));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    EXPECT_TRUE (GxStandaloneApp::endModalComponents());
    EXPECT_FALSE (chooser.isCurrentlyModal (false));
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
    ASSERT_TRUE (gxPumpUntil ([&] { return results.size() == 2; }));
    EXPECT_EQ (results, (std::vector<int> { 0, 0 }));
    EXPECT_FALSE (GxStandaloneApp::endModalComponents());
}
