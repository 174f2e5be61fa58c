#include "library/store/GxJournal.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
const juce::String recordTag { "GxJournalRecord" };
// Frames of the first format have a check over the payload alone; earlier versions leave them on disk.
const juce::String payloadCheckedMagic { "GXJ1" };
// Frames whose check covers the header (clock and length) as well as the payload.
const juce::String frameMagic { "GXJ2" };

// A frame's first line is short; anything longer is not one of ours.
constexpr int maxHeaderBytes = 96;

// Of a long index name only the start: the journal's name must still fit the file system's bound.
juce::String prefixOf (const juce::File& index)
{
    return "." + index.getFileNameWithoutExtension().substring (0, 64) + ".journal-";
}

// Not named as a journal: copies watching the folder take only the index and journals as another copy's change.
juce::File floorFileOf (const juce::File& index)
{
    return index.getSiblingFile ("." + index.getFileNameWithoutExtension().substring (0, 64) + ".floor");
}

constexpr juce::uint64 hashStart = 0xcbf29ce484222325ull;

juce::uint64 hashOf (const void* data, size_t numBytes, juce::uint64 hash = hashStart)
{
    // FNV-1a: enough to tell a frame cut or overwritten by chance from a whole one.
    for (auto* byte = static_cast<const juce::uint8*> (data); numBytes-- > 0; ++byte)
        hash = (hash ^ *byte) * 0x100000001b3ull;
    return hash;
}

