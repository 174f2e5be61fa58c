/*
 * Checks how a pack gets, changes and loses its picture through setPackImage. A request names a
 * pack by index, or -1 with a pointer for a pack still being created; a pool job reads the source
 * file, scales the picture and stores it as a PNG in the image cache, and the result reaches its
 * target while the test pumps messages. The tests therefore start a request, pump until a name, a
 * listener call or a popup shows that it has ended, and then compare the pack, the cache folder
 * and the index. Packs, cache and popups carry over between the rounds of a loop, so rounds reset
 * them or compare with a count or listing taken beforehand.
 */
#include "library/presets/GxPresetManager.h"

#include "core/GxCheckedFileStream.h"
#include "library/GxPackTestSupport.h"
#include "support/GxTestPictures.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Writes a black picture as PNG data whatever the extension says, so a file called Cover.jpg made
// here still holds a PNG. The stream closes when the function returns, so the caller gets a
// finished file.
juce::File writeImageFile (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::PNGImageFormat png;
    // FileOutputStream opens an existing file at its end. Without the delete, a second call for
    // the same path, as with cover.png in the test of removed packs, would append the new PNG to
    // the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (png.writeImageToStream (image, out));
    return file;
}
} // namespace

// The tests reach the two packs added here as packs[0], Drums, and packs[1], Keys. Neither has
// presets or a picture, so an empty image name means that nothing was delivered.
class GxPackImageTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        build();
        addPack ("Drums", {});
        addPack ("Keys", {});
        recorder.events.clear();
    }

    /** Events after the call, for packImageUpdated only. */
    struct ImageRecorder final : GxPresetManager::Listener
    {
        // The index is kept as it came, so -1, which stands for a pack still being created, can be
        // told from a pack in the list.
        void packImageUpdated (juce::int16 index) override { indices.push_back (index); }
        std::vector<int> indices;
    };

    // Holds the source pictures apart from the image cache, so that a listing of the cache shows
    // stored copies and never a source.
    GxTempFolder outside;
};

TEST_F (GxPackImageTest, ImagesAreScaledToFitTheSquareBothWays)
{
    struct Case
    {
        int width, height, storedWidth, storedHeight;
    };

    // The longer side becomes 200 and the other follows, whether that shrinks or enlarges:
    // 1000x500 is scaled by 0.2 to 200x100, and 50x100 is doubled to 100x200. For 3x3000 the
    // factor is 1/15, which would leave a width of 0.2, so the stored width is held at 1.
    const std::vector<Case> cases {
        { 1000, 500, 200, 100 }, { 50, 100, 100, 200 },    { 200, 200, 200, 200 },
        { 3, 3000, 1, 200 },     { 4000, 3000, 200, 150 },
    };

    // Decoded small where the format allows it, large pictures still end at the same size.
    for (const auto kind : { GxPictureKind::png, GxPictureKind::jpeg, GxPictureKind::gif })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (gxPictureKindName (kind)) + " " + juce::String (c.width) + "x"
                          + juce::String (c.height));
            const auto picture = gxQuadrantPicture (kind, c.width, c.height);
            const auto source = outside / ("Cover." + juce::String (gxPictureKindName (kind)));
            ASSERT_TRUE (source.replaceWithData (picture.getData(), picture.getSize()));
            auto& pack = *presets().packs[0];
            // The same pack is used in all rounds and the source is always called Cover, so the
            // wait below relies on a new picture getting a name other than the one the pack
            // already shows.
            const auto before = pack.image.first;

            presets().setPackImage (0, source, {}, &pack.image);
            ASSERT_TRUE (gxPumpUntil ([&] { return pack.image.first != before; }));

            const auto stored = presets().imageCacheFolder.getChildFile (pack.image.first + ".png");
            const auto image = juce::ImageFileFormat::loadFrom (stored);
            EXPECT_EQ (image.getWidth(), c.storedWidth);
            EXPECT_EQ (image.getHeight(), c.storedHeight);
            // The picture held in memory must be the scaled one too, not the source at its full
            // size.
            EXPECT_EQ (pack.image.second.getBounds(), image.getBounds());
        }
}

