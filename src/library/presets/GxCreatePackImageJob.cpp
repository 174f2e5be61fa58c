#include "library/presets/GxCreatePackImageJob.h"

#include "core/GxFileNames.h"
#include "core/GxImageDecoder.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "library/GxLibraryHost.h"

namespace
{
// The decoders keep only the shrunk picture in memory, but still read every pixel: larger pictures would keep the
// pool busy for seconds only to make a thumbnail.
constexpr int maxSourceSide = 8192;
} // namespace

GxPresetManager::CreatePackImageJob::CreatePackImageJob (GxPresetManager& ownerToUse, juce::int16 index,
                                                         const juce::File& fileToRead, const juce::Image& imageToUse,
                                                         PackImage* targetToFill, juce::uint64 requestNumber)
    : GxThreadPool::Job ("create-pack-image", &ownerToUse),
      owner (ownerToUse),
      packIndex (index),
      file (fileToRead),
      image (imageToUse),
      target (targetToFill),
      request (requestNumber),
      largeDecodeTicket (*ownerToUse.manager.threadPool, *this)
{}

juce::Image GxPresetManager::CreatePackImageJob::scaleToFit (const juce::Image& source, float side)
{
    // One factor for both sides, in single precision; truncated like the stored sizes always were.
    const auto factor = juce::jmin (side / (float) source.getWidth(), side / (float) source.getHeight());
    const auto width = juce::jmax (1, (int) ((float) source.getWidth() * factor));
    const auto height = juce::jmax (1, (int) ((float) source.getHeight() * factor));
    return source.rescaled (width, height);
}

juce::ThreadPoolJob::JobStatus GxPresetManager::CreatePackImageJob::runJob()
{
    // Pool thread. The owner outlives the job: it stops its jobs before it goes.
    auto fail = [this] (GxPopupType type, const juce::String& text)
    {
        owner.postToMessageThread ([&o = owner, type, text]
                                   { o.manager.getPopupController().addPopupMessage (type, text); });
        return jobHasFinished;
    };

    if (! image.isValid())
    {
        const auto decoded =
            GxImageDecoder::decodeFileInJob (file, maxSourceSide, (int) owner.packImageSize, largeDecodeTicket);
        if (shouldExit())
            return jobHasFinished;
        // Another large picture is being decoded: this thread serves other jobs until it is done.
        if (decoded.outcome == GxImageDecoder::Outcome::waiting)
            return jobNeedsRunningAgain;
        if (decoded.outcome == GxImageDecoder::Outcome::tooLarge)
            return fail (GxPopupType::ImageTooLarge,
                         juce::String (maxSourceSide) + " x " + juce::String (maxSourceSide));
        image = decoded.image;
    }

    if (! image.isValid())
        return fail (GxPopupType::ImageLoadFailed, {});

    const auto scaled = scaleToFit (image, owner.packImageSize);

    // A name the library index would refuse to read back (a hidden file, say) is not kept.
    auto name = file.getFileNameWithoutExtension();
    if (GxFileNames::childInside (owner.imageCacheFolder, name, ".png") == juce::File())
        name = "img";

    juce::File stored;
    {
        // Two jobs must not pick the same free name and then overwrite each other's file.
        const juce::ScopedLock sl (GxFileNames::uniqueNameLock());
        stored = GxFileNames::UniqueNames (owner.imageCacheFolder).next (name + ".png");

        const auto written =
            GxSafeFile::write (stored, [this, &scaled] (juce::OutputStream& out)
                               { return ! shouldExit() && owner.pngFormat.writeImageToStream (scaled, out); });

        if (shouldExit())
            return jobHasFinished;

        // The picture was read: what failed is the disk (full, or the folder cannot be written).
        if (! written)
            return fail (GxPopupType::ImageSaveFailed, stored.getFullPathName());
    }

    const PackImage result { stored.getFileNameWithoutExtension(), scaled };
    owner.postToMessageThread ([&o = owner, index = packIndex, t = target, r = request, result, stored]
                               { deliver (o, index, t, r, result, stored); });

    return jobHasFinished;
}

void GxPresetManager::CreatePackImageJob::deliver (GxPresetManager& owner, juce::int16 packIndex, PackImage* target,
                                                   juce::uint64 request, const PackImage& result,
                                                   const juce::File& stored)
{
    juce::ImageCache::addImageToCache (result.second, result.first.hashCode64());
    juce::ImageCache::addImageToCache (result.second, stored.hashCode64());

    if (target == nullptr)
    {
        owner.listeners.call (&Listener::packImageUpdated, packIndex);
        return;
    }

    // A later request for the same target wins, and a target that was removed or discarded takes nothing; the
    // picture stored for such a request would show nowhere, so it goes.
    if (! owner.packPictures.isLatestRequest (target, request))
    {
        owner.packPictures.removeUnused (result.first, false);
        return;
    }

    // The pack may have moved since the request: report where it is now.
    juce::int16 currentIndex = -1;
    for (size_t i = 0; i < owner.packs.size(); ++i)
        if (&owner.packs[i]->image == target)
            currentIndex = (juce::int16) i;

    owner.packPictures.forgetTarget (target);

    if (packIndex >= 0 && currentIndex < 0)
    {
        owner.packPictures.removeUnused (result.first, false);
        return;
    }

    const auto previous = target->first;
    *target = result;
    owner.listeners.call (&Listener::packImageUpdated, packIndex >= 0 ? currentIndex : packIndex);

    if (currentIndex >= 0)
        owner.saveContent();

    // The new picture is on disk by now; the one it replaces is kept only while a pack still shows it.
    owner.packPictures.removeUnused (previous, currentIndex >= 0);
}
