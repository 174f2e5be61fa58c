/*
 * Checks how files and folders are owned through locks, how abandoned ones are removed, and how a
 * recorded identity decides whether a file is still the one that was placed. An owner holds its
 * lock until it is released or destroyed, and a removal answers removed, kept or absent. Child
 * processes stand in for foreign owners, while hooks refuse locks, shift ages and run code at
 * chosen moments inside a removal. These hooks outlast a single call, so tests put them back, by a
 * scope guard where an early return could skip it.
 */
#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Sets the time to the nanosecond, so that a test can place two files at a known distance in time.
void setModified (const juce::File& file, juce::int64 seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time.
    const struct timespec times[2] = { { (time_t) seconds, nanoseconds }, { (time_t) seconds, nanoseconds } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// Looks at a link itself and not at its target. A file that cannot be read gives 0, so two missing
// files would compare equal.
ino_t inodeOf (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

/** A process that holds a file's lock the way an owner does, until it is killed: through flock(1), optionally inside
    a process-id namespace of its own. */
class GxLockHolder final
{
public:
    // Returns once the lock is held or after 30 seconds without it, so a caller must check
    // isHolding first.
    GxLockHolder (const juce::File& file, bool inOwnNamespace)
    {
        // Made by the command that flock starts after it has the lock, so the existence of this
        // file proves that the lock is held.
        const auto ready = file.getSiblingFile (file.getFileName() + ".ready");
        juce::StringArray command;
        // A new process-id namespace takes in children and not the caller, hence the fork. With
        // kill-child the process inside goes when unshare is killed.
        if (inOwnNamespace)
            command.addArray ({ "unshare", "--pid", "--fork", "--kill-child" });
        // The first word after the script becomes its $0, here the path of the ready file. The
        // exec puts sleep in the shell's place, and the lock's descriptor, inherited from flock,
        // stays open in it.
        command.addArray ({ "flock", "--exclusive", "--nonblock", file.getFullPathName(), "sh", "-c",
                            "touch \"$0\"; exec sleep 600", ready.getFullPathName() });

        process = ::fork();
        if (process == 0)
        {
            // Owns the characters that the argument pointers refer to. It is filled completely
            // before a pointer is taken, since growing would move the strings.
            std::vector<std::string> words;
            for (const auto& word : command)
                words.push_back (word.toStdString());
            std::vector<char*> arguments;
            for (auto& word : words)
                arguments.push_back (word.data());
            // execvp finds the end of the arguments by this null.
            arguments.push_back (nullptr);
            ::setpgid (0, 0);
            ::execvp (arguments[0], arguments.data());
            ::_exit (127);
        }

        isHolding = gxPumpUntil ([&ready] { return ready.existsAsFile(); }, 30000);
    }

    ~GxLockHolder() { stop(); }

    // Runs from the tests and again from the destructor, so a second call must do nothing.
    void stop()
    {
        // With process at -1, after a stop or a failed fork, the kills below would signal process
        // 1 and then every process this user may signal.
        if (process <= 0)
            return;
        ::kill (-process, SIGKILL);
        ::kill (process, SIGKILL);
        ::waitpid (process, nullptr, 0);
        // Once waited for, the id may be given to another process and must not be signalled again.
        process = -1;
    }

    bool isHolding = false;

private:
    pid_t process = -1;
};

// Tries the command itself, since a kernel or a container may forbid new namespaces even where the
// tool is installed.
bool canUseOwnNamespace()
{
    return std::system ("unshare --pid --fork true >/dev/null 2>&1") == 0;
}
} // namespace

TEST (GxOwnedFile, TagsAreLongRandomAndNeverRepeat)
{
    std::set<juce::String> tags;
    for (int i = 0; i < 1000; ++i)
    {
        const auto tag = GxOwnedFile::uniqueTag();
        ASSERT_EQ (tag.length(), 32);
        ASSERT_TRUE (tag.containsOnly ("0123456789abcdef")) << tag;
        tags.insert (tag);
    }
    // The set drops repeats, so a size of 1000 means that no two tags were equal.
    EXPECT_EQ (tags.size(), 1000u);
}

TEST (GxOwnedFile, AnOwnerIsAliveExactlyWhileItHoldsItsLock)
{
    GxTempFolder folder;
    const auto file = folder / "a.gxtmp";
    const auto place = folder / "staging";

    {
        // The two owners end in different ways: the file's by release while the object lives on,
        // the folder's by its destructor at the closing brace.
        auto owned = GxOwnedFile::createFile (file);
        auto ownedFolder = GxOwnedFile::createFolder (place);
        ASSERT_TRUE (owned.isHeld());
        ASSERT_TRUE (ownedFolder.isHeld());

        // Another owner in this very process (a second plug-in in one host) sees it held.
        EXPECT_TRUE (GxOwnedFile::isOwnedNow (file));
        EXPECT_TRUE (GxOwnedFile::isOwnedNow (place));

        // Never opened over something there.
        EXPECT_FALSE (GxOwnedFile::createFile (file).isHeld());
        // Creating refuses a path that exists, so an owner cannot take over what another one made.
        EXPECT_FALSE (GxOwnedFile::createFolder (place).isHeld());

        // Checking twice at once does not make either checker think it owned.
        EXPECT_TRUE (GxOwnedFile::isOwnedNow (file));
        owned.release();
        // The checks made before this have left no lock of their own behind, or the file would
        // still look owned.
        EXPECT_FALSE (GxOwnedFile::isOwnedNow (file));
    }

    EXPECT_FALSE (GxOwnedFile::isOwnedNow (place));
    // Giving up ownership deletes nothing: the folder stays until someone removes it.
    EXPECT_TRUE (place.isDirectory());
    EXPECT_FALSE (GxOwnedFile::isOwnedNow (folder / "missing"));
}

TEST (GxOwnedFile, AnotherProcessIsAliveWhileItHoldsTheLockInAnyNamespace)
{
    GxTempFolder folder;
    const auto file = folder / "kept.gxx";
    // Made as a plain file, to show that the lock alone makes an owner, whoever created the file.
    ASSERT_TRUE (file.replaceWithText ("x"));

    for (const auto inOwnNamespace : { false, true })
    {
        // Leaves out the namespace case alone. The removal after the loop is still checked.
        if (inOwnNamespace && ! canUseOwnNamespace())
        {
            std::cout << "[ SKIPPED  ] no process-id namespaces here (unshare --pid failed)\n";
            continue;
        }

        GxLockHolder holder (file, inOwnNamespace);
        ASSERT_TRUE (holder.isHolding);
        EXPECT_TRUE (GxOwnedFile::isOwnedNow (file));
        EXPECT_EQ (GxOwnedFile::removeAbandoned (file), GxOwnedFile::Removal::kept);
        EXPECT_TRUE (file.existsAsFile());

        // The lock goes with the last process holding it, which a kill ends a moment later.
        holder.stop();
        // Polled, because flock and the processes it started each hold the descriptor and may end
        // at slightly different times.
        EXPECT_TRUE (gxPumpUntil ([&file] { return ! GxOwnedFile::isOwnedNow (file); }, 30000));
        (folder / "kept.gxx.ready").deleteFile();
    }

    // The same call that kept the file now removes it, since nobody holds the lock.
    EXPECT_EQ (GxOwnedFile::removeAbandoned (file), GxOwnedFile::Removal::removed);
    EXPECT_FALSE (file.exists());
}

// A network home whose lock service does not answer, or a file system without locks: what is made is used all the
// same, and a clean-up, which cannot tell whether its maker is at work, keeps it while it is young.
TEST (GxOwnedFile, WhereLocksAreRefusedWhatIsMadeIsUsedAndKeptWhileYoung)
{
    // A failed ASSERT returns from the test at once, and this guard still puts both hooks back, so
    // later tests get real locks and ages.
    const juce::ScopeGuard restore { []
                                     {
                                         GxOwnedFile::refuseLocksForTesting (0);
                                         GxOwnedFile::ageFilesForTesting (0);
                                     } };

    // The error codes say in turn that no locks are available, that the operation is not
    // supported, and that it is not implemented.
    for (const auto refusal : { ENOLCK, EOPNOTSUPP, ENOSYS })
    {
        SCOPED_TRACE (std::strerror (refusal));
        GxTempFolder folder;
        const auto file = folder / (".a." + GxOwnedFile::uniqueTag() + ".gxtmp");
        const auto staging = folder / ".staging";
        const auto placed = folder / "placed.gxp";
        // Placed, and its identity taken, before locks are refused, so that a removal by identity
        // meets the same rule as the clean-up.
        ASSERT_TRUE (placed.replaceWithText ("placed"));
        const auto placedIdentity = GxFileIdentity::of (placed);
        GxOwnedFile::refuseLocksForTesting (refusal);
        // The last round left the age beyond the young limit, so it starts from zero again.
        GxOwnedFile::ageFilesForTesting (0);

        {
            auto owned = GxOwnedFile::createFile (file);
            auto ownedFolder = GxOwnedFile::createFolder (staging);
            ASSERT_TRUE (owned.isHeld());
            ASSERT_TRUE (ownedFolder.isHeld());
            // Held and locked are two things: the owner has its file open and can write to it even
            // though no lock could be taken.
            EXPECT_FALSE (owned.isLocked());
            EXPECT_FALSE (ownedFolder.isLocked());
            EXPECT_EQ (::write (owned.getDescriptor(), "half", 4), 4);
            ASSERT_TRUE (staging.getChildFile ("a.gxp").replaceWithText ("a"));
            // A lock that cannot be tested counts as owned, the answer that keeps the file.
            EXPECT_TRUE (GxOwnedFile::isOwnedNow (file));
        }

        // Its maker gone or not, nothing tells: a day's youth keeps it.
        for (const auto age : { juce::int64 (0), GxOwnedFile::youngSeconds - 60 })
        {
            // Tries an age of nothing and one a minute short of the limit. The removal further
            // down is asked a minute past it.
            GxOwnedFile::ageFilesForTesting (age);
            EXPECT_EQ (GxOwnedFile::removeAbandoned (file), GxOwnedFile::Removal::kept);
            EXPECT_EQ (GxOwnedFile::removeAbandoned (staging), GxOwnedFile::Removal::kept);
            // A matching identity is not enough here: the file is still the one placed, yet
            // without a lock it is kept while young.
            EXPECT_EQ (GxOwnedFile::removeIfStill (placed, *placedIdentity), GxOwnedFile::Removal::kept);
        }
        EXPECT_EQ (file.loadFileAsString(), "half");
        EXPECT_TRUE (staging.getChildFile ("a.gxp").existsAsFile());
        EXPECT_EQ (placed.loadFileAsString(), "placed");

        GxOwnedFile::ageFilesForTesting (GxOwnedFile::youngSeconds + 60);
        EXPECT_EQ (GxOwnedFile::removeAbandoned (file), GxOwnedFile::Removal::removed);
        EXPECT_EQ (GxOwnedFile::removeAbandoned (staging), GxOwnedFile::Removal::removed);
        EXPECT_EQ (GxOwnedFile::removeIfStill (placed, *placedIdentity), GxOwnedFile::Removal::removed);
        // The count includes hidden files, so nothing moved aside during a removal may be left
        // behind.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// Where locks are refused the one proof left is the maker's own: the very file it holds open goes, and whatever
// stands at the path in its place, or comes there while it is moved aside, stays.
TEST (GxOwnedFile, WhatItsMakerStillHoldsOpenGoesAndNothingElse)
{
    // What happens to the path between the making of the file and its removal, or in the middle of
    // that removal.
    enum class Meanwhile
    {
        nothing,
        savedOver,
        savedDuringTheMove,
        removed
    };
    // The text "(none)" stands for an empty path, so one comparison covers both a missing file and
    // its content.
    struct Case
    {
        Meanwhile meanwhile;
        GxOwnedFile::Removal removal;
        juce::String leftAtPath;
    };
    const Case cases[] = { { Meanwhile::nothing, GxOwnedFile::Removal::removed, "(none)" },
                           { Meanwhile::savedOver, GxOwnedFile::Removal::kept, "theirs" },
                           { Meanwhile::savedDuringTheMove, GxOwnedFile::Removal::removed, "theirs" },
                           { Meanwhile::removed, GxOwnedFile::Removal::absent, "(none)" } };

    const juce::ScopeGuard restore { []
                                     {
                                         GxOwnedFile::refuseLocksForTesting (0);
                                         GxOwnedFile::setAfterMoveAsideForTesting (nullptr);
                                     } };
    GxOwnedFile::refuseLocksForTesting (ENOLCK);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.meanwhile);
        GxTempFolder folder;
        const auto file = folder / ".journal.gxx";
        const auto owned = GxOwnedFile::createFile (file);
        ASSERT_TRUE (owned.isHeld());
        // The save puts another file at the path, while the owner's descriptor still refers to the
        // one it made. The removal can tell the two apart by that.
        const auto saveTheirs = [&file] { ASSERT_TRUE (file.replaceWithText ("theirs")); };

        if (c.meanwhile == Meanwhile::savedOver)
            saveTheirs();
        if (c.meanwhile == Meanwhile::removed)
        {
            // The descriptor stays open after the name is gone, so the removal meets an empty path
            // and answers absent, not removed.
            ASSERT_TRUE (file.deleteFile());
        }
        // Runs once the owner's file has left the path, so a save made here finds the name free.
        // It must survive although the removal succeeds.
        GxOwnedFile::setAfterMoveAsideForTesting (
            [&] (const juce::File&)
            {
                if (c.meanwhile == Meanwhile::savedDuringTheMove)
                    saveTheirs();
            });

        EXPECT_EQ (GxOwnedFile::removeHeld (file, owned.getDescriptor()), c.removal);
        EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : "(none)", c.leftAtPath);
        // One file may remain where a save landed and none elsewhere, so a copy left aside under
        // another name would fail here.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   c.leftAtPath == "(none)" ? 0 : 1);
    }
}

TEST (GxOwnedFile, AProcessMayBeRunningOnlyWhileOneOfItsIdExists)
{
    struct Case
    {
        juce::int64 processId;
        bool mayBeRunning;
    };
    // 999999999 lies beyond the ids Linux gives out. Zero and negative numbers address groups of
    // processes in kill, so they must not pass for a running process. 1 << 40 does not fit a
    // 32-bit id: cut to its low 32 bits it would become 0.
    const Case cases[] = { { (juce::int64)::getpid(), true },
                           { (juce::int64)::getppid(), true },
                           { 1, true },
                           { 999999999, false },
                           { 0, false },
                           { -1, false },
                           { juce::int64 (1) << 40, false } };
    for (const auto& c : cases)
        EXPECT_EQ (GxOwnedFile::mayBeRunning (c.processId), c.mayBeRunning) << c.processId;

    // One that has ended and been reaped is gone.
    const auto child = ::fork();
    // Leaves at once, without running the exit handlers and flushing the buffers that the child
    // copied from the test program.
    if (child == 0)
        ::_exit (0);
    ASSERT_GT (child, 0);
    // Until it is waited for, an ended child keeps its id as a zombie, so this must come before
    // the check.
    ASSERT_EQ (::waitpid (child, nullptr, 0), child);
    EXPECT_FALSE (GxOwnedFile::mayBeRunning (child));
}

TEST (GxOwnedFile, AbandonedFoldersGoWhole)
{
    GxTempFolder folder;
    const auto staging = folder / ".staging";
    {
        auto owned = GxOwnedFile::createFolder (staging);
        ASSERT_TRUE (staging.getChildFile ("a.gxp").replaceWithText ("a"));
        ASSERT_TRUE (staging.getChildFile ("sub").createDirectory().wasOk());
        // The folder's owner is still in scope, so even a removal asked for by the same process
        // keeps it.
        EXPECT_EQ (GxOwnedFile::removeAbandoned (staging), GxOwnedFile::Removal::kept);
    }

    // The folder goes together with the file and the subfolder in it.
    EXPECT_EQ (GxOwnedFile::removeAbandoned (staging), GxOwnedFile::Removal::removed);
    EXPECT_FALSE (staging.exists());
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               0);
    // Asking again is no failure: a path with nothing there has an answer of its own.
    EXPECT_EQ (GxOwnedFile::removeAbandoned (staging), GxOwnedFile::Removal::absent);
}

