#include "library/GxJournal.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
const juce::String recordTag { "GxJournalRecord" };
const juce::String frameMagic { "GXJ1" };

// A frame's first line is short; anything longer is not one of ours.
constexpr int maxHeaderBytes = 96;

// Of a long index name only the start: the journal's name must still fit the file system's bound.
juce::String prefixOf (const juce::File& index)
{
    return "." + index.getFileNameWithoutExtension().substring (0, 64) + ".journal-";
}

juce::uint64 hashOf (const void* data, size_t numBytes)
{
    // FNV-1a: enough to tell a frame cut or overwritten by chance from a whole one.
    auto hash = (juce::uint64) 0xcbf29ce484222325ull;
    for (auto* byte = static_cast<const juce::uint8*> (data); numBytes-- > 0; ++byte)
        hash = (hash ^ *byte) * 0x100000001b3ull;
    return hash;
}

std::mutex syncHookLock;
std::shared_ptr<const std::function<int (int)>> syncHook;

int syncData (int descriptor)
{
    std::shared_ptr<const std::function<int (int)>> hook;
    {
        const std::lock_guard<std::mutex> guard (syncHookLock);
        hook = syncHook;
    }
    return hook != nullptr ? (*hook) (descriptor) : ::fdatasync (descriptor);
}

bool appendWhole (int descriptor, const void* data, size_t numBytes)
{
    return GxCheckedFileStream::writeAll (descriptor, data, numBytes) && syncData (descriptor) == 0;
}

juce::MemoryBlock frameOf (const juce::XmlElement* base, const juce::XmlElement& mine, juce::uint64 clock)
{
    juce::XmlElement record (recordTag);
    if (base != nullptr)
        record.createNewChildElement ("Base")->addChildElement (new juce::XmlElement (*base));
    record.createNewChildElement ("Mine")->addChildElement (new juce::XmlElement (mine));

    juce::MemoryOutputStream payload;
    record.writeTo (payload, juce::XmlElement::TextFormat().singleLine().withoutHeader());

    juce::MemoryOutputStream frame;
    frame << frameMagic << " " << juce::String (clock) << " " << juce::String ((juce::int64) payload.getDataSize())
          << " " << juce::String::toHexString ((juce::int64) hashOf (payload.getData(), payload.getDataSize())) << "\n";
    frame.write (payload.getData(), payload.getDataSize());
    frame << "\n";
    return frame.getMemoryBlock();
}

const juce::XmlElement* recordPartIn (const juce::XmlElement& record, const char* tag)
{
    const auto* holder = record.getChildByName (tag);
    return holder != nullptr ? holder->getFirstChildElement() : nullptr;
}

/** Reads one frame at the start of bytes: its length in all, or 0 when no whole, sound frame starts there. */
size_t readFrame (const char* bytes, size_t available, const juce::String& rootTag, GxJournal::Record& record)
{
    const auto* end =
        static_cast<const char*> (std::memchr (bytes, '\n', juce::jmin (available, (size_t) maxHeaderBytes)));
    if (end == nullptr)
        return 0;

    const auto header = juce::StringArray::fromTokens (juce::String (bytes, (size_t) (end - bytes)), " ", "");
    if (header.size() != 4 || header[0] != frameMagic || ! header[1].containsOnly ("0123456789")
        || ! header[2].containsOnly ("0123456789") || header[1].isEmpty() || header[2].isEmpty())
        return 0;

    const auto headerBytes = (size_t) (end - bytes) + 1;
    const auto payloadBytes = (size_t) header[2].getLargeIntValue();
    if (header[2].length() > 12 || headerBytes + 1 > available || payloadBytes == 0
        || payloadBytes > available - headerBytes - 1 || payloadBytes > GxXmlValues::maxIndexBytes)
        return 0;

    const auto* payload = bytes + headerBytes;
    if (payload[payloadBytes] != '\n'
        || header[3] != juce::String::toHexString ((juce::int64) hashOf (payload, payloadBytes)))
        return 0;

    const auto document = GxXmlValues::parseIndexUtf8 (payload, payloadBytes);
    const auto* mine =
        document != nullptr && document->hasTagName (recordTag) ? recordPartIn (*document, "Mine") : nullptr;
    const auto* base = mine != nullptr ? recordPartIn (*document, "Base") : nullptr;
    if (mine == nullptr || ! mine->getTagName().equalsIgnoreCase (rootTag)
        || (base != nullptr && ! base->getTagName().equalsIgnoreCase (rootTag)))
        return 0;

    record.clock = (juce::uint64) header[1].getLargeIntValue();
    record.mine = std::make_unique<juce::XmlElement> (*mine);
    record.base = base != nullptr ? std::make_unique<juce::XmlElement> (*base) : nullptr;
    return headerBytes + payloadBytes + 1;
}

