#pragma once

#include "core/GxFileIdentity.h"
#include "core/GxSafeFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

/** Moves staged files into place and takes back only what it placed.

    Before the first file moves, a record is written (synced) naming each file's place together with the identity
    (GxFileIdentity: size, time and a hash of the bytes, which a remount keeps) of the file that goes there, and
    when the placing began; every way a file moves keeps its identity, but for the time on a drive that refuses to
    take it (FAT), where the file placed is known by the time it got once its bytes are read back. Taking back,
    whether at once (undo) or at a later start after the process was stopped (undoRecorded), removes a listed file
    only while it still has the identity recorded for it, through GxOwnedFile::removeIfStill: a file that took the
    place meanwhile (another running copy's, or the user's save over a placed preset) is kept. A start also takes
    back what a stop left half way through a move that had to claim its name by making it (see
    GxSafeFile::moveWithoutReplacing): a file at a recorded place, made since the placing began, whose bytes are the
    start of the staged file's (none at all for a bare claim), or all of them under the time of the copy.

    The record also names the file system of each place's folder: a placed file missing later is taken back only
    when that file system is there; on a drive that is away (unplugged) the take-back waits, and the record with
    it, for a start that finds the drive back.

    A place whose name another file takes between choosing and moving is not a failure: the file asks its name
    chooser for another place and moves there, a bounded number of times. Whoever refers to a file reads its final
    place from targetOf().

    Not thread-safe: one thread at a time, any thread. */
class GxPlacement final
{
public:
    /** Gives the next place to try after taken was found taken; File() when there is none. */
    using NameChooser = std::function<juce::File (const juce::File& taken)>;

    /** record is the file in a staging folder that lists the placements; packName is what the start-up clean-up
        looks for in the library index. */
    GxPlacement (const juce::File& record, const juce::String& packName);

    /** Adds a staged file bound for target and returns its number. Before begin(). identity is the staged file's, when
        the caller read it already (reading it reads the whole file: off the message thread); otherwise begin()
        reads it. */
    int add (const juce::File& staged, const juce::File& target, NameChooser another,
             std::optional<GxFileIdentity> identity = std::nullopt);

    /** A folder that begin() makes and undo() removes again when it is empty. Before begin(). */
    void makeFolder (const juce::File& folder);

    /** Writes the record, then makes the folders. False when either failed: nothing has moved then. */
    [[nodiscard]] bool begin();

    /** Moves file n into place, taking another name when its place is taken meanwhile. False when it could not be
        moved; getFailure() then tells why and where. */
    [[nodiscard]] bool place (int n);

    /** Tells the placement that staged file n was written anew (a new identity) before it moved. Reads the file. */
    [[nodiscard]] bool restaged (int n);

    /** Where file n goes, or went. */
    juce::File targetOf (int n) const { return files[(size_t) n].target; }

    /** Why the last failed step failed, and the folder it failed in. */
    GxFileFailure getFailure() const noexcept { return failure; }
    juce::File getFailedFolder() const { return failedFolder; }

    /** Deletes each placed file that is still the one placed, and the folders made once they are empty again.
        Returns the places left alone because another file holds them now, or because the drive refused to let
        them go. A file on a drive that is away (unplugged meanwhile) or that refused counts as still placed: see
        isTakenBack(). Reads the files: not on the message thread. */
    juce::Array<juce::File> undo();

    /** True when nothing this placement moved is still in place: none moved, or undo() took back all of it (or found
        another file, or nothing on a drive that is there, at its place). Otherwise its record must stay, for a later
        start to finish the take-back. */
    [[nodiscard]] bool isTakenBack() const;

    /** Takes back what the record lists, as undo() does, unless isPackKept says the pack it names is kept; first puts
        back whatever a removal stopped half way left hidden in the places' folders. A record without identities (as
        earlier versions wrote them) or an unreadable one deletes nothing. False when some file could not be taken
        back now (its drive is away or refused): the record must then stay for a later start. Reads the files: not
        on the message thread. */
    static bool undoRecorded (const juce::File& record, const std::function<bool (const juce::String&)>& isPackKept);

    /** Replaces the move, so that tests can make a place taken, or a move fail with a given errno. */
    static void setMoveForTesting (std::function<bool (const juce::File& from, const juce::File& to)> move);

private:
    struct Placed
    {
        juce::File staged, target;
        NameChooser another;
        std::optional<GxFileIdentity> identity;
        juce::String fileSystem;
        bool isPlaced = false;
    };

    [[nodiscard]] bool writeRecord();
    [[nodiscard]] bool fail (const juce::File& folder, int errorNumber);
    [[nodiscard]] bool moveOnce (Placed& file, int& errorNumber) const;

    const juce::File record;
    const juce::String packName;
    juce::int64 beganNs = 0;
    std::vector<Placed> files;
    juce::Array<juce::File> foldersToMake, madeFolders;
    GxFileFailure failure = GxFileFailure::none;
    juce::File failedFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPlacement)
};
