#include "library/presets/GxPresetManager.h"

#include "core/GxDocumentLock.h"
#include "core/GxFreedMemory.h"
#include "core/GxGlobal.h"
#include "core/GxLatePost.h"
#include "core/GxLibraryThread.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "core/GxThreadPool.h"
#include "library/presets/GxCreatePackImageJob.h"
#include "library/presets/GxExportPackJob.h"
#include "library/presets/GxFactoryContentOnFirstUse.h"
#include "library/presets/GxImportPackJob.h"
#include "library/presets/GxPresetIndexLists.h"
#include "library/packs/GxImportStaging.h"
#include "library/store/GxJournal.h"
#include "library/GxLibraryHost.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/store/GxPackedDocument.h"
#include "library/presets/GxPresetConverter.h"
#include "library/store/GxOtherCopyWatch.h"

#include <algorithm>
#include <atomic>
#include <tuple>

namespace
{
std::atomic<bool> firstReadInBackground { false };

const juce::String defaultPresetIdentifier { "FZero State" };
// A groove that reads at once as one, with steps the Remix dice may move: what a first start plays.
const juce::String firstStartPresetIdentifier { "FHouse Classic" };

// This copy's changes name its newly added packs as their claims settle; other copies' changes are made as they are.
GxLibraryStore::Settings libraryIndexSettings (const juce::File& file, std::shared_ptr<GxPackNameClaims> claims)
{
    GxLibraryStore::Settings settings;
    settings.file = file;
    settings.rootTag = GxGlobal::presetLibraryXmlTag;
    settings.merge = [claims] (const juce::XmlElement* base, const juce::XmlElement& mine,
                               const juce::XmlElement* theirs) { return claims->merge (base, mine, theirs); };
    settings.mergeOthers = &GxLibraryIndexMerger::mergeIndexes;
    settings.isHeardAlone = [] (const juce::XmlElement* takenOut, const juce::XmlElement& putIn)
    {
        return GxPresetIndexLists::isMarksOnly (putIn)
               && (takenOut == nullptr || GxPresetIndexLists::isMarksOnly (*takenOut));
    };
    return settings;
}
} // namespace

GxPresetManager::GxPresetManager (GxLibraryHost& managerToUse)
    : manager (managerToUse),
      factoryFolder (GxStorage::getInstance().presetsFolder.getChildFile ("Factory")),
      userFolder (GxStorage::getInstance().presetsFolder.getChildFile ("User")),
      imageCacheFolder (GxStorage::getInstance().presetsFolder.getChildFile ("ImageCache")),
      libraryFile (GxStorage::getInstance().presetsFolder.getChildFile ("library.gxx")),
      // Other copies of the program may have changed the index since this one read it; theirs is kept.
      libraryStore (libraryIndexSettings (libraryFile, packNameClaims),
                    [this] (const GxLibraryStore::Outcome& outcome)
                    {
                        if (! outcome.written || outcome.unreadableKeptAs != juce::File() || outcome.keptChangesMerged)
                            postToMessageThread ([this, outcome] { libraryStoreDone (outcome); });
                    }),
      packPictures (libraryStore, reread, imageCacheFolder, libraryFile, alive,
                    { [this] (const juce::String& imageName) { return presetPacks.isShown (imageName); },
                      [this] { return ! importsInFlight.isEmpty() || ! importsAwaitingIndex.empty(); } }),
      presetPacks (packs, browserPackIndex, packPictures, packEditing()),
      indexKeeper (libraryStore, reread, packPictures,
                   { fastPresets, favoritePresets, smartPresets, packs, browserPackIndex }, packFiles(), indexKeeping())
{
    makeFolders();
    GxUserPresetListing::scanFolder (factoryFolder, factoryPrefix, factoryPresets);

    // The tracks are freshly built, so the current state is the default one. No listener exists yet. Where the
    // factory content comes only at the first use (the plug-in), the archive's default preset is the one the program
    // shares; one written here from this edition's state would keep it out.
    if (factoryPresets.count (defaultPresetIdentifier) == 0 && ! GxFactoryContentOnFirstUse::hasArchive()
        && ! savePreset (defaultPresetIdentifier, {}))
        manager.getPopupController().addPopupMessage (GxPopupType::PresetSystemFailed, {});

    // Without an index nothing of the user's is known yet: the factory grooves are what the smart dice start from.
    // A quit before the first checkpoint leaves the library in journals alone: that is no first start.
    smartSetAwaitsFactory = ! libraryFile.exists() && ! GxJournal::anyBeside (libraryFile);
    readFirst();

    // Factory content that is still being put in place lists itself here once it is complete.
    GxFactoryContentOnFirstUse::addLibrary (*this);

    watchOtherCopies();
}

void GxPresetManager::makeFolders()
{
    // An existing folder counts as made; after the first failure the later folders are not tried.
    for (const auto* folder : { &factoryFolder, &userFolder, &imageCacheFolder })
    {
        if (folder->createDirectory().failed())
        {
            manager.getPopupController().addPopupMessage (GxPopupType::PresetSystemFailed, {});
            break;
        }
    }
}

