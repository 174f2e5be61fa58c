#include "library/GxImportPackJob.h"

#include "core/GxFileNames.h"
#include "core/GxGlobal.h"
#include "core/GxPngDecoder.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryHost.h"
#include "library/GxZipFile.h"

#include <vector>

namespace
{
// Pack pictures are stored at 200 pixels; anything far larger is not a picture of ours and would only cost memory.
constexpr int maxImageSide = 4096;

} // namespace

struct GxPresetManager::ImportPackJob::State
{
    // Copied at construction: JUCE's URL assignment copies an empty post-data block with a null memcpy.
    State (const juce::URL& archiveToImport, const PackImportLimits& limitsToUse)
        : archive (archiveToImport), limits (limitsToUse)
    {}

    juce::URL archive;
    const PackImportLimits limits;
    bool descriptorIsRead = false;
    std::unique_ptr<GxZipFile> zip;
    std::unique_ptr<juce::XmlElement> descriptor;
    std::unique_ptr<Pack> pack;

    // The library's presets when unpacking started, and the user presets the import then wrote over.
    PresetSet factoryPresets;
    PresetSet userPresets;
    juce::StringArray replacedPresets;
    juce::File imageFile;
};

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
    if (state->descriptorIsRead)
        unpack();
    else
        readDescriptor();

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
    if (GxFileNames::childInside (GxStorage::getInstance().importedSamplesFolder, pack->name) == juce::File())
        return fail();

    pack->author = root->getStringAttribute ("author");
    pack->description = root->getStringAttribute ("description");
    pack->image.first = root->getStringAttribute ("image");
    state->pack = std::move (pack);
    state->descriptorIsRead = true;

    if (shouldExit())
        return;

    owner.postToMessageThread ([&o = owner, s = state] { descriptorRead (o, s); });
}

void GxPresetManager::ImportPackJob::descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    const auto& name = state->pack->name;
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
    unpackImage();
    owner.progress = 0.2;

    std::vector<juce::File> unpackedSamples;
    if (! unpackSamples (unpackedSamples) || ! writePresets (unpackedSamples) || shouldExit())
        return;

    owner.postToMessageThread ([&o = owner, s = state] { unpacked (o, s); });
}

void GxPresetManager::ImportPackJob::unpackImage()
{
    auto& zip = *state->zip;
    auto& pack = *state->pack;

    // The picture, when its name is plain and its entry holds a PNG we can use.
    const auto imageName = pack.image.first;
    pack.image = {};

    const auto entry = zip.indexOf (imageName + ".png");
    if (! GxFileNames::isPlainName (imageName) || entry < 0)
        return;

    const juce::ScopedLock sl (GxFileNames::uniqueNameLock());
    const auto imageFile = GxFileNames::UniqueNames (owner.imageCacheFolder).next (imageName + ".png");

    if (! zip.uncompressFileEntry (entry, imageFile))
        return;

    if (auto image = GxPngDecoder::decodeFile (imageFile, maxImageSide, (int) owner.packImageSize); image.isValid())
    {
        pack.image = { imageFile.getFileNameWithoutExtension(), image };
        state->imageFile = imageFile;
    }
    else
    {
        imageFile.deleteFile();
    }
}

bool GxPresetManager::ImportPackJob::unpackSamples (std::vector<juce::File>& unpackedSamples)
{
    // The samples, each under the name its "S" gives, made unique in the pack's own folder. Only what was unpacked
    // here is ever pointed at: a preset must not end up naming a file of the user's that the archive merely named.
    auto& zip = *state->zip;
    const auto* samplesElement = GxXmlValues::firstChild (*state->descriptor, "Samples");
    const auto numSamples = samplesElement != nullptr ? samplesElement->getNumChildElements() : 0;
    unpackedSamples.assign ((size_t) numSamples, {});

    const auto sampleFolder =
        GxFileNames::childInside (GxStorage::getInstance().importedSamplesFolder, state->pack->name);
    const auto hasFolder = sampleFolder != juce::File() && sampleFolder.createDirectory().wasOk()
                           && sampleFolder.isDirectory() && ! sampleFolder.isSymbolicLink();

    if (! hasFolder || numSamples == 0)
        return true;

    const auto step = 0.8 / numSamples;
    GxFileNames::UniqueNames names (sampleFolder);
    int k = 0;

    for (const auto* sample : samplesElement->getChildIterator())
    {
        if (shouldExit())
            return false;

        const auto fileName = sample->getAllSubText();
        const auto entry = zip.indexOf ("_samples/s" + juce::String (k));

        if (entry >= 0 && GxFileNames::isPlainName (fileName))
        {
            const juce::ScopedLock sl (GxFileNames::uniqueNameLock());
            const auto target = names.next (fileName);

            // A short or failed copy leaves nothing behind, and the sample counts as missing.
            if (zip.uncompressFileEntry (entry, target))
                unpackedSamples[(size_t) k] = target;
        }

        owner.progress = owner.progress.load() + step;
        ++k;
    }

    return true;
}