TEST_F (GxPackImageTest, EachStoredImageGetsANameOfItsOwnAndTheIndexKeepsIt)
{
    ImageRecorder images;
    presets().addListener (&images);
    const auto cover = writeImageFile (outside / "Cover.jpg", 10, 10);

    presets().setPackImage (0, cover, {}, &presets().packs[0]->image);
    // Without a target pointer the result goes to the image of the pack at the given index, just
    // as if that image had been passed.
    presets().setPackImage (1, cover, {}, nullptr);
    ASSERT_TRUE (gxPumpUntil ([&] { return images.indices.size() == 2; }));

    // The two jobs may end in either order, so either pack can be the one that got the plain name.
    // If the first pack has "Cover" the second is compared, otherwise the first; the one compared
    // must be "Cover(2)".
    EXPECT_EQ (presets().packs[0]->image.first == "Cover" ? presets().packs[1]->image.first
                                                          : presets().packs[0]->image.first,
               "Cover(2)");
    EXPECT_TRUE (presets().imageCacheFolder.getChildFile ("Cover.png").existsAsFile());
    EXPECT_TRUE (presets().imageCacheFolder.getChildFile ("Cover(2).png").existsAsFile());

    // An image without a file, and one whose file name the index could not read back, are called "img".
    presets().setPackImage (1, writeImageFile (outside / ".hidden.png", 4, 4), {}, nullptr);
    ASSERT_TRUE (gxPumpUntil ([&] { return images.indices.size() == 3; }));
    EXPECT_EQ (presets().packs[1]->image.first, "img");

    presets().removeListener (&images);
    // The name and the picture must also survive a round trip: the index is written, read again,
    // and the picture is found in the cache by its name.
    gxUpdateOnceWritten (presets());
    EXPECT_EQ (presets().packs[1]->image.first, "img");
    EXPECT_TRUE (presets().packs[1]->image.second.isValid());
}

TEST_F (GxPackImageTest, AnUnreadableImageIsReportedAndChangesNothing)
{
    // Damaged pictures are decoded on the pool, where a crash would take the whole program.
    const auto cutShort = [] (GxPictureKind kind, bool interlaced)
    {
        // Two thirds of the bytes keep the signature at the start, so the format is still
        // recognised and the decoder itself meets the missing end.
        const auto whole = gxQuadrantPicture (kind, 64, 48, interlaced);
        return juce::MemoryBlock (whole.getData(), whole.getSize() * 2 / 3);
    };
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "no picture", juce::MemoryBlock ("no picture", 10) },
        { "png cut short", cutShort (GxPictureKind::png, false) },
        { "jpeg cut short", cutShort (GxPictureKind::jpeg, false) },
        { "progressive jpeg cut short", cutShort (GxPictureKind::jpeg, true) },
        { "gif cut short", cutShort (GxPictureKind::gif, false) },
    };

    const auto cacheBefore = listAll (presets().imageCacheFolder);

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto notAnImage = outside / "Cover.png";
        ASSERT_TRUE (notAnImage.replaceWithData (bytes.getData(), bytes.getSize()));
        // A failed request changes neither the pack nor the cache, so a new popup is the one sign
        // that it has ended. Popups of earlier rounds stay in the list, hence the count taken
        // here.
        const auto popupsBefore = popupTypes().size();

        presets().setPackImage (0, notAnImage, {}, nullptr);
        ASSERT_TRUE (gxPumpUntil ([&] { return popupTypes().size() > popupsBefore; }));

        EXPECT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::ImageLoadFailed);
        EXPECT_EQ (presets().packs[0]->image.first, "");
        EXPECT_EQ (listAll (presets().imageCacheFolder), cacheBefore);
    }
}