void GxPresetManager::readFirst()
{
    if (firstReadInBackground && GxLibraryThread::isCurrent())
    {
        // A million entries take seconds to read: the window paints first, and the lists fill after.
        firstReadPending = true;
        updateUserPresets();
        startRead (indexKeeper.interpretation (false), {});
        return;
    }
    updateContent();
    firstReadTaken();
}

void GxPresetManager::watchOtherCopies()
{
    // A preset file placed or removed changes the listing only; this copy's own saves list nothing new.
    otherCopies = std::make_unique<GxOtherCopyWatch> (
        libraryStore.reader(), libraryFile, [this] { return otherCopyChanged(); }, userFolder,
        [] (const juce::String& fileName)
        { return fileName.endsWithIgnoreCase (".gxp") && ! fileName.startsWith ("."); },
        [this] { updateUserPresetsInBackground(); });
}

bool GxPresetManager::otherCopyChanged()
{
    // A listing or read asked for here or by a panel is under way: it is not overtaken (its caller waits for its
    // answer), and the change is read once it is taken.
    // An import waiting for the record of its pack holds the pack it added: a read taken meanwhile would replace it.
    if (reread.isReading() || isListingInBackground || ! importsInFlight.isEmpty() || ! importsAwaitingIndex.empty())
        return false;
    // A mark of another copy's is taken by itself, however large the library. The folder is listed first all the
    // same: a preset that copy saved into a slot is listed by the time the slot shows it.
    listAndRead ({}, true);
    return true;
}

GxPresetManager::~GxPresetManager()
{
    // At the standalone program's end the lists go with the process rather than one entry at a time, once all below
    // has been handed to the store.
    const juce::ScopeGuard keepLists { [this]
                                       {
                                           GxFreedMemory::keepUntilExit (std::move (favoritePresets));
                                           GxFreedMemory::keepUntilExit (std::move (smartPresets));
                                       } };
    otherCopies.reset();
    libraryStore.stopReports();
    // The clean-up of stopped imports is left to run: it holds only copies of the folders, and posts to nothing.
    GxFactoryContentOnFirstUse::removeLibrary (*this);

    // What the store has not taken yet is handed to it here, so that it reaches the store: a click as the change
    // itself, a whole save (an import's among them) as the library whole, without the packs of imports whose index
    // write already failed and took their files back.
    reread.writeUnbuiltNow (
        [this]
        {
            ImportPackJob::eraseUnrecordedPacks (*this);
            return indexKeeper.wholeIndex();
        });

    // An import whose index write failed has taken its files back; its pack must not reach the last write. Only an
    // import waiting for its record needs the quit's record made here, while the store still runs: the store's thread
    // may not have looked at the journals yet, and would take this copy's fresh records for ones to fold into an
    // index at once. Otherwise the store's own end records it, once no step of its thread starts any more.
    if (! importsAwaitingIndex.empty())
        ImportPackJob::dropUnrecordedPacks (*this);

    // The jobs read this object's folders and post back to it; a stopped job leaves no half-written file.
    for (const auto* name : { "import-pack", "export-pack", "create-pack-image" })
        manager.threadPool->cancelJobsNamed (name, this);
}

void GxPresetManager::setFirstReadInBackground (bool inBackground) noexcept
{
    firstReadInBackground = inBackground;
}

void GxPresetManager::startRead (GxIndexReread::Interpret interpret, std::function<void()> whenDone, bool heardAlone)
{
    // A later read supersedes one under way and drops what was to follow it: the first read's follow-up goes along.
    if (firstReadPending)
        whenDone = [this, whenDone = std::move (whenDone)]
        {
            if (firstReadPending)
                firstReadTaken();
            if (whenDone)
                whenDone();
        };
    reread.start (std::move (interpret), std::move (whenDone), heardAlone);
}

void GxPresetManager::firstReadTaken()
{
    firstReadPending = false;
    // After the first read: an index it set aside as unreadable may name the pack of a stopped import.
    cleanUpAfterStoppedImports();
    addFactoryGroovesToSmartSet();
}

void GxPresetManager::cleanUpAfterStoppedImports()
{
    // What a pack import stopped half way (a kill, a crash, a power cut) left: only its staging folders, and the
    // files it was moving into place when its pack never reached the index. Proving what each of those is reads it
    // whole, and its drive may not answer: neither the message thread nor a host's thread waits for that.
    const juce::Array<juce::File> otherFolders { imageCacheFolder, GxStorage::getInstance().importedSamplesFolder };
    GxLatePost::open();
    isCleanUpQueued = true;
    listings->add (userFolder.getFullPathName(), this,
                   [cleanUp = startCleanUp, user = userFolder, otherFolders, index = libraryFile,
                    setAside = indexSetAsideAtStart, weakAlive = std::weak_ptr<bool> (alive), this] (const auto&)
                   {
                       const auto removed = GxImportStaging::removeAbandoned (user, otherFolders, index, setAside);
                       cleanUp->isDone.signal();
                       if (removed == 0)
                       {
                           cleanUp->isOver = true;
                           return;
                       }

                       // The presets it took back may be listed already.
                       const auto isPosted = GxLatePost::post (
                           [cleanUp, weakAlive, this]
                           {
                               // The library is destroyed on the message thread, where this runs.
                               if (! weakAlive.expired())
                               {
                                   updateUserPresets();
                                   listeners.call (&Listener::presetsFolderChanged);
                               }
                               cleanUp->isOver = true;
                           });
                       if (! isPosted)
                           cleanUp->isOver = true;
                   });
}

