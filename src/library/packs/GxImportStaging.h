#pragma once

#include "core/GxOwnedFile.h"

class GxListingExecutor;

#include <juce_core/juce_core.h>

/** Where a pack import builds its files before they go into place, and the start-up clean-up of what an import left
    when its process was stopped.

    An import unpacks into hidden staging folders, one inside each folder it fills (the user presets, the image
    cache, the imported samples), so that moving a file into place is a rename on the same disk. A staging folder's
    name starts with "." (no preset, sample, picture or pack name can) and carries a tag no other run can take; the
    import holds the folder's lock (GxOwnedFile) for its whole life, so a later start, in whatever process-id
    namespace it runs, tells a folder abandoned by a stopped import from one that another running copy of the
    program is still filling: only an unlocked one is abandoned. Earlier versions named the folder by their process
    id and held no lock; such folders are still recognised, by the same rule.

    Just before the files are moved into place, the import writes a record of where they go into its staging folder
    in the user presets (see GxPlacement); a start that finds such a record while the library index lacks the pack
    removes the files it placed, and only those, so that an import stopped while it moved files leaves none of them
    behind. Any thread. */
namespace GxImportStaging
{
/** A new staging name, which no other import of any run can have. */
juce::String newName();

/** Makes the staging folder of the name inside folder and holds its lock, which the import keeps until its staging
    is removed. The result holds nothing when the folder could not be made (errno tells why). */
GxOwnedFile create (const juce::File& folder, const juce::String& name);

/** True for a name newName() could have made, or an earlier version's staging name. */
bool isStagingName (const juce::String& name);

/** The file, in the preset staging folder, that records the files being moved into place. */
juce::File placementListIn (const juce::File& presetStagingFolder);

/** True when the library index may hold a pack of the name: it names it, or it is there and cannot be read. Reads
    the file: not on the message thread. */
bool indexMayHoldPack (const juce::File& libraryFile, const juce::String& packName);

/** Removes the staging folders whose lock no running import holds from the folders given (not below them), first
    finishing every removal this program began in those folders and the folders directly inside them (what a stop
    left hidden goes back, to be proven again), then undoing the placements they list whose pack the index does not
    hold. userFolder is where placement lists are looked for; libraryFile is the library index; indexSetAside, when
    given, is the index as this start found it, set aside since as unreadable: it counts as the index as well.
    Returns how many staging folders were removed. Runs alone among this process's take-backs: while another runs,
    it removes nothing and returns 0 at once. Reads the files it takes back whole: not on the message thread. */
int removeAbandoned (const juce::File& userFolder, const juce::Array<juce::File>& otherFolders,
                     const juce::File& libraryFile, const juce::File& indexSetAside = {});

/** Notes a staging folder kept, with its record, for a take-back that could not reach its drive (unplugged, say),
    so that finishPendingTakeBacks tries it again while the program runs; otherStagings are the import's staging
    folders elsewhere, removed before the one holding the record. Any thread. */
void noteTakeBackPending (const juce::File& stagingFolder, const juce::Array<juce::File>& otherStagings,
                          const juce::File& libraryFile);

/** Tries again, each on a listing thread of the executor given, the take-backs noted pending and not being tried:
    one done (or whose pack the index holds) removes its staging folder and record; one whose drive is still away
    stays noted, as does one that finds another take-back of this process running, and a later start finishes it if
    nothing here does. For when a drive may be back. Returns at once;
    any thread but the audio thread. */
void finishPendingTakeBacks (GxListingExecutor& listings);

/** How many take-backs are noted pending. Any thread. */
int numPendingTakeBacks();
} // namespace GxImportStaging
