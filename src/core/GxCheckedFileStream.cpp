#include "core/GxCheckedFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t bufferSize = 32768;

// Bytes the pretended disk still takes; negative for no limit.
std::atomic<juce::int64> freeSpaceForTesting { -1 };

// ::write, but with the pretended disk's limit: a write past it comes back short, the next fails with ENOSPC, as a
// real file system does when it fills up in the middle of a write.
ssize_t writeSome (int descriptor, const char* data, size_t numBytes)
{
    auto allowed = (juce::int64) numBytes;

    for (auto left = freeSpaceForTesting.load(); left >= 0;)
    {
        allowed = juce::jmin (allowed, left);
        if (freeSpaceForTesting.compare_exchange_weak (left, left - allowed))
            break;
    }

    if (allowed == 0 && numBytes > 0)
    {
        errno = ENOSPC;
        return -1;
    }

    return ::write (descriptor, data, (size_t) allowed);
}
} // namespace

GxCheckedFileStream::GxCheckedFileStream (const juce::File& file, std::atomic<bool>* failureFlagToUse)
    : failureFlag (failureFlagToUse)
{
    // O_EXCL: a name that exists already (a link planted in its place included) is never written through.
    descriptor =
        ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);

    if (descriptor < 0)
        fail();
    else
        buffer.resize (bufferSize);
}

GxCheckedFileStream::GxCheckedFileStream (int openDescriptor, std::atomic<bool>* failureFlagToUse)
    : failureFlag (failureFlagToUse)
{
    descriptor = openDescriptor >= 0 ? ::fcntl (openDescriptor, F_DUPFD_CLOEXEC, 0) : -1;

    if (descriptor < 0)
        fail();
    else
        buffer.resize (bufferSize);
}

GxCheckedFileStream::~GxCheckedFileStream()
{
    (void) finish();
}

void GxCheckedFileStream::fail()
{
    hasFailed = true;
    if (failureFlag != nullptr)
        *failureFlag = true;
}

bool GxCheckedFileStream::writeOut (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = writeSome (descriptor, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        // A short count is no error by itself; the write of the rest tells why it stopped. Zero never moves on.
        if (written <= 0)
        {
            fail();
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool GxCheckedFileStream::writeBuffer()
{
    if (hasFailed || descriptor < 0)
        return false;

    const auto count = buffered;
    buffered = 0;
    return writeOut (buffer.data(), count);
}

void GxCheckedFileStream::flush()
{
    (void) writeBuffer();
}

void GxCheckedFileStream::startWriteback()
{
    if (! writeBuffer())
        return;

#if JUCE_LINUX
    // Only a hint: whatever it does or fails to do, finish() still syncs and checks the whole file.
    (void) ::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool GxCheckedFileStream::write (const void* data, size_t numBytes)
{
    if (hasFailed || descriptor < 0)
        return false;

    if (buffered + numBytes <= buffer.size())
    {
        std::memcpy (buffer.data() + buffered, data, numBytes);
        buffered += numBytes;
    }
    else if (! writeBuffer() || ! writeOut (static_cast<const char*> (data), numBytes))
    {
        return false;
    }

    position += (juce::int64) numBytes;
    return true;
}

bool GxCheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return ! hasFailed && descriptor >= 0;

    if (! writeBuffer())
        return false;

    if (newPosition < 0 || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
    {
        fail();
        return false;
    }

    position = newPosition;
    return true;
}

bool GxCheckedFileStream::finish()
{
    if (descriptor < 0)
        return ! hasFailed;

    // A delayed allocation or a network file system reports a full disk only when the data really goes out, so the
    // sync and the close count as much as every write.
    if (writeBuffer() && ::fsync (descriptor) != 0)
        fail();

    if (::close (descriptor) != 0)
        fail();

    descriptor = -1;
    buffer = {};
    return ! hasFailed;
}

bool GxCheckedFileStream::writeAll (int descriptor, const void* data, size_t numBytes)
{
    auto* at = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = writeSome (descriptor, at, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        at += written;
        numBytes -= (size_t) written;
    }
    return true;
}

void GxCheckedFileStream::limitFreeSpaceForTesting (std::optional<juce::int64> bytes)
{
    freeSpaceForTesting = bytes.has_value() ? juce::jmax ((juce::int64) 0, *bytes) : -1;
}