void GxPresetManager::loadDefaultPreset()
{
    GxLibraryThread::assertCurrent();
    loadPreset (defaultPresetIdentifier, LoadingMode::full);
}

void GxPresetManager::loadFirstStartPreset()
{
    GxLibraryThread::assertCurrent();

    // The groove is a factory file like any other, which the user may have deleted or replaced by something else.
    if (files.read (firstStartPresetIdentifier, true) != nullptr)
        loadPreset (firstStartPresetIdentifier, LoadingMode::full);
    else
        loadDefaultPreset();
}

void GxPresetManager::addFactoryGroovesToSmartSet()
{
    // Before the first read the set is not the library's yet; the read's follow-up adds them.
    if (! smartSetAwaitsFactory || firstReadPending)
        return;

    // The empty kit would only clear the tracks that draw it.
    std::vector<juce::String> added;
    for (const auto& identifier : factoryPresets)
        if (identifier != defaultPresetIdentifier && smartPresets.insert (identifier).second)
            added.push_back (identifier);

    // The plug-in's factory content comes at its first use, after the library is built: the set waits for it.
    if (added.empty())
        return;

    smartSetAwaitsFactory = false;
    listeners.call (&Listener::smartPresetsUpdated);

    // Only the grooves join: the rest of the index is left as every copy has it.
    indexKeeper.recordClick ([added] (Slots&, PresetSet&, PresetSet& smartSet)
                             { smartSet.insert (added.begin(), added.end()); },
                             GxPresetIndexLists::smartJoined (added));
}

//==============================================================================
void GxPresetManager::updateContent()
{
    GxLibraryThread::assertCurrent();

    updateUserPresets();
    indexKeeper.readUnlessWriting();
}

void GxPresetManager::libraryStoreDone (const GxLibraryStore::Outcome& outcome)
{
    if (outcome.keptChangesMerged)
    {
        manager.getPopupController().add (GxPopupType::LibraryChangesKept, libraryFile.getFullPathName());
        indexKeeper.reread();
    }
    else if (outcome.unreadableKeptAs != juce::File())
        libraryIndexUnreadable (outcome.unreadableKeptAs);
    else if (! outcome.written && outcome.isChangeUnrecorded)
        libraryIndexNotSaved();
}

void GxPresetManager::libraryIndexNotSaved()
{
    auto& popups = manager.getPopupController();
    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (popups.getPopup (i)->getType() == GxPopupType::LibrarySaveFailed)
            return;

    popups.add (GxPopupType::LibrarySaveFailed, libraryFile.getFullPathName());
}

void GxPresetManager::libraryIndexUnreadable (const juce::File& kept)
{
    if (kept != libraryFile && ! isCleanUpQueued)
        indexSetAsideAtStart = kept;

    // One that could not be moved is met again at every read and write until it can be; the user hears of it once.
    if (kept == libraryFile)
    {
        if (unmovableIndexReported)
            return;

        unmovableIndexReported = true;
    }

    manager.getPopupController().add (GxPopupType::IndexUnreadable, kept.getFullPathName());
}

void GxPresetManager::updateUserPresets()
{
    userPresets.clear();
    GxUserPresetListing::scanFolder (userFolder, userPrefix, userPresets);
    noteWhetherLoadedPresetListed();
}

void GxPresetManager::updateFactoryPresetsInBackground()
{
    GxLibraryThread::assertCurrent();

    // Owned by the library, so that another engine going meanwhile does not cancel it; it reads only its own copy
    // of the folder, and what it found is dropped when the library has gone.
    class ListingJob final : public GxThreadPool::Job
    {
    public:
        explicit ListingJob (GxPresetManager& libraryToUse)
            : Job ("list-factory-presets", &libraryToUse),
              library (libraryToUse),
              folder (libraryToUse.factoryFolder),
              alive (libraryToUse.alive)
        {}

        JobStatus runJob() override
        {
            auto listed = std::make_shared<PresetSet>();
            GxUserPresetListing::scanFolder (folder, factoryPrefix, *listed);

            juce::MessageManager::callAsync (
                [&target = library, weakAlive = alive, listed]
                {
                    // The library is destroyed on the message thread, where this runs, so the check cannot go stale.
                    if (weakAlive.expired() || *listed == target.factoryPresets)
                        return;

                    target.factoryPresets = std::move (*listed);
                    target.listeners.call (&Listener::presetsFolderChanged);
                    target.addFactoryGroovesToSmartSet();
                });

            return jobHasFinished;
        }

    private:
        GxPresetManager& library;
        const juce::File folder;
        const std::weak_ptr<bool> alive;
    };

    manager.threadPool->addJob (new ListingJob (*this), true);
}