TEST_F (GxPackImageTest, AnImageThatCannotBeStoredSaysSoAndChangesNothing)
{
    const auto picture = gxQuadrantPicture (GxPictureKind::jpeg, 300, 300);
    const auto cover = outside / "Cover.jpg";
    ASSERT_TRUE (cover.replaceWithData (picture.getData(), picture.getSize()));
    const auto cacheFolder = presets().imageCacheFolder;
    // Undoes both kinds of damage, whichever was done: it lifts the limit on free space, and if a
    // plain file lies where the cache folder belongs, it puts a folder back.
    const auto repair = [&]
    {
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
        if (! cacheFolder.isDirectory())
            (void) (cacheFolder.deleteFile() && cacheFolder.createDirectory());
    };
    // A failed ASSERT leaves the test at once and skips the repair at the end of the round. The
    // limit is set through a static function and would then stay in force for the tests that
    // follow.
    const juce::ScopeGuard repairAtTheEnd { repair };

    // A full disk, and a cache folder that is no folder: the picture was read, its copy cannot be written.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        { "full disk", [] { return GxCheckedFileStream::limitFreeSpaceForTesting (0), true; } },
        { "no folder", [&] { return cacheFolder.deleteRecursively() && cacheFolder.replaceWithText ("x"); } },
    };

    for (const auto& [name, breakDisk] : cases)
    {
        SCOPED_TRACE (name);
        const auto popupsBefore = popupTypes().size();
        ASSERT_TRUE (breakDisk());
        // Listed after the damage, because the "no folder" case itself deletes what the cache
        // held.
        const auto cacheBefore = listAll (cacheFolder);

        // The library's own index, written on the pool too, may meet the full disk as well and say so first.
        const auto newPopups = [&]
        {
            auto& popups = manager().getPopupController();
            std::map<GxPopupType, juce::String> messages;
            // Starts at the first popup of this round and files the messages by type, so the order
            // in which the index and the image report their failures does not matter. If one type
            // comes twice, the later message stays.
            for (auto i = (int) popupsBefore; i < popups.getNumPopups(); ++i)
                messages[popups.getPopup (i)->getType()] = popups.getPopup (i)->getMessageText();
            return messages;
        };

        presets().setPackImage (0, cover, {}, &presets().packs[0]->image);
        ASSERT_TRUE (gxPumpUntil ([&] { return newPopups().count (GxPopupType::ImageSaveFailed) > 0; }));

        EXPECT_EQ (newPopups().count (GxPopupType::ImageLoadFailed), 0u);
        const auto message = newPopups()[GxPopupType::ImageSaveFailed];
        EXPECT_TRUE (message.startsWith ("Failed to save image file:"));
        EXPECT_TRUE (message.contains (cacheFolder.getFullPathName()));
        EXPECT_EQ (presets().packs[0]->image.first, "");
        EXPECT_EQ (listAll (cacheFolder), cacheBefore);
        repair();
    }
}

