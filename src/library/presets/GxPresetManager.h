#pragma once

#include "core/GxListenerList.h"
#include "core/GxListingExecutor.h"
#include "core/GxOneShotTimer.h"
#include "core/GxSmartPresetSource.h"
#include "library/store/GxIndexReread.h"
#include "library/store/GxLibraryStore.h"
#include "library/presets/GxPackNameClaims.h"
#include "library/presets/GxPackPictures.h"
#include "library/presets/GxPresetAudition.h"
#include "library/presets/GxPresetFiles.h"
#include "library/presets/GxPresetIndexKeeper.h"
#include "library/presets/GxPresetIndexLists.h"
#include "library/presets/GxPresetPacks.h"
#include "library/presets/GxQuickSlots.h"
#include "library/presets/GxUserPresetListing.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class GxOtherCopyWatch;
class GxLibraryHost;

/** The preset library: which preset files exist in the factory and user folders, the library index (favourites,
    smart presets, the sixteen quick-preset slots and the packs), and which preset is loaded, auditioned and opened
    in the browser.

    A preset is named by an identifier: a one-character origin prefix, "F" for a factory preset and anything else
    for a user preset, followed by the preset's name, which is its file name without ".gxp". The user sees the name
    only.

    One instance, owned by the manager and built after its tracks. Its members and operations belong to the message
    thread; the processor reads only isAuditionRunning(). */
class GxPresetManager final : public GxSmartPresetSource
{
public:
    /** The three tags of a preset: positions in GxGlobal::presetTags, 0 for no tag. */
    using Tags = GxPresetFiles::Tags;

    /** Prefix of the identifiers of factory presets. */
    static constexpr juce::juce_wchar factoryPrefix = GxPresetFiles::factoryPrefix;
    /** Prefix the library gives the identifiers of user presets. */
    static constexpr juce::juce_wchar userPrefix = GxPresetFiles::userPrefix;

    /** Number of quick-preset slots. */
    static constexpr int numFastPresets = GxQuickSlots::numSlots;
    /** The identifier in each quick slot, as the index keeps them; empty for an empty slot. */
    using Slots = GxQuickSlots::Slots;

    /** How loadPreset applies a preset file. */
    enum class LoadingMode : juce::uint8
    {
        full = 0,        ///< the whole preset; it becomes the loaded preset
        samplesOnly = 1, ///< only the root attributes (the samples among them); it becomes the loaded preset
        keepSamples = 2, ///< the whole preset except its samples; it becomes the loaded preset
        preview = 3      ///< the whole preset; it becomes the auditioned preset (previewPreset's own mode)
    };

    /** The folder the preset browser shows. The library only stores it; the meaning is the browser's. */
    enum class FolderId : juce::uint8
    {
        all = 0,
        factory = 1,
        user = 2,
        favorites = 3,
        smart = 4,
        pack = 5,
        packs = 17,
        newPack = 18,
        importPack = 19,
        browsePacks = 20
    };

    /** A pack's picture: its name (the PNG's file name in the image cache without ".png", empty for none) and the
        image itself (null for none). */
    using PackImage = GxPackPictures::PackImage;

    /** A preset pack as the library index holds it. */
    using Pack = GxPresetIndexLists::Pack;

    /** How much one pack import may unpack, by what the archive's entries claim in all; an archive claiming more is
        refused whole before anything is written. Real packs are stored or only lightly compressed (audio hardly
        compresses), so a claim far beyond the archive's own size can only be a bomb. */
    struct PackImportLimits
    {
        /** What any archive may claim at most. */
        juce::int64 maxTotalBytes = (juce::int64) 4 << 30;
        /** Beyond alwaysAllowedBytes, at most this many bytes unpacked per byte of archive. */
        juce::int64 maxBytesPerArchiveByte = 50;
        /** A claim this small is allowed whatever the archive's size: a small pack of mostly silent samples. */
        juce::int64 alwaysAllowedBytes = (juce::int64) 16 << 20;

        /** True when an archive of archiveBytes may unpack claimedBytes. */
        bool allow (juce::int64 claimedBytes, juce::int64 archiveBytes) const noexcept;
    };

