#pragma once

#include "core/GxDrivePresence.h"
#include "core/GxListenerList.h"
#include "library/store/GxIndexReread.h"
#include "core/GxListingExecutor.h"
#include "core/GxOneShotTimer.h"
#include "library/store/GxLibraryStore.h"
#include "library/store/GxPackedDocument.h"
#include "library/samples/GxSampleFileOrder.h"
#include "library/samples/GxPlaceFileSystems.h"
#include "library/samples/GxSampleIndexMerger.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class GxOtherCopyWatch;
class GxLibraryHost;
enum class GxPopupType : juce::uint8;

/** The sample library: the user samples (files loaded from outside the known sample folders), the favourite
    samples and the sample folders the user added, kept in the index "slibrary.gxx" of the application-data root;
    which folder the sample browser shows; and the loading of sample files into tracks.

    One instance, owned by the manager and built after the preset library. Its members belong to the message
    thread. The store keeps a copy of the lists that each save brings up to date with the changes made here, and
    writes the index from it, merged with the file as other running copies of the program left it (GxLibraryStore,
    GxSampleIndexMerger). Rereads follow GxIndexReread. */
class GxSampleManager final
{
public:
    /** Observes the library. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The browser's folder was set (also to the same value), or a folder was added or removed. */
        virtual void samplesFolderChanged() = 0;
        virtual void userSamplesUpdated() {}
        virtual void favoriteSamplesUpdated() {}
        /** The favourite marks of these places may have changed, here or by another running copy; told before
            favoriteSamplesUpdated, so that a view updates the rows showing them alone. */
        virtual void favoriteMarksChanged (const std::vector<juce::File>& /*places*/) {}
        virtual void sampleDirectoriesUpdated() {}
        /** The index was read again and taken: samples, marks and folders that another running copy changed may have
            arrived. */
        virtual void indexReread() {}
    };

    /** The folder the sample browser shows. addFolder is the browser's row that adds a folder; it is never
        stored. */
    enum class FolderId : juce::uint8
    {
        all = 0,
        factory = 1,
        user = 2,
        favorites = 3,
        imported = 4,
        exported = 5,
        directory = 6,
        addFolder = 17
    };

    /** The order of the library's lists (GxSampleFileOrder). */
    using CompareFilesNatural = GxSampleFileOrder;

    using FileSet = std::set<juce::File, CompareFilesNatural>;

    /** Creates the imported-samples and exported-loops folders where they are missing (a failure is not
        reported), then reads the index. Message thread. */
    explicit GxSampleManager (GxLibraryHost& manager);

    /** A change still waiting for the pool is written before it returns, and a change whose write failed is tried
        once more; when another copy holds the index's lock for more than a few seconds, the change is kept beside the
        index for the next start (GxLibraryStore). Changes held for a background read not taken yet are made on the
        index, read at once, and written. */
    ~GxSampleManager();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Reads the index again, at once when no change of this library waits for the pool, otherwise on the pool once
        it is written (as updateContentInBackground does); while the last write failed nothing is read, since the
        older file would undo what is not saved yet. Never waits on another copy of the program. A missing or unreadable
        index, or one with another root tag, changes nothing. Otherwise the three lists are replaced by the index's
        entries that still exist, leaving out user samples inside the music root or an added folder, with the
        changes made while a background read is under way made again on them. An entry on a drive that is away
        (GxDrivePresence) is not shown but stays in the index; one gone from a disk that is there is dropped, and
        the index is saved without it. Tells indexReread once the lists are replaced. Message thread. */
    void updateContent();

    /** What updateContent does, with the index read, parsed and checked against the disk on the thread pool, so
        that a library of thousands of samples never holds up the message thread. The lists found are taken on the
        message thread, then whenDone runs there. A later call supersedes one still reading; its whenDone is
        dropped. Until the lists found are taken, the lists may lack the index's entries: a change made meanwhile
        shows at once, nothing is written, and once the read is taken the change is made again on what it found and
        the index is written whole. An updateContent meanwhile starts the reading again, so an older file cannot
        undo it. A library gone before the answer takes nothing and calls nothing. While the last write failed
        nothing is read and whenDone is posted at once. Tells indexReread once the lists found are taken, before
        whenDone. Message thread. */
    void updateContentInBackground (std::function<void()> whenDone);

    /** Queues the writing of the index from the lists as they are now, and returns. The write merges them with the
        file as it is then: what other copies of the program added since this one read or wrote it stays, what was
        taken out here leaves, and entries on a drive that is away are kept. Writes never overlap, also across
        processes, and the last change wins. A failed write keeps the old index and queues one LibrarySaveFailed
        popup naming the index (none while one is queued); the next change and the destruction write again. While
        a background read is under way the writing waits for its answer (see updateContentInBackground). Message
        thread. */
    void saveContent();

    /** Hands the URL's file to track 0..7 (GxTrack::loadSample, which reports a missing or unreadable file) under
        the processor's callback lock. With addToUser, an existing file that lies neither inside the music root
        nor inside an added folder, and is not already a user sample, becomes a user sample. An empty URL or a
        track index above 7 does nothing. Message thread; from any other thread, the user-sample
        bookkeeping is posted to the message thread. */
    void loadSample (const juce::URL& url, juce::uint8 track, bool addToUser);

    /** Inserts the file, saves and tells userSamplesUpdated. Message thread. */
    void addToUserSamples (const juce::File& file);

    /** Erases the user sample of that exact path and its favourite mark, saves and tells userSamplesUpdated; a
        file that is not a user sample changes nothing. Message thread. */
    void removeFromUserSamples (const juce::File& file);

    /** Marks or unmarks a favourite; unchanged membership does nothing. Tells favoriteSamplesUpdated, then saves.
        Message thread. */
    void setFavorite (const juce::File& file, bool on);

    /** Adds a folder (an exact path not yet in the list), saves, shows it in the browser and tells
        sampleDirectoriesUpdated, then samplesFolderChanged. Message thread. */
    void addDirectory (const juce::File& folder);

    /** Removes a folder of that exact path, saves, shows all samples and tells sampleDirectoriesUpdated, then
        samplesFolderChanged; an unknown folder changes nothing. Message thread. */
    void removeDirectory (const juce::File& folder);

    /** Stores the browser's folder and tells samplesFolderChanged, also when nothing changed. Message thread. */
    void setBrowserFolder (FolderId id, const juce::File& folder);

    /** True while a background reading of the index (the one at start-up among them) has not been taken yet. */
    bool isReadingIndex() const noexcept { return reread.isReading(); }

    /** True while a write of the index, or a read waiting behind one, is queued or running on the pool. */
    bool isWritingIndex() const noexcept { return indexStore.isBusy(); }

    /** True when the file lies inside the music root or inside one of the added folders. */
    bool isInsideKnownFolder (const juce::File& file) const;

    /** Makes every later read check the drives through this probe in place of the disk; an empty one goes back to
        the disk. Tests only: the kernel cannot make a mount that stops answering. */
    static void useDriveProbeForTesting (GxDrivePresence::Probe probe);

    //==============================================================================
    GxLibraryHost& manager;

    FileSet favoriteSamples;
    FileSet userSamples;
    /** The added folders, in the order they were added. */
    std::vector<juce::File> sampleDirectories;

    /** The index, "slibrary.gxx" in the application-data root. */
    const juce::File sampleLibraryFile;

    FolderId browserFolder = FolderId::all;
    /** The added folder shown while browserFolder is directory. */
    juce::File browserDirectory;

    /** File pattern of every readable audio format, for folder listings. */
    const juce::String audioWildcard;

