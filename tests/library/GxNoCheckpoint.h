#pragma once

#include "library/store/GxLibraryStore.h"

/** No store folds its journals while this lives: each copy keeps the index file it read, and a test can tell what it
    then reads of another copy's records. */
struct GxNoCheckpoint
{
    GxNoCheckpoint() { GxLibraryStore::setDefaultCheckpointQuietMs (600000); }
    ~GxNoCheckpoint() { GxLibraryStore::setDefaultCheckpointQuietMs (before); }

    GxNoCheckpoint (const GxNoCheckpoint&) = delete;
    GxNoCheckpoint& operator= (const GxNoCheckpoint&) = delete;

private:
    const int before = GxLibraryStore::defaultCheckpointQuietMs();
};
