#include "library/samples/GxSampleManager.h"

#include "core/GxDrivePresence.h"
#include "core/GxFileNames.h"
#include "core/GxFreedMemory.h"
#include "core/GxGlobal.h"
#include "core/GxLatePost.h"
#include "core/GxListingExecutor.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "library/samples/GxHiddenEntries.h"
#include "library/packs/GxImportStaging.h"
#include "library/GxLibraryHost.h"
#include "library/store/GxOtherCopyWatch.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{
/** True when a record's side holds favourite marks (with the file systems of their places) and nothing else. */
bool isFavoriteMarksOnly (const juce::XmlElement& document)
{
    if (document.getNumAttributes() > 0)
        return false;
    for (const auto* list : document.getChildIterator())
    {
        const auto isEmptyList = list->hasTagName ("User") || list->hasTagName ("Directories");
        if (! (isEmptyList || list->hasTagName ("Favorite") || list->hasTagName ("FileSystems"))
            || (isEmptyList && list->getNumChildElements() > 0))
            return false;
    }
    return true;
}

GxLibraryStore::Settings indexSettings (const juce::File& file)
{
    GxLibraryStore::Settings settings;
    settings.file = file;
    settings.rootTag = GxGlobal::sampleLibraryXmlTag;
    settings.merge = &GxSampleIndexMerger::mergeIndexes;
    // Entries kept for an absent drive give way to the user's newest change when the index would not fit.
    settings.makeRoom = &GxHiddenEntries::dropOldest;
    settings.isHeardAlone = [] (const juce::XmlElement* takenOut, const juce::XmlElement& putIn)
    { return isFavoriteMarksOnly (putIn) && (takenOut == nullptr || isFavoriteMarksOnly (*takenOut)); };
    return settings;
}

const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// The index may have been edited or written elsewhere: only absolute paths are taken, so no entry resolves
// against whatever the working folder happens to be.
template <typename Accept>
void forEachPath (const juce::XmlElement* list, Accept&& accept)
{
    if (list == nullptr)
        return;

    for (const auto* child : list->getChildIterator())
    {
        const auto path = child->getAllSubText();

        if (path.startsWithChar ('/'))
            accept (GxFileNames::fileOfPath (path));
    }
}

/** As forEachPath, taking each item out of the list once read, with the file system the index remembers it on
    (numbered in table): a large index's elements go while its lists are built, so the two are never held whole at
    once. */
template <typename Accept>
void takeEachPath (juce::XmlElement* list, const juce::StringArray& table, Accept&& accept)
{
    if (list == nullptr)
        return;

    while (auto* child = list->getFirstChildElement())
    {
        const auto path = child->getAllSubText();
        const auto remembered = GxSampleIndexMerger::fileSystemOf (*child, table);
        list->removeChildElement (child, true);

        if (path.startsWithChar ('/'))
            accept (GxFileNames::fileOfPath (path), remembered);
    }
}

/** Sorts the index's added folders into those there and those on a drive that is away, each once; a folder gone
    from a disk that is there is dropped. */
template <typename Content>
void sortOutFolders (const juce::XmlElement& root, const juce::StringArray& table, GxDrivePresence* drives,
                     Content& content)
{
    using Place = GxDrivePresence::Place;
    const auto* list = firstChildNamed (root, "Directories");
    if (list == nullptr)
        return;

    for (const auto* child : list->getChildIterator())
    {
        const auto path = child->getAllSubText();
        if (! path.startsWithChar ('/'))
            continue;
        const juce::File folder (path);
        const auto remembered = GxSampleIndexMerger::fileSystemOf (*child, table);
        const auto place = drives != nullptr ? drives->ofFolder (folder, remembered) : Place::there;
        content.dropsEntries |= place == Place::gone;
        if (place == Place::gone)
            continue;
        content.noteFileSystem (
            folder, drives != nullptr && place == Place::there ? drives->fileSystemOfFolder (folder) : juce::String(),
            remembered);

        auto& kept = place == Place::there ? content.sampleDirectories : content.absent.sampleDirectories;
        if (std::find (kept.begin(), kept.end(), folder) == kept.end())
            kept.push_back (folder);
    }
}

/** Every path the index lists. */
juce::StringArray pathsIn (const juce::XmlElement& root)
{
    juce::StringArray paths;
    for (const auto* list : { "User", "Favorite", "Directories" })
        forEachPath (firstChildNamed (root, list),
                     [&paths] (const juce::File& place) { paths.add (place.getFullPathName()); });
    return paths;
}

// How long a read waits for the drives its entries lie on before it counts those that have not answered as away.
constexpr int driveAnswerWaitMs = 3000;