    /** Hears about changes of the library, always on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void loadedPresetChanged (const juce::String& /*identifier*/) {}
        /** Empty when an audition ended. */
        virtual void previewedPresetChanged (const juce::String& /*identifier*/) {}
        virtual void preloadedPresetUpdated (const juce::String& /*identifier*/) {}
        /** -1 when the loaded preset is in no slot. */
        virtual void loadedFastPresetChanged (juce::int8 /*slot*/) {}
        virtual void presetsFolderChanged() {}
        virtual void favoritePresetsUpdated() {}
        virtual void smartPresetsUpdated() {}
        virtual void assignedFastPresetChanged (const juce::String& /*identifier*/, int /*slot*/) {}
        virtual void packsUpdated() {}
        /** -1 for the image of a pack that is being created. */
        virtual void packImageUpdated (juce::int16 /*packIndex*/) {}
        /** The library index or the user folder was read again and taken: presets, marks, quick slots and packs
            that another running copy changed may have arrived. */
        virtual void libraryReread() {}
    };

    /** Creates the "Factory", "User" and "ImageCache" folders below the presets folder (stopping at the first
        one that cannot be made), lists the factory presets, writes the default preset "Zero State" from the current
        state when the factory folder lacks it, lists the user presets and reads the library index. Never throws;
        each failure queues one PresetSystemFailed popup and leaves the library as far as it could be built.
        Message thread. */
    explicit GxPresetManager (GxLibraryHost& manager);

    /** Stops its pack and image jobs (a stopped job leaves no half-written file) and writes nothing of its own; an
        index change still waiting for the pool is written out, or kept beside the index for the next start when
        another copy holds its lock for more than a few seconds (GxLibraryStore). */
    ~GxPresetManager();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    /** Lists the user folder again and rereads the library index: at once when no change of the index waits for the
        pool; otherwise on the pool after that write, and then listeners hear presetsFolderChanged and packsUpdated.
        Never waits on another copy of the program. Message thread. */
    void updateContent();

    /** True until the start's clean-up of what stopped imports left is over, the user presets listed again after it
        when it took something back. It proves each file it takes back by reading it whole, so it runs on a listing
        thread, and imports wait for it. Message thread. */
    bool isCleaningUpAfterStoppedImports() const noexcept { return ! startCleanUp->isOver.load(); }

    /** True while the library index has work waiting for the pool or under way: a write, or a reread or check after
        one. Any thread. */
    bool isWritingIndex() const noexcept { return libraryStore.isBusy() || reread.isReading(); }

    /** Lists the user folder again: every "*.gxp" file directly inside it becomes "U" + its name. */
    void updateUserPresets();

    /** What updateContent does, with the folder listed on the thread pool, so that a user folder of thousands of
        presets never holds up the message thread: once listed, the new listing is taken and the index reread in the
        background (GxIndexReread), and whenDone runs on the message thread once that is taken. A later call
        supersedes one still listing; its whenDone is dropped. Tells libraryReread once the listing is taken, and
        again when the index read is taken. Message thread. */
    void updateContentInBackground (std::function<void()> whenDone);

    /** Lists the factory folder again on the thread pool; once listed, a listing that differs is taken on the
        message thread and presetsFolderChanged told, so that an open browser shows it. Dropped when the library is
        gone by then. Message thread. */
    void updateFactoryPresetsInBackground();

    /** The file an identifier names, in the factory folder when its first character is "F", otherwise in the user
        folder; the file need not exist. A name that is not a plain file name (empty, "." or "..", starting with
        ".", holding a slash, a backslash or a control character) would point outside the folder: it gives an
        invalid juce::File instead. */
    juce::File getPresetFile (const juce::String& identifier) const override;

    //==============================================================================
    /** Writes the current state with the tags as the preset file of the identifier, which then becomes the loaded
        preset; a running audition ends without going back. False, with the library and any old file unchanged,
        for an empty or unusable name, a user name taken by a factory preset, a name that differs from an existing
        preset of its folder only in letter case, and a failed write. Message thread. */
    [[nodiscard]] bool savePreset (const juce::String& identifier, const Tags& tags);

    /** Renames a user preset and carries its favourite, smart, quick-slot and pack references over. A name that is
        taken (ignoring case) queues a PresetNameExists popup; a file that cannot be moved queues PresetSaveFailed.
        Message thread. */
    void renamePreset (const juce::String& oldIdentifier, const juce::String& newIdentifier);

    /** Deletes a user preset's file and takes the identifier out of the sets and its quick slot; an audition of it
        ends first, going back to the state from before. The loaded preset stays loaded by its name, and
        loadedPresetChanged tells that it left the library. With packIsRemoved the packs are left alone and the index
        is not written (the caller removing the pack writes it). Factory identifiers are left alone. Fails silently.
        Message thread. */
    void removePreset (const juce::String& identifier, bool packIsRemoved);

    /** Rewrites the tags stored in a preset file; an unreadable file or a failed write changes nothing. Message
        thread. */
    void setTagsForPreset (const juce::String& identifier, const Tags& tags);

    //==============================================================================
    /** Applies a preset file to the engine in the given mode. An unreadable or foreign file queues a
        PresetLoadFailed popup; a preset of a newer format queues NewerVersionState. Either way nothing changes.
        Message thread (learned MIDI recalls are queued there by the engine). */
    void loadPreset (const juce::String& identifier, LoadingMode mode);

    /** Loads the factory preset "Zero State" whole: the kit with no step on. Message thread. */
    void loadDefaultPreset();

    /** Loads what a first start with no saved session plays: the factory groove "House Classic" whole, or "Zero
        State" when that groove is missing or no preset. Message thread. */
    void loadFirstStartPreset();

    /** Auditions a preset: the first audition snapshots the state and whether the transport was stopped, and starts
        the transport. The empty identifier ends the audition and goes back to the snapshot, stopping the transport
        again when it was stopped. Called from another thread, the call is carried out later on the message thread. */
    void previewPreset (const juce::String& identifier);

    /** Reads a preset's samples and tags for the browser without applying anything. Message thread. */
    void preloadPreset (const juce::String& identifier);

    /** Makes the identifier the loaded preset when its file is a preset, with the file's tags; also when no file
        of that name is there any more (what plays came from it), without tags. Otherwise (an empty identifier, a
        name that is no plain file name, a file that is no preset) changes nothing. Called from another thread (a
        host restoring its state), the call is carried out later on the message thread. */
    void setLoadedPreset (const juce::String& identifier);

    /** The first quick slot holding exactly this identifier, -1 when none. The empty identifier finds the first
        empty slot. */
    juce::int8 getAssignedFastPresetForPreset (const juce::String& identifier) const noexcept;

    /** Stores the current state into quick slot 0..15. A filled slot's preset is overwritten with the loaded
        preset's tags. An empty slot gets a new user preset "Preset " + k, k being the smallest number whose name no
        factory or user preset and no file of the user folder holds; the slot is filled, the index written and
        assignedFastPresetChanged told only once that preset is written. Either way the stored preset is the loaded
        one afterwards, so the slot becomes the loaded slot (loadedFastPresetChanged when it was another). A failed
        write queues a PresetSaveFailed popup, leaves the slot as it was and gives false. A slot number above 15 does
        nothing. Message thread. */
    [[nodiscard]] bool saveFastPreset (juce::uint8 slot);

    /** Puts the identifier into quick slot 0..15, or takes it out of its slot with -1, moving the loaded slot
        along; the slot's previous preset is reported with -1. Tells assignedFastPresetChanged and writes the
        index; an unchanged assignment does neither. Message thread. */
    void setAssignedFastPresetForPreset (const juce::String& identifier, juce::int8 slot);

    /** True while a preset is auditioned. Any thread, the audio thread included: never locks. */
    bool isAuditionRunning() const noexcept { return audition.isRunning(); }

    /** While an audition runs, a copy of the preset part of the state from before it; otherwise null. Any thread:
        a host that saves its state off the message thread cannot end the audition first, so it saves this part
        instead. */
    std::unique_ptr<juce::XmlElement> copyStateBeforeAudition() const;

    //==============================================================================
    /** Hands the store a copy of the slots and packs, and the marks' renames and removals since the last save, which
        it makes on its copy of the library and writes the index from; the file ends with the last change. Costs what
        the packs hold, never the number of marks. Message thread. */
    void saveContent();

    /** Adds or removes a favourite; a change is told and written. Message thread. */
    void setFavorite (const juce::String& identifier, bool isFavorite);

    /** Adds or removes a smart preset; a change is told and written. A first-format file is queued for conversion
        before it joins. Message thread. */
    void setSmart (const juce::String& identifier, bool isSmart);

    /** Stores the browser's folder; a pack index that names no pack becomes -1. Always told. Message thread. */
    void setBrowserFolder (FolderId folder, juce::int16 packIndex);

    /** Queues the in-place conversion of the identifier's file when it is of the first format. Message thread. */
    void convertPresetIfNeeded (const juce::String& identifier);

    //==============================================================================
    /** Takes the pack over, appends it, selects it in the browser and writes the index; true. False, leaving the
        pointer alone, when a pack has exactly that name already. Tells no listener. Message thread. */
    [[nodiscard]] bool addNewPack (std::unique_ptr<Pack>& pack);

    /** Removes the pack at the index, with deletePresets first removing each of its user presets. The browser keeps
        the pack it showed (a later pack's number moves down with it); when the removed pack was shown it becomes -1.
        Tells presetsFolderChanged and writes the index. An index that names no pack does nothing. Message thread. */
    void removePack (juce::int16 packIndex, bool deletePresets);

    /** Sets or clears a pack's picture. With an existing file or a valid image, a pool job scales it to fit
        packImageSize both ways, stores it as a PNG under a new name in the image cache and then, on the message
        thread, puts it into the target (the image of the pack at packIndex, or for -1 the caller's pair of a pack
        being created), tells packImageUpdated and, for a pack, writes the index. Otherwise the target is cleared at
        once and the same follows. An unreadable image queues ImageLoadFailed, a failed write ImageSaveFailed with the
        file's path; either leaves the target alone. Only the last request for a target is delivered; one for a pack
        removed meanwhile is dropped. Message thread. */
    void setPackImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image, PackImage* target);

    /** Drops what image jobs still have in flight for the target, which its owner is about to discard; a pack
        being created calls this before its pair goes. Message thread. */
    void forgetPackImageTarget (const PackImage* target);

    /** Writes the pack at the index to an archive on the pool: its picture, its presets, every sample they use
        that opens as audio, and the descriptor. The target is replaced only by a whole archive; then onFinished
        runs on the message thread. On any failure the target stays as it was and a popup names the file and the
        cause (PackExportNotWritten for a full drive only, PackExportReadOnly, PackExportNoPermission,
        PackExportRefused, PackExportFolderMissing, and PackExportBadName for a name the target's drive cannot hold,
        judged by its file system's rules before anything is written); PackExportFailed alone for a cause of no
        drive's (a sample that would not read) or nobody's. A stop request ends the job silently. Message thread. */
    void exportPack (juce::int16 packIndex, const juce::File& target, std::function<void()> onFinished);

    /** While set, a library built on the message thread reads its index the first time in the background, so that a
        window can paint at once however large the library is; its lists fill when the read lands, and a change made
        meanwhile is kept. The program sets it at its start; a host's thread, and tests unless they set it, read at
        once. Any thread. */
    static void setFirstReadInBackground (bool inBackground) noexcept;

    /** True until the library's first read of its index is taken. */
    [[nodiscard]] bool isFirstReadPending() const noexcept { return firstReadPending; }

    /** For tests only: while errorNumber is not 0, every pack export writes nothing and fails as if the drive had
        answered it (EROFS, say, which no test can have a drive answer). */
    static void failPackExportsForTesting (int errorNumber) noexcept;

    /** For tests only: runs on the pool thread of each background listing of the user folder once the folder is
        listed, before the listing goes to the message thread, so that a test can hold it there while the library
        changes; empty for none. Any thread. */
    static void setAfterUserListingForTesting (std::function<void()> hook);

    /** The points at which a test may hold a running pack export. */
    enum class PackExportStep
    {
        /** The job has begun on the pool; nothing is written yet. */
        starting,
        /** A write into the temporary file has just gone out; the target is untouched. */
        writing
    };

    /** For tests only: while set, every pack export calls hold on its pool thread at each step (at writing, after
        every write), so that a test can keep it there until the pool asks it to stop. Set it only while no export
        runs; empty for none. */
    static void holdPackExportsForTesting (std::function<void (PackExportStep)> hold);

    /** Imports a pack archive (a local file URL) on the pool: its samples go to "Imported Samples/<pack name>", its
        presets become user presets pointing at them, its picture joins the image cache, and the new pack is added
        and selected. onJobStarted runs at once and onJobFinished once the import has ended (for a pack added, once
        the index holding it is written), both on the message thread; progress moves from 0.1 to 1 meanwhile.

        The files are unpacked into hidden staging folders on the same disks and moved into place together only
        when all are there; the pack is complete once the library index naming it is on disk. An index that cannot
        be written takes the import back (its files go, the pack goes) with a popup naming the index. Only files the
        import placed and that are still there are taken back, here or by a later start after a stop (see
        GxPlacement and GxImportStaging); a file put in such a place meanwhile is kept and named in the popup.

        Nothing is replaced: a sample or picture whose name is taken by a file of the same bytes uses that file,
        otherwise it gets a numbered name, as do samples of the archive that repeat a name and any file whose name
        another copy takes just before it moves; a preset whose name a user preset holds (in any letter case) when it
        moves into place gets a numbered name ("Mine(2)"), and one named like a factory preset stands in the pack
        for that factory preset, whose file is left alone. Presets and samples that took numbered names are named in
        a PackImportRenamed popup, and so is the pack when another running copy wrote a pack of its name first (its
        name is settled where the index is merged, under the index's lock: see GxPackNameClaims). Parts the archive
        holds damaged, too large or not at all are left out and named in a PackImportIncomplete popup. A file that
        cannot be written or placed refuses the import whole: what it placed is taken back, and a popup names the
        folder (the file, for a name the drive cannot hold) and the cause (PackImportNotWritten for a full drive only,
        PackImportNameClash, PackImportReadOnly, PackImportNoPermission, PackImportBadName, and PackImportRefused for
        any other), and what stays when the drive would not let it be taken back; a stopped import leaves nothing
        either. Names the drives' rules refuse are found before anything is written, and each is named
        (PackImportBadNames for several).

        An archive that cannot be read, lacks its descriptor or names its pack with anything but a plain file name
        queues PackImportFailed and changes nothing. A pack name in use here or in the index on disk (another copy
        may have added it) has the library read again first; a name still in use then selects the pack that holds
        it and queues PackNameExists. One whose
        entries claim more than packImportLimits allow queues PackImportFailed and writes nothing. Message
        thread. */
    void importPack (const juce::URL& archive);

    /** Taken by each import when it starts. */
    PackImportLimits packImportLimits;

    /** What the index holds, kept by the store's work to build the index from. */
    using StoreLists = GxPresetIndexLists::StoreLists;

    //==============================================================================
    /** True when the first character of the identifier selects the factory folder. */
    static bool isFactoryPreset (const juce::String& identifier) noexcept;

    /** True when a factory preset has the name (as typed, without the folder's prefix). */
    bool isFactoryName (const juce::String& name) const;

    /** The name part of an identifier: everything after its first character. */
    static juce::String getPresetName (const juce::String& identifier);

    //==============================================================================
    /** Called on the message thread when a pack import starts. */
    std::function<void()> onJobStarted;
    /** Called on the message thread when a pack import has ended, whether it succeeded or failed. */
    std::function<void()> onJobFinished;

    /** Identifiers of the preset files found in the factory folder when the library was built, or since by
        updateFactoryPresetsInBackground. */
    PresetSet factoryPresets;
    /** Identifiers of the preset files found in the user folder by the last updateUserPresets(). */
    PresetSet userPresets;
    /** The favourite presets. Changed through setFavorite (or a preset renamed or deleted), which records the change:
        the index learns of no other change of them. */
    PresetSet favoritePresets;
    // smartPresets, the presets the smart dice mode takes its patterns from, is inherited: changed, as the favourites,
    // only through setSmart (or a preset renamed or deleted).
    /** The packs in index order. */
    std::vector<std::unique_ptr<Pack>> packs;
    /** The identifier in each quick slot, empty for an empty slot. */
    std::array<juce::String, numFastPresets> fastPresets;

    GxLibraryHost& manager;

    const juce::File factoryFolder;
    const juce::File userFolder;
    /** Pack images. */
    const juce::File imageCacheFolder;
    /** The library index. */
    const juce::File libraryFile;
    /** Side of the square that pack images are scaled to fit. */
    const float packImageSize = 200.0f;

    /** Identifier of the loaded preset. It may name a preset that is no longer in the library (deleted since it was
        loaded): what plays still came from it. */
    juce::String loadedPreset { "FZero State" };

    /** True when the loaded preset has left the library since it was loaded or saved: deleted here, or found gone
        when the presets folder was listed. A file of the same name that arrives later (an import, another copy's
        save) is another preset, not what plays: this stays true until a preset is loaded or saved. Message
        thread. */
    bool isLoadedPresetDeleted() const;

    /** Identifier of the auditioned preset; empty when no audition runs. */
    juce::String previewedPreset;
    /** The quick slot holding the loaded preset, -1 when none. */
    juce::int8 loadedFastPreset = -1;
    /** Identifier of the preset opened in the browser. */
    juce::String preloadedPreset;
    /** Full paths of the preloaded preset's samples, one per track, empty for none. */
    std::array<juce::String, 8> preloadedSamples;
    Tags preloadedTags {};
    Tags loadedTags {};
    FolderId browserFolder = FolderId::all;
    /** Index into packs of the browser's pack, -1 for none. */
    juce::int16 browserPackIndex = -1;
    /** How far a running pack import has come, 0 to 1; written by the pool, read anywhere. */
    std::atomic<double> progress { 0.0 };
    /** Writes pack images. */
    juce::PNGImageFormat pngFormat;

    /** A pack of an index as this library shows it: with its picture and only the members whose file exists. Reads
        the disk. */
    std::unique_ptr<Pack> readPackOf (const juce::XmlElement& packElement) const;

