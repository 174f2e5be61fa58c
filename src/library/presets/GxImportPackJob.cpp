#include "library/presets/GxImportPackJob.h"

#include "core/GxGlobal.h"
#include "core/GxOwnedFile.h"
#include "core/GxPngDecoder.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "library/packs/GxImportStaging.h"
#include "library/presets/GxImportState.h"
#include "library/GxLibraryHost.h"
#include "library/packs/GxPlacement.h"
#include "library/packs/GxZipFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Pack pictures are stored at 200 pixels; anything far larger is not a picture of ours and would only cost memory.
constexpr int maxImageSide = 4096;

// Every file is written through a hidden temporary sibling whose name is some 30 bytes longer; a name near the file
// system's 255 bytes would fail there as if the disk had failed.
constexpr int maxNameBytes = 200;

bool isUsableName (const juce::String& fileName)
{
    return GxFileNames::isPlainName (fileName) && (int) fileName.getNumBytesAsUTF8() <= maxNameBytes;
}

/** A file's path as a drive that does not tell letter cases apart (exFAT, FAT) compares it. */
juce::String caseless (const juce::File& file)
{
    return file.getFullPathName().toUpperCase();
}

/** Makes the staged file, empty, where no file is: a write to it then replaces only this import's own claim, never
    another staged file, even on a drive where two names of the archive are one. */
bool claimStaged (const juce::File& staged)
{
    // Held only while it is made: the staging folder's lock is what keeps it from a clean-up.
    return GxOwnedFile::createFile (staged).isHeld();
}

/** The name that "kick.wav", "kick(2).wav" and "kick(3).wav" share: an earlier import of the same file may have had
    to number it. */
juce::String familyOf (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    auto stem = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot >= 0 ? fileName.substring (dot) : juce::String();

    const auto open = stem.lastIndexOfChar ('(');
    if (open > 0 && stem.endsWithChar (')') && stem.length() - open > 2
        && stem.substring (open + 1, stem.length() - 1).containsOnly ("0123456789"))
        stem = stem.substring (0, open);

    return stem + extension;
}

/** The first few of the parts left out or renamed, for a popup that has room for a few lines; the rest are
    counted. */
juce::String listOf (const juce::StringArray& parts)
{
    constexpr int maxShown = 6;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (maxShown, parts.size()); ++i)
        shown.add (parts[i]);

    auto text = shown.joinIntoString (", ");
    if (parts.size() > maxShown)
        text << " and " << (parts.size() - maxShown) << " more";
    return text;
}

/** The first numbered form of name ("kick(2).wav", "kick(3).wav" ...) in the folder of taken that names no file and
    is not pending; File() when none is found. */
juce::File nextFreePlace (const juce::File& taken, const juce::String& name,
                          const std::function<bool (const juce::File&)>& isPending)
{
    const auto folder = taken.getParentDirectory();
    const auto dot = name.lastIndexOfChar ('.');
    const auto stem = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();

    for (int n = 2; n < 10000; ++n)
        if (const auto candidate = GxFileNames::childInside (folder, stem + "(" + juce::String (n) + ")" + extension);
            candidate != juce::File() && ! candidate.exists() && ! isPending (candidate))
            return candidate;

    return {};
}

/** The popup that tells why an import's files could not be written: each cause in its own words, only a full disk or
    quota called a full drive, and a cause nobody named told as the drive not taking the files. */
GxPopupType popupFor (GxFileFailure failure)
{
    switch (failure)
    {
        case GxFileFailure::diskFull:
            return GxPopupType::PackImportNotWritten;
        case GxFileFailure::nameTaken:
            return GxPopupType::PackImportNameClash;
        case GxFileFailure::readOnly:
            return GxPopupType::PackImportReadOnly;
        case GxFileFailure::noPermission:
            return GxPopupType::PackImportNoPermission;
        case GxFileFailure::badName:
            return GxPopupType::PackImportBadName;
        case GxFileFailure::none:
        case GxFileFailure::refused:
        case GxFileFailure::missing:
        case GxFileFailure::other:
            break;
    }

    return GxPopupType::PackImportRefused;
}

/** Paths one to a line, the first few of them; the rest are counted. */
juce::String pathsOf (const juce::Array<juce::File>& files)
{
    constexpr int maxShown = 6;
    juce::StringArray paths;
    for (int i = 0; i < juce::jmin (maxShown, files.size()); ++i)
        paths.add (files.getReference (i).getFullPathName());

    auto text = paths.joinIntoString ("\r\n");
    if (files.size() > maxShown)
        text << "\r\nand " << (files.size() - maxShown) << " more";
    return text;
}

/** What a taken-back import leaves. Usually nothing of the pack, and the files that took the places of its files
    meanwhile (a preset the user saved over one of its presets, say), which are not the pack's any more. A drive that
    stopped taking changes (made read-only meanwhile) keeps its staging folders and perhaps files it placed: those
    are named, and the next start takes back what is still the pack's own. */