std::mutex driveProbeLock;
GxDrivePresence::Probe driveProbe;

/** The drives as the next read checks them: the disk, or the probe a test put in its place. */
std::unique_ptr<GxDrivePresence> drivesToCheck()
{
    const std::lock_guard<std::mutex> guard (driveProbeLock);
    if (driveProbe)
        return std::make_unique<GxDrivePresence> (GxDrivePresence::systemMounts(), driveProbe);
    return std::make_unique<GxDrivePresence>();
}
} // namespace

void GxSampleManager::useDriveProbeForTesting (GxDrivePresence::Probe probe)
{
    const std::lock_guard<std::mutex> guard (driveProbeLock);
    driveProbe = std::move (probe);
}

GxSampleManager::GxSampleManager (GxLibraryHost& managerToUse)
    : manager (managerToUse),
      sampleLibraryFile (GxStorage::getInstance().appDataFolder.getChildFile ("slibrary.gxx")),
      audioWildcard (manager.getFormatManager().getWildcardForAllFormats()),
      // Other copies of the program may have changed the index since this one read it; theirs is kept.
      indexStore (indexSettings (sampleLibraryFile),
                  [this, weakAlive = std::weak_ptr<bool> (alive)] (const GxLibraryStore::Outcome& outcome)
                  {
                      if (outcome.written && outcome.unreadableKeptAs == juce::File() && ! outcome.keptChangesMerged
                          && ! outcome.entriesDropped)
                          return;

                      juce::MessageManager::callAsync (
                          [this, weakAlive, outcome]
                          {
                              // The library is destroyed on the message thread, where this runs.
                              if (! weakAlive.expired())
                                  storeDone (outcome);
                          });
                  })
{
    const auto& storage = GxStorage::getInstance();

    for (const auto* folder : { &storage.importedSamplesFolder, &storage.exportedLoopsFolder })
        if (! folder->isDirectory())
            folder->createDirectory();

    reread.afterHeldChanges = [this] { saveHeldChanges(); };

    // At start-up the index (and the check of every entry against the disk) is read in the background, so that a
    // large library never holds up the first window. Built elsewhere (a host's thread), the engine reads it at once
    // but asks no drive there, since one that stops answering would hold the host: every entry counts as there
    // until the background read, started from the message thread, has checked the drives.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateContentInBackground ({});
    }
    else
    {
        reread.readNow (interpretation (false), GxLibraryStore::hostThreadLockWaitMs);
        juce::MessageManager::callAsync (
            [this, weakAlive = std::weak_ptr<bool> (alive)]
            {
                // The library is destroyed on the message thread, where this runs.
                if (! weakAlive.expired())
                    updateContentInBackground ({});
            });
    }

    watchOtherCopies();
}

void GxSampleManager::watchOtherCopies()
{
    otherCopies = std::make_unique<GxOtherCopyWatch> (indexStore.reader(), sampleLibraryFile,
                                                      [this] { return otherCopyChanged(); });
}

bool GxSampleManager::otherCopyChanged()
{
    // A read asked for here or by a panel is under way: it is not overtaken (its caller waits for its answer), and
    // the change is read once it is taken.
    if (isReadingIndex())
        return false;
    // A mark of another copy's is taken by itself, however large the library.
    startRead ({}, true);
    return true;
}

GxSampleManager::~GxSampleManager()
{
    // At the standalone program's end the lists go with the process rather than one entry at a time, once all below
    // has been handed to the store.
    const juce::ScopeGuard keepLists { [this]
                                       {
                                           GxFreedMemory::keepUntilExit (std::move (favoriteSamples));
                                           GxFreedMemory::keepUntilExit (std::move (userSamples));
                                           GxFreedMemory::keepUntilExit (storeLists);
                                       } };
    otherCopies.reset();
    indexStore.stopReports();
    listings->cancel (this);

    // The read's answer will never be taken now. A whole save waiting for it is made on the index as it stands, with
    // the held changes made again, so that neither they nor the entries they were held back to protect are lost.
    // Read without waiting for another copy (if it cannot be read now, the store's merge keeps whatever it holds) and
    // without asking any drive, which may never answer: every entry is kept as it is. Held changes alone were
    // recorded as they were made, or go as they are below.
    quitting = true;
    if (reread.isReading() && reread.holdsChanges() && isWholeSaveAfterChanges)
    {
        // A write still waiting would be missing from what is read, and the read, taken as the base, would undo it.
        indexStore.writeWaitingNow();
        reread.readNow (interpretation (false), 0);
        indexStore.write (createIndex());
        return;
    }

    // What the store has not taken yet is handed to it here (a click as the change itself, a whole save as the lists
    // whole), and a change whose write failed gets one more try; the store's destructor writes it, or keeps it.
    reread.writeUnbuiltNow ([this] { return createIndex(); });
}