private:
    /** Entries of the index on a drive that is away (GxDrivePresence), as one not plugged in. The lists leave them
        out; every save writes them back, so they are there again once the drive is. */
    struct Absent
    {
        std::vector<juce::File> userSamples, favoriteSamples, sampleDirectories;
    };

    /** The file system each place lies on, by full path. */
    using FileSystems = GxPlaceFileSystems;

    /** The lists a save writes: those shown and those kept for an absent drive. The library holds them on the
        message thread, and a copy of them on the store's thread, kept up to date change by change, from which the
        store builds the index. */

    struct Lists
    {
        FileSet user, favorite;
        std::vector<juce::File> directories;
        Absent absent;
        FileSystems fileSystems;
    };

    /** The three lists as an index gives them. */
    struct Content
    {
        std::vector<juce::File> sampleDirectories;
        FileSet userSamples;
        FileSet favoriteSamples;
        Absent absent;
        /** True when entries gone from the disk were left out: a save takes them out of the file too. */
        bool dropsEntries = false;
        /** The index as read, for the store to tell this copy's changes from: packed where the index was read. */
        std::shared_ptr<const GxPackedDocument> base;
        /** How far the journals' records are in base, the file it was read from, and the largest clock read
            (GxLibraryStore::ReadResult). */
        std::map<juce::String, juce::int64> covers;
        std::optional<juce::String> indexStamp;
        juce::uint64 clock = 0;
        /** A copy of the lists for the store's thread, made where the index was read. */
        std::shared_ptr<Lists> copy;
        /** The file system each entry kept lies on (for one away, what the index remembered). */
        FileSystems fileSystems;
        /** True when an entry there lies on another file system than the index remembered: a save keeps it. */
        bool learnsFileSystems = false;

        /** Keeps the file system of an entry found there (seen), or the one the index remembered of an entry away
            (seen empty). */
        void noteFileSystem (const juce::File& place, const juce::String& seen, const juce::String& remembered)
        {
            learnsFileSystems |= seen.isNotEmpty() && seen != remembered;
            fileSystems.set (place.getFullPathName(), seen.isNotEmpty() ? seen : remembered);
        }

        /** Puts an entry of the index where the drives place it: shown, hidden while its drive is away, or left out
            as gone (without drives, every entry counts as there). */
        void sortOut (GxDrivePresence* drives, const juce::File& file, const juce::String& remembered, FileSet& shown,
                      std::vector<juce::File>& hidden);
    };

    /** One change of the three lists. While the index is read, the changes made here are kept in order, to be
        made again on what the read finds. */
    struct Change
    {
        enum class Kind : juce::uint8
        {
            addUser,
            removeUser,
            markFavorite,
            unmarkFavorite,
            addDirectory,
            removeDirectory
        };

        Kind kind;
        juce::File file;
    };

    /** Sorts what the index holds into lists; nothing when there is no index. With drives, each entry is checked
        against the disk (an entry on a drive that is away is kept apart, one gone is left out); without, every entry
        counts as there. Touches nothing of the library, so any thread may call it. */
    static std::optional<Content> contentOf (std::unique_ptr<juce::XmlElement> root, const juce::File& musicFolder,
                                             GxDrivePresence* drives);

    /** How a read of the index becomes the library's lists: with or without checking its entries against the
        drives (a quit never waits on a drive). */
    GxIndexReread::Interpret interpretation (bool checkDrives);

    static bool isInsideKnownFolder (const juce::File& file, const juce::File& musicFolder,
                                     const std::vector<juce::File>& directories);

    /** Makes the change on the lists given; a change that finds nothing to do does nothing. An entry added is no
        longer absent. */
    static void apply (const Change& change, FileSet& user, FileSet& favorite, std::vector<juce::File>& directories,
                       Absent& absent);

    /** Makes the change on the library's lists and, while the index is read, keeps it for the read's answer. */
    void change (const Change& change);
    /** Finds, on a listing thread, the file system of a place added, and keeps it in the index; recorded is the one
        the place's record carried (empty for none). */
    void learnFileSystemOf (const juce::File& place, bool isFolder, const juce::String& recorded);
    void fileSystemLearnt (const juce::File& place, const juce::String& fileSystem, const juce::String& recorded);
    /** The record of a listed place seen on a file system anew (the entries it takes out, those it puts in); nulls
        when the lists do not hold the place. */
    std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>
        fileSystemChange (const juce::File& place, const juce::String& before, const juce::String& now) const;

    // The constructor runs wherever the host builds the engine, so it reads the index without the thread check.
    void storeDone (const GxLibraryStore::Outcome& outcome);
    void takeContent (Content&& content);
    /** Makes another copy's favourite marks, read alone (GxLibraryStore::readHeard), on the lists. */
    void takeHeard (const std::shared_ptr<const GxLibraryStore::Heard>& heard);
    /** Every place whose mark the records take out or put in. */
    static std::vector<juce::File> placesMarkedIn (const GxLibraryStore::Heard& heard);
    /** The places that changes mark or unmark. */
    static std::vector<juce::File> placesMarkedBy (const std::vector<Change>& changes);
    /** Tells favoriteMarksChanged, then favoriteSamplesUpdated. */
    void tellMarksChanged (const std::vector<juce::File>& places);
    /** The answer of a read that found only marks: takes them while the read counts. */
    GxIndexReread::Take heardAnswer (std::shared_ptr<const GxLibraryStore::Heard> heard);
    /** Reads the index in the background, checking the drives; with heardAlone, another copy's marks alone where
        the store can. */
    void startRead (std::function<void()> whenDone, bool heardAlone);
    /** After changes held for a read were made again on what it found: saves them. */
    void saveHeldChanges();
    /** Hands the change, made on the lists already, to the store as the change itself, at once even while a read is
        under way: no whole index is built or compared. */
    void recordChange (const Change& made);
    /** The change's record: the entries it takes out and those it puts in, in the index's form. */
    std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>> recordOf (const Change& made) const;
    /** Builds the index from the store's copy of the lists, on the store's thread. */
    GxIndexReread::Build storeDocument() const;
    /** Queues a popup naming the file, unless one of that type naming it is queued already. Off the message thread
        it is posted as it is. */
    void reportOnce (GxPopupType type, const juce::File& file);
    void addIfUserSample (const juce::File& file);
    std::unique_ptr<juce::XmlElement> createIndex() const;
    /** The index of the lists given, shown ones first. */
    static std::unique_ptr<juce::XmlElement> documentOf (const FileSet& user, const FileSet& favorite,
                                                         const std::vector<juce::File>& directories,
                                                         const Absent& absent, const FileSystems& fileSystems);

    GxListenerList<Listener> listeners;

    // The index's entries on a drive that is away: message thread only.
    Absent absent;
    // The file system each place of the lists was last seen on, by path: message thread only.
    FileSystems fileSystems;
    // Places whose file system was learnt while a read was under way, which what it finds may lack: message thread.
    std::vector<juce::String> learntWhileReading;
    juce::SharedResourcePointer<GxListingExecutor> listings;

    // Calls posted from other threads hold it weakly and drop out once the library is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    GxLibraryStore indexStore;

    // Every read of the index while the program runs; whole saves wait for the answer of one under way, changes are
    // recorded at once and made again on it.
    GxIndexReread reread { indexStore, true };

    // The store's copy of the lists, touched only by the store's work, in order; the changes made again on a read's
    // answer, which the store's copy gets next; and a whole save that waits for them (message thread).
    const std::shared_ptr<Lists> storeLists = std::make_shared<Lists>();
    std::vector<Change> remadeChanges;
    bool isWholeSaveAfterChanges = false;
    bool quitting = false;

    /** Starts hearing of other copies' changes (GxOtherCopyWatch), each taken by a reread in the background. */
    void watchOtherCopies();
    /** Reads the index again for another copy's change; false while a read is under way. */
    bool otherCopyChanged();
    std::unique_ptr<GxOtherCopyWatch> otherCopies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleManager)
};