/** Reads the records of one journal from its folded offset on, up to its first frame that is not whole. */
void readJournal (const juce::File& file, const juce::String& tag, const juce::String& rootTag, juce::int64 from,
                  GxJournal::Found& found)
{
    juce::FileInputStream in (file);
    const auto size = in.openedOk() ? in.getTotalLength() : (juce::int64) 0;
    found.ends[tag] = juce::jmax (from, (juce::int64) 0);
    if (size <= from || ! in.setPosition (from))
        return;

    juce::MemoryBlock bytes;
    const auto wanted = (size_t) juce::jmin (size - from, (juce::int64) GxXmlValues::maxIndexBytes);
    bytes.setSize (wanted);
    const auto got = (size_t) juce::jmax (0, in.read (bytes.getData(), (int) wanted));

    size_t at = 0;
    while (at < got)
    {
        GxJournal::Record record;
        const auto length = readFrame (static_cast<const char*> (bytes.getData()) + at, got - at, rootTag, record);
        if (length == 0)
            break;
        record.tag = tag;
        record.offset = from + (juce::int64) at;
        found.clock = juce::jmax (found.clock, record.clock);
        found.records.push_back (std::move (record));
        at += length;
    }
    found.ends[tag] = from + (juce::int64) at;
    found.unfoldedBytes += (juce::int64) at;
}
} // namespace

GxJournal::GxJournal (juce::File indexFile, juce::String tag) : index (std::move (indexFile)), rootTag (std::move (tag))
{}

GxJournal::~GxJournal()
{
    close();
    // A file given up stays for a checkpoint to fold; only its descriptor goes.
    if (retiredDescriptor >= 0)
        ::close (retiredDescriptor);
}

bool GxJournal::append (const juce::XmlElement* base, const juce::XmlElement& mine)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Its owner has gone: nothing a step still running for it writes reaches the library.
    if (isClosed)
    {
        errno = ECANCELED;
        return false;
    }
    if (lockDescriptor < 0 && ! open())
        return false;

    // One past every clock seen, and never behind the wall clock: of two changes made without seeing each other, the
    // later one comes after the earlier, on one machine and across machines whose clocks agree.
    const auto now = (juce::uint64) juce::Time::currentTimeMillis();
    auto stamp = clock.load();
    while (! clock.compare_exchange_weak (stamp, juce::jmax (stamp + 1, now)))
    {}
    const auto recordClock = juce::jmax (stamp + 1, now);
    const auto frame = frameOf (base, mine, recordClock);

    // Opened for each record only: no descriptor open for writing stays on the drive between changes, so a drive
    // can be remounted read-only or unplugged cleanly while the program runs.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
    {
        // Gone from under it (removed as abandoned in the moment before its lock was taken): the next append
        // starts a new journal.
        const auto cause = errno;
        closeLocked();
        errno = cause;
        return false;
    }

    const auto isWritten = appendWhole (descriptor, frame.getData(), frame.getSize());
    const auto cause = errno;
    if (isWritten)
    {
        ownSize += (juce::int64) frame.getSize();
        appended = recordClock;
    }
    else if (::ftruncate (descriptor, ownSize) != 0)
        closeLocked(); // a frame cut short must not stand before the next one: a new journal follows
    ::close (descriptor);
    errno = cause;
    return isWritten;
}

juce::int64 GxJournal::getEnd() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ownSize;
}

bool GxJournal::open()
{
    const auto made = index.getSiblingFile (prefixOf (index) + GxOwnedFile::uniqueTag() + index.getFileExtension());
    auto owned = GxOwnedFile::createFile (made);
    if (! owned.isHeld())
        return false;

    // The lock moves to a descriptor that only reads: the one the file was made with writes.
    const auto reading = ::open (made.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    owned.release();
    if (reading < 0)
        return false;

    for (int tries = 0; tries < 100; ++tries)
    {
        if (::flock (reading, LOCK_EX | LOCK_NB) == 0)
            break;
        // Refused by the file system (a network home): it works unlocked, and clean-ups keep it on doubt.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        // A checker's brief shared lock.
        juce::Thread::sleep (1);
    }

    lockDescriptor = reading;
    file = made;
    ownSize = 0;
    return true;
}

void GxJournal::closeLocked()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
    lockDescriptor = -1;
    file = juce::File();
}

void GxJournal::see (juce::uint64 seen) noexcept
{
    auto current = clock.load();
    while (current < seen && ! clock.compare_exchange_weak (current, seen))
    {}
}

juce::File GxJournal::getFile() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return file;
}

void GxJournal::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    closeLocked();
    isClosed = true;
}

