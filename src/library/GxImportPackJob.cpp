#include "library/GxImportPackJob.h"

#include "core/GxGlobal.h"
#include "core/GxPngDecoder.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryHost.h"
#include "library/GxZipFile.h"

#include <map>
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

/** A few of the parts left out, for a popup that has room for a few lines; the rest are counted. */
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
} // namespace

//==============================================================================
struct GxPresetManager::ImportPackJob::State
{
    enum class Phase
    {
        readDescriptor,
        unpack,
        discard
    };

    // Copied at construction: JUCE's URL assignment copies an empty post-data block with a null memcpy.
    State (const juce::URL& archiveToImport, const PackImportLimits& limitsToUse)
        : archive (archiveToImport), limits (limitsToUse)
    {}

    // Whatever ends an import before its pack is added (the library going with a result still on its way
    // included), what it wrote goes with it.
    ~State()
    {
        if (! packAdded)
            removeCreatedFiles();
    }

    void removeCreatedFiles()
    {
        for (const auto& file : createdFiles)
            file.deleteFile();
        createdFiles.clear();

        // Removed only when empty: anything put there meanwhile by someone else stays, with its folder.
        if (createdFolder != juce::File())
            createdFolder.deleteFile();
        createdFolder = juce::File();
    }

    void leaveOut (const juce::String& kind, const juce::String& name)
    {
        // Names come from the archive: control characters show as "?", and a long name by its start.
        juce::String shown;
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            shown << (*p < 0x20 || *p == 0x7f ? (juce::juce_wchar) '?' : *p);

        if (shown.length() > 40)
            shown = shown.substring (0, 39) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

        leftOut.add (kind + " " + (shown.isEmpty() ? juce::String ("without a name") : shown));
    }

    juce::URL archive;
    const PackImportLimits limits;
    Phase phase = Phase::readDescriptor;
    std::unique_ptr<GxZipFile> zip;
    std::unique_ptr<juce::XmlElement> descriptor;
    std::unique_ptr<Pack> pack;
    juce::String packName;

    // The library's presets when unpacking started.
    PresetSet factoryPresets;
    PresetSet userPresets;
    juce::File imageFile;

    // What this import wrote; files it found in place and used again are never among them.
    juce::Array<juce::File> createdFiles;
    juce::File createdFolder;
    juce::StringArray writtenPresets;
    bool packAdded = false;

    // Parts the archive holds damaged, too large or not at all, and the folder where a write failed.
    juce::StringArray leftOut;
    juce::File unwritableFolder;
};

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
void GxPresetManager::ImportPackJob::start (GxPresetManager& owner, const juce::URL& archive)
{
    auto state = std::make_shared<State> (archive, owner.packImportLimits);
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
        case State::Phase::unpack:
            unpack();
            break;
        case State::Phase::discard:
            state->removeCreatedFiles();
            break;
    }

    return jobHasFinished;
}

void GxPresetManager::ImportPackJob::readDescriptor()
{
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
    if (! isUsableName (pack->name)
        || GxFileNames::childInside (GxStorage::getInstance().importedSamplesFolder, pack->name) == juce::File())
        return fail();

    pack->author = root->getStringAttribute ("author");
    pack->description = root->getStringAttribute ("description");
    pack->image.first = root->getStringAttribute ("image");
    state->packName = pack->name;
    state->pack = std::move (pack);
    state->phase = State::Phase::unpack;

    if (shouldExit())
        return;

    owner.postToMessageThread ([&o = owner, s = state] { descriptorRead (o, s); });
}

void GxPresetManager::ImportPackJob::descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    const auto& name = state->packName;
    auto taken = owner.importsInFlight.contains (name);

    for (const auto& pack : owner.packs)
        taken = taken || pack->name == name;

    if (taken)
    {
        if (owner.onJobFinished != nullptr)
            owner.onJobFinished();

        owner.manager.getPopupController().addPopupMessage (GxPopupType::PackNameExists, name);
        return;
    }

    // Until its pack is added, so that a second import of the same pack waits for nothing and is refused.
    owner.importsInFlight.add (name);
    state->factoryPresets = owner.factoryPresets;
    state->userPresets = owner.userPresets;
    owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
}