juce::String keptText (const juce::Array<juce::File>& kept, const juce::Array<juce::File>& staging)
{
    if (staging.isEmpty())
    {
        juce::String text ("\r\n\r\nNothing of the pack was kept.");
        if (kept.isEmpty())
            return text;

        return text + " These files took the places of its files meanwhile and were left as they are:\r\n\r\n"
               + pathsOf (kept);
    }

    juce::String text ("\r\n\r\nNot all of the pack could be taken back.");
    if (! kept.isEmpty())
        text << " These files stay where its files were placed:\r\n\r\n" << pathsOf (kept) << "\r\n\r\n";
    else
        text << " ";

    return text + "Its unfinished files stay in:\r\n\r\n" + pathsOf (staging)
           + "\r\n\r\nTrommix removes what is still the pack's own when it next starts and the drive takes changes.";
}
} // namespace

//==============================================================================
/** The files a folder held when the import began, by family and with their sizes, so that looking for one that
    already holds an entry's bytes reads only files of its name and size. */
class GxPresetManager::ImportPackJob::EarlierFiles final
{
public:
    explicit EarlierFiles (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            files[familyOf (entry.getFile().getFileName())].push_back ({ entry.getFile(), entry.getFileSize() });
    }

    /** An earlier file of the name's family holding exactly the entry's bytes; an invalid file when none does. */
    juce::File find (GxZipFile& zip, int entry, const juce::String& fileName) const
    {
        const auto family = files.find (familyOf (fileName));
        const auto* details = zip.getEntry (entry);
        if (family == files.end() || details == nullptr)
            return {};

        for (const auto& [file, size] : family->second)
            if (size == details->uncompressedSize && zip.entryEquals (entry, file))
                return file;

        return {};
    }

private:
    std::map<juce::String, std::vector<std::pair<juce::File, juce::int64>>> files;
};

//==============================================================================
/** Places for the samples in the pack's folder. Older exports repeat a file name for samples from different folders
    ("kick.wav" twice): a name the folder holds, or one given to another sample of this import already, is numbered,
    so that each sample is staged and placed apart and each preset keeps the sample it referenced. Names given are
    compared without regard to letter case, as exFAT and FAT compare them: "Kick.wav" and "KICK.WAV" are one name
    there. */
class GxPresetManager::ImportPackJob::SampleNames final
{
public:
    explicit SampleNames (const juce::File& folder) : names (folder) {}

    /** A free place for the name; File() for a name that is not plain. */
    juce::File next (const juce::String& fileName)
    {
        auto place = names.next (fileName);
        if (place == juce::File() || given.insert (caseless (place)).second)
            return place;

        const auto dot = fileName.lastIndexOfChar ('.');
        const auto stem = dot > 0 ? fileName.substring (0, dot) : fileName;
        const auto extension = dot > 0 ? fileName.substring (dot) : juce::String();

        // Counted on from the last number tried for the name, so that many repeats cost one look-up each.
        for (auto& number = lastNumbers[fileName];;)
        {
            number = juce::jmax (number, 1) + 1;
            place = names.next (stem + "(" + juce::String (number) + ")" + extension);
            if (place == juce::File() || given.insert (caseless (place)).second)
                return place;
        }
    }

private:
    GxFileNames::UniqueNames names;
    std::set<juce::String> given;
    std::map<juce::String, int> lastNumbers;
};

//==============================================================================
void GxPresetManager::ImportPackJob::start (GxPresetManager& owner, const juce::URL& archive)
{
    auto state = std::make_shared<State> (archive, owner);
    owner.manager.threadPool->addJob (new ImportPackJob (owner, std::move (state)), true);
}

GxPresetManager::ImportPackJob::ImportPackJob (GxPresetManager& ownerToUse, std::shared_ptr<State> stateToUse)
    : GxThreadPool::Job ("import-pack", &ownerToUse), owner (ownerToUse), state (std::move (stateToUse))
{}

GxPresetManager::ImportPackJob::~ImportPackJob() = default;

juce::ThreadPoolJob::JobStatus GxPresetManager::ImportPackJob::runJob()
{
    // Pool thread. The owner outlives the job: it stops its jobs before it goes.
    switch (state->phase)
    {
        case State::Phase::readDescriptor:
            readDescriptor();
            break;
        case State::Phase::reread:
            reread();
            break;
        case State::Phase::unpack:
            unpack();
            break;
        case State::Phase::place:
            place();
            break;
        case State::Phase::discard:
            state->removePlaced();
            state->removeStaging();
            break;
    }

    return jobHasFinished;
}

