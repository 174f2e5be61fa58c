#pragma once

#include "core/GxGlobal.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/store/GxLibraryStore.h"
#include "library/samples/GxSampleIndexMerger.h"

#include <juce_core/juce_core.h>

/** Folds every journal beside a library index into the file, as the next start's checkpoint does, so that a test can
    read what the file itself holds once the copies that changed it are gone. True when the file holds it all. */
inline bool gxFoldJournalsInto (const juce::File& index)
{
    const auto isSamples = index.getFileName() == "slibrary.gxx";
    GxLibraryStore store ({ index, isSamples ? GxGlobal::sampleLibraryXmlTag : GxGlobal::presetLibraryXmlTag,
                            isSamples ? GxLibraryStore::Merge (&GxSampleIndexMerger::mergeIndexes)
                                      : GxLibraryStore::Merge (&GxLibraryIndexMerger::mergeIndexes) },
                          {});
    return store.checkpointNow (10000).written;
}