void GxPresetManager::ImportPackJob::unpack()
{
    auto outcome = unpackImage();
    owner.progress = 0.2;

    std::vector<juce::File> unpackedSamples;
    if (outcome == Outcome::done)
        outcome = unpackSamples (unpackedSamples);
    if (outcome == Outcome::done)
        outcome = writePresets (unpackedSamples);
    if (outcome == Outcome::done && shouldExit())
        outcome = Outcome::stopped;

    if (outcome == Outcome::done)
    {
        owner.postToMessageThread ([&o = owner, s = state] { unpacked (o, s); });
        return;
    }

    // A half pack would look whole and fail later, in a preset: what was written goes again.
    state->removeCreatedFiles();

    if (outcome == Outcome::notWritten)
        owner.postToMessageThread ([&o = owner, s = state] { notWritten (o, s); });
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::place (int entry, const EarlierFiles& earlier,
                                                                               GxFileNames::UniqueNames& names,
                                                                               const juce::String& fileName,
                                                                               juce::File& placed)
{
    // A file of the name that holds the same bytes is the one an earlier import of this pack wrote: a copy would
    // only pile up.
    placed = earlier.find (*state->zip, entry, fileName);
    if (placed != juce::File())
        return Outcome::done;

    if (shouldExit())
        return Outcome::stopped;

    const juce::ScopedLock sl (GxFileNames::uniqueNameLock());
    const auto target = names.next (fileName);
    if (target == juce::File())
        return Outcome::done;

    switch (state->zip->uncompressFileEntry (entry, target))
    {
        case GxZipFile::Unpacked::written:
            state->createdFiles.add (target);
            placed = target;
            return Outcome::done;
        case GxZipFile::Unpacked::entryUnusable:
            return Outcome::done;
        case GxZipFile::Unpacked::notWritten:
            state->unwritableFolder = target.getParentDirectory();
            return Outcome::notWritten;
        case GxZipFile::Unpacked::stopped:
            break;
    }

    return Outcome::stopped;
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
    juce::File imageFile;

    if (isUsableName (fileName) && entry >= 0)
    {
        GxFileNames::UniqueNames names (owner.imageCacheFolder);
        if (const auto outcome = place (entry, EarlierFiles (owner.imageCacheFolder), names, fileName, imageFile);
            outcome != Outcome::done)
            return outcome;
    }

    if (imageFile != juce::File())
    {
        if (auto image = GxPngDecoder::decodeFile (imageFile, maxImageSide, (int) owner.packImageSize); image.isValid())
        {
            pack.image = { imageFile.getFileNameWithoutExtension(), image };
            state->imageFile = imageFile;
            return Outcome::done;
        }

        if (state->createdFiles.contains (imageFile))
        {
            imageFile.deleteFile();
            state->createdFiles.removeFirstMatchingValue (imageFile);
        }
    }

    state->leaveOut ("picture", fileName);
    return Outcome::done;
}

GxPresetManager::ImportPackJob::Outcome
    GxPresetManager::ImportPackJob::unpackSamples (std::vector<juce::File>& unpackedSamples)
{
    // The samples, each under the name its "S" gives, in the pack's own folder. Only what was unpacked (or found
    // there with the same bytes) is ever pointed at: a preset must not end up naming a file of the user's that the
    // archive merely named.
    const auto* samplesElement = GxXmlValues::firstChild (*state->descriptor, "Samples");
    const auto numSamples = samplesElement != nullptr ? samplesElement->getNumChildElements() : 0;
    unpackedSamples.assign ((size_t) numSamples, {});

    if (numSamples == 0)
        return Outcome::done;

    const auto sampleFolder =
        GxFileNames::childInside (GxStorage::getInstance().importedSamplesFolder, state->pack->name);
    const auto existed = sampleFolder.exists();
    const auto isMade = sampleFolder.createDirectory().wasOk() && sampleFolder.isDirectory();

    if (! existed && isMade)
        state->createdFolder = sampleFolder;

    if (! isMade || sampleFolder.isSymbolicLink())
    {
        state->unwritableFolder = sampleFolder;
        return Outcome::notWritten;
    }

    const auto step = 0.8 / numSamples;
    const EarlierFiles earlier (sampleFolder);
    GxFileNames::UniqueNames names (sampleFolder);
    int k = 0;

    for (const auto* sample : samplesElement->getChildIterator())
    {
        if (shouldExit())
            return Outcome::stopped;

        const auto fileName = sample->getAllSubText();
        const auto entry = state->zip->indexOf ("_samples/s" + juce::String (k));
        auto& placed = unpackedSamples[(size_t) k];

        if (entry >= 0 && isUsableName (fileName))
            if (const auto outcome = place (entry, earlier, names, fileName, placed); outcome != Outcome::done)
                return outcome;

        if (placed == juce::File())
            state->leaveOut ("sample", fileName);

        owner.progress = owner.progress.load() + step;
        ++k;
    }

    return Outcome::done;
}

GxPresetManager::ImportPackJob::Outcome
    GxPresetManager::ImportPackJob::writePresets (const std::vector<juce::File>& unpackedSamples)
{
    // One preset is written only once its entry was read whole and found to be a preset.
    const auto* presetsElement = GxXmlValues::firstChild (*state->descriptor, "Presets");
    if (presetsElement == nullptr)
        return Outcome::done;

    // Listed afresh: a preset saved since the import began holds its name as much as one the library knew of.
    scanFolder (owner.userFolder, userPrefix, state->userPresets);

    int j = -1;

    for (const auto* p : presetsElement->getChildIterator())
    {
        ++j;

        if (shouldExit())
            return Outcome::stopped;

        const auto name = p->getStringAttribute ("name");
        const auto isUsable =
            isUsableName (name + ".gxp") && GxFileNames::childInside (owner.userFolder, name, ".gxp") != juce::File();

        // A factory preset is never replaced: the pack holds the factory preset itself, as the one exported did.
        const auto factory = state->factoryPresets.find (juce::String::charToString (factoryPrefix) + name);
        if (isUsable && factory != state->factoryPresets.end())
        {
            state->pack->presets.insert (*factory);
            continue;
        }

        auto preset = isUsable ? readPresetEntry (j, *p, unpackedSamples) : nullptr;
        if (preset == nullptr)
        {
            state->leaveOut ("preset", name);
            continue;
        }

        if (const auto outcome = writePreset (*preset, name); outcome != Outcome::done)
            return outcome;
    }

    return Outcome::done;
}

std::unique_ptr<juce::XmlElement>
    GxPresetManager::ImportPackJob::readPresetEntry (int index, const juce::XmlElement& description,
                                                     const std::vector<juce::File>& unpackedSamples)
{
    juce::MemoryBlock bytes;
    const auto entry = state->zip->indexOf ("_presets/p" + juce::String (index) + ".gxp");
    if (! state->zip->readEntry (entry, bytes, GxXmlValues::maxDocumentBytes))
        return nullptr;

    auto preset = GxXmlValues::parseUtf8 (bytes.getData(), bytes.getSize());
    if (preset == nullptr || ! preset->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag))
        return nullptr;

    const auto lastSample = (int) unpackedSamples.size() - 1;

    for (const auto track : GxGlobal::allTracks)
    {
        const auto attribute = "s" + juce::String (track);
        const auto sampleIndex = GxXmlValues::intInRange (description, attribute, -1, 0, lastSample).value_or (-1);
        const auto sample = sampleIndex >= 0 ? unpackedSamples[(size_t) sampleIndex] : juce::File();
        preset->setAttribute (attribute, sample.existsAsFile() ? sample.getFullPathName() : juce::String());
    }

    return preset;
}

