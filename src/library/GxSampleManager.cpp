#include "library/GxSampleManager.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryHost.h"

#include <algorithm>
#include <utility>

namespace
{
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
            accept (juce::File (path));
    }
}
} // namespace

GxSampleManager::GxSampleManager (GxLibraryHost& managerToUse)
    : manager (managerToUse),
      sampleLibraryFile (GxStorage::getInstance().appDataFolder.getChildFile ("slibrary.gxx")),
      audioWildcard (manager.getFormatManager().getWildcardForAllFormats()),
      indexWriter (*manager.threadPool, sampleLibraryFile)
{
    const auto& storage = GxStorage::getInstance();

    for (const auto* folder : { &storage.importedSamplesFolder, &storage.exportedLoopsFolder })
        if (! folder->isDirectory())
            folder->createDirectory();

    // At start-up the index (and the check of every entry against the disk) is read on the pool, so that a large
    // library never holds up the first window. Built elsewhere (a host's thread), the engine reads it at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateContentInBackground ({});
    else
        readIndex();
}

GxSampleManager::~GxSampleManager()
{
    // The read's answer will never be taken now: the held changes are made on the index as it stands, so that
    // neither they nor the entries they were held back to protect are lost.
    if (readingIndex && ! heldChanges.empty())
    {
        readIndex();
        indexWriter.write (createIndex());
    }
}

//==============================================================================
void GxSampleManager::updateContent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Otherwise the read could find the file from before this library's own last change.
    indexWriter.flush();
    readIndex();
}

void GxSampleManager::updateContentInBackground (std::function<void()> whenDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    indexWriter.flush();

    const auto request = ++readingRequest;
    const auto replacements = listReplacements;
    readingIndex = true;

    // The job reads nothing of this object; what it found is posted back with the library's liveness token.
    manager.threadPool->addJob (
        [this, request, replacements, index = sampleLibraryFile, music = GxStorage::getInstance().musicFolder,
         alive = std::weak_ptr<bool> (alive), whenDone = std::move (whenDone)]() mutable
        {
            auto found = std::make_shared<std::optional<Content>> (readContent (index, music));

            juce::MessageManager::callAsync (
                [this, request, replacements, alive, found, whenDone = std::move (whenDone)]() mutable
                {
                    // The library is destroyed on the message thread, where this runs, so the check cannot go stale.
                    if (alive.expired() || request != readingRequest)
                        return;
                    readingIndex = false;

                    // A newer read was taken at once since this file was read; what was found could undo it, so
                    // the file is read again.
                    if (replacements != listReplacements)
                    {
                        updateContentInBackground (std::move (whenDone));
                        return;
                    }

                    if (found->has_value())
                        takeContent (std::move (**found));
                    writeHeldChanges();

                    if (whenDone)
                        whenDone();
                });
        });
}

void GxSampleManager::readIndex()
{
    if (auto content = readContent (sampleLibraryFile, GxStorage::getInstance().musicFolder))
        takeContent (std::move (*content));
}

void GxSampleManager::takeContent (Content&& content)
{
    // Changes made while a background read is under way were made on lists that may lack the index's entries: made
    // again on what was read, they keep both.
    if (! heldChanges.empty())
    {
        for (const auto& held : heldChanges)
            apply (held, content.userSamples, content.favoriteSamples, content.sampleDirectories);

        // A sample noted as a user sample before the added folders were known may lie inside one of them; the
        // reader leaves such entries out, and so does this.
        const auto& music = GxStorage::getInstance().musicFolder;
        std::erase_if (content.userSamples, [&content, &music] (const juce::File& file)
                       { return isInsideKnownFolder (file, music, content.sampleDirectories); });
    }

    ++listReplacements;
    sampleDirectories = std::move (content.sampleDirectories);
    userSamples = std::move (content.userSamples);
    favoriteSamples = std::move (content.favoriteSamples);
}

