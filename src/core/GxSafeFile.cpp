#include "core/GxSafeFile.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxXmlValues.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The temporary of "name" is ".name.<process id>-<count>-<random>.gxtmp": it keeps no extension that a folder scan looks
// for, and the process id tells a later start whether its writer is still alive.
const juce::String temporarySuffix (".gxtmp");

bool isProcessRunning (int processId)
{
    return processId > 0 && (::kill (processId, 0) == 0 || errno == EPERM);
}

// The writer's process id of a temporary file's name, or 0 when the name is not one of ours.
int writerOfTemporary (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return 0;

    const auto stem = name.dropLastCharacters (temporarySuffix.length());
    const auto tag = stem.fromLastOccurrenceOf (".", false, false);
    const auto processId = tag.upToFirstOccurrenceOf ("-", false, false);

    if (stem == tag || ! tag.containsChar ('-') || processId.isEmpty() || ! processId.containsOnly ("0123456789")
        || processId.length() > 9)
        return 0;

    return processId.getIntValue();
}

// Passes at most limit bytes on to the stream it wraps; one more byte fails the write, and nothing past the limit
// reaches the file.
class LimitedStream final : public juce::OutputStream
{
public:
    LimitedStream (juce::OutputStream& destination, size_t byteLimit) : out (destination), limit (byteLimit) {}

    bool exceeded() const noexcept { return isOver; }

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) written; }

    bool write (const void* data, size_t numBytes) override
    {
        if (isOver || numBytes > limit - written)
        {
            isOver = true;
            return false;
        }

        written += numBytes;
        return out.write (data, numBytes);
    }

private:
    juce::OutputStream& out;
    const size_t limit;
    size_t written = 0;
    bool isOver = false;
};

} // namespace

GxFileFailure GxSafeFile::failureOf (int errorNumber) noexcept
{
    switch (errorNumber)
    {
        case 0:
            return GxFileFailure::none;
        case ENOSPC:
        case EDQUOT:
            return GxFileFailure::diskFull;
        case EEXIST:
        case ENOTEMPTY:
            return GxFileFailure::nameTaken;
        case EROFS:
            return GxFileFailure::readOnly;
        case EPERM:
        case EACCES:
        case EINVAL:
        case ENOSYS:
        case EXDEV:
            return GxFileFailure::refused;
        case ENOENT:
        case ENOTDIR:
            return GxFileFailure::missing;
        default:
            return GxFileFailure::other;
    }
}

bool GxSafeFile::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;

    // File systems that cannot rename without replacing: a link fails on a taken name just the same.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    if (::link (source, target) != 0)
        return false;

    ::unlink (source);
    return true;
}

bool GxSafeFile::writeIndexXml (const juce::XmlElement& document, const juce::File& target)
{
    return write (target,
                  [&document] (juce::OutputStream& out)
                  {
                      LimitedStream limited (out, GxXmlValues::maxIndexBytes);
                      document.writeTo (limited, juce::XmlElement::TextFormat());
                      return ! limited.exceeded();
                  });
}

juce::File GxSafeFile::setAside (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    const auto stem = file.getFileNameWithoutExtension() + ".unreadable";
    const auto extension = file.getFileExtension();

    // Each earlier unreadable file stays, so the numbers only need to run as far as the user keeps them.
    for (int number = 1; number <= 1000; ++number)
    {
        const auto name = number == 1 ? stem : stem + "(" + juce::String (number) + ")";
        const auto candidate = file.getSiblingFile (name + extension);

        if (moveWithoutReplacing (file, candidate))
            return candidate;

        if (errno != EEXIST && errno != ENOTEMPTY)
            return {};
    }

    return {};
}

std::unique_ptr<juce::XmlElement> GxSafeFile::readIndexOrSetAside (const juce::File& file, const juce::String& rootTag,
                                                                   juce::File& keptAs)
{
    keptAs = juce::File();

    auto index = GxXmlValues::parseIndexFile (file);
    if (index != nullptr && index->getTagName().equalsIgnoreCase (rootTag))
        return index;

    if (isRegularFile (file))
    {
        const auto kept = setAside (file);
        keptAs = kept != juce::File() ? kept : file;
    }

    return nullptr;
}

bool GxSafeFile::writeXml (const juce::XmlElement& document, const juce::File& target)
{
    return write (target,
                  [&document] (juce::OutputStream& out)
                  {
                      document.writeTo (out, juce::XmlElement::TextFormat());
                      return true;
                  });
}

bool GxSafeFile::write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const auto temporary = temporaryFor (target);
    auto succeeded = false;

    {
        GxCheckedFileStream out (temporary);
        succeeded = out.openedOk() && writeContent (out) && out.finish();
    }

    if (! succeeded)
    {
        temporary.deleteFile();
        return false;
    }

    return replace (temporary, target);
}

juce::File GxSafeFile::temporaryFor (const juce::File& target)
{
    // The framework's shared generator is not safe across threads, and pool threads write several files at once: a
    // count makes names of this process unique, the random part keeps them apart from a copy of the same id.
    static std::atomic<juce::uint32> count { 0 };
    thread_local juce::Random random;
    const auto tag = juce::String ((int) ::getpid()) + "-" + juce::String::toHexString ((int) count++) + "-"
                     + juce::String::toHexString (random.nextInt64());

    return target.getSiblingFile ("." + target.getFileName() + "." + tag + temporarySuffix);
}

bool GxSafeFile::replace (const juce::File& temporary, const juce::File& target)
{
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}

int GxSafeFile::removeAbandonedTemporaries (const juce::File& folder)
{
    int removed = 0;

    // Ours are hidden files, which the iterator includes unless told otherwise.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*" + temporarySuffix, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto writer = writerOfTemporary (file.getFileName());

        if (writer != 0 && ! isProcessRunning (writer) && file.deleteFile())
            ++removed;
    }

    return removed;
}

bool GxSafeFile::isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
