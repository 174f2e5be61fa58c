#include "library/packs/GxPlacement.h"

#include "core/GxOwnedFile.h"
#include "library/GxRemountSupport.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/fanotify.h>
#include <thread>
#include <unistd.h>

namespace
{
/** One file staged in "staging" and placed at "place/kick.wav", with its record in "staging/placing.gxx". */
struct PlacedOnce
{
    PlacedOnce()
    {
        EXPECT_TRUE (staged.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (staged.replaceWithText ("placed"));

        number = placement.add (staged, target, nullptr);
        EXPECT_TRUE (placement.begin());
        EXPECT_TRUE (placement.place (number));
    }

    GxTempFolder folder;
    const juce::File staged = folder / "staging/kick.wav";
    const juce::File target = folder / "place/kick.wav";
    const juce::File record = folder / "staging/placing.gxx";
    GxPlacement placement { record, "Pack" };
    int number = -1;
};

/** Holds the first open of a file (followed through renames) until allowed, by the kernel's file access
    notification, so that a test can act while another thread is inside a call that reads the file; isAvailable()
    is false where the process may not watch opens (it must run as root). */
class OpenPause final
{
public:
    explicit OpenPause (const juce::File& file)
        : watcher (::fanotify_init (FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC))
    {
        if (watcher >= 0
            && ::fanotify_mark (watcher, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.getFullPathName().toRawUTF8())
                   != 0)
        {
            ::close (watcher);
            watcher = -1;
        }
    }

    ~OpenPause()
    {
        allow();
        if (watcher >= 0)
            ::close (watcher);
    }

    bool isAvailable() const noexcept { return watcher >= 0; }

    /** True once the file is being opened, and held; false after a minute without. */
    bool waitForOpen()
    {
        pollfd ready { watcher, POLLIN, 0 };
        if (::poll (&ready, 1, 60000) != 1)
            return false;

        fanotify_event_metadata event {};
        if (::read (watcher, &event, sizeof (event)) < (ssize_t) sizeof (event) || event.fd < 0)
            return false;

        held = event.fd;
        return true;
    }

    /** Lets the open held go on, and every later open of the file unwatched. */
    void allow()
    {
        if (held < 0)
            return;

        // Unwatched first: the caller held may open the file again at once, and nobody would answer for that open.
        (void) ::fanotify_mark (watcher, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
        const fanotify_response response { held, FAN_ALLOW };
        (void) ::write (watcher, &response, sizeof (response));
        ::close (held);
        held = -1;
    }

private:
    int watcher = -1;
    int held = -1;
};

/** Saves as every writer of ours does: a new file renamed over the place. */
bool saveOver (const juce::File& place, const juce::String& text)
{
    const auto temporary = place.getSiblingFile (".saving");
    return temporary.replaceWithText (text) && temporary.moveFileTo (place);
}

void takeBack (PlacedOnce& p, bool atStart)
{
    if (atStart)
        GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return false; });
    else
        (void) p.placement.undo();
}
} // namespace

TEST (GxPlacement, OnlyTheFilePlacedIsTakenBackAtOnceOrAtTheNextStart)
{
    struct Case
    {
        const char* what;
        std::function<void (PlacedOnce&)> meanwhile;
        bool isTakenBack;
    };

    const Case cases[] = {
        { "the placed file", [] (PlacedOnce&) {}, true },
        { "a save over it", [] (PlacedOnce& p) { EXPECT_TRUE (p.target.replaceWithText ("the user's")); }, false },
        // The freed inode number may well go to the next file made.
        { "a file made at its place once it was deleted",
          [] (PlacedOnce& p)
          {
              EXPECT_TRUE (p.target.deleteFile());
              EXPECT_TRUE (p.target.replaceWithText ("another copy's file"));
          },
          false },
        { "a file changed in place", [] (PlacedOnce& p) { EXPECT_TRUE (p.target.appendText ("more")); }, false },
    };

    for (const auto atStart : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (atStart ? " at the next start" : " at once"));
            PlacedOnce p;
            c.meanwhile (p);
            const auto now = p.target.loadFileAsString();

            if (atStart)
            {
                GxPlacement::undoRecorded (p.record, [] (const juce::String& pack) { return pack != "Pack"; });
            }
            else
            {
                const auto kept = p.placement.undo();
                EXPECT_EQ (kept.contains (p.target), ! c.isTakenBack);
            }

            EXPECT_EQ (p.target.existsAsFile(), ! c.isTakenBack);
            if (! c.isTakenBack)
            {
                EXPECT_EQ (p.target.loadFileAsString(), now);
            }
        }
    }
}

TEST (GxPlacement, ARecordThatCannotProveWhatItPlacedDeletesNothing)
{
    PlacedOnce p;

    // A record of a pack the index holds, and one without identities, as an older version wrote them.
    GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return true; });
    EXPECT_TRUE (p.target.existsAsFile());

    juce::XmlElement old ("Placing");
    old.setAttribute ("pack", "Pack");
    old.createNewChildElement ("File")->setAttribute ("path", p.target.getFullPathName());
    ASSERT_TRUE (old.writeTo (p.record));
    GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return false; });
    EXPECT_TRUE (p.target.existsAsFile());
}