void GxSampleManager::storeDone (const GxLibraryStore::Outcome& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Changes another copy kept at its quit are in the file now, and the lists should show them. A read under way
    // may have read the file before the merge: a new one overtakes it.
    if (outcome.keptChangesMerged)
    {
        reportOnce (GxPopupType::LibraryChangesKept, sampleLibraryFile);
        updateContentInBackground ({});
        return;
    }

    if (outcome.entriesDropped)
        reportOnce (GxPopupType::LibraryEntriesDropped, sampleLibraryFile);

    // One popup per failure: an index kept where it was also leaves this write undone, and says so itself.
    if (outcome.unreadableKeptAs != juce::File())
        reportOnce (GxPopupType::IndexUnreadable, outcome.unreadableKeptAs);
    else if (! outcome.written && outcome.isChangeUnrecorded)
        reportOnce (GxPopupType::LibrarySaveFailed, sampleLibraryFile);
}

//==============================================================================
void GxSampleManager::updateContent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A change still waiting for the pool would be read back as it was before; that read waits its turn on the pool,
    // so that the message thread never waits for a write that waits for another copy.
    if (reread.isSaving())
        updateContentInBackground ({});
    else if (indexStore.lastWriteSucceeded())
        reread.readNow (interpretation (true), 0);
}

void GxSampleManager::updateContentInBackground (std::function<void()> whenDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startRead (std::move (whenDone), false);
}

void GxSampleManager::startRead (std::function<void()> whenDone, bool heardAlone)
{
    // The read starts after every save handed in so far: what was learnt before is in what it finds.
    learntWhileReading.clear();

    // A read that checks the drives follows a drive that answers again, among others: an import's take-back that
    // could not reach its drive is tried again then, on a listing thread.
    reread.start (
        interpretation (true),
        [this, whenDone = std::move (whenDone)]
        {
            GxImportStaging::finishPendingTakeBacks (*listings);
            if (whenDone)
                whenDone();
        },
        heardAlone);
}

GxIndexReread::Interpret GxSampleManager::interpretation (bool checkDrives)
{
    // Runs on the read's own thread: it touches nothing of the library; what it found is taken through the answer,
    // which runs on the message thread while the library lives.
    // A drive that answers late brings its entries back with a read of its own.
    auto answeredLate = [this, weakAlive = std::weak_ptr<bool> (alive)]
    {
        GxLatePost::post (
            [this, weakAlive]
            {
                // The library is destroyed on the message thread, where this runs.
                if (! weakAlive.expired())
                    updateContentInBackground ({});
            });
    };

    return [this, checkDrives, music = GxStorage::getInstance().musicFolder,
            answeredLate = std::move (answeredLate)] (GxLibraryStore::ReadResult&& read)
    {
        if (read.heard != nullptr)
            return heardAnswer (std::move (read.heard));

        // Documents are built from names JUCE pools and its shutdown destroys; a read on a thread of its own may
        // come back from a drive after that, and then drops its answer.
        const auto drives = checkDrives ? drivesToCheck() : nullptr;
        if (drives != nullptr && read.index != nullptr)
        {
            juce::StringArray paths;
            if (const auto pass = GxLatePost::enter())
                paths = pathsIn (*read.index);
            else
                return GxIndexReread::Take();
            drives->leaveOutUnanswering (paths, driveAnswerWaitMs, answeredLate);
        }
        std::optional<GxLateGate::Pass> pass;
        if (checkDrives && ! pass.emplace (GxLatePost::enter()))
            return GxIndexReread::Take();
        auto found = std::make_shared<std::optional<Content>> (contentOf (std::move (read.index), music, drives.get()));
        if (found->has_value())
        {
            (*found)->covers = std::move (read.covers);
            (*found)->indexStamp = std::move (read.indexStamp);
            (*found)->clock = read.clock;
        }

        return GxIndexReread::Take (
            [this, found, unreadable = read.unreadableKeptAs] (bool isCurrent)
            {
                // The file was moved whichever read counts: the user hears of it.
                if (unreadable != juce::File())
                    reportOnce (GxPopupType::IndexUnreadable, unreadable);

                // A read that found no index keeps the lists and the base: a merge can still tell what was removed.
                if (isCurrent && found->has_value())
                    takeContent (std::move (**found));
            });
    };
}