TEST (GxFileIdentity, SurvivesARenumberingAndTellsChangedBytes)
{
    GxTempFolder folder;
    const auto placed = folder / "kick.wav";
    ASSERT_TRUE (placed.replaceWithText ("RIFF-one"));
    setModified (placed, 1700000000, 123456789);
    const auto recorded = GxFileIdentity::of (placed);
    ASSERT_TRUE (recorded.has_value());

    // A remount numbers the very same file anew, and FAT gives its time back to two seconds.
    const auto copy = folder / "copy.wav";
    ASSERT_TRUE (placed.copyFileTo (copy));
    // The copy is 0.876543211 seconds later than the recorded time, which is within the two
    // seconds allowed.
    setModified (copy, 1700000001, 0);
    // Makes sure that the copy really has another number, or the match below would prove nothing
    // about renumbering.
    ASSERT_NE (inodeOf (copy), inodeOf (placed));
    ASSERT_TRUE (GxFileIdentity::of (copy).has_value());
    EXPECT_TRUE (GxFileIdentity::of (copy)->matches (*recorded));

    struct Case
    {
        const char* what;
        const char* text;
        juce::int64 seconds;
    };
    // The first text has the same 8 characters in length and the same time, so the content has to
    // tell it apart. The last keeps the bytes and is 100 seconds later, far beyond the two seconds
    // allowed.
    const Case others[] = { { "same size, other bytes", "RIFF-two", 1700000000 },
                            { "other size", "RIFF-three", 1700000000 },
                            { "same bytes, saved later", "RIFF-one", 1700000100 } };
    for (const auto& other : others)
    {
        const auto file = folder / "other.wav";
        ASSERT_TRUE (file.replaceWithText (other.text));
        setModified (file, other.seconds, 123456789);
        EXPECT_FALSE (GxFileIdentity::of (file)->matches (*recorded)) << other.what;
    }

    // A folder has an identity of its own, but it does not match that of a file.
    EXPECT_FALSE (GxFileIdentity::of (folder.getFile())->matches (*recorded));
    EXPECT_FALSE (GxFileIdentity::of (folder / "missing").has_value());
    ASSERT_TRUE ((folder / "link").getFullPathName().isNotEmpty());
    ASSERT_EQ (::symlink (placed.getFullPathName().toRawUTF8(), (folder / "link").getFullPathName().toRawUTF8()), 0);
    // A link gets no identity even though it points to a regular file, so it cannot pass for its
    // target.
    EXPECT_FALSE (GxFileIdentity::of (folder / "link").has_value());
}