bool GxPresetManager::ImportPackJob::isFreeName (const juce::String& name) const
{
    const auto identifier = juce::String::charToString (userPrefix) + name;
    const auto file = GxFileNames::childInside (owner.userFolder, name, ".gxp");

    return file != juce::File() && ! file.exists() && state->pack->presets.count (identifier) == 0
           && state->userPresets.count (identifier) == 0
           && state->factoryPresets.count (juce::String::charToString (factoryPrefix) + name) == 0;
}

juce::String GxPresetManager::ImportPackJob::freeName (const juce::String& name) const
{
    // The library tells preset names apart without regard to letter case, so a preset of the user's, a factory
    // preset or an earlier preset of this pack holding the name in any case keeps it: this one gets a number, as a
    // sample of a name in use does, and nothing of the user's is replaced.
    if (isFreeName (name))
        return name;

    for (int n = 2;; ++n)
        if (const auto candidate = name + "(" + juce::String (n) + ")"; isFreeName (candidate))
            return candidate;
}

GxPresetManager::ImportPackJob::Outcome GxPresetManager::ImportPackJob::writePreset (const juce::XmlElement& preset,
                                                                                     const juce::String& name)
{
    // Held from the choice of the name until the file is in place, so that two imports never pick the same one.
    const juce::ScopedLock sl (GxFileNames::uniqueNameLock());
    const auto chosen = freeName (name);
    const auto presetFile = GxFileNames::childInside (owner.userFolder, chosen, ".gxp");

    if (! GxSafeFile::writeXml (preset, presetFile))
    {
        state->unwritableFolder = owner.userFolder;
        return Outcome::notWritten;
    }

    const auto identifier = juce::String::charToString (userPrefix) + chosen;
    state->createdFiles.add (presetFile);
    state->writtenPresets.add (identifier);
    state->userPresets.insert (identifier);
    state->pack->presets.insert (identifier);
    return Outcome::done;
}