void GxSampleManager::takeContent (Content&& content)
{
    std::swap (sampleDirectories, content.sampleDirectories);
    std::swap (userSamples, content.userSamples);
    std::swap (favoriteSamples, content.favoriteSamples);
    std::swap (absent, content.absent);

    // What was learnt of places while this was read stays, here and in the store's copy. Everything learnt before is
    // in what was read, so a whole library's map is neither walked nor copied here: the old one goes with what the
    // read replaced, freed off this thread.
    for (const auto& path : learntWhileReading)
        if (const auto known = fileSystems.find (path); known.isNotEmpty())
        {
            content.fileSystems.setIfUnknown (path, known);
            if (content.copy != nullptr)
                content.copy->fileSystems.setIfUnknown (path, known);
        }
    learntWhileReading.clear();
    std::swap (fileSystems, content.fileSystems);
    // The store's base and its copy of the lists become what was read, in the order of its work, where the ones
    // they replace are freed too; changes made before were made on lists this replaces, and those still to be made
    // again follow. A library going away hands the base over at once: the store drops its work then.
    remadeChanges.clear();
    if (quitting)
        indexStore.setBase (std::move (content.base), std::move (content.covers), content.indexStamp, content.clock);
    else
        reread.save (
            [&store = indexStore, base = std::move (content.base), covers = std::move (content.covers),
             stamp = content.indexStamp, clock = content.clock, target = storeLists, copy = content.copy]
            {
                store.setBase (base, covers, stamp, clock);
                *target = std::move (*copy);
            },
            {});
    const auto savesAtOnce = content.dropsEntries || content.learnsFileSystems;
    GxIndexReread::letGo (std::move (content));

    // Left in the file, entries gone from the disk would come back with a new file at their path; and a place whose
    // file system is not remembered cannot be told away later. Off the message thread (an engine built on a host's
    // thread) the next change writes both.
    // Changes made while this was read are made again on it first, or the whole save would take them out.
    if (savesAtOnce && juce::MessageManager::existsAndIsCurrentThread())
        isWholeSaveAfterChanges = true;
    if (isWholeSaveAfterChanges && ! reread.holdsChanges() && ! reread.isReading())
    {
        isWholeSaveAfterChanges = false;
        saveContent();
    }

    listeners.call (&Listener::indexReread);
}

GxIndexReread::Take GxSampleManager::heardAnswer (std::shared_ptr<const GxLibraryStore::Heard> heard)
{
    return [this, heard = std::move (heard)] (bool isCurrent)
    {
        if (isCurrent)
            takeHeard (heard);
    };
}

void GxSampleManager::takeHeard (const std::shared_ptr<const GxLibraryStore::Heard>& heard)
{
    // A journal begun, or a file that changed without a record, tells nothing new.
    if (heard->records.empty())
        return;

    // Another copy's marks are made on these lists and, in the order of its work, on the store's copy, which then
    // tells later whole documents from a base that holds them. A place unmarked goes from the hidden ones too, or the
    // next save would bring it back.
    const auto mark = [heard] (FileSet& favorite, Absent& hidden, FileSystems& learnt)
    {
        for (const auto& record : heard->records)
        {
            if (record.takenOut != nullptr)
                forEachPath (firstChildNamed (*record.takenOut, "Favorite"),
                             [&] (const juce::File& file)
                             {
                                 favorite.erase (file);
                                 std::erase (hidden.favoriteSamples, file);
                             });

            const auto putIn = GxSampleIndexMerger::listsOf (*record.putIn);
            forEachPath (firstChildNamed (*record.putIn, "Favorite"),
                         [&] (const juce::File& file)
                         {
                             std::erase (hidden.favoriteSamples, file);
                             favorite.insert (file);
                             const auto path = file.getFullPathName();
                             if (const auto known = putIn.fileSystems.find (path); known != putIn.fileSystems.end())
                                 learnt.set (path, known->second);
                         });
        }
    };
    mark (favoriteSamples, absent, fileSystems);
    reread.save (
        [&store = indexStore, heard, mark, target = storeLists]
        {
            mark (target->favorite, target->absent, target->fileSystems);
            store.hear (heard);
        },
        {});

    tellMarksChanged (placesMarkedIn (*heard));
}

std::vector<juce::File> GxSampleManager::placesMarkedIn (const GxLibraryStore::Heard& heard)
{
    std::vector<juce::File> places;
    for (const auto& record : heard.records)
        for (const auto* side : { record.takenOut.get(), record.putIn.get() })
            if (side != nullptr)
                forEachPath (firstChildNamed (*side, "Favorite"),
                             [&places] (const juce::File& file) { places.push_back (file); });
    return places;
}

