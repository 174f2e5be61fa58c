/*
 * Turns a path or an open descriptor into a comparable record of kind, size, modification time and
 * content hash, and converts that record to text and back. The path route checks the type with
 * lstat, opens regular files only, and hands the descriptor to the same code a caller's own
 * descriptor goes through. There a fresh fstat decides between folder and file, and only a file is
 * read and hashed. Failure at any step gives nullopt rather than a partly filled identity.
 */
#include "core/GxFileIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// FAT keeps modification times to two seconds: a time read back after a remount may lie that far from the one seen.
constexpr juce::int64 timeToleranceNs = 2'000'000'000;

std::function<void()> beforeHash;

// 64-bit FNV-1a over the bytes: not a defence against a forger, only against a different file of the same size and
// time, which no one makes on purpose.
std::optional<juce::uint64> hashOfDescriptor (int descriptor)
{
    if (beforeHash)
        beforeHash();

    juce::uint64 hash = 14695981039346656037ull;
    juce::HeapBlock<unsigned char> buffer (1 << 16);

    // pread takes its own offset, so hashing starts at byte 0 wherever the descriptor's position
    // stands, and leaves that position unmoved for the caller.
    for (off_t offset = 0;;)
    {
        const auto count = ::pread (descriptor, buffer.get(), 1 << 16, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        // Zero bytes read means the end of the file; an empty file therefore hashes to the
        // starting value, not to 0.
        if (count == 0)
            return hash;

        for (ssize_t i = 0; i < count; ++i)
            hash = (hash ^ buffer[i]) * 1099511628211ull;
        offset += count;
    }
}

std::optional<GxFileIdentity> identityOfStat (const struct stat& info, int descriptor)
{
    GxFileIdentity identity;
    // Folders return before the descriptor is used, which is why of() may pass -1 for them.
    if (S_ISDIR (info.st_mode))
    {
        identity.kind = GxFileIdentity::Kind::folder;
        return identity;
    }

    if (! S_ISREG (info.st_mode))
        return std::nullopt;

    const auto hash = hashOfDescriptor (descriptor);
    if (! hash.has_value())
        return std::nullopt;

    identity.size = (juce::int64) info.st_size;
    identity.modifiedNs = GxFileIdentity::nanosecondsOf (info.st_mtim);
    identity.contentHash = *hash;
    return identity;
}
} // namespace

std::optional<GxFileIdentity> GxFileIdentity::of (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info
    {};
    if (file == juce::File() || ::lstat (path, &info) != 0)
        return std::nullopt;
    if (S_ISDIR (info.st_mode))
        return identityOfStat (info, -1);
    // Pipes and devices are turned away before open, which could block or have effects on them.
    if (! S_ISREG (info.st_mode))
        return std::nullopt;

    // O_NOFOLLOW: a link put in the file's place since the lstat is not followed to someone else's file.
    const auto descriptor = ::open (path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;

    // The opened file is examined afresh, so the size and time come from the file whose bytes are
    // hashed, even if the path was replaced after the lstat.
    auto identity = ofDescriptor (descriptor);
    ::close (descriptor);
    return identity;
}

std::optional<GxFileIdentity> GxFileIdentity::ofDescriptor (int descriptor)
{
    struct stat info
    {};
    if (descriptor < 0 || ::fstat (descriptor, &info) != 0)
        return std::nullopt;
    return identityOfStat (info, descriptor);
}

bool GxFileIdentity::matches (const GxFileIdentity& other) const noexcept
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::folder)
        return true;
    // The limit is inclusive: times of 5,000,000,000 and 7,000,000,000 match, one nanosecond
    // further apart does not.
    return size == other.size && contentHash == other.contentHash
           && std::llabs (modifiedNs - other.modifiedNs) <= timeToleranceNs;
}

juce::String GxFileIdentity::toString() const
{
    if (kind == Kind::folder)
        return "d";
    return "f:" + juce::String (size) + ":" + juce::String (modifiedNs) + ":"
           + juce::String::toHexString ((juce::int64) contentHash);
}

std::optional<GxFileIdentity> GxFileIdentity::fromString (const juce::String& text)
{
    if (text == "d")
        return GxFileIdentity { Kind::folder };

    const auto parts = juce::StringArray::fromTokens (text, ":", {});
    // containsOnly holds for an empty string, hence the separate isEmpty tests. Eighteen digits of
    // size fit a signed 64-bit number, and sixteen hex digits are exactly the hash's 64 bits.
    if (parts.size() != 4 || parts[0] != "f" || ! parts[1].containsOnly ("0123456789")
        || ! parts[2].trimCharactersAtStart ("-").containsOnly ("0123456789")
        || ! parts[3].containsOnly ("0123456789abcdef") || parts[1].isEmpty() || parts[2].isEmpty()
        || parts[3].isEmpty() || parts[1].length() > 18 || parts[2].length() > 20 || parts[3].length() > 16)
        return std::nullopt;

    GxFileIdentity identity;
    identity.size = parts[1].getLargeIntValue();
    identity.modifiedNs = parts[2].getLargeIntValue();
    identity.contentHash = (juce::uint64) parts[3].getHexValue64();
    return identity;
}

void GxFileIdentity::setBeforeHashForTesting (std::function<void()> hook)
{
    beforeHash = std::move (hook);
}

juce::int64 GxFileIdentity::nanosecondsOf (const struct timespec& time) noexcept
{
    // Seconds are widened before multiplying. A time before 1970 comes out negative: -1 s and
    // 500,000,000 ns give -500,000,000, so fromString accepts a minus sign there.
    return (juce::int64) time.tv_sec * 1'000'000'000 + (juce::int64) time.tv_nsec;
}