void GxPresetManager::updateUserPresetsInBackground()
{
    GxLibraryThread::assertCurrent();

    // Reads nothing of this object but its own copy of the folder; what it found is dropped when the library has
    // gone, or when it is what the library lists already.
    // A listing made before a change of this copy's own (a save, a rename) would undo it: it is listed again.
    manager.threadPool->addJob (
        [this, folder = userFolder, alive = std::weak_ptr<bool> (alive),
         before = std::make_shared<PresetSet> (userPresets)]
        {
            auto listed = std::make_shared<PresetSet>();
            GxUserPresetListing::scanFolder (folder, userPrefix, *listed);
            GxLatePost::post (
                [this, alive, listed, before]
                {
                    if (alive.expired() || *listed == userPresets)
                        return;
                    if (*before != userPresets)
                    {
                        updateUserPresetsInBackground();
                        return;
                    }
                    userPresets = std::move (*listed);
                    listeners.call (&Listener::libraryReread);
                });
        });
}

void GxPresetManager::updateContentInBackground (std::function<void()> whenDone)
{
    GxLibraryThread::assertCurrent();
    listAndRead (std::move (whenDone), false);
}

void GxPresetManager::listAndRead (std::function<void()> whenDone, bool heardAlone)
{
    const auto request = ++listingRequest;
    const auto begunAt = userListing.beginListing();
    isListingInBackground = true;

    // The job reads nothing of this object but its own copy of the folder; what it found is posted back with the
    // library's liveness token and dropped when the library has gone.
    manager.threadPool->addJob (
        [this, request, begunAt, folder = userFolder, alive = std::weak_ptr<bool> (alive),
         whenDone = std::move (whenDone), heardAlone]
        {
            auto listed = std::make_shared<PresetSet>();
            GxUserPresetListing::scanFolder (folder, userPrefix, *listed);
            GxUserPresetListing::folderListed();

            juce::MessageManager::callAsync (
                [this, request, begunAt, alive, listed, whenDone, heardAlone]
                {
                    // The library is destroyed on the message thread, where this runs, so the check cannot go stale.
                    if (alive.expired())
                        return;
                    if (request != listingRequest)
                    {
                        userListing.endListing();
                        return;
                    }

                    isListingInBackground = false;
                    takeUserListing (std::move (*listed), begunAt);
                    listeners.call (&Listener::libraryReread);
                    startRead (indexKeeper.interpretation (false), whenDone, heardAlone);
                });
        });
}

bool GxPresetManager::isFactoryName (const juce::String& name) const
{
    return files.isFactoryName (name);
}

bool GxPresetManager::isFactoryPreset (const juce::String& identifier) noexcept
{
    return GxPresetFiles::isFactoryPreset (identifier);
}

juce::String GxPresetManager::getPresetName (const juce::String& identifier)
{
    return GxPresetFiles::getPresetName (identifier);
}

juce::File GxPresetManager::getPresetFile (const juce::String& identifier) const
{
    return files.fileOf (identifier);
}

void GxPresetManager::postToMessageThread (std::function<void()> call)
{
    juce::MessageManager::callAsync (
        [alive = std::weak_ptr<bool> (alive), call = std::move (call)]
        {
            // The library is destroyed on the message thread, where this runs, so the check cannot go stale.
            if (! alive.expired())
                call();
        });
}

void GxPresetManager::setPreviewed (const juce::String& identifier)
{
    previewedPreset = identifier;
    audition.setRunning (identifier.isNotEmpty());
}

//==============================================================================
bool GxPresetManager::savePreset (const juce::String& identifier, const Tags& tags)
{
    GxLibraryThread::assertCurrent();

    if (! files.write (identifier, tags, [this] (juce::XmlElement& root) { manager.saveStateToXml (&root, true); }))
        return false;

    takeLoadedPreset (identifier);
    loadedTags = tags;
    if (isFactoryPreset (identifier))
    {
        factoryPresets.insert (identifier);
    }
    else
    {
        userPresets.insert (identifier);
        userListing.noteOwnChange (identifier, true);
    }
    listeners.call (&Listener::loadedPresetChanged, loadedPreset);

    // The saved state stays the current one: the audition ends without going back to its snapshot.
    if (previewedPreset.isNotEmpty())
    {
        setPreviewed ({});
        listeners.call (&Listener::previewedPresetChanged, previewedPreset);
    }

    return true;
}

void GxPresetManager::renamePreset (const juce::String& oldIdentifier, const juce::String& newIdentifier)
{
    GxLibraryThread::assertCurrent();

    if (const auto refusal = files.moveUserPreset (oldIdentifier, newIdentifier))
    {
        manager.getPopupController().addPopupMessage (*refusal, getPresetName (newIdentifier));
        return;
    }

    userPresets.erase (oldIdentifier);
    userPresets.insert (newIdentifier);
    userListing.noteOwnChange (oldIdentifier, false);
    userListing.noteOwnChange (newIdentifier, true);
    followRenamedPreset (oldIdentifier, newIdentifier);

    if (renameReferences (oldIdentifier, newIdentifier))
        saveContent();
}