TEST_F (GxPackImageTest, APictureWhoseHeaderClaimsTooLargeASizeIsRefusedUndecodedAndSaysSo)
{
    const auto cacheBefore = listAll (presets().imageCacheFolder);

    // Past the limit either way the user learns that the picture is too large, and what size would do; at the limit
    // it is decoded, and this one then found to hold no such picture.
    struct Claim
    {
        int width, height;
        GxPopupType popup;
    };
    // The limit holds for each side and not for the area: 8193x16 has few pixels but is refused,
    // while 8192x8192 passes the size check and fails later in decoding, which gives the other
    // popup.
    const Claim claims[] = {
        { 60000, 60000, GxPopupType::ImageTooLarge },
        { 8193, 16, GxPopupType::ImageTooLarge },
        { 16, 8193, GxPopupType::ImageTooLarge },
        { 8192, 8192, GxPopupType::ImageLoadFailed },
    };

    for (const auto kind : { GxPictureKind::jpeg, GxPictureKind::gif, GxPictureKind::png })
        for (const auto& claim : claims)
        {
            SCOPED_TRACE (juce::String (gxPictureKindName (kind)) + " " + juce::String (claim.width) + "x"
                          + juce::String (claim.height));
            const auto bomb = gxImageClaiming (kind, claim.width, claim.height);
            const auto file = outside / "Cover.img";
            ASSERT_TRUE (file.replaceWithData (bomb.getData(), bomb.getSize()));
            auto& popups = manager().getPopupController();
            const auto popupsBefore = popups.getNumPopups();

            presets().setPackImage (0, file, {}, &presets().packs[0]->image);
            ASSERT_TRUE (gxPumpUntil ([&] { return popups.getNumPopups() > popupsBefore; }));

            // The count was taken just before the request, so the last popup in the list belongs
            // to this round.
            const auto* popup = popups.getPopup (popups.getNumPopups() - 1);
            EXPECT_EQ (popup->getType(), claim.popup);
            if (claim.popup == GxPopupType::ImageTooLarge)
            {
                EXPECT_EQ (popup->getMessageText(),
                           "The image file is too large.\r\n\r\nPictures up to 8192 x 8192 pixels can be used.");
            }
            EXPECT_EQ (presets().packs[0]->image.first, "");
            EXPECT_EQ (listAll (presets().imageCacheFolder), cacheBefore);
        }

    // The same pictures at their true size are taken.
    for (const auto kind : { GxPictureKind::jpeg, GxPictureKind::gif, GxPictureKind::png })
    {
        SCOPED_TRACE ((int) kind);
        const auto picture = gxImageClaiming (kind, 16, 16);
        const auto file = outside / "Cover.img";
        ASSERT_TRUE (file.replaceWithData (picture.getData(), picture.getSize()));
        // The picture of the previous format would still be valid and would end the wait below
        // before this round's request had delivered anything.
        presets().packs[0]->image = {};

        presets().setPackImage (0, file, {}, &presets().packs[0]->image);
        ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs[0]->image.second.isValid(); }));
        // Small pictures are enlarged as well, so 16x16 ends as 200x200.
        EXPECT_EQ (presets().packs[0]->image.second.getBounds(), juce::Rectangle<int> (200, 200));
    }
}

TEST_F (GxPackImageTest, ClearingAnImageTellsAtOnceAndWritesTheIndexOnlyForAPack)
{
    ImageRecorder images;
    presets().addListener (&images);
    presets().packs[0]->image = { "Old", juce::Image (juce::Image::RGB, 2, 2, true) };
    presets().saveContent();
    gxUpdateOnceWritten (presets());
    // Set once more after the update, so that the clearing below starts from a known name and a
    // valid picture, whatever reading the index gave back.
    presets().packs[0]->image = { "Old", juce::Image (juce::Image::RGB, 2, 2, true) };

    // An empty file means clear. That happens within the call, so the listener and the pack are
    // checked without pumping first.
    presets().setPackImage (0, {}, {}, nullptr);
    EXPECT_EQ (images.indices, (std::vector<int> { 0 }));
    EXPECT_EQ (presets().packs[0]->image.first, "");
    gxUpdateOnceWritten (presets());
    EXPECT_EQ (presets().packs[0]->image.first, "");

    // The index does not name the picture of a pack still being created, so clearing one must
    // leave the file alone. An unchanged modification time after the update shows that nothing was
    // written.
    const auto indexBefore = presets().libraryFile.getLastModificationTime();
    GxPresetManager::PackImage pending { "Pending", juce::Image (juce::Image::RGB, 2, 2, true) };
    presets().setPackImage (-1, {}, {}, &pending);
    EXPECT_EQ (images.indices, (std::vector<int> { 0, -1 }));
    EXPECT_EQ (pending.first, "");
    EXPECT_FALSE (pending.second.isValid());
    gxUpdateOnceWritten (presets());
    EXPECT_EQ (presets().libraryFile.getLastModificationTime(), indexBefore);

    presets().removeListener (&images);
}