bool GxJournal::retire (juce::int64 end)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (isClosed || lockDescriptor < 0 || retiredDescriptor >= 0 || ownSize != end || end == 0)
        return false;

    // The descriptor it was made with proves it is the very file at its removal: nothing else may take its number
    // while it stays open.
    retiredFile = std::exchange (file, juce::File());
    retiredDescriptor = std::exchange (lockDescriptor, -1);
    retiredSize = ownSize;
    return true;
}

std::pair<juce::File, juce::int64> GxJournal::retired() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return { retiredFile, retiredSize };
}

bool GxJournal::removeRetired()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (retiredDescriptor < 0)
        return true;

    const auto removal = GxOwnedFile::removeHeld (retiredFile, retiredDescriptor);
    if (removal != GxOwnedFile::Removal::removed && removal != GxOwnedFile::Removal::absent)
        return false;
    ::close (std::exchange (retiredDescriptor, -1));
    retiredFile = juce::File();
    retiredSize = 0;
    return true;
}

GxJournal::Folded GxJournal::foldedIn (const juce::XmlElement& index)
{
    Folded folded;
    for (const auto& item : juce::StringArray::fromTokens (index.getStringAttribute (foldedAttribute), " ", ""))
    {
        const auto tag = item.upToFirstOccurrenceOf (":", false, false);
        const auto bytes = item.fromFirstOccurrenceOf (":", false, false);
        if (tag.isNotEmpty() && bytes.isNotEmpty() && bytes.containsOnly ("0123456789"))
            folded[tag] = bytes.getLargeIntValue();
    }
    return folded;
}

juce::uint64 GxJournal::clockOf (const juce::XmlElement& index)
{
    const auto text = index.getStringAttribute (clockAttribute);
    return text.containsOnly ("0123456789") ? (juce::uint64) text.getLargeIntValue() : 0;
}

void GxJournal::setFolded (juce::XmlElement& index, const Folded& folded, juce::uint64 clockFolded)
{
    juce::StringArray items;
    for (const auto& [tag, bytes] : folded)
        items.add (tag + ":" + juce::String (bytes));
    index.setAttribute (foldedAttribute, items.joinIntoString (" "));
    index.setAttribute (clockAttribute, juce::String (clockFolded));
}

void GxJournal::stripFolded (juce::XmlElement& document)
{
    document.removeAttribute (foldedAttribute);
    document.removeAttribute (clockAttribute);
}

juce::String GxJournal::tagOf (const juce::File& indexFile, const juce::File& file)
{
    const auto name = file.getFileName();
    const auto prefix = prefixOf (indexFile);
    const auto extension = indexFile.getFileExtension();
    if (! name.startsWith (prefix) || ! name.endsWith (extension))
        return {};

    const auto tag = name.substring (prefix.length(), name.length() - extension.length());
    return tag.length() == 32 && tag.containsOnly ("0123456789abcdef") ? tag : juce::String();
}

bool GxJournal::isJournalOf (const juce::File& indexFile, const juce::String& fileName)
{
    return tagOf (indexFile, indexFile.getSiblingFile (fileName)).isNotEmpty();
}

bool GxJournal::anyBeside (const juce::File& indexFile)
{
    for (const auto& entry : juce::RangedDirectoryIterator (indexFile.getParentDirectory(), false,
                                                            prefixOf (indexFile) + "*" + indexFile.getFileExtension(),
                                                            juce::File::findFiles))
        if (tagOf (indexFile, entry.getFile()).isNotEmpty())
            return true;
    return false;
}

void GxJournal::useSyncForTesting (std::function<int (int descriptor)> sync)
{
    const std::lock_guard<std::mutex> guard (syncHookLock);
    syncHook = sync ? std::make_shared<const std::function<int (int)>> (std::move (sync)) : nullptr;
}

GxJournal::Found GxJournal::read (const juce::File& indexFile, const juce::String& rootTag, const Folded& folded)
{
    Found found;
    const auto files = indexFile.getParentDirectory().findChildFiles (
        juce::File::findFiles, false, prefixOf (indexFile) + "*" + indexFile.getFileExtension());
    for (const auto& file : files)
    {
        // Only regular files: a pipe or a device put there would hold the read for ever.
        const auto tag = tagOf (indexFile, file);
        if (tag.isEmpty() || ! GxSafeFile::isRegularFile (file))
            continue;

        found.files.push_back (file);
        const auto at = folded.find (tag);
        readJournal (file, tag, rootTag, at != folded.end() ? at->second : 0, found);
    }

    std::sort (found.records.begin(), found.records.end(),
               [] (const Record& a, const Record& b)
               {
                   if (a.clock != b.clock)
                       return a.clock < b.clock;
                   if (a.tag != b.tag)
                       return a.tag < b.tag;
                   return a.offset < b.offset;
               });
    return found;
}
