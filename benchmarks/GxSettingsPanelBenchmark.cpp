#include "engine/GxProcessor.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/sequencer/GxHeaderPanel.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxPart.h"

#include <benchmark/benchmark.h>

namespace
{
/** A device type with a handful of devices that answers at once, so that the timing shows the panel's own work. */
class ListedDeviceType final : public juce::AudioIODeviceType
{
public:
    ListedDeviceType() : juce::AudioIODeviceType ("Listed")
    {
        for (int i = 0; i < 12; ++i)
            names.add ("Device " + juce::String (i));
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }

private:
    juce::StringArray names;
};

/** Opening the settings from the header of a standalone editor at 1024 × 768: the device list, the lists and the
    start of the slide, all on the message thread. The device scan itself runs on the pool and is not counted; it
    must never be, as the window would wait for it. Closing is not timed. */
void openSettings (benchmark::State& state)
{
    // The standalone program's panel, with its device list.
    const auto savedWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    GxProcessor processor;

    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<ListedDeviceType>());
    {
        std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
        editor->setSize (1024, 768);
        auto& settings = editor->getSettingsPanel();
        settings.deviceManager = &devices;
        auto& button = part (editor->getHeader().settingsButton);
        auto& animator = juce::Desktop::getInstance().getAnimator();

        for (auto _ : state)
        {
            button.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            benchmark::DoNotOptimize (editor->getCurrentExtraPanel());

            state.PauseTiming();
            animator.cancelAllAnimations (true);
            button.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            animator.cancelAllAnimations (true);
            while (settings.isScanningDevices())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            state.ResumeTiming();
        }
        animator.cancelAllAnimations (true);
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = savedWrapper;
}

} // namespace

BENCHMARK (openSettings)->Unit (benchmark::kMillisecond);