void GxPresetManager::followRenamedPreset (const juce::String& oldIdentifier, const juce::String& newIdentifier)
{
    // A file that took the name of the deleted loaded preset is another preset: what plays does not follow it.
    if (loadedPreset == oldIdentifier && ! isLoadedPresetGone)
    {
        {
            const juce::ScopedLock sl (GxDocumentLock::get());
            loadedPreset = newIdentifier;
        }
        listeners.call (&Listener::loadedPresetChanged, loadedPreset);
    }

    // Checked apart from the loaded preset: the loaded preset may be the one auditioned.
    if (previewedPreset == oldIdentifier)
        setPreviewed (newIdentifier);

    if (preloadedPreset == oldIdentifier)
        preloadedPreset = newIdentifier;
}

bool GxPresetManager::renameReferences (const juce::String& oldIdentifier, const juce::String& newIdentifier)
{
    auto renameIn = [&] (PresetSet& presets)
    {
        if (presets.erase (oldIdentifier) == 0)
            return false;

        presets.insert (newIdentifier);
        return true;
    };

    auto referencesChanged = renameIn (favoritePresets);
    referencesChanged = renameIn (smartPresets) || referencesChanged;
    if (referencesChanged)
        indexKeeper.noteMarksMoved (oldIdentifier, newIdentifier);

    if (const auto slot = getAssignedFastPresetForPreset (oldIdentifier); slot >= 0)
    {
        fastPresets[(size_t) slot] = newIdentifier;
        referencesChanged = true;
    }

    for (auto& pack : packs)
    {
        if (renameIn (pack->presets))
        {
            referencesChanged = true;
            break;
        }
    }

    return referencesChanged;
}

void GxPresetManager::removePreset (const juce::String& identifier, bool packIsRemoved)
{
    GxLibraryThread::assertCurrent();

    // Factory presets cannot be deleted, and the user preset of the same name is another preset: a factory
    // identifier (from a pack removed with its presets) keeps its file and its references.
    if (! files.removeUserPreset (identifier))
        return;

    userListing.noteOwnChange (identifier, false);
    if (forgetPreset (identifier, packIsRemoved) && ! packIsRemoved)
        saveContent();

    listeners.call (&Listener::assignedFastPresetChanged, juce::String(), 0);

    // What plays keeps its name, but the name is no longer one of the library's.
    if (loadedPreset == identifier)
    {
        isLoadedPresetGone = true;
        listeners.call (&Listener::loadedPresetChanged, loadedPreset);
    }
}

bool GxPresetManager::forgetPreset (const juce::String& identifier, bool packIsRemoved)
{
    userPresets.erase (identifier);

    if (previewedPreset == identifier)
        previewPreset ({});

    auto referencesChanged = favoritePresets.erase (identifier) > 0;
    referencesChanged = smartPresets.erase (identifier) > 0 || referencesChanged;
    if (referencesChanged)
        indexKeeper.noteMarksMoved (identifier, juce::String());

    if (const auto slot = getAssignedFastPresetForPreset (identifier); slot >= 0)
    {
        fastPresets[(size_t) slot] = {};
        referencesChanged = true;
    }

    // The caller removing a whole pack drops the pack and writes the index itself.
    if (! packIsRemoved)
    {
        for (auto& pack : packs)
        {
            if (pack->presets.erase (identifier) > 0)
            {
                referencesChanged = true;
                break;
            }
        }
    }

    return referencesChanged;
}

void GxPresetManager::setTagsForPreset (const juce::String& identifier, const Tags& tags)
{
    GxLibraryThread::assertCurrent();

    if (! files.rewriteTags (identifier, tags))
        return;

    if (preloadedPreset == identifier)
    {
        preloadedTags = tags;
        listeners.call (&Listener::preloadedPresetUpdated, preloadedPreset);
    }

    if (loadedPreset == identifier)
        loadedTags = tags;
}