private:
    /** Makes identifier the loaded preset: what plays came from its file as it is now. */
    void takeLoadedPreset (const juce::String& identifier);

    /** Notes that the loaded user preset has left the library when the presets listed lack it. */
    void noteWhetherLoadedPresetListed();

    /** Takes a listing of the user folder begun at that point (userListing.beginListing), with this copy's own
        changes since made on it, and notes whether the loaded preset is listed. */
    void takeUserListing (PresetSet listed, juce::uint64 begunAt);

    // This copy's own changes of the user folder, for the background listings under way.
    GxUserPresetListing userListing;
    // The preset files of both folders, checked against the listings above.
    GxPresetFiles files { factoryFolder, userFolder, factoryPresets, userPresets };

    // Set once the loaded preset's file is known gone; a preset loaded or saved clears it.
    bool isLoadedPresetGone = false;

    class CreatePackImageJob;
    class ExportPackJob;
    class ImportPackJob;
    struct ImportState;

    /** How the pack edits reach the library: its index, its listeners and the pool's picture jobs. */
    GxPresetPacks::Library packEditing();

    /** After a read: when the slot this copy stored the loaded preset into holds another copy's preset now, says
        where the loaded preset went and lights that slot. */
    void followStoredSlot (const std::array<juce::String, numFastPresets>& before);
    /** Makes the slot the loaded one and tells loadedFastPresetChanged, unless it is already. */
    void lightFastPreset (juce::uint8 slot);

    /** Takes a user preset out of the sets, its quick slot and, unless packIsRemoved, the first pack holding it,
        after its file is gone or was replaced; ends an audition of it first. True when a reference changed that the
        index keeps. */
    bool forgetPreset (const juce::String& identifier, bool packIsRemoved);

    /** Moves the loaded, auditioned and preloaded preset over to the new name, announcing the loaded one. */
    void followRenamedPreset (const juce::String& oldIdentifier, const juce::String& newIdentifier);
    /** Renames the preset in favourites, smart list, quick slot and its pack; true when the index must be saved. */
    bool renameReferences (const juce::String& oldIdentifier, const juce::String& newIdentifier);

    void setPreviewed (const juce::String& identifier);
    /** Where a read finds the packs' pictures and members: copies of the folders, for the read's own thread. */
    GxPresetIndexLists::PackFiles packFiles() const;
    /** How the index keeper reaches the library: the stored slot, its listeners and its reads. */
    GxPresetIndexKeeper::Library indexKeeping();
    /** What the store reports of a write, or of changes kept at another copy's quit that it merged. */
    void libraryStoreDone (const GxLibraryStore::Outcome& outcome);
    /** The pool's writer reports an index it could not write: the user hears of it once per queued popup. */
    void libraryIndexNotSaved();
    /** An index that could not be read was set aside as kept, or stays in its place (kept is libraryFile) and
        keeps every write off it: the user hears of each file set aside, and of one left in place once. */
    void libraryIndexUnreadable (const juce::File& kept);

    /** On a first start (no library index when the library was built), puts the factory presets but "Zero State"
        into the smart set once they are listed, tells smartPresetsUpdated and writes the index; once only, so that
        the user's later marks are kept. */
    void addFactoryGroovesToSmartSet();

    /** Posts the call to the message thread; it is dropped when the library is gone before it arrives. */
    void postToMessageThread (std::function<void()> call);

    // Names of packs whose import is under way, so that two imports of one pack cannot both go ahead.
    juce::StringArray importsInFlight;
    // Imports whose files are in place while the index that records their pack is being written.
    std::vector<std::shared_ptr<ImportState>> importsAwaitingIndex;

    // What an audition goes back to, and whether one runs.
    GxPresetAudition audition { manager };
    /** The start's clean-up of what stopped imports left, shared with the thread that runs it. */
    struct StartCleanUp
    {
        /** Signalled once no file of a stopped import is in the way of an import. */
        juce::WaitableEvent isDone { true };
        /** Set once the user presets are listed again after it, or when it took nothing back. */
        std::atomic<bool> isOver { false };
    };
    const std::shared_ptr<StartCleanUp> startCleanUp = std::make_shared<StartCleanUp>();
    juce::SharedResourcePointer<GxListingExecutor> listings;

    /** Queues the clean-up of what stopped imports left on a listing thread. */
    void cleanUpAfterStoppedImports();
    // The index as this start found it, when its first read set it aside as unreadable: it may name a stopped
    // import's pack. Message thread, or the thread building the library.
    juce::File indexSetAsideAtStart;
    bool isCleanUpQueued = false;

    // Before the store, which reports a failed write through it up to its own last write in the destructor.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // Before the store, whose merges settle the names of imported packs with them.
    std::shared_ptr<GxPackNameClaims> packNameClaims = std::make_shared<GxPackNameClaims>();
    GxLibraryStore libraryStore;
    // Every read of the index while the program runs.
    GxIndexReread reread { libraryStore, false };
    // Which picture requests are still wanted, and which cached pictures no pack shows any more.
    GxPackPictures packPictures;
    // The user's edits of the packs above.
    GxPresetPacks presetPacks;
    // The lists and the store's copy of them in step: saves, clicks, reads and what other copies were heard to do.
    GxPresetIndexKeeper indexKeeper;
    GxListenerList<Listener> listeners;
    // Counts the background listings asked for; only the latest one is taken.
    juce::uint32 listingRequest = 0;
    // A first start whose smart set has not yet received the factory grooves.
    bool smartSetAwaitsFactory = false;
    // An unreadable index that could not be set aside has been reported.
    bool unmovableIndexReported = false;

    /** Creates the factory, user and picture folders where they are missing; tells the first failure. */
    void makeFolders();
    /** The library's first read of its folders and index: in the background where the window may paint first
        (setFirstReadInBackground), otherwise at once. */
    void readFirst();
    /** Starts hearing of other copies' changes (GxOtherCopyWatch), each taken by a listing and reread in the
        background. */
    void watchOtherCopies();
    /** Lists the user folder on the pool and takes a listing that differs, telling libraryReread. */
    void updateUserPresetsInBackground();
    /** Lists and reads the library again for another copy's change; false while a listing or read is under way. */
    bool otherCopyChanged();
    // A listing asked for by updateContentInBackground is not taken yet.
    bool isListingInBackground = false;
    // The first read of the index is under way: what needs the library as the index holds it waits for it.
    bool firstReadPending = false;
    /** What follows the first read: stopped imports cleaned up, the smart set given the factory grooves. */
    void firstReadTaken();
    /** Starts a read in the background; until the first read is taken, whichever read lands first ends it. */
    void startRead (GxIndexReread::Interpret interpret, std::function<void()> whenDone, bool heardAlone = false);
    /** Lists the user folder in the background, then reads the index; with heardAlone, another copy's marks alone
        where the store can. */
    void listAndRead (std::function<void()> whenDone, bool heardAlone);
    std::unique_ptr<GxOtherCopyWatch> otherCopies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetManager)
};
