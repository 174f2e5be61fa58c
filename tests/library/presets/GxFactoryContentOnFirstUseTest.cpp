#include "library/presets/GxFactoryContentOnFirstUse.h"

#include "library/GxPresetTestSupport.h"
#include "library/GxZipTestSupport.h"
#include "support/GxTestSupport.h"

#include <memory>

// Instances a host builds before the factory content is in place (the first session of all) show the factory
// presets once the installation ends, not only from their next load; one destroyed meanwhile is left alone. The
// archive and its installation are the process's for good, so the test runs in a process of its own, where the
// installation has not happened yet and from which no other test inherits the archive.
TEST_F (GxPresetTest, LibrariesAliveWhenTheFactoryContentIsInPlaceListIt)
{
    if (! gxRunsInProcessOfItsOwn())
        return;

    static const auto archive = gxZipArchive (
        { { "Data/Presets/Factory/House.gxp", "house" }, { "Data/Presets/Factory/Zero State.gxp", "zero" } });
    GxFactoryContentOnFirstUse::setArchive (archive.getData(), archive.getSize());

    auto& library = build();
    auto gone = std::make_unique<GxTestEngine>();
    EXPECT_EQ (library.factoryPresets.count ("FHouse"), 0u);

    GxFactoryContentOnFirstUse::install (library);
    gone.reset();

    EXPECT_TRUE (gxPumpUntil ([&] { return recorder.events.contains ("folder"); }, 20000));
    EXPECT_EQ (library.factoryPresets, (GxPresetManager::PresetSet { "FHouse", "FZero State" }));
}