//==============================================================================
void GxPresetManager::loadPreset (const juce::String& identifier, LoadingMode mode)
{
    GxLibraryThread::assertCurrent();

    auto root = files.read (identifier, mode == LoadingMode::samplesOnly);
    if (root == nullptr)
    {
        manager.getPopupController().addPopupMessage (GxPopupType::PresetLoadFailed, getPresetName (identifier));
        return;
    }

    if (GxPresetFiles::isNewerFormat (*root))
    {
        manager.getPopupController().addPopupMessage (GxPopupType::NewerVersionState, {});
        return;
    }

    if (mode == LoadingMode::keepSamples)
        for (const auto track : GxGlobal::allTracks)
            root->removeAttribute ("s" + juce::String (track));

    manager.loadStateFromXml (root.get(), true);

    const auto tags = GxPresetFiles::readTags (*root);

    if (GxPresetFiles::isFirstFormat (*root))
    {
        // Only a full load leaves the engine holding exactly what the file describes. The other modes convert the
        // file itself: rewriting it from an audition would also make it the loaded preset. The MIDI edition's state
        // carries its own fixed-range switches, which the application sharing the file would then read as its own:
        // there the file stays as it is.
        if (mode == LoadingMode::full && ! GxGlobal::isMidiEdition)
            std::ignore = savePreset (identifier, tags); // a failed rewrite is tried again at the next load
        else
            convertPresetIfNeeded (identifier);
    }

    if (mode == LoadingMode::preview)
    {
        setPreviewed (identifier);

        if (! manager.isTransportPlaying())
            manager.setTransportPlaying (true);

        return;
    }

    takeLoadedPreset (identifier);
    loadedTags = tags;
    setPreviewed ({});
    loadedFastPreset = getAssignedFastPresetForPreset (identifier);

    listeners.call (&Listener::loadedPresetChanged, loadedPreset);
    listeners.call (&Listener::previewedPresetChanged, previewedPreset);
    listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
}

void GxPresetManager::previewPreset (const juce::String& identifier)
{
    // The engine's state writer ends auditions first, and a host may ask for its state from any thread.
    if (! GxLibraryThread::isCurrent())
    {
        postToMessageThread ([this, identifier] { previewPreset (identifier); });
        return;
    }

    if (identifier == previewedPreset)
        return;

    // Moving from one auditioned preset to the next keeps the state from before the first.
    if (previewedPreset.isEmpty())
        audition.keepStateBefore();

    if (identifier.isEmpty())
    {
        audition.goBack();
        setPreviewed ({});
    }
    else
    {
        loadPreset (identifier, LoadingMode::preview);
    }

    // A load that failed has reported itself.
    if (previewedPreset == identifier)
        listeners.call (&Listener::previewedPresetChanged, identifier);
}

std::unique_ptr<juce::XmlElement> GxPresetManager::copyStateBeforeAudition() const
{
    return audition.copyStateBefore();
}

void GxPresetManager::preloadPreset (const juce::String& identifier)
{
    GxLibraryThread::assertCurrent();

    const auto root = files.read (identifier, true);
    if (root == nullptr)
    {
        manager.getPopupController().addPopupMessage (GxPopupType::PresetLoadFailed, getPresetName (identifier));
        return;
    }

    preloadedPreset = identifier;

    preloadedSamples = GxPresetFiles::samplesOf (*root);
    preloadedTags = GxPresetFiles::readTags (*root);
    listeners.call (&Listener::preloadedPresetUpdated, preloadedPreset);
}

void GxPresetManager::setLoadedPreset (const juce::String& identifier)
{
    // The engine's state reader calls this, and a host may restore its state from any thread.
    if (! GxLibraryThread::isCurrent())
    {
        postToMessageThread ([this, identifier] { setLoadedPreset (identifier); });
        return;
    }

    // A state names the preset it was saved with, and that is what plays, even once the preset has left the library
    // (deleted with its pack, say): its name stays, without tags, rather than some other preset's. A file that is
    // there but no preset, or a name that is no plain file name, changes nothing.
    const auto root = files.read (identifier, true);
    const auto file = getPresetFile (identifier);
    if (root == nullptr && (identifier.isEmpty() || file == juce::File() || file.exists()))
        return;

    takeLoadedPreset (identifier);
    loadedTags = root != nullptr ? GxPresetFiles::readTags (*root) : Tags {};
    setPreviewed ({});
    loadedFastPreset = getAssignedFastPresetForPreset (identifier);

    listeners.call (&Listener::loadedPresetChanged, loadedPreset);
    listeners.call (&Listener::previewedPresetChanged, previewedPreset);
    listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
}

void GxPresetManager::takeLoadedPreset (const juce::String& identifier)
{
    {
        const juce::ScopedLock sl (GxDocumentLock::get());
        loadedPreset = identifier;
    }
    isLoadedPresetGone = false;
}

bool GxPresetManager::isLoadedPresetDeleted() const
{
    // Factory presets are never deleted from here, and the plug-in lists them only once they are in place.
    return isLoadedPresetGone
           || (loadedPreset.isNotEmpty() && ! isFactoryPreset (loadedPreset) && userPresets.count (loadedPreset) == 0);
}

void GxPresetManager::noteWhetherLoadedPresetListed()
{
    if (isLoadedPresetDeleted())
        isLoadedPresetGone = true;
}

void GxPresetManager::takeUserListing (PresetSet listed, juce::uint64 begunAt)
{
    userPresets = userListing.takeListing (std::move (listed), begunAt);
    noteWhetherLoadedPresetListed();
}

void GxPresetManager::setAfterUserListingForTesting (std::function<void()> hook)
{
    GxUserPresetListing::setAfterListingForTesting (std::move (hook));
}

juce::int8 GxPresetManager::getAssignedFastPresetForPreset (const juce::String& identifier) const noexcept
{
    return GxQuickSlots::find (fastPresets, identifier);
}