/** The decimal digits as an unsigned 64-bit number; nothing for anything else, or for one past the top. */
std::optional<juce::uint64> wholeNumberOf (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    juce::uint64 value = 0;
    for (const auto character : text)
    {
        const auto digit = (juce::uint64) (character - '0');
        if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::mutex hookLock;
std::shared_ptr<const std::function<int (int)>> syncHook;
std::shared_ptr<const std::function<juce::int64()>> wallClockHook;

int syncData (int descriptor)
{
    std::shared_ptr<const std::function<int (int)>> hook;
    {
        const std::lock_guard<std::mutex> guard (hookLock);
        hook = syncHook;
    }
    return hook != nullptr ? (*hook) (descriptor) : ::fdatasync (descriptor);
}

juce::uint64 wallClockMs()
{
    std::shared_ptr<const std::function<juce::int64()>> hook;
    {
        const std::lock_guard<std::mutex> guard (hookLock);
        hook = wallClockHook;
    }
    return (juce::uint64) juce::jmax ((juce::int64) 0, hook != nullptr ? (*hook)() : juce::Time::currentTimeMillis());
}

bool appendWhole (int descriptor, const void* data, size_t numBytes)
{
    return GxCheckedFileStream::writeAll (descriptor, data, numBytes) && syncData (descriptor) == 0;
}

juce::MemoryBlock payloadOf (const juce::XmlElement* base, const juce::XmlElement& mine)
{
    juce::XmlElement record (recordTag);
    if (base != nullptr)
        record.createNewChildElement ("Base")->addChildElement (new juce::XmlElement (*base));
    record.createNewChildElement ("Mine")->addChildElement (new juce::XmlElement (mine));

    juce::MemoryOutputStream payload;
    record.writeTo (payload, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return payload.getMemoryBlock();
}

// The check of a frame of the current format starts with the header's words up to the check itself, so a clock
// changed on the disk is damage as a changed payload is.
juce::uint64 frameHashOf (const juce::String& headerStart, const void* payload, size_t payloadBytes)
{
    const auto start = headerStart.toStdString();
    return hashOf (payload, payloadBytes, hashOf (start.data(), start.size()));
}

juce::MemoryBlock frameOf (const juce::MemoryBlock& payload, juce::uint64 clock)
{
    const auto headerStart =
        frameMagic + " " + juce::String (clock) + " " + juce::String ((juce::int64) payload.getSize()) + " ";
    juce::MemoryOutputStream frame;
    frame << headerStart
          << juce::String::toHexString ((juce::int64) frameHashOf (headerStart, payload.getData(), payload.getSize()))
          << "\n";
    frame.write (payload.getData(), payload.getSize());
    frame << "\n";
    return frame.getMemoryBlock();
}

const juce::XmlElement* recordPartIn (const juce::XmlElement& record, const char* tag)
{
    const auto* holder = record.getChildByName (tag);
    return holder != nullptr ? holder->getFirstChildElement() : nullptr;
}

/** A frame's header as read: all zero when it is not one. */
struct FrameHeader
{
    size_t headerBytes = 0, payloadBytes = 0;
    juce::uint64 clock = 0;
};

FrameHeader headerOf (const char* bytes, size_t available)
{
    const auto* end =
        static_cast<const char*> (std::memchr (bytes, '\n', juce::jmin (available, (size_t) maxHeaderBytes)));
    if (end == nullptr)
        return {};

    const auto line = juce::String (bytes, (size_t) (end - bytes));
    const auto header = juce::StringArray::fromTokens (line, " ", "");
    const auto clock = wholeNumberOf (header[1]);
    const auto length = wholeNumberOf (header[2]);
    if (header.size() != 4 || (header[0] != frameMagic && header[0] != payloadCheckedMagic) || ! clock || ! length
        || header[2].length() > 12 || ! GxJournal::isPossibleClock (*clock))
        return {};

    const auto headerBytes = (size_t) (end - bytes) + 1;
    const auto payloadBytes = (size_t) *length;
    if (headerBytes + 1 > available || payloadBytes == 0 || payloadBytes > available - headerBytes - 1
        || payloadBytes > GxXmlValues::maxIndexBytes)
        return {};

    const auto* payload = bytes + headerBytes;
    const auto hash = header[0] == frameMagic
                          ? frameHashOf (line.upToLastOccurrenceOf (" ", true, false), payload, payloadBytes)
                          : hashOf (payload, payloadBytes);
    if (payload[payloadBytes] != '\n' || header[3] != juce::String::toHexString ((juce::int64) hash))
        return {};
    return { headerBytes, payloadBytes, *clock };
}

/** Reads one frame at the start of bytes: its length in all, or 0 when no whole, sound frame starts there. A whole
    frame that is not a change of this index leaves record.mine null. */
size_t readFrame (const char* bytes, size_t available, const juce::String& rootTag, GxJournal::Record& record)
{
    const auto header = headerOf (bytes, available);
    if (header.headerBytes == 0)
        return 0;

    const auto document = GxXmlValues::parseIndexUtf8 (bytes + header.headerBytes, header.payloadBytes);
    const auto* mine =
        document != nullptr && document->hasTagName (recordTag) ? recordPartIn (*document, "Mine") : nullptr;
    const auto* base = mine != nullptr ? recordPartIn (*document, "Base") : nullptr;
    if (mine != nullptr && mine->getTagName().equalsIgnoreCase (rootTag)
        && (base == nullptr || base->getTagName().equalsIgnoreCase (rootTag)))
    {
        record.mine = std::make_unique<juce::XmlElement> (*mine);
        record.base = base != nullptr ? std::make_unique<juce::XmlElement> (*base) : nullptr;
    }
    record.clock = header.clock;
    return header.headerBytes + header.payloadBytes + 1;
}

/** Reads the records of one journal from its folded offset on, up to its first frame that is not whole or its first
    record past upToClock. */
void readJournal (const juce::File& file, const juce::String& tag, const juce::String& rootTag, juce::int64 from,
                  juce::uint64 upToClock, GxJournal::Found& found)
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
        {
            // Only where the whole file was read: a frame across the end of a bounded read is not damage.
            if ((juce::int64) got == size - from)
                found.cutShort.insert (tag);
            break;
        }
        // A record of the other index, put here by damage or by hand, is whole: what follows it still counts.
        if (record.mine == nullptr)
        {
            at += length;
            continue;
        }
        found.clock = juce::jmax (found.clock, record.clock);
        if (record.clock > upToClock)
            break;
        record.tag = tag;
        record.offset = from + (juce::int64) at;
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

    const auto payload = payloadOf (base, mine);
    auto isWritten = writeRecord (payload);
    // A failed write or sync gave the file up: the change is made once more in a new journal at once, so that a
    // drive's passing fault costs the user nothing. Its first try may stand whole in the file given up, and a change
    // made twice is the change made once. A journal that could not even be made is not tried again here.
    if (! isWritten && wasGivenUp)
        isWritten = writeRecord (payload);
    return isWritten;
}

bool GxJournal::writeRecord (const juce::MemoryBlock& payload)
{
    wasGivenUp = false;
    if (lockDescriptor < 0 && ! open())
        return false;

    // Read just before the clock is taken: whatever a checkpoint folded under a floor published before this comes
    // first.
    see (floorOf (index));
    const auto recordClock = nextClock();
    const auto frame = frameOf (payload, recordClock);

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
        show();
    }
    else
        giveUp (descriptor);
    ::close (descriptor);
    errno = cause;
    return isWritten;
}

void GxJournal::giveUp (int descriptor)
{
    // A frame whose sync failed may stand whole for a reader, and a checkpoint may have noted it folded: writing
    // there again would put the next records inside what it noted, where no reader finds them. So the file is never
    // written again. What follows the last whole record is cut off, so that once its lock goes a checkpoint finds the
    // file folded whole and removes it; a reader that noted more finds nothing past the end.
    (void) ::ftruncate (descriptor, ownSize);
    const auto givenUp = file;
    const auto isEmpty = ownSize == 0;
    closeLocked();
    wasGivenUp = true;
    // One that never held a record is only litter: a disk that stays full would leave one at every try.
    if (isEmpty)
        (void) GxOwnedFile::removeAbandoned (givenUp);
}

juce::uint64 GxJournal::nextClock() noexcept
{
    // One past every clock seen, and never behind the wall clock: of two changes made without seeing each other, the
    // later one comes after the earlier, on one machine and across machines whose clocks agree.
    const auto now = wallClockMs();
    auto stamp = clock.load();
    while (! clock.compare_exchange_weak (stamp, juce::jmax (stamp + 1, now)))
    {}
    return juce::jmax (stamp + 1, now);
}

juce::int64 GxJournal::getEnd() const
{
    const std::lock_guard<std::mutex> guard (shownLock);
    return shownEnd;
}

void GxJournal::show()
{
    const std::lock_guard<std::mutex> guard (shownLock);
    shownFile = file;
    shownEnd = ownSize;
}

bool GxJournal::open()
{
    forgetLongGoneNames();
    const auto made = index.getSiblingFile (prefixOf (index) + GxOwnedFile::uniqueTag() + index.getFileExtension());
    // Named before it exists: a watch that hears it made must know it for this copy's own, not another's.
    {
        const std::lock_guard<std::mutex> guard (shownLock);
        shownFile = made;
        ownNames.push_back (made.getFileName());
    }
    auto owned = GxOwnedFile::createFile (made);
    if (! owned.isHeld())
    {
        show();
        return false;
    }

    // The lock moves to a descriptor that only reads: the one the file was made with writes.
    const auto reading = ::open (made.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    owned.release();
    if (reading < 0)
    {
        show();
        return false;
    }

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
    show();
    return true;
}

void GxJournal::closeLocked()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
    lockDescriptor = -1;
    file = juce::File();
    show();
}

void GxJournal::see (juce::uint64 seen) noexcept
{
    // Taken in, it would carry every later record of every copy towards the top of the range.
    if (! isPossibleClock (seen))
        return;
    auto current = clock.load();
    while (current < seen && ! clock.compare_exchange_weak (current, seen))
    {}
}

bool GxJournal::isOwnFileName (const juce::String& fileName) const
{
    const std::lock_guard<std::mutex> guard (shownLock);
    return std::find (ownNames.begin(), ownNames.end(), fileName) != ownNames.end();
}

void GxJournal::forgetLongGoneNames()
{
    // Looked up without shownLock: a watch asking isOwnFileName() must not wait on the drive. Only open() changes the
    // names, under lock, so none comes or goes meanwhile.
    std::vector<juce::String> names;
    {
        const std::lock_guard<std::mutex> guard (shownLock);
        names = ownNames;
    }

    // A file gone a moment ago may still be heard of (its removal reaches a watch late): the names of the latest
    // gone stay known. A full disk gives up a journal at every try, and the copy may run for months.
    std::set<juce::String> forgotten;
    size_t gone = 0;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (! index.getSiblingFile (*name).exists() && ++gone > goneNamesKept)
            forgotten.insert (*name);

    if (forgotten.empty())
        return;
    const std::lock_guard<std::mutex> guard (shownLock);
    ownNames.erase (std::remove_if (ownNames.begin(), ownNames.end(),
                                    [&forgotten] (const juce::String& name) { return forgotten.count (name) > 0; }),
                    ownNames.end());
}

juce::File GxJournal::getFile() const
{
    const std::lock_guard<std::mutex> guard (shownLock);
    return shownFile;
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
    show();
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
    // An index that an earlier version wrote with a clock at the top of the range heals: its clock is passed over.
    const auto clockFolded = wholeNumberOf (index.getStringAttribute (clockAttribute));
    return clockFolded && isPossibleClock (*clockFolded) ? *clockFolded : 0;
}

bool GxJournal::isPossibleClock (juce::uint64 clockToCheck) noexcept
{
    return clockToCheck <= wallClockMs() + (juce::uint64) maxClockAheadMs;
}

juce::uint64 GxJournal::floorOf (const juce::File& indexFile)
{
    // A pipe or a device put in its place would hold every record for ever.
    const auto floorFile = floorFileOf (indexFile);
    if (! GxSafeFile::isRegularFile (floorFile))
        return 0;

    juce::FileInputStream in (floorFile);
    char text[32] = {};
    const auto got = in.openedOk() ? in.read (text, (int) sizeof (text) - 1) : 0;
    const auto floor = wholeNumberOf (juce::String (text, (size_t) juce::jmax (0, got)).trim());
    return floor && isPossibleClock (*floor) ? *floor : 0;
}

juce::uint64 GxJournal::publishFloor()
{
    const auto before = floorOf (index);
    const auto floor = juce::jmax (clock.load(), wallClockMs());
    if (floor <= before)
        return before;

    // Replaced whole by a rename: an append reads the old floor or the new one, never a part.
    const auto isWritten = GxSafeFile::write (floorFileOf (index), [floor] (juce::OutputStream& out)
                                              { return out.writeText (juce::String (floor), false, false, nullptr); });
    if (! isWritten)
        return before;
    see (floor);
    return floor;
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
    const std::lock_guard<std::mutex> guard (hookLock);
    syncHook = sync ? std::make_shared<const std::function<int (int)>> (std::move (sync)) : nullptr;
}

void GxJournal::useWallClockForTesting (std::function<juce::int64()> wallClock)
{
    const std::lock_guard<std::mutex> guard (hookLock);
    wallClockHook = wallClock ? std::make_shared<const std::function<juce::int64()>> (std::move (wallClock)) : nullptr;
}

GxJournal::Found GxJournal::read (const juce::File& indexFile, const juce::String& rootTag, const Folded& folded,
                                  juce::uint64 upToClock)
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
        readJournal (file, tag, rootTag, at != folded.end() ? at->second : 0, upToClock, found);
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