TEST (GxPlacement, WhatItPlacedIsKnownAfterARemountAtOnceAndAtTheNextStart)
{
    for (const auto isFat : { false, true })
    {
        for (const auto atStart : { false, true })
        {
            SCOPED_TRACE (juce::String (isFat ? "FAT" : "exFAT") + (atStart ? ", at the next start" : ", at once"));
            PlacedOnce p;
            gxRenumberAsARemountDoes (p.target, isFat);

            if (atStart)
                GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return false; });
            else
                EXPECT_TRUE (p.placement.undo().isEmpty());

            EXPECT_FALSE (p.target.exists());
        }
    }
}

// A stop in a move that had to claim its name by making it (on exFAT or FAT) leaves, at the place the record names,
// an empty or partly written file: the next start takes that back too, and nothing that is not such a file.
TEST (GxPlacement, AStartTakesBackWhatAMoveLeftHalfWayAndNothingElse)
{
    struct Case
    {
        const char* what;
        juce::String left;
        bool isOlderThanThePlacing;
        bool isTakenBack;
    };

    const Case cases[] = {
        { "an empty claim", {}, false, true },
        { "a claim holding the start of the bytes", "placed by", false, true },
        { "a claim holding all the bytes, with times of its own", "placed by the import", false, true },
        { "a file of other bytes", "the user's", false, false },
        { "an empty file older than the placing", {}, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto staged = folder / "staging/kick.wav";
        const auto target = folder / "place/kick.wav";
        const auto record = folder / "staging/placing.gxx";
        ASSERT_TRUE (staged.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (staged.replaceWithText ("placed by the import"));
        ASSERT_TRUE (staged.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));

        GxPlacement placement { record, "Pack" };
        placement.add (staged, target, nullptr);
        ASSERT_TRUE (placement.begin());

        ASSERT_TRUE (target.replaceWithText (c.left));
        if (c.isOlderThanThePlacing)
        {
            ASSERT_TRUE (target.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        }

        GxPlacement::undoRecorded (record, [] (const juce::String&) { return false; });

        EXPECT_EQ (target.exists(), ! c.isTakenBack);
        EXPECT_EQ (staged.loadFileAsString(), "placed by the import");
    }
}

// A user's save landing at a placed file's place while the file is being taken back is kept: landed once the file is
// under its private name (everywhere), and while the file is read to be known (where opens can be held).
TEST (GxPlacement, ASaveLandingWhileAPlacedFileIsMovedAsideIsKept)
{
    for (const auto atStart : { false, true })
    {
        SCOPED_TRACE (atStart ? "at the next start" : "at once");
        PlacedOnce p;
        GxOwnedFile::setAfterMoveAsideForTesting ([&p] (const juce::File&)
                                                  { EXPECT_TRUE (saveOver (p.target, "the user's save")); });
        takeBack (p, atStart);
        GxOwnedFile::setAfterMoveAsideForTesting (nullptr);

        EXPECT_EQ (p.target.loadFileAsString(), "the user's save");
        EXPECT_EQ (p.target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (GxPlacement, ASaveLandingWhileAPlacedFileIsReadToBeKnownIsKept)
{
    for (const auto atStart : { false, true })
    {
        SCOPED_TRACE (atStart ? "at the next start" : "at once");
        PlacedOnce p;
        OpenPause pause (p.target);
        if (! pause.isAvailable())
            GTEST_SKIP() << "this process may not watch opens (it must run as root)";

        std::thread takingBack ([&p, atStart] { takeBack (p, atStart); });

        const auto isHeld = pause.waitForOpen();
        EXPECT_TRUE (isHeld);
        if (isHeld)
        {
            EXPECT_TRUE (saveOver (p.target, "the user's save"));
        }
        pause.allow();
        takingBack.join();

        EXPECT_EQ (p.target.loadFileAsString(), "the user's save");
        EXPECT_EQ (p.target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A FAT drive may refuse the staged file's time and permissions: the file placed is still known as the one placed,
// and taken back, at once or at the next start.
TEST (GxPlacement, AFilePlacedOnADriveThatRefusesItsTimeIsStillTakenBack)
{
    for (const auto atStart : { false, true })
    {
        SCOPED_TRACE (atStart ? "at the next start" : "at once");
        GxTempFolder folder;
        const auto staged = folder / "staging/kick.wav";
        const auto target = folder / "place/kick.wav";
        ASSERT_TRUE (staged.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (staged.replaceWithText (juce::String::repeatedString ("kick", 1000)));
        // Staged long before the move, as the first samples of a large pack are.
        ASSERT_TRUE (staged.setLastModificationTime (juce::Time (2021, 3, 4, 5, 6, 7, 0)));

        GxPlacement placement (folder / "staging/placing.gxx", "Pack");
        const auto number = placement.add (staged, target, nullptr);
        ASSERT_TRUE (placement.begin());

        GxSafeFile::pretendNoReplaceRenameMissingForTesting (true);
        GxSafeFile::failClaimAttributesForTesting (ENOSYS, EPERM);
        const auto isPlaced = placement.place (number);
        GxSafeFile::failClaimAttributesForTesting (0, 0);
        GxSafeFile::pretendNoReplaceRenameMissingForTesting (false);
        ASSERT_TRUE (isPlaced);
        ASSERT_TRUE (target.existsAsFile());

        if (atStart)
            GxPlacement::undoRecorded (folder / "staging/placing.gxx", [] (const juce::String&) { return false; });
        else
            EXPECT_TRUE (placement.undo().isEmpty());

        EXPECT_FALSE (target.exists());
    }
}
