#pragma once

#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "library/packs/GxImportStaging.h"
#include "library/packs/GxPlacement.h"
#include "library/presets/GxPresetManager.h"
#include "library/packs/GxZipFile.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** What the runs of one pack import hand each other: the archive and its descriptor, what waits in the staging
    folders, the placement that moves it into place, and what the popups will tell. Made on the message thread;
    each run uses it alone. */
struct GxPresetManager::ImportState
{
    enum class Phase
    {
        readDescriptor,
        reread,
        unpack,
        place,
        discard
    };

    /** A file unpacked into a staging folder and the place it goes to; the place of a preset or picture is chosen
        only when it moves. */
    struct Staged
    {
        juce::File staged;
        juce::File target;
        juce::String name;
        int placed = -1;                        // its number in the placement
        std::optional<GxFileIdentity> identity; // read where it was staged, off the message thread
    };

    // Copied at construction: JUCE's URL assignment copies an empty post-data block with a null memcpy.
    ImportState (const juce::URL& archiveToImport, const GxPresetManager& owner)
        : archive (archiveToImport),
          limits (owner.packImportLimits),
          userFolder (owner.userFolder),
          imageCacheFolder (owner.imageCacheFolder),
          samplesFolder (GxStorage::getInstance().importedSamplesFolder),
          libraryFile (owner.libraryFile)
    {}

    // Whatever ends an import, what it staged goes with it; what it moved into place has gone already unless the
    // index recorded it.
    ~ImportState() { removeStaging(); }

    juce::File stagingIn (const juce::File& folder) const { return folder.getChildFile (stagingName); }

    /** Makes the staging folder inside folder, unless this import made it already, and holds its lock until the
        staging is removed; false when it could not be made (errno tells why). Any thread. */
    bool makeStagingIn (const juce::File& folder)
    {
        const std::scoped_lock sl (stagingLock);
        const auto staging = stagingIn (folder);
        if (std::any_of (stagingFolders.begin(), stagingFolders.end(),
                         [&staging] (const GxOwnedFile& held) { return held.getFile() == staging; }))
            return true;

        errno = 0;
        if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
            return false;

        auto made = GxImportStaging::create (folder, stagingName);
        if (! made.isHeld())
            return false;

        stagingFolders.push_back (std::move (made));
        return true;
    }

    /** Removes the staging folders this import made, then lets go of their locks. The one holding the record of
        the placement stays while the pack is not recorded and something placed could not be taken back (its drive
        was unplugged meanwhile): a later start finishes the take-back. Any thread. */
    void removeStaging()
    {
        const std::scoped_lock sl (stagingLock);
        const auto keepsRecord = placement != nullptr && ! isPackRecorded && ! placement->isTakenBack();
        // Tried again when a drive may be back, so that its files need not wait for the next start.
        if (keepsRecord && ! stagingFolders.empty())
            GxImportStaging::noteTakeBackPending (
                stagingIn (userFolder), { stagingIn (imageCacheFolder), stagingIn (samplesFolder) }, libraryFile);
        for (auto& staging : stagingFolders)
        {
            if (! keepsRecord || staging.getFile() != stagingIn (userFolder))
                staging.getFile().deleteRecursively (false);
            staging.release();
        }
        stagingFolders.clear();
    }

    /** Takes back what moved into place and is still the file placed, and the sample folder when the import made
        it and it is empty again; what took a place meanwhile is kept and remembered. Any thread. */
    void removePlaced()
    {
        if (placement != nullptr)
            keptFiles.addArray (placement->undo());
    }

    /** Notes where and why a file could not be written, and the name it was to have; false, for the caller to
        return. */
    bool cannotWrite (const juce::File& folder, int errorNumber, const juce::String& name = {})
    {
        unwritableFolder = folder;
        unwritableName = name;
        unholdable.clear();
        failure = writeFailureOf (errorNumber);
        return false;
    }

    /** Notes the files whose names their drives cannot hold, each to be named; false, for the caller to return. */
    bool cannotHold (const juce::Array<juce::File>& files)
    {
        unwritableFolder = files.getFirst().getParentDirectory();
        unwritableName = {};
        unholdable = files;
        failure = GxFileFailure::badName;
        return false;
    }

    /** Why writing new bytes failed, from the one table of causes; a cause nobody named is none of the named ones. */
    static GxFileFailure writeFailureOf (int errorNumber)
    {
        const auto cause = GxSafeFile::failureOf (errorNumber);
        return cause == GxFileFailure::none ? GxFileFailure::other : cause;
    }

    /** Where the popup says the failure happened: the folder, or the files themselves when the drive cannot hold
        their names, so that the user sees which names they are. */
    juce::Array<juce::File> failedPlaces() const
    {
        if (failure == GxFileFailure::badName && ! unholdable.isEmpty())
            return unholdable;
        if (failure == GxFileFailure::badName && unwritableName.isNotEmpty())
            return { unwritableFolder.getChildFile (unwritableName) };
        return { unwritableFolder };
    }