std::vector<juce::File> GxSampleManager::placesMarkedBy (const std::vector<Change>& changes)
{
    std::vector<juce::File> places;
    for (const auto& made : changes)
        if (made.kind == Change::Kind::markFavorite || made.kind == Change::Kind::unmarkFavorite)
            places.push_back (made.file);
    return places;
}

void GxSampleManager::tellMarksChanged (const std::vector<juce::File>& places)
{
    listeners.call ([&places] (Listener& listener) { listener.favoriteMarksChanged (places); });
    listeners.call (&Listener::favoriteSamplesUpdated);
}

void GxSampleManager::saveHeldChanges()
{
    // The rows may have been told of marks the read found before these clicks were made again on it: the places they
    // mark or unmark are told again once this is done, or a row keeps the read's heart.
    const juce::ScopeGuard tellMarks { [this, places = placesMarkedBy (remadeChanges)]
                                       {
                                           if (! places.empty())
                                               tellMarksChanged (places);
                                       } };

    // A sample noted as a user sample before the added folders were known may lie inside one of them; the reader
    // leaves such entries out, and so does this, on both copies of the lists.
    const auto& music = GxStorage::getInstance().musicFolder;
    std::vector<juce::File> inside;
    for (const auto& file : userSamples)
        if (isInsideKnownFolder (file, music, sampleDirectories))
            inside.push_back (file);
    for (const auto& file : inside)
        userSamples.erase (file);

    // The changes were recorded as they were made: the store's copy only gets them again, in the order they were made
    // again here, before the clean-up.
    auto step = [target = storeLists, music, changes = std::exchange (remadeChanges, {})]
    {
        for (const auto& made : changes)
            apply (made, target->user, target->favorite, target->directories, target->absent);
        std::erase_if (target->user,
                       [&] (const juce::File& file) { return isInsideKnownFolder (file, music, target->directories); });
    };

    if (std::exchange (isWholeSaveAfterChanges, false))
    {
        reread.save (std::move (step), storeDocument());
        return;
    }
    if (inside.empty())
    {
        reread.save (std::move (step), {});
        return;
    }

    GxSampleIndexMerger::Lists out;
    for (const auto& file : inside)
        out.user.add (file.getFullPathName());
    reread.record (std::move (step), GxSampleIndexMerger::documentOf (out), GxSampleIndexMerger::documentOf ({}));
}

void GxSampleManager::Content::sortOut (GxDrivePresence* drives, const juce::File& file, const juce::String& remembered,
                                        FileSet& shown, std::vector<juce::File>& hidden)
{
    // An entry is dropped only where the disk shows it gone. One on a drive that is away stays hidden, to come back
    // with the drive; kept hidden for a deleted folder, it would never leave, and a new file at its path would
    // inherit it.
    using Place = GxDrivePresence::Place;
    const auto place = drives != nullptr ? drives->ofFile (file, remembered) : Place::there;
    dropsEntries |= place == Place::gone;
    // The index lists samples in the set's order: the hint saves the search.
    if (place == Place::there)
        shown.insert (shown.end(), file);
    else if (place == Place::away)
        hidden.push_back (file);
    if (place != Place::gone)
        noteFileSystem (file,
                        drives != nullptr && place == Place::there ? drives->fileSystemOfFile (file) : juce::String(),
                        remembered);
}

std::optional<GxSampleManager::Content> GxSampleManager::contentOf (std::unique_ptr<juce::XmlElement> root,
                                                                    const juce::File& musicFolder,
                                                                    GxDrivePresence* drives)
{
    if (root == nullptr)
        return std::nullopt;

    Content content;
    const auto table = GxSampleIndexMerger::fileSystemTableOf (*root);

    // The base is the index as read: the store tells changes from its lists alone, so the document is packed as it
    // came rather than rebuilt from lists. Packed before the lists are taken out of it, it is never held twice.
    // What the lists leave out (the root's attributes) stays out, as the store's own documents leave it out.
    root->removeAllAttributes();
    content.base = GxPackedDocument::pack (*root);
    auto& absent = content.absent;

    // The folders first: a user sample inside one of them is no user sample.
    sortOutFolders (*root, table, drives, content);
    const auto& directories = content.sampleDirectories;
    std::vector<juce::File> allDirectories (directories);
    allDirectories.insert (allDirectories.end(), absent.sampleDirectories.begin(), absent.sampleDirectories.end());

    takeEachPath (GxXmlValues::firstChild (*root, "User"), table,
                  [&] (const juce::File& file, const juce::String& remembered)
                  {
                      if (! isInsideKnownFolder (file, musicFolder, allDirectories))
                          content.sortOut (drives, file, remembered, content.userSamples, absent.userSamples);
                  });

    takeEachPath (GxXmlValues::firstChild (*root, "Favorite"), table,
                  [&] (const juce::File& file, const juce::String& remembered)
                  { content.sortOut (drives, file, remembered, content.favoriteSamples, absent.favoriteSamples); });

    // The store's copy comes last, where the index's elements were.
    root.reset();
    content.copy = std::make_shared<Lists> (Lists { content.userSamples, content.favoriteSamples,
                                                    content.sampleDirectories, content.absent, content.fileSystems });
    return content;
}