TEST (GxFileIdentity, RecordsReadBackAndHostileOnesAreRefused)
{
    GxFileIdentity identity;
    identity.size = 123;
    identity.modifiedNs = 1700000000123456789;
    // The top bit is set, so a hash read back as a signed number would overflow.
    identity.contentHash = 0xfedcba9876543210ull;
    const auto back = GxFileIdentity::fromString (identity.toString());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->size, 123);
    EXPECT_EQ (back->modifiedNs, identity.modifiedNs);
    EXPECT_EQ (back->contentHash, identity.contentHash);
    EXPECT_EQ (GxFileIdentity::fromString ("d")->kind, GxFileIdentity::Kind::folder);

    // These cover missing and extra fields, an unknown kind, a negative size, letters in place of
    // a number, an empty hash, a size beyond 64 bits and a hash that is too long. Each must give
    // no value, not a half-filled identity.
    for (const auto* hostile : { "", "f", "f:1:2", "f:1:2:3:4", "x:1:2:3", "f:-1:2:3", "f:a:2:3", "f:1:2:xyz",
                                 "f:1:2:", "f:99999999999999999999999:2:3", "f:1:2:11111111111111111" })
        EXPECT_FALSE (GxFileIdentity::fromString (hostile).has_value()) << hostile;
}