void GxPresetManager::ImportPackJob::readDescriptor()
{
    // Names are chosen against what is in place: files a stopped import left there are taken back first.
    while (! owner.startCleanUp->isDone.wait (50))
        if (shouldExit())
            return;

    auto fail = [this] { owner.postToMessageThread ([&o = owner] { failed (o); }); };

    // Only files: anything else has no business in the library, and a pipe would block the pool.
    const auto file = state->archive.isLocalFile() ? state->archive.getLocalFile() : juce::File();
    if (! GxSafeFile::isRegularFile (file))
        return fail();

    state->zip = std::make_unique<GxZipFile> (file.createInputStream());

    // Each entry is later held to what it claims, so refusing the claims here bounds everything the import writes.
    if (! state->limits.allow (state->zip->totalClaimedBytes(), file.getSize()))
        return fail();

    juce::MemoryBlock bytes;
    if (! state->zip->readEntry (state->zip->indexOf ("pack.gxx"), bytes, GxXmlValues::maxDocumentBytes))
        return fail();

    state->descriptor = GxXmlValues::parseUtf8 (bytes.getData(), bytes.getSize());
    const auto& root = state->descriptor;
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (GxGlobal::packXmlTag))
        return fail();

    // The name becomes a folder of samples: it must not reach anywhere else.
    auto pack = std::make_unique<Pack>();
    pack->name = root->getStringAttribute ("name");
    if (! isUsableName (pack->name) || GxFileNames::childInside (state->samplesFolder, pack->name) == juce::File())
        return fail();

    pack->author = root->getStringAttribute ("author");
    pack->description = root->getStringAttribute ("description");
    pack->image.first = root->getStringAttribute ("image");
    state->packName = pack->name;
    state->isNameInIndex = GxImportStaging::indexMayHoldPack (state->libraryFile, pack->name);
    state->pack = std::move (pack);
    state->phase = State::Phase::unpack;

    if (shouldExit())
        return;

    owner.postToMessageThread ([&o = owner, s = state] { descriptorRead (o, s); });
}

void GxPresetManager::ImportPackJob::descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    const auto& name = state->packName;
    const auto isShown = [&] (const auto& pack) { return pack->name == name; };
    const auto isTaken =
        owner.importsInFlight.contains (name) || std::any_of (owner.packs.begin(), owner.packs.end(), isShown);

    // A copy running beside this one may have added the pack: the library is read again before anything is decided,
    // so that the pack holding the name is the one shown. The reading is the pool's.
    if ((isTaken || state->isNameInIndex) && ! state->isReread)
    {
        state->isReread = true;
        state->phase = State::Phase::reread;
        state->userListingBegunAt = owner.userListing.beginListing();
        owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
        return;
    }

    if (isTaken)
        return nameTaken (owner, name);

    // Until its pack is added, so that a second import of the same pack waits for nothing and is refused.
    owner.importsInFlight.add (name);
    state->factoryPresets = owner.factoryPresets;
    state->stagingName = GxImportStaging::newName();
    owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
}

void GxPresetManager::ImportPackJob::reread()
{
    // The user presets are listed here, where a folder of thousands costs no frame; the index is then read again
    // as the library reads it whenever it comes to the front.
    auto listed = std::make_shared<PresetSet>();
    GxUserPresetListing::scanFolder (state->userFolder, userPrefix, *listed);

    owner.postToMessageThread (
        [&o = owner, s = state, listed, begunAt = state->userListingBegunAt]
        {
            o.takeUserListing (std::move (*listed), begunAt);
            o.indexKeeper.readUnlessWriting();
            s->phase = State::Phase::unpack;
            descriptorRead (o, s);
        });
}

void GxPresetManager::ImportPackJob::nameTaken (GxPresetManager& owner, const juce::String& name)
{
    // The pack of the name is shown, so that the popup speaks of a pack the user sees.
    for (size_t i = 0; i < owner.packs.size(); ++i)
    {
        if (owner.packs[i]->name == name)
        {
            owner.browserPackIndex = (juce::int16) i;
            owner.browserFolder = FolderId::pack;
            owner.listeners.call (&Listener::packsUpdated);
            break;
        }
    }

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    owner.manager.getPopupController().addPopupMessage (GxPopupType::PackNameExists, name);
}

