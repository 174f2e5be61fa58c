#pragma once

#include <juce_core/juce_core.h>

/** Puts the factory content (the drum kit under "Factory Samples" and the factory presets) in place from the zip
    archive the program carries. Entries under "Music/" go below the music root, entries under "Data/" below the
    application-data root.

    Only missing files are written: a file already at an entry's place, the user's or an earlier start's, is never
    touched, so a second start writes nothing and a deleted factory file comes back at the next one. The one
    exception is an empty file where the entry has content, which only a write lost to a crash leaves: it is
    written again. Each file is written whole through a temporary sibling. Any thread; it reads only its
    arguments. */
class GxFactoryContent final
{
public:
    struct Report
    {
        /** Files written now. */
        int written = 0;
        /** Files that were missing and could not be written (a full disk, a read-only folder, a damaged entry). */
        int failed = 0;
        /** Entries that name no place of ours (another top folder, "..", hidden names); skipped. */
        int refused = 0;
    };

    /** Installs what is missing from the archive of archiveSize bytes at archiveData. An unreadable archive writes
        nothing and reports nothing. */
    static Report installMissing (const void* archiveData, size_t archiveSize, const juce::File& musicFolder,
                                  const juce::File& appDataFolder);

    /** The same, below the storage roots of this user (GxStorage). */
    static Report installMissing (const void* archiveData, size_t archiveSize);

private:
    GxFactoryContent() = delete;
};