TEST_F (GxPackImageTest, OnlyTheLatestRequestForATargetThatStillExistsIsDelivered)
{
    ImageRecorder images;
    presets().addListener (&images);
    const auto first = writeImageFile (outside / "First.png", 10, 10);
    const auto second = writeImageFile (outside / "Second.png", 10, 10);

    // Two requests for one pack: the later wins, whichever job ends last.
    presets().setPackImage (0, first, {}, nullptr);
    presets().setPackImage (0, second, {}, nullptr);
    // A pack removed while its image is made, and a pending pack discarded, take nothing.
    presets().setPackImage (1, first, {}, nullptr);
    // The request for this pack was started just before, so its result can arrive when the pack
    // has left the list. It must then be dropped and not land on another pack.
    presets().removePack (1, false);
    GxPresetManager::PackImage pending;
    presets().setPackImage (-1, first, {}, &pending);
    // The job was given the address of a local variable. Forgetting the target breaks that tie, so
    // a result that arrives later is not written through the pointer.
    presets().forgetPackImageTarget (&pending);

    ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs[0]->image.first == "Second"; }));
    // Every request's job has ended and what it posted has arrived, however slowly the losers ran.
    ASSERT_TRUE (
        gxPumpUntil ([&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("create-pack-image"); }));
    gxPumpPosted();

    EXPECT_EQ (presets().packs[0]->image.first, "Second");
    EXPECT_EQ (pending.first, "");
    // One call in all: none for the request that was overtaken, none for the removed pack and none
    // with -1 for the discarded one.
    EXPECT_EQ (images.indices, (std::vector<int> { 0 }));
    // The pictures stored for requests that lost show nowhere and are not kept.
    EXPECT_TRUE (
        gxPumpUntil ([&] { return listAll (presets().imageCacheFolder) == std::set<juce::String> { "Second.png" }; }));
    presets().removeListener (&images);
}

TEST_F (GxPackImageTest, APictureNoPackShowsAnyMoreLeavesTheCache)
{
    enum class Then
    {
        replace,
        clear
    };
    struct Case
    {
        const char* name;
        bool pending;     // the picture of a pack still being created
        bool shared;      // the other pack shows the same picture
        bool indexBroken; // the index that would no longer name it cannot be written
        Then then;
        bool oldKept;
    };
    // In the last column the old file stays just where the other pack shows it too. A pack still
    // being created and an index that cannot be written make no difference to that.
    const Case cases[] = {
        { "replaced", false, false, false, Then::replace, false },
        { "cleared", false, false, false, Then::clear, false },
        { "pending replaced", true, false, false, Then::replace, false },
        { "pending cleared", true, false, false, Then::clear, false },
        { "replaced, shown by another pack", false, true, false, Then::replace, true },
        { "cleared, shown by another pack", false, true, false, Then::clear, true },
        // The index cannot be folded, but the journal holds the change, which every read shows.
        { "replaced, index not written", false, false, true, Then::replace, false },
        { "cleared, index not written", false, false, true, Then::clear, false },
    };

    const auto cache = presets().imageCacheFolder;
    const auto index = presets().libraryFile;
    // The index is broken by putting a folder in its place, so mending it means removing that
    // folder. An index that is a plain file is left as it is.
    const auto mendIndex = [&]
    {
        if (index.isDirectory())
            index.deleteRecursively();
    };
    const juce::ScopeGuard mendAtTheEnd { mendIndex };
    const auto good = writeImageFile (outside / "good.png", 20, 20);
    const auto better = writeImageFile (outside / "better.png", 30, 30);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mendIndex();
        // The packs let go of their pictures and the index is saved before the cache is emptied.
        // With no good.png left over, the next copy gets the plain name "good" and not "good(2)",
        // which the waits below compare with.
        for (auto& pack : presets().packs)
            pack->image = {};
        presets().saveContent();
        for (const auto& file : cache.findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (file.deleteFile());
        GxPresetManager::PackImage pending;
        // A pack still being created is addressed by -1 and the pointer together; for a pack in
        // the list the pointer leads to that pack's own image.
        auto* target = c.pending ? &pending : &presets().packs[0]->image;
        const juce::int16 packIndex = c.pending ? -1 : 0;

        presets().setPackImage (packIndex, good, {}, target);
        ASSERT_TRUE (gxPumpUntil ([&] { return target->first == "good"; }));
        // Sharing is a plain copy of name and picture, so both packs name the same file in the
        // cache.
        if (c.shared)
            presets().packs[1]->image = *target;
        presets().saveContent();
        if (c.indexBroken)
        {
            // Once the index naming the picture is written: a write still under way would put the file back.
            ASSERT_TRUE (
                gxPumpUntil ([&] { return manager().threadPool->getNumJobs() == 0 && ! presets().isWritingIndex(); }));
            ASSERT_TRUE (index.deleteFile() && index.createDirectory());
        }

        if (c.then == Then::replace)
        {
            presets().setPackImage (packIndex, better, {}, target);
            ASSERT_TRUE (gxPumpUntil ([&] { return target->first == "better"; }));
            EXPECT_TRUE (cache.getChildFile ("better.png").existsAsFile());
        }
        else
        {
            presets().setPackImage (packIndex, {}, {}, target);
            EXPECT_EQ (target->first, "");
        }
        // The old file is looked at once the index is no longer being written and posted calls
        // have run, so that a removal which comes late is not missed.
        EXPECT_TRUE (gxPumpUntil ([this] { return ! presets().isWritingIndex(); }));
        gxPumpPosted();

        EXPECT_EQ (cache.getChildFile ("good.png").existsAsFile(), c.oldKept);
        // The variable ends with this round, so nothing may keep its address. The call is also
        // made in rounds where it was never a target.
        presets().forgetPackImageTarget (&pending);
    }

    // Only the index's own failure was reported: a folder in its place cannot be read and set aside. Its checkpoints
    // fail, but the journal holds every change: nothing is told as not saved.
    mendIndex();
    for (const auto type : popupTypes())
        EXPECT_EQ (type, GxPopupType::IndexUnreadable) << (int) type;
}

