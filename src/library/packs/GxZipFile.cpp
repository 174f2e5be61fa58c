#include "library/packs/GxZipFile.h"

#include "core/GxSafeFile.h"

#include <cerrno>
#include <cstring>

namespace
{
/** The archive's bytes followed by a few zero bytes. The framework decodes the entry names in the directory as UTF-8
    straight from its buffer and, on a broken sequence at the very end, reads up to three bytes past it; the zeros
    stop it inside the buffer. The zip reader finds its directory by searching backwards, so the padding changes
    nothing else. */
class PaddedInputStream final : public juce::InputStream
{
public:
    explicit PaddedInputStream (std::unique_ptr<juce::InputStream> sourceStream) : source (std::move (sourceStream))
    {
        sourceLength = source != nullptr ? juce::jmax ((juce::int64) 0, source->getTotalLength()) : 0;
    }

    juce::int64 getTotalLength() override { return sourceLength + padding; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return source == nullptr || position >= sourceLength || source->setPosition (position);
    }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;

        auto* out = static_cast<char*> (destination);
        int done = 0;

        if (position < sourceLength)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) maxBytes, sourceLength - position);
            if (! source->setPosition (position))
                return 0;

            const auto got = source->read (out, wanted);
            if (got <= 0)
                return 0;

            done = got;
            position += got;

            if (got < wanted)
                return done;
        }

        const auto zeros = (int) juce::jmin ((juce::int64) (maxBytes - done), getTotalLength() - position);
        if (zeros > 0)
        {
            std::memset (out + done, 0, (size_t) zeros);
            done += zeros;
            position += zeros;
        }

        return done;
    }

private:
    static constexpr juce::int64 padding = 4;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 sourceLength = 0;
    juce::int64 position = 0;
};

bool zipShouldStop()
{
    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

/** Copies at most limit + 1 bytes, so a stream longer than it claims shows up without being read to its end; -1 when
    a write failed or the job was asked to stop. */
juce::int64 copyAtMost (juce::InputStream& in, juce::OutputStream& out, juce::int64 limit)
{
    juce::HeapBlock<char> buffer (65536);
    juce::int64 copied = 0;

    while (copied <= limit)
    {
        if (zipShouldStop())
            return -1;

        const auto wanted = (int) juce::jmin ((juce::int64) 65536, limit + 1 - copied);
        const auto got = in.read (buffer, wanted);
        if (got <= 0)
            break;

        if (! out.write (buffer, (size_t) got))
            return -1;

        copied += got;
    }

    return copied;
}

/** Reads until wanted bytes arrived or the stream ends; the number read. */
int readFully (juce::InputStream& in, char* destination, int wanted)
{
    int done = 0;
    while (done < wanted)
    {
        const auto got = in.read (destination + done, wanted - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
} // namespace

GxZipFile::GxZipFile (std::unique_ptr<juce::InputStream> archiveStream)
    : juce::ZipFile (new PaddedInputStream (std::move (archiveStream)), true)
{
    for (int i = getNumEntries(); --i >= 0;)
        indexByName[getEntry (i)->filename] = i;
}

GxZipFile::~GxZipFile() = default;

juce::int64 GxZipFile::totalClaimedBytes() const
{
    // Entries claim at most 2^32 bytes each and number at most 65535, so the sum fits.
    juce::int64 total = 0;
    for (int i = 0; i < getNumEntries(); ++i)
        total += juce::jmax ((juce::int64) 0, getEntry (i)->uncompressedSize);
    return total;
}

int GxZipFile::indexOf (const juce::String& name) const
{
    const auto found = indexByName.find (name);
    return found != indexByName.end() ? found->second : -1;
}

GxZipFile::Unpacked GxZipFile::uncompressFileEntry (int index, const juce::File& target)
{
    const auto* entry = getEntry (index);
    if (entry == nullptr || entry->isSymbolicLink)
        return Unpacked::entryUnusable;

    const auto claimed = entry->uncompressedSize;
    if (claimed < 0 || claimed > maxEntryBytes)
        return Unpacked::entryUnusable;

    // A copy that cannot fit would only fill the disk before it fails; errno says so, as the failed write would.
    if (target.isDirectory())
    {
        errno = EISDIR;
        return Unpacked::notWritten;
    }

    if (claimed > target.getParentDirectory().getBytesFreeOnVolume())
    {
        errno = ENOSPC;
        return Unpacked::notWritten;
    }

    std::unique_ptr<juce::InputStream> in (createStreamForEntry (index));
    if (in == nullptr)
        return Unpacked::entryUnusable;

    juce::int64 copied = -1;
    const auto written = GxSafeFile::write (target,
                                            [&] (juce::OutputStream& out)
                                            {
                                                copied = copyAtMost (*in, out, claimed);
                                                return copied == claimed;
                                            });

    if (written)
    {
        target.setLastModificationTime (entry->fileTime);
        target.setLastAccessTime (entry->fileTime);
        return Unpacked::written;
    }

    if (zipShouldStop())
        return Unpacked::stopped;

    // A whole read that came to another size is the entry's fault; a failed write, or a copy that could not be put
    // in place, is the disk's.
    return copied >= 0 && copied != claimed ? Unpacked::entryUnusable : Unpacked::notWritten;
}

bool GxZipFile::entryEquals (int index, const juce::File& file)
{
    const auto* entry = getEntry (index);
    if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize < 0 || ! GxSafeFile::isRegularFile (file)
        || file.getSize() != entry->uncompressedSize)
        return false;

    std::unique_ptr<juce::InputStream> in (createStreamForEntry (index));
    juce::FileInputStream existing (file);
    if (in == nullptr || ! existing.openedOk())
        return false;

    constexpr int pieceBytes = 65536;
    juce::HeapBlock<char> fromEntry (pieceBytes), fromFile (pieceBytes);

    for (auto left = entry->uncompressedSize; left > 0;)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) pieceBytes, left);
        if (zipShouldStop() || readFully (*in, fromEntry, wanted) != wanted
            || readFully (existing, fromFile, wanted) != wanted
            || std::memcmp (fromEntry, fromFile, (size_t) wanted) != 0)
            return false;

        left -= wanted;
    }

    // An entry longer than it claims is unusable, whatever its first bytes.
    char extra = 0;
    return in->read (&extra, 1) <= 0;
}

bool GxZipFile::readEntry (int index, juce::MemoryBlock& data, size_t maxBytes)
{
    const auto* entry = getEntry (index);
    if (entry == nullptr || entry->uncompressedSize < 0 || (juce::uint64) entry->uncompressedSize > maxBytes)
        return false;

    std::unique_ptr<juce::InputStream> in (createStreamForEntry (index));
    if (in == nullptr)
        return false;

    juce::MemoryOutputStream out (data, false);
    return copyAtMost (*in, out, entry->uncompressedSize) == entry->uncompressedSize;
}
