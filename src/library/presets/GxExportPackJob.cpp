#include "library/presets/GxExportPackJob.h"

#include "core/GxFileNames.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <set>

namespace
{
std::atomic<int> writeFailureForTesting { 0 };

std::function<void (GxPresetManager::PackExportStep)>& exportHoldForTesting()
{
    static std::function<void (GxPresetManager::PackExportStep)> hold;
    return hold;
}

void reach (GxPresetManager::PackExportStep step)
{
    if (const auto& hold = exportHoldForTesting(); hold != nullptr)
        hold (step);
}

// The zip format without its 64-bit extension, which is all the framework writes.
constexpr juce::int64 maxZipBytes = 0xffffffffLL;
constexpr int maxZipEntries = 0xffff;

bool exportShouldStop()
{
    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

/** Opens its file only when first read, so an archive of many samples never holds them all open; a file that
    cannot be opened then, or a stop request, fails the read and with it the archive. */
class LazyFileInputStream final : public juce::InputStream
{
public:
    explicit LazyFileInputStream (const juce::File& fileToRead) : file (fileToRead) {}

    juce::int64 getTotalLength() override { return open() ? stream->getTotalLength() : -1; }
    // A file that cannot be opened is never exhausted, so that its reader asks and learns of the failure.
    bool isExhausted() override { return open() && stream->isExhausted(); }
    juce::int64 getPosition() override { return open() ? stream->getPosition() : 0; }
    bool setPosition (juce::int64 position) override { return open() && stream->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        if (! open() || exportShouldStop())
            return -1;

        // The zip writer reads until the stream is exhausted: a failing read must not look like an empty one.
        const auto got = stream->read (destination, maxBytes);
        return got > 0 || stream->isExhausted() ? got : -1;
    }

private:
    bool open()
    {
        if (stream == nullptr && ! failed)
        {
            stream = std::make_unique<juce::FileInputStream> (file);
            failed = ! stream->openedOk();
        }

        return ! failed;
    }

    const juce::File file;
    std::unique_ptr<juce::FileInputStream> stream;
    bool failed = false;
};

/** Passes writes on and remembers any that failed: the framework's zip writer does not look at the results. Also
    refuses to grow past the zip format's 32-bit offsets and stops writing on a stop request. */
class CheckedOutputStream final : public juce::OutputStream
{
public:
    explicit CheckedOutputStream (juce::OutputStream& destination) : out (destination) {}

    bool isOk() const noexcept { return ok; }

    /** The errno of the write that failed; 0 when none did (a stop or the size limit ended the writing). */
    int getWriteError() const noexcept { return writeError; }

    void flush() override { out.flush(); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool setPosition (juce::int64 position) override { return out.setPosition (position); }

    bool write (const void* data, size_t numBytes) override
    {
        if (ok && (exportShouldStop() || out.getPosition() + (juce::int64) numBytes > maxZipBytes))
            ok = false;

        if (ok && ! out.write (data, numBytes))
        {
            ok = false;
            writeError = errno;
        }

        if (ok)
            reach (GxPresetManager::PackExportStep::writing);

        return ok;
    }

private:
    juce::OutputStream& out;
    bool ok = true;
    int writeError = 0;
};

/** A copy of a whole small file, read once so that what is checked is what is archived; false for anything
    that is not a regular file of at most maxBytes. */
bool readSmallFile (const juce::File& file, juce::MemoryBlock& data, size_t maxBytes)
{
    if (! GxSafeFile::isRegularFile (file) || file.getSize() > (juce::int64) maxBytes)
        return false;

    return file.loadFileAsData (data) && data.getSize() <= maxBytes;
}

/** Names the samples of one archive so that no two are equal, letter case ignored: the import puts them side by side
    in one folder, perhaps on a system where "Kick.wav" and "kick.wav" are one file. A repeated name gets a number
    before its extension, "kick(2).wav", "kick(3).wav" ..., the way the library numbers names in its folders. */
class DistinctSampleNames final
{
public:
    juce::String take (const juce::String& fileName)
    {
        auto name = fileName;
        if (isTaken (name))
        {
            // A leading dot starts a name, not an extension.
            const auto dot = fileName.lastIndexOfChar ('.');
            const auto stem = dot > 0 ? fileName.substring (0, dot) : fileName;
            const auto extension = dot > 0 ? fileName.substring (dot) : juce::String();

            // Numbers already given for this name are not tried again: a folder of a hundred "kick.wav" stays cheap.
            auto& number = lastNumbers[fileName.toLowerCase()];
            number = juce::jmax (number, 1);
            do
                name = stem + "(" + juce::String (++number) + ")" + extension;
            while (isTaken (name));
        }

        taken.insert (name.toLowerCase());
        return name;
    }

private:
    bool isTaken (const juce::String& name) const { return taken.count (name.toLowerCase()) > 0; }

    std::set<juce::String> taken;
    std::map<juce::String, int> lastNumbers;
};
} // namespace

GxPresetManager::ExportPackJob::ExportPackJob (GxPresetManager& ownerToUse, const Pack& packToWrite,
                                               const juce::File& targetFile, std::function<void()> finished)
    : GxThreadPool::Job ("export-pack", &ownerToUse),
      owner (ownerToUse),
      pack (packToWrite),
      target (targetFile),
      onFinished (std::move (finished))
{}

juce::ThreadPoolJob::JobStatus GxPresetManager::ExportPackJob::runJob()
{
    // Pool thread. The owner outlives the job: it stops its jobs before it goes.
    reach (GxPresetManager::PackExportStep::starting);
    int errorNumber = 0;
    const auto written = writeTarget (errorNumber);

    // A stop is no failure to report, and the target was never touched.
    if (shouldExit())
        return jobHasFinished;

    report (written, errorNumber);
    return jobHasFinished;
}

bool GxPresetManager::ExportPackJob::writeTarget (int& errorNumber)
{
    // A link is followed: the file at its end is the one replaced, on its own drive.
    const auto resolved = GxSafeFile::resolvedTarget (target);
    failedFile = resolved == juce::File() ? target : resolved;

    // The name is judged before anything is written: a drive through FUSE refuses a name it cannot hold as a file
    // that is missing or not permitted, which would name the wrong cause. The temporary sibling carries the name
    // too, in a longer form.
    const auto rules = GxFileNames::rulesOfFolder (failedFile.getParentDirectory());
    if (! GxFileNames::isAllowedOn (failedFile.getFileName(), rules)
        || ! GxFileNames::isAllowedOn (GxSafeFile::temporaryFor (failedFile).getFileName(), rules))
    {
        errorNumber = EINVAL;
        return false;
    }

    if (const auto failure = writeFailureForTesting.load(); failure != 0)
    {
        errorNumber = failure;
        return false;
    }

    errno = 0;
    writeError = 0;
    auto isArchiveBuilt = true;
    const auto written = GxSafeFile::write (target,
                                            [this, &isArchiveBuilt] (juce::OutputStream& out)
                                            {
                                                isArchiveBuilt = writeArchive (out);
                                                return isArchiveBuilt;
                                            });

    // An archive that failed on its own side (a sample that would not read, a pack too large) is no fault of the
    // drive, whatever errno its reads left.
    errorNumber = isArchiveBuilt ? errno : writeError;
    return written;
}

void GxPresetManager::ExportPackJob::report (bool written, int errorNumber) const
{
    if (written)
    {
        owner.postToMessageThread (
            [finished = onFinished]
            {
                if (finished != nullptr)
                    finished();
            });
        return;
    }

    const auto popup = popupFor (errorNumber);
    const auto place = popup == GxPopupType::PackExportFailed ? juce::String() : failedFile.getFullPathName();
    owner.postToMessageThread ([&o = owner, popup, place]
                               { o.manager.getPopupController().addPopupMessage (popup, place); });
}

GxPopupType GxPresetManager::ExportPackJob::popupFor (int errorNumber) noexcept
{
    switch (GxSafeFile::failureOf (errorNumber))
    {
        case GxFileFailure::diskFull:
            return GxPopupType::PackExportNotWritten;
        case GxFileFailure::readOnly:
            return GxPopupType::PackExportReadOnly;
        case GxFileFailure::noPermission:
            return GxPopupType::PackExportNoPermission;
        case GxFileFailure::badName:
            return GxPopupType::PackExportBadName;
        case GxFileFailure::refused:
            return GxPopupType::PackExportRefused;
        case GxFileFailure::missing:
            return GxPopupType::PackExportFolderMissing;
        // The temporary's name carries a tag no other run can take, and a folder at the target is refused before
        // anything is written: neither says more than that the export failed.
        case GxFileFailure::nameTaken:
        case GxFileFailure::none:
        case GxFileFailure::other:
            break;
    }

    return GxPopupType::PackExportFailed;
}

void GxPresetManager::failPackExportsForTesting (int errorNumber) noexcept
{
    writeFailureForTesting = errorNumber;
}

void GxPresetManager::holdPackExportsForTesting (std::function<void (PackExportStep)> hold)
{
    exportHoldForTesting() = std::move (hold);
}

/** What the archive gathers while it is built: its entries, and the samples the presets use, each once. */
struct GxPresetManager::ExportPackJob::Archive
{
    void addEntry (juce::InputStream* stream, const juce::String& name, juce::Time time)
    {
        builder.addEntry (stream, 0, name, time);
        ++numEntries;
    }

    juce::ZipFile::Builder builder;
    int numEntries = 0;
    juce::AudioFormatManager formats;
    juce::Array<juce::File> samples;
    std::map<juce::String, int> sampleIndexByPath; // -1: checked, and not audio
};

bool GxPresetManager::ExportPackJob::writeArchive (juce::OutputStream& out)
{
    Archive archive;
    archive.formats.registerBasicFormats();

    juce::XmlElement root (GxGlobal::packXmlTag);
    root.setAttribute ("v", 1);
    root.setAttribute ("name", pack.name);
    root.setAttribute ("author", pack.author);
    root.setAttribute ("description", pack.description);

    addImage (archive, root);
    if (! addPresets (archive, *root.createNewChildElement ("Presets")))
        return false;
    addSamples (archive, *root.createNewChildElement ("Samples"));

    // Built in memory: a file in a shared temporary folder could be read or replaced by anyone meanwhile.
    juce::MemoryOutputStream descriptor;
    root.writeTo (descriptor, juce::XmlElement::TextFormat());
    archive.addEntry (new juce::MemoryInputStream (descriptor.getMemoryBlock(), true), "pack.gxx",
                      juce::Time::getCurrentTime());

    if (archive.numEntries > maxZipEntries)
        return false;

    CheckedOutputStream checked (out);
    const auto isWritten = archive.builder.writeToStream (checked, nullptr) && checked.isOk();
    writeError = checked.getWriteError();
    return isWritten && ! shouldExit();
}

void GxPresetManager::ExportPackJob::addImage (Archive& archive, juce::XmlElement& root) const
{
    // The index may come from elsewhere: its image name must stay inside the cache.
    const auto imageFile = GxFileNames::childInside (owner.imageCacheFolder, pack.image.first, ".png");
    if (GxSafeFile::isRegularFile (imageFile) && imageFile.getSize() < maxZipBytes)
    {
        archive.addEntry (new LazyFileInputStream (imageFile), imageFile.getFileName(),
                          imageFile.getLastModificationTime());
        root.setAttribute ("image", pack.image.first);
    }
}

bool GxPresetManager::ExportPackJob::addPresets (Archive& archive, juce::XmlElement& presetsElement)
{
    int k = 0;

    for (const auto& identifier : pack.presets)
    {
        if (shouldExit())
            return false;

        const auto presetFile = owner.getPresetFile (identifier);
        juce::MemoryBlock bytes;
        if (! readSmallFile (presetFile, bytes, GxXmlValues::maxDocumentBytes))
            continue;

        const auto presetRoot = GxXmlValues::parseUtf8 (bytes.getData(), bytes.getSize(), true);
        if (presetRoot == nullptr || ! presetRoot->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag))
            continue;

        auto* p = presetsElement.createNewChildElement ("P");
        p->setAttribute ("name", presetFile.getFileNameWithoutExtension());

        for (const auto track : GxGlobal::allTracks)
        {
            const auto attribute = "s" + juce::String (track);
            if (const auto index = sampleIndex (archive, presetRoot->getStringAttribute (attribute)); index >= 0)
                p->setAttribute (attribute, index);
        }

        archive.addEntry (new juce::MemoryInputStream (std::move (bytes)), "_presets/p" + juce::String (k++) + ".gxp",
                          presetFile.getLastModificationTime());
    }

    return true;
}

int GxPresetManager::ExportPackJob::sampleIndex (Archive& archive, const juce::String& storedPath)
{
    if (storedPath.isEmpty())
        return -1;

    // Paths are compared exactly: on this system two spellings are two files.
    const auto sample = GxStorage::getInstance().resolveSamplePath (storedPath);
    auto found = archive.sampleIndexByPath.find (sample.getFullPathName());

    if (found == archive.sampleIndexByPath.end())
    {
        // Only files that open as audio go out: anything else would be shipped to people who cannot use it.
        auto index = -1;
        if (GxSafeFile::isRegularFile (sample) && sample.getSize() < maxZipBytes)
        {
            if (std::unique_ptr<juce::AudioFormatReader> reader (archive.formats.createReaderFor (sample));
                reader != nullptr)
            {
                index = archive.samples.size();
                archive.samples.add (sample);
            }
        }

        found = archive.sampleIndexByPath.emplace (sample.getFullPathName(), index).first;
    }

    return found->second;
}

void GxPresetManager::ExportPackJob::addSamples (Archive& archive, juce::XmlElement& samplesElement)
{
    // Presets refer to a sample by its place in this list, so each keeps pointing at its own file whatever name
    // the file gets.
    DistinctSampleNames names;

    for (int i = 0; i < archive.samples.size(); ++i)
    {
        const auto& sample = archive.samples.getReference (i);
        samplesElement.createNewChildElement ("S")->addTextElement (names.take (sample.getFileName()));
        archive.addEntry (new LazyFileInputStream (sample), "_samples/s" + juce::String (i),
                          sample.getLastModificationTime());
    }
}