TEST_F (GxPackImageTest, ARemovedPackTakesItsPictureAlongUnlessAnotherPackShowsIt)
{
    for (const bool shared : { false, true })
    {
        SCOPED_TRACE (shared ? "shown by another pack" : "its own");
        const auto index = addPack ("Gone", {});
        auto& gone = *presets().packs[(size_t) index];
        presets().setPackImage (index, writeImageFile (outside / "cover.png", 20, 20), {}, nullptr);
        ASSERT_TRUE (gxPumpUntil ([&] { return gone.image.first.isNotEmpty(); }));
        // The path is worked out before the pack is removed, because the name is read through a
        // reference into that pack.
        const auto picture = presets().imageCacheFolder.getChildFile (gone.image.first + ".png");
        ASSERT_TRUE (picture.existsAsFile());
        if (shared)
            presets().packs[0]->image = gone.image;

        presets().removePack (index, false);
        EXPECT_TRUE (gxPumpUntil ([this] { return ! presets().isWritingIndex(); }));
        gxPumpPosted();

        // In the first round no other pack names the picture and its file must go; in the second,
        // Drums has a copy of the name and the file must stay.
        EXPECT_EQ (picture.existsAsFile(), shared);
        presets().packs[0]->image = {};
        (void) picture.deleteFile();
    }
}

TEST_F (GxPackImageTest, APictureNameThatLeadsOutOfTheCacheDeletesNothing)
{
    // An index edited by hand can name anything; clearing such a picture only forgets the name.
    const auto victim = presets().imageCacheFolder.getSiblingFile ("precious.png");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    // With ".png" added, this name leads from the cache folder up one level to precious.png beside
    // it, which is the file written above.
    presets().packs[0]->image = { "../precious", {} };
    presets().saveContent();

    presets().setPackImage (0, {}, {}, nullptr);
    gxPumpPosted();

    EXPECT_EQ (presets().packs[0]->image.first, "");
    EXPECT_TRUE (victim.existsAsFile());
}