TEST (GxOwnedFile, RemovalTakesOnlyWhatItWasAskedForEvenWhenASaveLandsMeanwhile)
{
    GxTempFolder folder;
    const auto place = folder / "House.gxp";

    // The moments run in the order of a removal: before it starts, before the content is hashed,
    // and after the file has been moved aside.
    enum class Save
    {
        never,
        beforeRemoval,
        whileRead,
        whileAside
    };
    // A null text means that nothing is left in that place. The flag isMoved tells whether the
    // removal got as far as moving a file aside, which it should not when the path already holds
    // something else.
    struct Case
    {
        const char* what;
        std::vector<Save> saves;
        GxOwnedFile::Removal expected;
        const char* leftAtPlace;
        bool isMoved;
        const char* leftHidden;
    };
    // In the last case the file is replaced while the old one is read, so "saved while read" is
    // what gets moved aside. It is not the file asked for and should go back, but "saved" has
    // taken the name by then, so it stays hidden. In the case before, the name is still free and
    // it returns.
    const Case cases[] = {
        { "ours, untouched", {}, GxOwnedFile::Removal::removed, nullptr, true, nullptr },
        { "saved over before the removal",
          { Save::beforeRemoval },
          GxOwnedFile::Removal::kept,
          "saved",
          false,
          nullptr },
        { "a save lands while ours is moved aside",
          { Save::whileAside },
          GxOwnedFile::Removal::removed,
          "saved",
          true,
          nullptr },
        { "saved over once ours was read",
          { Save::whileRead },
          GxOwnedFile::Removal::kept,
          "saved while read",
          true,
          nullptr },
        { "saved over once ours was read, and again while aside",
          { Save::whileRead, Save::whileAside },
          GxOwnedFile::Removal::kept,
          "saved",
          true,
          "saved while read" },
    };

    // Drives without a no-replace rename (and without links) take the same care.
    for (const bool withoutNoReplaceRename : { false, true })
    {
        GxSafeFile::pretendNoReplaceRenameMissingForTesting (withoutNoReplaceRename);
        // Declared inside the loop, so the setting ends with its round, even when an ASSERT leaves
        // the test.
        const juce::ScopeGuard renameAgain { [] { GxSafeFile::pretendNoReplaceRenameMissingForTesting (false); } };
        SCOPED_TRACE (withoutNoReplaceRename ? "without a no-replace rename" : "with a no-replace rename");

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto saves = [&c] (Save when)
            { return std::find (c.saves.begin(), c.saves.end(), when) != c.saves.end(); };
            ASSERT_TRUE (place.replaceWithText ("placed"));
            // Taken before any save of the case, so it describes the file with the text "placed".
            const auto identity = GxFileIdentity::of (place);
            ASSERT_TRUE (identity.has_value());
            if (saves (Save::beforeRemoval))
            {
                ASSERT_TRUE (place.replaceWithText ("saved"));
            }

            // A save replaces the file by a rename: the removal reads through its own descriptor all the same.
            auto isRead = false;
            // This hook may run more than once in a removal. The exchange lets the save happen the
            // first time only, or a later hash would bring in another new file.
            GxFileIdentity::setBeforeHashForTesting (
                [&]
                {
                    if (saves (Save::whileRead) && ! std::exchange (isRead, true))
                    {
                        ASSERT_TRUE (place.replaceWithText ("saved while read"));
                    }
                });
            auto isMoved = false;
            GxOwnedFile::setAfterMoveAsideForTesting (
                [&] (const juce::File&)
                {
                    isMoved = true;
                    if (saves (Save::whileAside))
                    {
                        ASSERT_TRUE (place.replaceWithText ("saved"));
                    }
                });
            EXPECT_EQ (GxOwnedFile::removeIfStill (place, *identity), c.expected);
            // Both hooks refer to variables of this round, so they are cleared before those go out
            // of scope and before the restoring below.
            GxOwnedFile::setAfterMoveAsideForTesting (nullptr);
            GxFileIdentity::setBeforeHashForTesting (nullptr);

            EXPECT_EQ (isMoved, c.isMoved);
            if (c.leftAtPlace == nullptr)
            {
                EXPECT_FALSE (place.exists());
            }
            else
            {
                EXPECT_EQ (place.loadFileAsString(), c.leftAtPlace);
            }

            // Whatever could not go back is kept hidden, never deleted; a start puts it back when the name is free.
            place.deleteFile();
            // The answer is the number of files put back, which is 1 only where a save had taken
            // the name while the file was aside.
            EXPECT_EQ (GxOwnedFile::restoreInterruptedRemovals (folder.getFile()), c.leftHidden != nullptr ? 1 : 0);
            if (c.leftHidden != nullptr)
            {
                EXPECT_EQ (place.loadFileAsString(), c.leftHidden);
            }
            // A restored file would otherwise still stand at the path after the last case, where
            // the final check expects nothing.
            place.deleteFile();
        }
    }

    // Even an empty identity gets the answer absent here, since there is nothing at the path to
    // compare with it.
    EXPECT_EQ (GxOwnedFile::removeIfStill (place, GxFileIdentity {}), GxOwnedFile::Removal::absent);
}

