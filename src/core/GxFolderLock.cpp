#include "core/GxFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

GxFolderLock::GxFolderLock (const juce::File& folder)
    : descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (descriptor >= 0)
        while (::flock (descriptor, LOCK_EX) != 0 && errno == EINTR)
        {}
}

GxFolderLock::~GxFolderLock()
{
    // Closing the last descriptor of the open folder releases the lock.
    if (descriptor >= 0)
        ::close (descriptor);
}