//==============================================================================
bool GxPresetManager::saveFastPreset (juce::uint8 slot)
{
    GxLibraryThread::assertCurrent();

    if (slot >= fastPresets.size())
        return false;

    auto& popups = manager.getPopupController();
    const auto current = fastPresets[slot];
    if (current.isNotEmpty())
    {
        if (savePreset (current, loadedTags))
        {
            lightFastPreset (slot);
            return true;
        }

        popups.addPopupMessage (GxPopupType::PresetSaveFailed, getPresetName (current));
        return false;
    }

    // The slot only ever points at a preset that was written.
    const auto name = files.freeUserName();
    const auto identifier = juce::String::charToString (userPrefix) + name;
    if (! savePreset (identifier, loadedTags))
    {
        popups.addPopupMessage (GxPopupType::PresetSaveFailed, name);
        return false;
    }

    const auto slotsBefore = fastPresets;
    fastPresets[slot] = identifier;
    indexKeeper.recordSlots (slotsBefore);
    listeners.call (&Listener::assignedFastPresetChanged, identifier, (int) slot);
    lightFastPreset (slot);
    return true;
}

void GxPresetManager::followStoredSlot (const std::array<juce::String, numFastPresets>& before)
{
    // This copy stored into a slot it saw empty, and another copy had filled it meanwhile: the slot keeps theirs, and
    // this copy's preset went to the next free slot (or none when all were taken).
    if (loadedFastPreset < 0)
        return;
    const auto slot = (size_t) loadedFastPreset;
    if (before[slot] != loadedPreset || fastPresets[slot] == loadedPreset || loadedPreset.isEmpty())
        return;

    const auto movedTo = getAssignedFastPresetForPreset (loadedPreset);
    const auto where = movedTo >= 0 ? "is in slot " + juce::String (movedTo + 1)
                                    : juce::String ("stays a preset of the library, as every slot is taken");
    manager.getPopupController().addPopupMessage (GxPopupType::QuickSlotTaken,
                                                  "Slot " + juce::String (slot + 1) + " keeps its preset; yours, "
                                                      + getPresetName (loadedPreset) + ", " + where + ".");
    loadedFastPreset = movedTo;
    listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
}

void GxPresetManager::lightFastPreset (juce::uint8 slot)
{
    // The stored preset became the loaded one; the slot lit before now holds something else.
    if (loadedFastPreset == (juce::int8) slot)
        return;

    loadedFastPreset = (juce::int8) slot;
    listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
}

void GxPresetManager::setAssignedFastPresetForPreset (const juce::String& identifier, juce::int8 slot)
{
    GxLibraryThread::assertCurrent();

    if (slot < -1 || slot >= (int) fastPresets.size())
        return;

    const auto old = getAssignedFastPresetForPreset (identifier);
    if (old == slot)
        return;

    const auto slotsBefore = fastPresets;

    if (slot >= 0 && fastPresets[(size_t) slot].isNotEmpty())
    {
        listeners.call (&Listener::assignedFastPresetChanged, fastPresets[(size_t) slot], -1);
        if (loadedFastPreset == slot)
        {
            loadedFastPreset = -1;
            listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
        }
    }

    if (old >= 0)
    {
        fastPresets[(size_t) old] = {};
        if (loadedFastPreset == old)
        {
            loadedFastPreset = slot;
            listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
        }
    }

    if (slot >= 0)
    {
        convertPresetIfNeeded (identifier);
        fastPresets[(size_t) slot] = identifier;
        if (loadedPreset == identifier)
        {
            loadedFastPreset = slot;
            listeners.call (&Listener::loadedFastPresetChanged, loadedFastPreset);
        }
    }

    listeners.call (&Listener::assignedFastPresetChanged, identifier, (int) slot);
    indexKeeper.recordSlots (slotsBefore);
}

//==============================================================================
void GxPresetManager::saveContent()
{
    GxLibraryThread::assertCurrent();

    indexKeeper.saveAll();
}

std::unique_ptr<GxPresetManager::Pack> GxPresetManager::readPackOf (const juce::XmlElement& packElement) const
{
    return GxPresetIndexLists::readPack (packElement, packFiles());
}

GxPresetIndexLists::PackFiles GxPresetManager::packFiles() const
{
    return { imageCacheFolder, packImageSize,
             [factory = factoryFolder, user = userFolder] (const juce::String& identifier)
             { return GxPresetFiles::fileIn (factory, user, identifier).existsAsFile(); } };
}

void GxPresetManager::setFavorite (const juce::String& identifier, bool isFavorite)
{
    GxLibraryThread::assertCurrent();

    if (isFavorite == (favoritePresets.count (identifier) > 0))
        return;

    const auto mark = [identifier, isFavorite] (PresetSet& favorites)
    {
        if (isFavorite)
            favorites.insert (identifier);
        else
            favorites.erase (identifier);
    };
    mark (favoritePresets);

    listeners.call (&Listener::favoritePresetsUpdated);
    indexKeeper.recordClick ([mark] (Slots&, PresetSet& favorites, PresetSet&) { mark (favorites); },
                             GxPresetIndexLists::listChange ("Favorite", "F", identifier, isFavorite));
}