void GxSampleManager::apply (const Change& change, FileSet& user, FileSet& favorite,
                             std::vector<juce::File>& directories, Absent& absent)
{
    const auto& file = change.file;
    const auto directory = std::find (directories.begin(), directories.end(), file);

    // An entry whose place came back is shown now; kept absent as well, it would outlast its removal.
    if (change.kind == Change::Kind::addUser)
        std::erase (absent.userSamples, file);
    else if (change.kind == Change::Kind::markFavorite)
        std::erase (absent.favoriteSamples, file);
    else if (change.kind == Change::Kind::addDirectory)
        std::erase (absent.sampleDirectories, file);

    switch (change.kind)
    {
        case Change::Kind::addUser:
            user.insert (file);
            break;
        case Change::Kind::removeUser:
            // Its favourite mark goes with it.
            if (const auto stored = user.find (file); stored != user.end())
            {
                favorite.erase (*stored);
                user.erase (stored);
            }
            break;
        case Change::Kind::markFavorite:
            favorite.insert (file);
            break;
        case Change::Kind::unmarkFavorite:
            favorite.erase (file);
            break;
        case Change::Kind::addDirectory:
            if (directory == directories.end())
                directories.push_back (file);
            break;
        case Change::Kind::removeDirectory:
            if (directory != directories.end())
                directories.erase (directory);
            break;
    }
}

void GxSampleManager::change (const Change& made)
{
    apply (made, userSamples, favoriteSamples, sampleDirectories, absent);
    // The record goes now, read or no read. A read under way may have read the index before it: its answer gets the
    // change again, on the lists and then on the store's copy, without a second record.
    reread.changed (
        [this, made]
        {
            apply (made, userSamples, favoriteSamples, sampleDirectories, absent);
            remadeChanges.push_back (made);
        });
    recordChange (made);

    using Kind = Change::Kind;
    if (made.kind == Kind::addUser || made.kind == Kind::markFavorite || made.kind == Kind::addDirectory)
        learnFileSystemOf (made.file, made.kind == Kind::addDirectory, fileSystems.find (made.file.getFullPathName()));
}

void GxSampleManager::learnFileSystemOf (const juce::File& place, bool isFolder, const juce::String& recorded)
{
    // Asked of the disk on a listing thread: the drive of a place just added may stop answering.
    const auto folder = isFolder ? place : place.getParentDirectory();
    listings->add (folder.getFullPathName(), this,
                   [this, place, isFolder, recorded, weakAlive = std::weak_ptr<bool> (alive)] (const auto&)
                   {
                       GxDrivePresence drives;
                       auto fileSystem = isFolder ? drives.fileSystemOfFolder (place) : drives.fileSystemOfFile (place);
                       if (fileSystem.isEmpty())
                           return;

                       GxLatePost::post (
                           [this, place, recorded, weakAlive, fileSystem = std::move (fileSystem)]
                           {
                               // The library is destroyed on the message thread, where this runs.
                               if (! weakAlive.expired())
                                   fileSystemLearnt (place, fileSystem, recorded);
                           });
                   });
}

void GxSampleManager::fileSystemLearnt (const juce::File& place, const juce::String& fileSystem,
                                        const juce::String& recorded)
{
    // A place of a folder already known answers with the folder's file system even before its own is learnt, so
    // what counts is what the place's record carried.
    const auto path = place.getFullPathName();
    const auto before = fileSystems.find (path);
    if (before == fileSystem && recorded == fileSystem)
        return;

    fileSystems.set (path, fileSystem);
    if (reread.isReading())
        learntWhileReading.push_back (path);
    // Written now, so that the place counts as away should its drive be missing at the next start.
    auto change = fileSystemChange (place, recorded, fileSystem);
    if (change.second == nullptr)
        return;

    // The store's copy learns it in any case; after a failed write the lists wait for the next try, which writes
    // what was learnt with them, and a save now would only queue another failure.
    auto step = [target = storeLists, path, fileSystem] { target->fileSystems.set (path, fileSystem); };
    if (! indexStore.lastWriteSucceeded())
        reread.save (std::move (step), {});
    // A record of the place with its file system, as a click is: no whole index is built for it.
    else
        reread.record (std::move (step), std::move (change.first), std::move (change.second));
}