    /** Notes the staging folders that are still there after they were to be removed (a drive that became read-only
        keeps them), for the popup to name. Not on the message thread. */
    void noteStagingLeft()
    {
        stagingLeft.clear();
        if (stagingName.isEmpty())
            return;

        for (const auto* folder : { &userFolder, &imageCacheFolder, &samplesFolder })
            if (const auto staging = stagingIn (*folder); staging.exists())
                stagingLeft.add (staging);
    }

    /** Moves the staged file into place and learns where it went; false when it could not be placed. */
    bool place (Staged& file)
    {
        if (! placement->place (file.placed))
            return cannotPlace (placement->targetOf (file.placed).getFileName());

        file.target = placement->targetOf (file.placed);
        return true;
    }

    /** Tells a place that a sample of this import still to move holds, though nothing is there yet; letter case
        aside, as exFAT and FAT compare names. */
    std::function<bool (const juce::File&)> pendingSample() const
    {
        return [this] (const juce::File& file)
        {
            return std::any_of (stagedSamples.begin(), stagedSamples.end(),
                                [&file] (const Staged& sample)
                                { return sample.target.getFullPathName().equalsIgnoreCase (file.getFullPathName()); });
        };
    }

    /** Notes where and why the placement failed; false, for the caller to return. */
    bool cannotPlace (const juce::String& name = {})
    {
        unwritableFolder = placement->getFailedFolder();
        unwritableName = name;
        unholdable.clear();
        failure = placement->getFailure();
        return false;
    }

    /** True for the pack this import added: the user may have removed it meanwhile, and another may live at its
        address. */
    bool isAddedPack (const Pack& candidate) const { return &candidate == addedPack && candidate.name == packName; }

    void leaveOut (const juce::String& kind, const juce::String& name) { leftOut.add (kind + " " + shown (name, 40)); }

    // Names come from the archive: control characters show as "?". A name the library took is named whole, as the
    // user will look for it; one left out may be of any length and shows by its start.
    static juce::String shown (const juce::String& name, int maxLength = std::numeric_limits<int>::max())
    {
        juce::String text;
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            text << (*p < 0x20 || *p == 0x7f ? (juce::juce_wchar) '?' : *p);

        if (text.length() > maxLength)
            text = text.substring (0, maxLength - 1) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

        return text.isEmpty() ? juce::String ("without a name") : text;
    }

    juce::URL archive;
    const PackImportLimits limits;
    const juce::File userFolder, imageCacheFolder, samplesFolder, libraryFile;
    Phase phase = Phase::readDescriptor;
    std::unique_ptr<GxZipFile> zip;
    std::unique_ptr<juce::XmlElement> descriptor;
    std::unique_ptr<Pack> pack;
    juce::String packName;
    juce::String stagingName;

    // The staging folders made so far, each held (locked) while it is in use.
    std::mutex stagingLock;
    std::vector<GxOwnedFile> stagingFolders;

    // Whether the index on disk may hold the pack's name (another running copy may have added it), and whether the
    // library has been read again since.
    bool isNameInIndex = false;
    bool isReread = false;
    // Where the library stood among its own changes of the user folder when the reread's listing began.
    juce::uint64 userListingBegunAt = 0;

    // The factory presets when unpacking started, and the user presets when the placing began: the names the
    // staged presets must not take.
    PresetSet factoryPresets;
    PresetSet userPresets;

    // What waits in the staging folders.
    std::vector<Staged> stagedSamples;
    std::vector<Staged> stagedPresets;
    std::optional<Staged> stagedImage;
    juce::File imageFile;

    // What moves into place; files found in place and used again are never among them. Files that took the
    // places of placed ones meanwhile are kept.
    std::unique_ptr<GxPlacement> placement;
    juce::Array<juce::File> keptFiles;
    const Pack* addedPack = nullptr;
    // The pack's name until the index write that first carries it has settled it (another copy may have written a
    // pack of the name meanwhile).
    std::shared_ptr<GxPackNameClaims::Claim> nameClaim;
    std::atomic<bool> isUnrecorded { false };
    // Set once the index holding the pack is on disk: what was placed is the pack's then, and needs no record.
    std::atomic<bool> isPackRecorded { false };

    // Parts the archive holds damaged, too large or not at all, presets that took another name, and the folder
    // where a write failed.
    juce::StringArray leftOut;
    juce::StringArray renamed;
    juce::File unwritableFolder;
    juce::String unwritableName;
    // The files whose names their drives cannot hold, found before anything was written.
    juce::Array<juce::File> unholdable;
    GxFileFailure failure = GxFileFailure::other;
    std::atomic<GxFileFailure> indexFailure { GxFileFailure::other };

    // The staging folders that could not be removed when the import was taken back; filled before the popup is
    // queued, by the thread that took it back.
    juce::Array<juce::File> stagingLeft;

    // The samples that had to take another name than the one their presets were staged with, old path to new.
    std::map<juce::String, juce::String> movedSamples;
};