void GxPresetManager::setSmart (const juce::String& identifier, bool isSmart)
{
    GxLibraryThread::assertCurrent();

    if (isSmart == (smartPresets.count (identifier) > 0))
        return;

    // The smart dice mode reads only the current format.
    if (isSmart)
        convertPresetIfNeeded (identifier);

    const auto mark = [identifier, isSmart] (PresetSet& smart)
    {
        if (isSmart)
            smart.insert (identifier);
        else
            smart.erase (identifier);
    };
    mark (smartPresets);

    listeners.call (&Listener::smartPresetsUpdated);
    indexKeeper.recordClick ([mark] (Slots&, PresetSet&, PresetSet& smart) { mark (smart); },
                             GxPresetIndexLists::listChange ("Smart", "S", identifier, isSmart));
}

void GxPresetManager::setBrowserFolder (FolderId folder, juce::int16 packIndex)
{
    GxLibraryThread::assertCurrent();

    browserFolder = folder;
    browserPackIndex = juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()) ? packIndex : juce::int16 (-1);
    listeners.call (&Listener::presetsFolderChanged);
}

void GxPresetManager::convertPresetIfNeeded (const juce::String& identifier)
{
    GxLibraryThread::assertCurrent();

    // The files are shared with the application, which reads a missing fixed-range switch as off: rewritten with
    // the MIDI edition's reading they would change there. The MIDI edition reads the first format as it loads it.
    if constexpr (GxGlobal::isMidiEdition)
        return;

    const auto file = getPresetFile (identifier);
    if (file != juce::File() && GxPresetConverter::isFirstFormat (file))
        GxPresetConverter::queueConversion (manager, file);
}

//==============================================================================
bool GxPresetManager::addNewPack (std::unique_ptr<Pack>& pack)
{
    GxLibraryThread::assertCurrent();
    return presetPacks.add (pack);
}

void GxPresetManager::removePack (juce::int16 packIndex, bool deletePresets)
{
    GxLibraryThread::assertCurrent();
    presetPacks.remove (packIndex, deletePresets);
}

void GxPresetManager::setPackImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image,
                                    PackImage* target)
{
    GxLibraryThread::assertCurrent();
    presetPacks.setImage (packIndex, file, image, target);
}

void GxPresetManager::forgetPackImageTarget (const PackImage* target)
{
    GxLibraryThread::assertCurrent();
    packPictures.forgetTarget (target);
}

GxPresetPacks::Library GxPresetManager::packEditing()
{
    return { [this] { saveContent(); }, [this] (const juce::String& identifier) { removePreset (identifier, true); },
             [this] { listeners.call (&Listener::presetsFolderChanged); },
             [this] (juce::int16 packIndex) { listeners.call (&Listener::packImageUpdated, packIndex); },
             [this] (juce::int16 packIndex, const juce::File& file, const juce::Image& image, PackImage* target,
                     juce::uint64 request) {
                 manager.threadPool->addJob (new CreatePackImageJob (*this, packIndex, file, image, target, request),
                                             true);
             } };
}

GxPresetIndexKeeper::Library GxPresetManager::indexKeeping()
{
    return { [this] (const Slots& before) { followStoredSlot (before); },
             [this] (bool folderAndPacks)
             {
                 if (folderAndPacks)
                 {
                     listeners.call (&Listener::presetsFolderChanged);
                     listeners.call (&Listener::packsUpdated);
                 }
                 listeners.call (&Listener::libraryReread);
             },
             [this]
             {
                 listeners.call (&Listener::favoritePresetsUpdated);
                 listeners.call (&Listener::smartPresetsUpdated);
             },
             [this] (const juce::File& kept) { libraryIndexUnreadable (kept); },
             [this] (GxIndexReread::Interpret interpret) { startRead (std::move (interpret), {}); } };
}

void GxPresetManager::exportPack (juce::int16 packIndex, const juce::File& target, std::function<void()> onFinished)
{
    GxLibraryThread::assertCurrent();

    if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
    {
        manager.getPopupController().addPopupMessage (GxPopupType::PackExportFailed, {});
        return;
    }

    manager.threadPool->addJob (new ExportPackJob (*this, *packs[(size_t) packIndex], target, std::move (onFinished)),
                                true);
}

bool GxPresetManager::PackImportLimits::allow (juce::int64 claimedBytes, juce::int64 archiveBytes) const noexcept
{
    // The product cannot overflow: archives and the factor are far below 2^31 each.
    const auto byRatio =
        juce::jmax (alwaysAllowedBytes, juce::jmax ((juce::int64) 0, archiveBytes) * maxBytesPerArchiveByte);
    return claimedBytes >= 0 && claimedBytes <= juce::jmin (maxTotalBytes, byRatio);
}

void GxPresetManager::importPack (const juce::URL& archive)
{
    GxLibraryThread::assertCurrent();

    progress = 0.1;

    if (onJobStarted != nullptr)
        onJobStarted();

    ImportPackJob::start (*this, archive);
}