std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>
    GxSampleManager::fileSystemChange (const juce::File& place, const juce::String& before,
                                       const juce::String& now) const
{
    // The place stays in every list it is in; only its file system changes.
    GxSampleIndexMerger::Lists was;
    const auto path = place.getFullPathName();
    if (userSamples.count (place) > 0)
        was.user.add (path);
    if (favoriteSamples.count (place) > 0)
        was.favorite.add (path);
    if (std::find (sampleDirectories.begin(), sampleDirectories.end(), place) != sampleDirectories.end())
        was.directories.add (path);
    if (was.user.isEmpty() && was.favorite.isEmpty() && was.directories.isEmpty())
        return {};

    auto is = was;
    if (before.isNotEmpty())
        was.fileSystems[path] = before;
    is.fileSystems[path] = now;
    return { GxSampleIndexMerger::documentOf (was), GxSampleIndexMerger::documentOf (is) };
}

void GxSampleManager::saveContent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // While the index is read, the lists may lack its entries and would replace them on the disk: a whole save waits
    // for the read's answer.
    if (reread.isReading())
    {
        isWholeSaveAfterChanges = true;
        return;
    }

    sampleLibraryFile.getParentDirectory().createDirectory();
    reread.save ({}, storeDocument());
}

void GxSampleManager::recordChange (const Change& made)
{
    sampleLibraryFile.getParentDirectory().createDirectory();
    auto [takenOut, putIn] = recordOf (made);
    reread.record ([target = storeLists, made]
                   { apply (made, target->user, target->favorite, target->directories, target->absent); },
                   std::move (takenOut), std::move (putIn));
}

std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>
    GxSampleManager::recordOf (const Change& made) const
{
    // In the index's own form: the place, with the number of its file system where one is known.
    GxSampleIndexMerger::Lists out, in;
    const auto path = made.file.getFullPathName();
    using Kind = Change::Kind;
    const auto isAdded =
        made.kind == Kind::addUser || made.kind == Kind::markFavorite || made.kind == Kind::addDirectory;
    auto& side = isAdded ? in : out;
    switch (made.kind)
    {
        case Kind::addUser:
        case Kind::removeUser:
            side.user.add (path);
            // Its favourite mark goes with it, whether or not the lists know of it yet.
            if (made.kind == Kind::removeUser)
                side.favorite.add (path);
            break;
        case Kind::markFavorite:
        case Kind::unmarkFavorite:
            side.favorite.add (path);
            break;
        case Kind::addDirectory:
        case Kind::removeDirectory:
            side.directories.add (path);
            break;
    }
    if (const auto known = fileSystems.find (path); known.isNotEmpty())
        side.fileSystems[path] = known;
    return { GxSampleIndexMerger::documentOf (out), GxSampleIndexMerger::documentOf (in) };
}

GxIndexReread::Build GxSampleManager::storeDocument() const
{
    return [target = storeLists]
    { return documentOf (target->user, target->favorite, target->directories, target->absent, target->fileSystems); };
}

std::unique_ptr<juce::XmlElement> GxSampleManager::createIndex() const
{
    return documentOf (userSamples, favoriteSamples, sampleDirectories, absent, fileSystems);
}

std::unique_ptr<juce::XmlElement> GxSampleManager::documentOf (const FileSet& userSamples,
                                                               const FileSet& favoriteSamples,
                                                               const std::vector<juce::File>& sampleDirectories,
                                                               const Absent& absent, const FileSystems& fileSystems)
{
    GxSampleIndexMerger::Lists lists;

    const auto addAll = [] (juce::StringArray& paths, const auto& shown, const std::vector<juce::File>& kept)
    {
        paths.ensureStorageAllocated ((int) (shown.size() + kept.size()));
        for (const auto& file : shown)
            paths.add (file.getFullPathName());
        for (const auto& file : kept)
            paths.add (file.getFullPathName());
    };

    addAll (lists.user, userSamples, absent.userSamples);
    addAll (lists.favorite, favoriteSamples, absent.favoriteSamples);
    addAll (lists.directories, sampleDirectories, absent.sampleDirectories);

    return GxSampleIndexMerger::documentOf (lists, [&fileSystems] (const juce::String& path)
                                            { return fileSystems.find (path); });
}

