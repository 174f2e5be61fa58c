#include "core/GxFolderLock.h"

#include "core/GxOwnedFile.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
/** A folder another copy may hold the lock of, through an open of its own as another process's would be. */
class GxFolderLockTest : public ::testing::Test
{
protected:
    ~GxFolderLockTest() override
    {
        GxFolderLock::refuseLocksForTesting (0);
        if (otherCopy >= 0)
            ::close (otherCopy);
    }

    bool holdAsAnotherCopy()
    {
        otherCopy = ::open (folder.getFile().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return otherCopy >= 0 && ::flock (otherCopy, LOCK_EX) == 0;
    }

    GxTempFolder folder;
    int otherCopy = -1;
};
} // namespace

// A lock another copy holds keeps this one out; one the file system refuses lets it go ahead, told that nothing keeps
// the other copies out.
TEST_F (GxFolderLockTest, ARefusalIsToldApartFromAnotherHolder)
{
    struct Case
    {
        int refusal;
        bool isHeld, isRefused;
    };
    const Case cases[] = { { 0, false, false },
                           { EWOULDBLOCK, false, false },
                           { ENOLCK, true, true },
                           { EOPNOTSUPP, true, true },
                           { ENOSYS, true, true } };

    ASSERT_TRUE (holdAsAnotherCopy());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "errno " << c.refusal);
        GxFolderLock::refuseLocksForTesting (c.refusal);
        const GxFolderLock lock (folder.getFile(), 0);
        EXPECT_EQ (lock.isHeld(), c.isHeld);
        EXPECT_EQ (lock.isRefused(), c.isRefused);
    }
}

TEST_F (GxFolderLockTest, AFreeFolderIsLockedAndKeepsTheNextTryOut)
{
    const GxFolderLock first (folder.getFile(), 0);
    ASSERT_TRUE (first.isHeld());
    EXPECT_FALSE (first.isRefused());

    const GxFolderLock second (folder.getFile(), 0);
    EXPECT_FALSE (second.isHeld());
}