bool GxPresetManager::ImportPackJob::writePresets (const std::vector<juce::File>& unpackedSamples)
{
    // One preset is written (and so replaces a user preset of its name) only once its entry was read whole and found
    // to be a preset.
    const auto* presetsElement = GxXmlValues::firstChild (*state->descriptor, "Presets");
    if (presetsElement == nullptr)
        return true;

    int j = -1;

    for (const auto* p : presetsElement->getChildIterator())
    {
        ++j;

        if (shouldExit())
            return false;

        const auto name = p->getStringAttribute ("name");

        // A factory preset is never replaced.
        if (GxFileNames::childInside (owner.userFolder, name, ".gxp") == juce::File()
            || state->factoryPresets.count (juce::String::charToString (factoryPrefix) + name) > 0)
            continue;

        if (auto preset = readPresetEntry (j, *p, unpackedSamples))
            writePreset (*preset, nameInPack (name));
    }

    return true;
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

juce::String GxPresetManager::ImportPackJob::nameInPack (const juce::String& name) const
{
    // The library tells preset names apart without regard to letter case, so "Case" and "case" in one pack would
    // share one file and one entry: the later one gets a number, as a sample of a name in use does, and a name that
    // no preset, file or factory preset holds yet.
    const auto user = juce::String::charToString (userPrefix);
    const auto& presets = state->pack->presets;
    if (presets.count (user + name) == 0)
        return name;

    for (int n = 2;; ++n)
    {
        const auto candidate = name + "(" + juce::String (n) + ")";
        const auto file = GxFileNames::childInside (owner.userFolder, candidate, ".gxp");

        if (presets.count (user + candidate) == 0 && state->userPresets.count (user + candidate) == 0
            && state->factoryPresets.count (juce::String::charToString (factoryPrefix) + candidate) == 0
            && file != juce::File() && ! file.exists())
            return candidate;
    }
}

void GxPresetManager::ImportPackJob::writePreset (const juce::XmlElement& preset, const juce::String& name)
{
    const auto presetFile = GxFileNames::childInside (owner.userFolder, name, ".gxp");
    if (presetFile == juce::File() || ! GxSafeFile::writeXml (preset, presetFile))
        return;

    // The library holds one preset per name whatever the letter case; an old file spelt otherwise goes.
    const auto identifier = juce::String::charToString (userPrefix) + name;

    if (const auto existing = state->userPresets.find (identifier); existing != state->userPresets.end())
    {
        state->replacedPresets.addIfNotAlreadyThere (*existing);

        if (const auto oldFile = owner.getPresetFile (*existing); oldFile != presetFile)
            oldFile.deleteFile();

        state->userPresets.erase (existing);
    }

    state->userPresets.insert (identifier);
    state->pack->presets.insert (identifier);
}

void GxPresetManager::ImportPackJob::unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state)
{
    owner.importsInFlight.removeString (state->pack->name);

    // The files of these presets now hold the imported ones: the old presets leave their sets, slots and packs.
    auto indexChanged = false;
    for (const auto& identifier : state->replacedPresets)
        indexChanged = owner.forgetPreset (identifier, false) || indexChanged;

    if (! state->replacedPresets.isEmpty())
        owner.listeners.call (&Listener::assignedFastPresetChanged, juce::String(), 0);

    if (state->pack->image.second.isValid())
        juce::ImageCache::addImageToCache (state->pack->image.second, state->imageFile.hashCode64());

    owner.updateUserPresets();

    if (! owner.addNewPack (state->pack))
    {
        if (indexChanged)
            owner.saveContent();

        failed (owner);
        return;
    }

    owner.browserFolder = FolderId::pack;
    owner.listeners.call (&Listener::packsUpdated);

    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();
}

void GxPresetManager::ImportPackJob::failed (GxPresetManager& owner)
{
    if (owner.onJobFinished != nullptr)
        owner.onJobFinished();

    owner.manager.getPopupController().addPopupMessage (GxPopupType::PackImportFailed, {});
}