// Another copy that starts while a removal has the file aside finds the path empty and drops the file from its
// index: so the whole file is read where it stands, and the moment aside is only a rename and a look.
TEST (GxOwnedFile, ARemovalReadsTheWholeFileBeforeItEmptiesThePath)
{
    GxTempFolder folder;
    const auto place = folder / "loop.wav";
    // Four characters repeated 1 << 18 times make 1,048,576 bytes, a file with some content to
    // read.
    ASSERT_TRUE (place.replaceWithText (juce::String::repeatedString ("RIFF", 1 << 18)));
    const auto identity = GxFileIdentity::of (place);
    ASSERT_TRUE (identity.has_value());

    std::vector<juce::String> steps;
    GxFileIdentity::setBeforeHashForTesting ([&steps] { steps.push_back ("whole file read"); });
    GxOwnedFile::setAfterMoveAsideForTesting (
        [&] (const juce::File& moved)
        {
            steps.push_back ("path empty");
            // At this moment the file exists under another name alone, which is the state that
            // another copy could meet.
            EXPECT_FALSE (place.exists());
            EXPECT_TRUE (moved.existsAsFile());
        });
    // Declared after the steps that the hooks write to, so it clears the hooks before that vector
    // is destroyed.
    const juce::ScopeGuard unhook { []
                                    {
                                        GxFileIdentity::setBeforeHashForTesting (nullptr);
                                        GxOwnedFile::setAfterMoveAsideForTesting (nullptr);
                                    } };

    EXPECT_EQ (GxOwnedFile::removeIfStill (place, *identity), GxOwnedFile::Removal::removed);
    // The whole list is compared, so a second hash made while the path is empty would add a step
    // and fail.
    EXPECT_EQ (steps, (std::vector<juce::String> { "whole file read", "path empty" }));
    EXPECT_FALSE (place.exists());
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (GxOwnedFile, AFolderMadeGoesOnlyWhenEmptyAgain)
{
    GxTempFolder folder;
    const auto made = folder / "Pack";
    ASSERT_TRUE (made.createDirectory().wasOk());
    // Taken while the folder is empty. The same identity has to serve after a file has come and
    // gone in it.
    const auto identity = GxFileIdentity::of (made);
    ASSERT_TRUE (made.getChildFile ("user.gxp").replaceWithText ("mine"));

    // Unlike the removal of an abandoned folder, which takes the content along, this one keeps a
    // folder that has something in it.
    EXPECT_EQ (GxOwnedFile::removeIfStill (made, *identity), GxOwnedFile::Removal::kept);
    EXPECT_TRUE (made.getChildFile ("user.gxp").existsAsFile());

    ASSERT_TRUE (made.getChildFile ("user.gxp").deleteFile());
    EXPECT_EQ (GxOwnedFile::removeIfStill (made, *identity), GxOwnedFile::Removal::removed);
    EXPECT_FALSE (made.exists());
}