std::optional<GxSampleManager::Content> GxSampleManager::readContent (const juce::File& index,
                                                                      const juce::File& musicFolder)
{
    const auto root = GxXmlValues::parseFile (index);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (GxGlobal::sampleLibraryXmlTag))
        return std::nullopt;

    Content content;

    // The folders first: a user sample inside one of them is no user sample.
    auto& directories = content.sampleDirectories;
    forEachPath (firstChildNamed (*root, "Directories"),
                 [&directories] (const juce::File& folder)
                 {
                     if (folder.isDirectory()
                         && std::find (directories.begin(), directories.end(), folder) == directories.end())
                         directories.push_back (folder);
                 });

    forEachPath (firstChildNamed (*root, "User"),
                 [&content, &musicFolder] (const juce::File& file)
                 {
                     if (file.existsAsFile() && ! isInsideKnownFolder (file, musicFolder, content.sampleDirectories))
                         content.userSamples.insert (file);
                 });

    forEachPath (firstChildNamed (*root, "Favorite"),
                 [&content] (const juce::File& file)
                 {
                     if (file.existsAsFile())
                         content.favoriteSamples.insert (file);
                 });

    return content;
}

void GxSampleManager::writeHeldChanges()
{
    // Every change is saved as it is made, so held changes stand for a held save.
    if (heldChanges.empty())
        return;

    heldChanges.clear();
    saveContent();
}

void GxSampleManager::apply (const Change& change, FileSet& user, FileSet& favorite,
                             std::vector<juce::File>& directories)
{
    const auto& file = change.file;
    const auto directory = std::find (directories.begin(), directories.end(), file);

    switch (change.kind)
    {
        case Change::Kind::addUser:
            user.insert (file);
            break;
        case Change::Kind::removeUser:
            // The stored file of that name goes, and its favourite mark with it.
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
    apply (made, userSamples, favoriteSamples, sampleDirectories);

    if (readingIndex)
        heldChanges.push_back (made);
}

void GxSampleManager::saveContent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // While the index is read, the lists may lack its entries and would replace them on the disk: the save waits for
    // the read's answer, which makes the held changes on what it found and saves them.
    if (readingIndex)
        return;

    // Built here, where the lists live: the pool writes a finished document and never reads the lists.
    sampleLibraryFile.getParentDirectory().createDirectory();
    indexWriter.write (createIndex());
}

std::unique_ptr<juce::XmlElement> GxSampleManager::createIndex() const
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);

    const auto addList = [&root] (const char* listTag, const char* itemTag, const auto& files)
    {
        auto* list = root->createNewChildElement (listTag);

        for (const auto& file : files)
            list->createNewChildElement (itemTag)->addTextElement (file.getFullPathName());
    };

    addList ("User", "U", userSamples);
    addList ("Favorite", "F", favoriteSamples);
    addList ("Directories", "D", sampleDirectories);

    return root;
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
    // Whole folder names are compared, exactly: a sibling "Samples2" is not inside "Samples".
    if (file.isAChildOf (musicFolder))
        return true;

    return std::any_of (directories.begin(), directories.end(),
                        [&file] (const juce::File& folder) { return file.isAChildOf (folder); });
}

void GxSampleManager::addToUserSamples (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    change ({ Change::Kind::addUser, file });
    saveContent();
    listeners.call (&Listener::userSamplesUpdated);
}

void GxSampleManager::removeFromUserSamples (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (userSamples.count (file) == 0)
        return;

    change ({ Change::Kind::removeUser, file });
    saveContent();
    listeners.call (&Listener::userSamplesUpdated);
}

void GxSampleManager::setFavorite (const juce::File& file, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if ((favoriteSamples.count (file) > 0) == on)
        return;

    change ({ on ? Change::Kind::markFavorite : Change::Kind::unmarkFavorite, file });
    listeners.call (&Listener::favoriteSamplesUpdated);
    saveContent();
}

void GxSampleManager::addDirectory (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (std::find (sampleDirectories.begin(), sampleDirectories.end(), folder) != sampleDirectories.end())
        return;

    change ({ Change::Kind::addDirectory, folder });
    saveContent();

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
    saveContent();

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