void GxPresetManager::ImportPackJob::unpack()
{
    auto outcome = judgeNames();
    if (outcome == Outcome::done)
        outcome = unpackImage();
    owner.progress = 0.2;

    std::vector<juce::File> targets;
    if (outcome == Outcome::done)
        outcome = unpackSamples (targets);
    if (outcome == Outcome::done)
        outcome = stagePresets (targets);
    if (outcome == Outcome::done && shouldExit())
        outcome = Outcome::stopped;

    if (outcome == Outcome::done)
    {
        owner.postToMessageThread ([&o = owner, s = state] { unpacked (o, s); });
        return;
    }

    state->removeStaging();

    if (outcome == Outcome::notWritten)
    {
        state->noteStagingLeft();
        owner.postToMessageThread ([&o = owner, s = state] { notWritten (o, s); });
    }
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::stage (int entry, const juce::File& staged,
                                                                               bool& isStaged)
{
    isStaged = false;

    if (shouldExit())
        return Outcome::stopped;

    // What a failure leaves in errno tells the user why; nothing before this step may speak for it.
    errno = 0;

    if (! state->makeStagingIn (staged.getParentDirectory().getParentDirectory()) || ! claimStaged (staged))
        return Outcome::notWritten;

    switch (state->zip->uncompressFileEntry (entry, staged))
    {
        case GxZipFile::Unpacked::written:
            isStaged = true;
            return Outcome::done;
        case GxZipFile::Unpacked::entryUnusable:
            staged.deleteFile();
            return Outcome::done;
        case GxZipFile::Unpacked::notWritten:
            return Outcome::notWritten;
        case GxZipFile::Unpacked::stopped:
            break;
    }

    return Outcome::stopped;
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::judgeNames()
{
    const auto* samplesElement = GxXmlValues::firstChild (*state->descriptor, "Samples");
    const auto sampleFolder = GxFileNames::childInside (state->samplesFolder, state->pack->name);

    // The pack's folder holds its samples: a name it cannot take leaves nothing else to judge there.
    if (samplesElement != nullptr && samplesElement->getNumChildElements() > 0
        && ! GxFileNames::isAllowedOn (state->pack->name, GxFileNames::rulesOfFolder (sampleFolder)))
    {
        state->cannotHold ({ sampleFolder });
        return Outcome::notWritten;
    }

    // Every name is told at once: a user who renames the first one refused should not meet the next one only at
    // the next import.
    if (const auto refused = namesRefused (sampleFolder); ! refused.isEmpty())
    {
        state->cannotHold (refused);
        return Outcome::notWritten;
    }

    return Outcome::done;
}

juce::Array<juce::File> GxPresetManager::ImportPackJob::namesRefused (const juce::File& sampleFolder) const
{
    juce::Array<juce::File> refused;

    // Only what would be written is judged: a sample without its entry and a preset that stands for a factory
    // preset take no name.
    if (const auto* samples = GxXmlValues::firstChild (*state->descriptor, "Samples"))
    {
        const auto rules = GxFileNames::rulesOfFolder (sampleFolder);
        int k = 0;
        for (const auto* sample : samples->getChildIterator())
        {
            const auto fileName = sample->getAllSubText();
            if (state->zip->indexOf ("_samples/s" + juce::String (k++)) >= 0 && isUsableName (fileName)
                && ! GxFileNames::isAllowedOn (fileName, rules))
                refused.addIfNotAlreadyThere (sampleFolder.getChildFile (fileName));
        }
    }

    if (const auto* presets = GxXmlValues::firstChild (*state->descriptor, "Presets"))
    {
        const auto rules = GxFileNames::rulesOfFolder (state->userFolder);
        for (const auto* p : presets->getChildIterator())
        {
            const auto name = p->getStringAttribute ("name");
            if (isUsableName (name + ".gxp")
                && GxFileNames::childInside (state->userFolder, name, ".gxp") != juce::File()
                && state->factoryPresets.count (juce::String::charToString (factoryPrefix) + name) == 0
                && ! GxFileNames::isAllowedOn (name + ".gxp", rules))
                refused.addIfNotAlreadyThere (state->userFolder.getChildFile (name + ".gxp"));
        }
    }

    return refused;
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::unpackImage()
{
    // The picture, when its name is plain and its entry holds a PNG we can use.
    auto& pack = *state->pack;
    const auto imageName = pack.image.first;
    pack.image = {};

    if (imageName.isEmpty())
        return Outcome::done;

    const auto fileName = imageName + ".png";
    const auto entry = state->zip->indexOf (fileName);
    juce::File found;
    auto isStaged = false;
    const auto staged = state->stagingIn (state->imageCacheFolder).getChildFile (fileName);

    if (isUsableName (fileName) && entry >= 0)
    {
        // The same picture already in the cache is used again.
        found = EarlierFiles (state->imageCacheFolder).find (*state->zip, entry, fileName);

        if (found == juce::File())
        {
            if (const auto outcome = stage (entry, staged, isStaged); outcome != Outcome::done)
            {
                state->cannotWrite (state->imageCacheFolder, errno, fileName);
                return outcome;
            }
        }
    }

    if (const auto imageFile = isStaged ? staged : found; imageFile != juce::File())
    {
        if (auto image = GxPngDecoder::decodeFile (imageFile, maxImageSide, (int) owner.packImageSize); image.isValid())
        {
            // A staged picture is named once it is in place.
            pack.image = { isStaged ? juce::String() : found.getFileNameWithoutExtension(), image };
            state->imageFile = found;
            if (isStaged)
                state->stagedImage = State::Staged { staged, {}, fileName, -1, GxFileIdentity::of (staged) };
            return Outcome::done;
        }

        if (isStaged)
            staged.deleteFile();
    }

    state->leaveOut ("picture", fileName);
    return Outcome::done;
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::unpackSamples (std::vector<juce::File>& targets)
{
    // The samples, each under the name its "S" gives, in the pack's own folder. Only what was unpacked (or found
    // there with the same bytes) is ever pointed at: a preset must not end up naming a file of the user's that the
    // archive merely named. The pack's folder is reserved for this import by its name, so each sample's place can
    // be chosen now and the presets pointed at it.
    const auto* samplesElement = GxXmlValues::firstChild (*state->descriptor, "Samples");
    const auto numSamples = samplesElement != nullptr ? samplesElement->getNumChildElements() : 0;
    targets.assign ((size_t) numSamples, {});

    if (numSamples == 0)
        return Outcome::done;

    const auto sampleFolder = GxFileNames::childInside (state->samplesFolder, state->pack->name);

    // Samples are never written through a link or into a file: the place does not take them.
    if (sampleFolder.isSymbolicLink() || (sampleFolder.exists() && ! sampleFolder.isDirectory()))
    {
        state->cannotWrite (sampleFolder, 0);
        state->failure = GxFileFailure::refused;
        return Outcome::notWritten;
    }

    const auto step = 0.8 / numSamples;
    const EarlierFiles earlier (sampleFolder);
    SampleNames names (sampleFolder);
    int k = 0;

    for (const auto* sample : samplesElement->getChildIterator())
    {
        if (shouldExit())
            return Outcome::stopped;

        const auto fileName = sample->getAllSubText();
        const auto entry = state->zip->indexOf ("_samples/s" + juce::String (k));
        auto& target = targets[(size_t) k];

        if (entry >= 0 && isUsableName (fileName))
            if (const auto outcome = unpackSample (entry, fileName, earlier, names, sampleFolder, target);
                outcome != Outcome::done)
                return outcome;

        if (target == juce::File())
            state->leaveOut ("sample", fileName);

        owner.progress = owner.progress.load() + step;
        ++k;
    }

    return Outcome::done;
}

GxPresetManager::ImportPackJob::Outcome
    GxPresetManager::ImportPackJob::unpackSample (int entry, const juce::String& fileName, const EarlierFiles& earlier,
                                                  SampleNames& names, const juce::File& sampleFolder,
                                                  juce::File& target)
{
    // A file of the name that holds the same bytes is the one an earlier import of this pack wrote: a copy would
    // only pile up.
    target = earlier.find (*state->zip, entry, fileName);
    if (target != juce::File())
        return Outcome::done;

    if (shouldExit())
        return Outcome::stopped;

    const auto place = names.next (fileName);
    if (place == juce::File())
        return Outcome::done;

    // Staged by number: two names that the drive holds for one are still two files here.
    const auto staged =
        state->stagingIn (state->samplesFolder).getChildFile ("s" + juce::String (state->stagedSamples.size()));
    auto isStaged = false;

    if (const auto outcome = stage (entry, staged, isStaged); outcome != Outcome::done)
    {
        state->cannotWrite (sampleFolder, errno, place.getFileName());
        return outcome;
    }

    if (isStaged)
    {
        state->stagedSamples.push_back ({ staged, place, fileName, -1, GxFileIdentity::of (staged) });
        target = place;
    }

    return Outcome::done;
}

GxPresetManager::ImportPackJob::Outcome
    GxPresetManager::ImportPackJob::stagePresets (const std::vector<juce::File>& targets)
{
    // One preset is staged only once its entry was read whole and found to be a preset. Its name is chosen when it
    // moves into place, against the presets there then.
    const auto* presetsElement = GxXmlValues::firstChild (*state->descriptor, "Presets");
    if (presetsElement == nullptr)
        return Outcome::done;

    const auto staging = state->stagingIn (state->userFolder);
    int j = -1;

    for (const auto* p : presetsElement->getChildIterator())
    {
        ++j;

        if (shouldExit())
            return Outcome::stopped;

        const auto name = p->getStringAttribute ("name");
        const auto isUsable =
            isUsableName (name + ".gxp") && GxFileNames::childInside (state->userFolder, name, ".gxp") != juce::File();

        // A factory preset is never replaced: the pack holds the factory preset itself, as the one exported did.
        const auto factory = state->factoryPresets.find (juce::String::charToString (factoryPrefix) + name);
        if (isUsable && factory != state->factoryPresets.end())
        {
            state->pack->presets.insert (*factory);
            continue;
        }

        auto preset = isUsable ? readPresetEntry (j, *p, targets) : nullptr;
        if (preset == nullptr)
        {
            state->leaveOut ("preset", name);
            continue;
        }

        const auto staged = staging.getChildFile ("p" + juce::String (j) + ".gxp");
        errno = 0;
        if (! state->makeStagingIn (state->userFolder) || ! claimStaged (staged)
            || ! GxSafeFile::writeXml (*preset, staged))
        {
            state->cannotWrite (state->userFolder, errno);
            return Outcome::notWritten;
        }

        state->stagedPresets.push_back ({ staged, {}, name, -1, GxFileIdentity::of (staged) });
    }

    return Outcome::done;
}

std::unique_ptr<juce::XmlElement>
    GxPresetManager::ImportPackJob::readPresetEntry (int index, const juce::XmlElement& description,
                                                     const std::vector<juce::File>& targets)
{
    juce::MemoryBlock bytes;
    const auto entry = state->zip->indexOf ("_presets/p" + juce::String (index) + ".gxp");
    if (! state->zip->readEntry (entry, bytes, GxXmlValues::maxDocumentBytes))
        return nullptr;

    auto preset = GxXmlValues::parseUtf8 (bytes.getData(), bytes.getSize());
    if (preset == nullptr || ! preset->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag))
        return nullptr;

    const auto lastSample = (int) targets.size() - 1;

    for (const auto track : GxGlobal::allTracks)
    {
        const auto attribute = "s" + juce::String (track);
        const auto sampleIndex = GxXmlValues::intInRange (description, attribute, -1, 0, lastSample).value_or (-1);
        const auto sample = sampleIndex >= 0 ? targets[(size_t) sampleIndex] : juce::File();
        preset->setAttribute (attribute, sample != juce::File() ? sample.getFullPathName() : juce::String());
    }

    return preset;
}

//==============================================================================
juce::String GxPresetManager::ImportPackJob::freeName (const State& state, const juce::String& name)
{
    // The library tells preset names apart without regard to letter case, so a preset of the user's, a factory
    // preset or an earlier preset of this pack holding the name in any case keeps it: this one gets a number, as a
    // sample of a name in use does, and nothing of the user's is replaced. The presets are those the library listed
    // when the placing began; the folder itself is asked for anything newer.
    auto isFree = [&] (const juce::String& candidate)
    {
        const auto identifier = juce::String::charToString (userPrefix) + candidate;
        const auto file = GxFileNames::childInside (state.userFolder, candidate, ".gxp");

        return file != juce::File() && ! file.exists() && state.pack->presets.count (identifier) == 0
               && state.userPresets.count (identifier) == 0
               && state.factoryPresets.count (juce::String::charToString (factoryPrefix) + candidate) == 0;
    };

    if (isFree (name))
        return name;

    for (int n = 2;; ++n)
        if (const auto candidate = name + "(" + juce::String (n) + ")"; isFree (candidate))
            return candidate;
}

bool GxPresetManager::ImportPackJob::moveIntoPlace()
{
    // Pool thread. The record of what is about to move comes first, then the moves: a stop at any point leaves
    // either nothing in place or a record by which a take-back (now, or at the next start) finds it.
    auto& s = *state;

    // Picture jobs choose names in the image cache on the pool too; this one must not meet theirs before it is
    // moved. Only they wait for it.
    const juce::ScopedLock sl (GxFileNames::uniqueNameLock());

    if (auto& image = s.stagedImage)
        image->target = GxFileNames::UniqueNames (s.imageCacheFolder).next (image->name);

    return beginPlacement (s) && moveSamples() && repointPresets (s) && movePresets (s) && moveImage (s);
}

void GxPresetManager::ImportPackJob::choosePresetTargets (State& state)
{
    for (auto& preset : state.stagedPresets)
    {
        const auto chosen = freeName (state, preset.name);
        preset.target = GxFileNames::childInside (state.userFolder, chosen, ".gxp");
        state.pack->presets.insert (juce::String::charToString (userPrefix) + chosen);
    }
}

bool GxPresetManager::ImportPackJob::beginPlacement (State& state)
{
    const auto record = GxImportStaging::placementListIn (state.stagingIn (state.userFolder));
    state.placement = std::make_unique<GxPlacement> (record, state.packName);
    auto& placement = *state.placement;

    // Another copy may take a chosen name before the file moves there: the file then takes the next free one.
    for (auto& sample : state.stagedSamples)
        sample.placed = placement.add (
            sample.staged, sample.target,
            [&state, name = sample.name] (const juce::File& taken)
            { return nextFreePlace (taken, name, state.pendingSample()); },
            sample.identity);

    for (auto& preset : state.stagedPresets)
        preset.placed = placement.add (
            preset.staged, preset.target,
            [&state, name = preset.name] (const juce::File&)
            { return GxFileNames::childInside (state.userFolder, freeName (state, name), ".gxp"); },
            preset.identity);

    if (auto& image = state.stagedImage)
        image->placed = placement.add (
            image->staged, image->target,
            [name = image->name] (const juce::File& taken)
            { return nextFreePlace (taken, name, [] (const juce::File&) { return false; }); },
            image->identity);

    // The record goes into a staging folder this import holds, so that no clean-up meanwhile takes it for a stopped
    // import's.
    errno = 0;
    if (! state.makeStagingIn (state.userFolder))
        return state.cannotWrite (state.userFolder, errno);

    const auto sampleFolder = GxFileNames::childInside (state.samplesFolder, state.packName);
    if (! state.stagedSamples.empty() && ! sampleFolder.exists())
        placement.makeFolder (sampleFolder);

    return placement.begin() || state.cannotPlace();
}

bool GxPresetManager::ImportPackJob::moveSamples()
{
    auto& s = *state;
    for (auto& sample : s.stagedSamples)
    {
        // A library going stops the import between two files; what moved is taken back.
        if (shouldExit())
            return false;

        const auto chosen = sample.target;
        if (! s.place (sample))
            return false;

        if (sample.target != chosen)
            s.movedSamples[chosen.getFullPathName()] = sample.target.getFullPathName();

        // Numbered when staged (the folder held another file of the name) or when placed (one came meanwhile).
        if (const auto placed = sample.target.getFileName(); placed != sample.name)
            s.renamed.add ("sample " + State::shown (sample.name) + " arrived as " + State::shown (placed));
    }

    return true;
}

bool GxPresetManager::ImportPackJob::repointPresets (State& state)
{
    // The presets were staged pointing at the places their samples were to take; one whose sample had to take
    // another name is written again, before it moves.
    if (state.movedSamples.empty())
        return true;

    for (const auto& preset : state.stagedPresets)
    {
        auto root = GxXmlValues::parseFile (preset.staged);
        if (root == nullptr)
            return state.cannotWrite (state.userFolder, 0);

        auto isChanged = false;
        for (const auto track : GxGlobal::allTracks)
        {
            const auto attribute = "s" + juce::String (track);
            if (const auto moved = state.movedSamples.find (root->getStringAttribute (attribute));
                moved != state.movedSamples.end())
            {
                root->setAttribute (attribute, moved->second);
                isChanged = true;
            }
        }

        errno = 0;
        if (isChanged && (! GxSafeFile::writeXml (*root, preset.staged) || ! state.placement->restaged (preset.placed)))
            return state.cannotWrite (state.userFolder, errno);
    }

    return true;
}

bool GxPresetManager::ImportPackJob::movePresets (State& state)
{
    for (auto& preset : state.stagedPresets)
    {
        const auto chosen = preset.target.getFileNameWithoutExtension();
        if (! state.place (preset))
            return false;

        const auto placed = preset.target.getFileNameWithoutExtension();
        if (placed != chosen)
        {
            state.pack->presets.erase (juce::String::charToString (userPrefix) + chosen);
            state.pack->presets.insert (juce::String::charToString (userPrefix) + placed);
        }

        if (placed != preset.name)
            state.renamed.add ("preset " + State::shown (preset.name) + " arrived as " + State::shown (placed));
    }

    return true;
}

bool GxPresetManager::ImportPackJob::moveImage (State& state)
{
    auto& image = state.stagedImage;
    if (! image)
        return true;

    if (! state.place (*image))
        return false;

    state.pack->image.first = image->target.getFileNameWithoutExtension();
    state.imageFile = image->target;
    return true;
}

bool GxPresetManager::ImportPackJob::isNameShown (const GxPresetManager& owner, const juce::String& name)
{
    return std::any_of (owner.packs.begin(), owner.packs.end(),
                        [&name] (const auto& pack) { return pack->name == name; });
}

void GxPresetManager::ImportPackJob::unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    // A pack of the name made while the import ran keeps it.
    if (isNameShown (owner, state->packName))
    {
        owner.importsInFlight.removeString (state->packName);
        discard (owner, state);
        return nameTaken (owner, state->packName);
    }

    // The names are chosen against the presets the library lists now; the files move on the pool, where copying a
    // large pack onto a drive without renames (exFAT, FAT) costs no frame.
    owner.updateUserPresets();
    state->userPresets = owner.userPresets;
    choosePresetTargets (*state);
    state->phase = State::Phase::place;
    owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
}

void GxPresetManager::ImportPackJob::place()
{
    if (moveIntoPlace())
    {
        owner.postToMessageThread ([&o = owner, s = state] { placed (o, s); });
        return;
    }

    // Taken back here, before the popup, so that the popup names what stays.
    state->removePlaced();
    state->removeStaging();
    if (shouldExit())
        return;

    state->noteStagingLeft();
    owner.postToMessageThread ([&o = owner, s = state] { notWritten (o, s); });
}

void GxPresetManager::ImportPackJob::placed (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    owner.importsInFlight.removeString (state->packName);

    // A pack of the name made while the files moved keeps it.
    if (isNameShown (owner, state->packName))
    {
        discard (owner, state);
        return nameTaken (owner, state->packName);
    }

    state->addedPack = state->pack.get();
    owner.packs.push_back (std::move (state->pack));
    owner.browserPackIndex = (juce::int16) (owner.packs.size() - 1);
    owner.importsAwaitingIndex.push_back (state);
    state->nameClaim = owner.packNameClaims->claim (state->packName);

    saveIndexNaming (owner, state);

    if (const auto& image = owner.packs.back()->image.second; image.isValid())
        juce::ImageCache::addImageToCache (image, state->imageFile.hashCode64());

    owner.updateUserPresets();
    owner.browserFolder = FolderId::pack;
    owner.listeners.call (&Listener::packsUpdated);
}

void GxPresetManager::ImportPackJob::saveIndexNaming (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    // The import is whole only once the index naming its pack is on disk; a failed write takes the files back at
    // once, on the writing thread, so that even a library going meanwhile keeps none of them.
    owner.indexKeeper.saveAll (
        [&owner, state, alive = std::weak_ptr<bool> (owner.alive), reader = owner.libraryStore.reader()] (bool written)
        {
            // The pack's name settles where the library is read: a pack of its name another copy
            // recorded first keeps the name, the same in every copy.
            if (written)
                (void) reader.read (0);
            state->isPackRecorded = written;
            if (! written)
            {
                // Read at once, on the thread whose write failed.
                state->indexFailure = State::writeFailureOf (errno);
                state->removePlaced();
                state->isUnrecorded = true;
            }

            state->removeStaging();
            if (! written)
                state->noteStagingLeft();

            juce::MessageManager::callAsync (
                [&owner, state, alive, written]
                {
                    // The library goes on the message thread, so the check holds.
                    if (! alive.expired())
                        indexWritten (owner, state, written);
                });
        });
}

void GxPresetManager::ImportPackJob::indexWritten (GxPresetManager& owner, const std::shared_ptr<State>& state,
                                                   bool written)
{
    auto& awaiting = owner.importsAwaitingIndex;
    awaiting.erase (std::remove (awaiting.begin(), awaiting.end(), state), awaiting.end());

    if (written)
        takeSettledName (owner, *state);

    // Writes handed in before the pack carried its settled name still carry the claimed one.
    owner.libraryStore.afterWrites (
        [claims = owner.packNameClaims, claim = state->nameClaim]
        {
            claims->release (claim);
            return true;
        });

    auto& popups = owner.manager.getPopupController();

    if (! written)
    {
        // Its files are gone: the pack goes too, and with it the presets whose files went. A preset saved over one
        // of them meanwhile is the user's and stays.
        for (size_t i = 0; i < owner.packs.size(); ++i)
        {
            if (! state->isAddedPack (*owner.packs[i]))
                continue;

            for (const auto& identifier : PresetSet (owner.packs[i]->presets))
                if (! owner.isFactoryPreset (identifier) && ! owner.getPresetFile (identifier).exists())
                    owner.removePreset (identifier, true);

            owner.removePack ((juce::int16) i, false);
            break;
        }

        owner.updateUserPresets();
        owner.listeners.call (&Listener::packsUpdated);

        if (owner.onJobFinished != nullptr)
            owner.onJobFinished();

        popups.addPopupMessage (popupFor (state->indexFailure),
                                owner.libraryFile.getFullPathName() + keptText (state->keptFiles, state->stagingLeft));
        return;
    }

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    if (! state->leftOut.isEmpty())
        popups.addPopupMessage (GxPopupType::PackImportIncomplete, listOf (state->leftOut));

    if (! state->renamed.isEmpty())
        popups.addPopupMessage (GxPopupType::PackImportRenamed, listOf (state->renamed));
}

void GxPresetManager::ImportPackJob::takeSettledName (GxPresetManager& owner, State& state)
{
    // Another copy wrote a pack of the name first: that one keeps it, and this one is told of the name it took.
    const auto settled = owner.packNameClaims->nameOf (*state.nameClaim);
    if (settled == state.packName)
        return;

    for (auto& pack : owner.packs)
        if (state.isAddedPack (*pack))
            pack->name = settled;

    // The other copy's pack is in the index beside this one now; the library shows it at once.
    const auto isShown = [&state] (const auto& pack) { return pack->name == state.packName; };
    if (auto other = owner.packNameClaims->otherPackOf (*state.nameClaim);
        other != nullptr && std::none_of (owner.packs.begin(), owner.packs.end(), isShown))
        owner.packs.push_back (owner.readPackOf (*other));

    state.renamed.insert (0, "pack " + State::shown (state.packName) + " arrived as " + State::shown (settled));
    state.packName = settled;
    owner.listeners.call (&Listener::packsUpdated);
}

void GxPresetManager::ImportPackJob::dropUnrecordedPacks (GxPresetManager& owner)
{
    // Every write handed in ends here, written or kept for the next start, and with it every completion.
    owner.libraryStore.writeWaitingNow();
    eraseUnrecordedPacks (owner);
    owner.importsAwaitingIndex.clear();
}

void GxPresetManager::ImportPackJob::eraseUnrecordedPacks (GxPresetManager& owner)
{
    for (const auto& state : owner.importsAwaitingIndex)
        if (state->isUnrecorded)
            owner.packs.erase (std::remove_if (owner.packs.begin(), owner.packs.end(),
                                               [&state] (const auto& pack) { return state->isAddedPack (*pack); }),
                               owner.packs.end());
}

void GxPresetManager::ImportPackJob::notWritten (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    owner.importsInFlight.removeString (state->packName);
    // Presets placed and taken back again may have been listed meanwhile.
    owner.updateUserPresets();

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    const auto places = state->failedPlaces();
    const auto popup = state->failure == GxFileFailure::badName && places.size() > 1 ? GxPopupType::PackImportBadNames
                                                                                     : popupFor (state->failure);
    owner.manager.getPopupController().addPopupMessage (popup, pathsOf (places)
                                                                   + keptText (state->keptFiles, state->stagingLeft));
}

void GxPresetManager::ImportPackJob::discard (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    // Deleting many samples is the pool's work.
    state->phase = State::Phase::discard;
    owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
}

void GxPresetManager::ImportPackJob::failed (GxPresetManager& owner)
{
    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    owner.manager.getPopupController().addPopupMessage (GxPopupType::PackImportFailed, {});
}