void GxSampleManager::reportOnce (GxPopupType type, const juce::File& file)
{
    auto& popups = manager.getPopupController();
    const auto path = file.getFullPathName();

    // An engine built on a host's thread reads the index there; the queue belongs to the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        popups.addPopupMessage (type, path);
        return;
    }

    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (const auto* popup = popups.getPopup (i);
            popup->getType() == type && popup->getMessageText().contains (path))
            return;

    popups.add (type, path);
}

//==============================================================================
void GxSampleManager::loadSample (const juce::URL& url, juce::uint8 track, bool addToUser)
{
    if (url.isEmpty() || track >= GxGlobal::numTracks)
        return;

    // Anything but a local file cannot be loaded; the track reports it as a missing sample.
    const auto file = url.isLocalFile() ? url.getLocalFile() : juce::File();

    // With no lock held: the track checks the file and empties the slot, and the listeners hear of it at once.
    manager.getTrack (track).loadSample (file);

    if (! addToUser)
        return;

    // The bookkeeping runs outside the audio lock: listeners rebuild lists, and no audio block should wait for
    // that. The lists belong to the message thread, so a call from elsewhere hands the file over.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        addIfUserSample (file);
        return;
    }

    juce::MessageManager::callAsync (
        [weakAlive = std::weak_ptr<bool> (alive), this, file]
        {
            if (! weakAlive.expired())
                addIfUserSample (file);
        });
}

void GxSampleManager::addIfUserSample (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! GxSafeFile::isRegularFile (file) || userSamples.count (file) > 0 || isInsideKnownFolder (file))
        return;

    addToUserSamples (file);
}

bool GxSampleManager::isInsideKnownFolder (const juce::File& file) const
{
    return isInsideKnownFolder (file, GxStorage::getInstance().musicFolder, sampleDirectories);
}

bool GxSampleManager::isInsideKnownFolder (const juce::File& file, const juce::File& musicFolder,
                                           const std::vector<juce::File>& directories)
{
    // Whole folder names are compared, exactly: a sibling "Samples2" is not inside "Samples". Compared as text,
    // since a read checks every entry of a large library against every folder.
    // Byte by byte: both are stored as UTF-8, and a prefix of bytes ending at a slash is a prefix of whole names.
    const auto* path = file.getFullPathName().toRawUTF8();
    const auto pathBytes = std::strlen (path);
    const auto isInside = [path, pathBytes] (const juce::File& folder)
    {
        const auto* folderPath = folder.getFullPathName().toRawUTF8();
        const auto folderBytes = std::strlen (folderPath);
        if (folderBytes == 0 || folderBytes >= pathBytes || std::memcmp (path, folderPath, folderBytes) != 0)
            return false;
        return folderPath[folderBytes - 1] == '/' || path[folderBytes] == '/';
    };

    return isInside (musicFolder) || std::any_of (directories.begin(), directories.end(), isInside);
}

void GxSampleManager::addToUserSamples (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    change ({ Change::Kind::addUser, file });
    listeners.call (&Listener::userSamplesUpdated);
}

void GxSampleManager::removeFromUserSamples (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (userSamples.count (file) == 0)
        return;

    change ({ Change::Kind::removeUser, file });
    listeners.call (&Listener::userSamplesUpdated);
}

void GxSampleManager::setFavorite (const juce::File& file, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if ((favoriteSamples.count (file) > 0) == on)
        return;

    change ({ on ? Change::Kind::markFavorite : Change::Kind::unmarkFavorite, file });
    tellMarksChanged ({ file });
}

void GxSampleManager::addDirectory (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (std::find (sampleDirectories.begin(), sampleDirectories.end(), folder) != sampleDirectories.end())
        return;

    change ({ Change::Kind::addDirectory, folder });

    browserFolder = FolderId::directory;
    browserDirectory = folder;

    listeners.call (&Listener::sampleDirectoriesUpdated);
    listeners.call (&Listener::samplesFolderChanged);
}

void GxSampleManager::removeDirectory (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (std::find (sampleDirectories.begin(), sampleDirectories.end(), folder) == sampleDirectories.end())
        return;

    change ({ Change::Kind::removeDirectory, folder });

    browserFolder = FolderId::all;
    browserDirectory = juce::File();

    listeners.call (&Listener::sampleDirectoriesUpdated);
    listeners.call (&Listener::samplesFolderChanged);
}

void GxSampleManager::setBrowserFolder (FolderId id, const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    browserFolder = id;
    browserDirectory = folder;
    listeners.call (&Listener::samplesFolderChanged);
}