//==============================================================================
void GxPresetManager::ImportPackJob::unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    owner.importsInFlight.removeString (state->packName);

    if (! owner.addNewPack (state->pack))
    {
        // A pack of the name was made while the import ran: what the import wrote goes again, on the pool.
        forgetWrittenPresets (owner, *state);
        state->phase = State::Phase::discard;
        owner.manager.threadPool->addJob (new ImportPackJob (owner, state), true);
        failed (owner);
        return;
    }

    state->packAdded = true;

    if (const auto& image = owner.packs.back()->image.second; image.isValid())
        juce::ImageCache::addImageToCache (image, state->imageFile.hashCode64());

    owner.updateUserPresets();
    owner.browserFolder = FolderId::pack;
    owner.listeners.call (&Listener::packsUpdated);

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    if (! state->leftOut.isEmpty())
        owner.manager.getPopupController().addPopupMessage (GxPopupType::PackImportIncomplete, listOf (state->leftOut));
}

void GxPresetManager::ImportPackJob::notWritten (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    owner.importsInFlight.removeString (state->packName);
    forgetWrittenPresets (owner, *state);

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    owner.manager.getPopupController().addPopupMessage (GxPopupType::PackImportNotWritten,
                                                        state->unwritableFolder.getFullPathName());
}

void GxPresetManager::ImportPackJob::forgetWrittenPresets (GxPresetManager& owner, const State& state)
{
    // A listing of the user folder made while the import ran may have taken them in; their files are gone, or
    // about to go.
    auto indexChanged = false;
    for (const auto& identifier : state.writtenPresets)
        if (owner.userPresets.count (identifier) > 0)
            indexChanged = owner.forgetPreset (identifier, false) || indexChanged;

    if (indexChanged)
        owner.saveContent();
}

void GxPresetManager::ImportPackJob::failed (GxPresetManager& owner)
{
    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    owner.manager.getPopupController().addPopupMessage (GxPopupType::PackImportFailed, {});
}
