#include "library/store/GxStoreCheckpoint.h"

#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/store/GxIndexKinds.h"
#include "library/store/GxPackedDocument.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>

namespace
{
// The root of an index with its attributes stands in its first few kilobytes.
constexpr int rootPrefixBytes = 64 * 1024;
} // namespace

GxStoreCheckpoint::GxStoreCheckpoint (const GxLibraryStore::Settings& s, GxJournal& j, const GxKeptChanges& k,
                                      GxLibraryStore::ApplyRun a, Host& h)
    : settings (s), journal (j), kept (k), applyRun (std::move (a)), host (h)
{}

GxLibraryStore::Outcome GxStoreCheckpoint::fold (bool isUnlocked)
{
    GxLibraryStore::Outcome outcome;
    wasOvertaken = false;
    auto input = readForFold (outcome);
    if (! input)
        return outcome;

    auto folding = applyForFold (*input);
    removeRetiredJournal (folding.marksOfFile);
    writeIfNew (*input, folding, outcome, isUnlocked);
    return outcome;
}

std::optional<GxStoreCheckpoint::FoldInput> GxStoreCheckpoint::readForFold (GxLibraryStore::Outcome& outcome)
{
    FoldInput input;
    const auto& file = settings.file;
    // No other copy replaces the file while this one holds the lock; without it, the file is compared with this
    // before it is replaced.
    input.stampBefore = stampOf (file);
    // Taken before the journals: a record made after their read is in the library this copy knows, but not among
    // the records, and a checkpoint writing that library whole would mark the record as not in it yet.
    input.known = host.knownIndex();
    const auto marks = foldedMarksOf (file);
    // Published before the journals are read, and only what lies under it folded: a record appended after it takes a
    // clock past it, so what this folds comes before every later record in every reader's order, whenever it ran.
    input.journals = GxJournal::read (file, settings.rootTag, marks, journal.publishFloor());
    if (settings.afterFoldRead)
        settings.afterFoldRead();
    input.theirs = GxSafeFile::readIndexOrSetAside (file, settings.rootTag, outcome.unreadableKeptAs);

    // Still in its place: whatever it holds is not written over; the journals keep every change meanwhile.
    if (outcome.unreadableKeptAs == file)
    {
        outcome.written = false;
        host.tell (outcome);
        return std::nullopt;
    }

    input.kept = kept.find();
    for (const auto& unreadable : input.kept.unreadable)
        setAsideKept (unreadable);

    // With no index to fold into (none, or one just set aside), the library as this copy knows it is written whole.
    if (input.theirs == nullptr)
        input.theirs = copyOf (std::move (input.known), input.covered);
    return input;
}

GxStoreCheckpoint::Folding GxStoreCheckpoint::applyForFold (FoldInput& input)
{
    Folding folding;
    const auto clockBefore = input.theirs != nullptr ? GxJournal::clockOf (*input.theirs) : (juce::uint64) 0;
    folding.clock = juce::jmax (clockBefore, input.journals.clock);
    journal.see (folding.clock);
    folding.marksOfFile = input.theirs != nullptr ? GxJournal::foldedIn (*input.theirs) : GxJournal::Folded {};

    // Every record in one pass, runs of them at once where the library can (applyInOrder).
    folding.index =
        applied (settings.merge, settings.rootTag, std::move (input.theirs), input.journals, input.kept.changes,
                 &folding.keptMerged, settings.mergeOthers, GxJournal::tagOf (settings.file, journal.getFile()),
                 input.covered ? &*input.covered : nullptr, applyRun);
    folding.folded = foldedUpTo (settings.file, input.journals);
    return folding;
}

void GxStoreCheckpoint::writeIfNew (FoldInput& input, Folding& folding, GxLibraryStore::Outcome& outcome,
                                    bool isUnlocked)
{
    const auto isSetAside = outcome.unreadableKeptAs != juce::File();
    const auto anyNew = ! folding.keptMerged.empty() || isSetAside || isNewTo (folding.folded, folding.marksOfFile);
    if (folding.index == nullptr || ! anyNew)
    {
        removeFoldedJournalsOfGoneOwners (input.journals, folding.marksOfFile);
        return;
    }

    GxJournal::setFolded (*folding.index, folding.folded, folding.clock);
    const auto keepsKnown =
        folding.keptMerged.empty() && ! isSetAside && host.isKnownAcrossFold (input.stampBefore, input.journals);
    writeFolded (*folding.index, outcome, input.journals, folding.folded, folding.keptMerged, keepsKnown,
                 isUnlocked ? &input.stampBefore : nullptr);
    if (wasOvertaken)
        return;
    if (outcome.written && isUnlocked)
        retireOwnJournal (folding.folded);
    host.tell (outcome);
}

GxJournal::Folded GxStoreCheckpoint::foldedUpTo (const juce::File& file, const GxJournal::Found& journals)
{
    GxJournal::Folded folded;
    for (const auto& journalFile : journals.files)
    {
        const auto tag = GxJournal::tagOf (file, journalFile);
        folded[tag] = journals.ends.count (tag) > 0 ? journals.ends.at (tag) : (juce::int64) 0;
    }
    return folded;
}

bool GxStoreCheckpoint::isNewTo (const GxJournal::Folded& folded, const GxJournal::Folded& marksOfFile)
{
    // A journal grown, begun or gone since the index was written.
    for (const auto& [tag, end] : folded)
        if (const auto was = marksOfFile.find (tag); was == marksOfFile.end() || was->second != end)
            return true;
    return folded.size() != marksOfFile.size();
}

void GxStoreCheckpoint::writeFolded (juce::XmlElement& index, GxLibraryStore::Outcome& outcome,
                                     const GxJournal::Found& journals, const GxJournal::Folded& folded,
                                     const std::vector<const GxKeptChanges::Change*>& keptMerged, bool keepsKnown,
                                     const juce::String* unlockedStamp)
{
    const auto& file = settings.file;
    // Without the lock, a change of the file meanwhile may be another copy's.
    host.indexWriteBegins (unlockedStamp == nullptr);
    const auto write = unlockedStamp != nullptr
                           ? writeUnlocked (index, *unlockedStamp)
                           : GxBoundedIndexWrite::write (file, index, settings.maxBytes, settings.makeRoom);
    const auto cause = errno;
    if (wasOvertaken)
    {
        outcome.written = false;
        return;
    }
    if (! write.written)
        host.indexWriteFailed();
    outcome.written = write.written;
    outcome.errorNumber = write.written ? 0 : cause;
    outcome.entriesDropped = write.entriesDropped;
    outcome.keptChangesMerged = write.written && ! keptMerged.empty();

    if (write.written)
    {
        // Dropped entries are still on the lists: only a whole read shows the file as it is now.
        host.indexWritten (stampOf (file), keepsKnown && ! write.entriesDropped);
        for (const auto* change : keptMerged)
            GxKeptChanges::remove (*change);
        removeFoldedJournalsOfGoneOwners (journals, folded);
    }
    else if (const auto target = GxSafeFile::resolvedTarget (file); target == juce::File() || target.isDirectory())
    {
        // A kept change that can never reach the index (something not a file holds its place) would wait there
        // for ever: it is set aside and told once. Journals keep their records, which every read shows.
        for (const auto* change : keptMerged)
            setAsideKept (change->file);
    }
}

GxBoundedIndexWrite::Result GxStoreCheckpoint::writeUnlocked (juce::XmlElement& index, const juce::String& stampBefore)
{
    // The whole write goes to a sibling first, so that the look and the rename stand as close as they can: no
    // other copy's checkpoint is kept out, but one that landed while this one merged is never written over.
    const auto target = GxSafeFile::resolvedTarget (settings.file);
    if (target == juce::File() || target.isDirectory())
        return GxBoundedIndexWrite::write (settings.file, index, settings.maxBytes, settings.makeRoom);

    const auto staged = GxSafeFile::temporaryFor (target);
    auto write = GxBoundedIndexWrite::write (staged, index, settings.maxBytes, settings.makeRoom);
    if (! write.written)
    {
        (void) staged.deleteFile();
        return write;
    }

    if (stampOf (settings.file) != stampBefore)
    {
        wasOvertaken = true;
        (void) staged.deleteFile();
        write.written = false;
        return write;
    }
    write.written = GxSafeFile::replace (staged, target);
    return write;
}

void GxStoreCheckpoint::retireOwnJournal (const GxJournal::Folded& folded)
{
    // The one file a copy can prove gone where locks are refused is its own. Given up once the index holds it
    // whole, it is removed only by a later checkpoint that finds it whole in the index read then: a checkpoint of
    // another copy that read the index before this one's landed may still replace it, and then the journal's
    // records are folded again rather than lost.
    const auto own = journal.getFile();
    const auto at = folded.find (GxJournal::tagOf (settings.file, own));
    if (own == juce::File() || at == folded.end())
        return;

    host.retireOwnJournal (at->first, at->second);
}

void GxStoreCheckpoint::removeRetiredJournal (const GxJournal::Folded& marks)
{
    const auto [retired, size] = journal.retired();
    if (retired == juce::File())
        return;

    const auto at = marks.find (GxJournal::tagOf (settings.file, retired));
    const auto isHeldWhole = at != marks.end() && at->second >= size;
    const auto isGone = isHeldWhole && journal.removeRetired();
    host.retiredJournalChecked (isGone);
}

void GxStoreCheckpoint::removeFoldedJournalsOfGoneOwners (const GxJournal::Found& found,
                                                          const GxJournal::Folded& folded) const
{
    // Only a journal the index holds whole, whose owner no longer holds its lock, may go; a removal moves it
    // aside and checks the lock again there, so an owner coming back keeps it. A journal whose owner was killed in
    // the middle of a record ends in a frame cut short that nobody reads or finishes: held up to it, it is whole.
    for (const auto& journalFile : found.files)
    {
        const auto tag = GxJournal::tagOf (settings.file, journalFile);
        const auto at = folded.find (tag);
        const auto end = found.ends.find (tag);
        const auto isCutShort = found.cutShort.count (tag) > 0 && end != found.ends.end();
        const auto wholeUpTo = isCutShort ? end->second : journalFile.getSize();
        if (at == folded.end() || at->second < wholeUpTo || GxOwnedFile::isOwnedNow (journalFile))
            continue;
        (void) GxOwnedFile::removeAbandoned (journalFile);
    }
}

void GxStoreCheckpoint::setAsideKept (const juce::File& file) const
{
    GxLibraryStore::Outcome outcome;
    outcome.unreadableKeptAs = kept.setAside (file);
    host.tell (outcome);
}

std::unique_ptr<juce::XmlElement> GxStoreCheckpoint::applied (
    const GxLibraryStore::Merge& merge, const juce::String& rootTag, std::unique_ptr<juce::XmlElement> index,
    const GxJournal::Found& journals, const std::vector<GxKeptChanges::Change>& kept,
    std::vector<const GxKeptChanges::Change*>* keptMerged, const GxLibraryStore::Merge& mergeOthers,
    const juce::String& ownTag, const GxJournal::Folded* covered, const GxLibraryStore::ApplyRun& applyRun)
{
    const auto folded = covered != nullptr ? *covered
                        : index != nullptr ? GxJournal::foldedIn (*index)
                                           : GxJournal::Folded {};
    const auto apply = [&] (const juce::XmlElement* base, const juce::XmlElement& mine, bool isOwn = false)
    {
        const juce::XmlElement empty (rootTag);
        const auto& made = isOwn || ! mergeOthers ? merge : mergeOthers;
        auto next = made (base, mine, index != nullptr ? index.get() : &empty);
        if (next == nullptr)
            return false;
        index = std::move (next);
        return true;
    };

    for (const auto& change : kept)
        if (apply (change.base.get(), *change.mine) && keptMerged != nullptr)
            keptMerged->push_back (&change);

    std::vector<const GxJournal::Record*> records;
    std::vector<GxLibraryStore::Change> changes;
    for (const auto& record : journals.records)
    {
        const auto at = folded.find (record.tag);
        if (at == folded.end() || record.offset >= at->second)
        {
            records.push_back (&record);
            changes.emplace_back (record.base.get(), record.mine.get());
        }
    }
    GxIndexKinds::applyInOrder (
        index, rootTag, changes, applyRun,
        [&] (size_t i) { (void) apply (records[i]->base.get(), *records[i]->mine, records[i]->tag == ownTag); });

    if (index != nullptr)
        GxJournal::stripFolded (*index);
    return index;
}

std::unique_ptr<juce::XmlElement> GxStoreCheckpoint::copyOf (Known known, std::optional<GxJournal::Folded>& covered)
{
    if (known.index == nullptr)
        return nullptr;
    covered = std::move (known.covers);
    return known.index->unpack();
}

juce::String GxStoreCheckpoint::stampOf (const juce::File& file)
{
    // A rename of another copy's gives another inode, or at least another time.
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return juce::String ((juce::int64) info.st_ino) + ":" + juce::String ((juce::int64) info.st_size) + ":"
           + juce::String ((juce::int64) info.st_mtim.tv_sec) + "." + juce::String ((juce::int64) info.st_mtim.tv_nsec);
}

GxJournal::Folded GxStoreCheckpoint::foldedMarksOf (const juce::File& file)
{
    // A pipe or a device put in the index's place would hold the read for ever.
    if (! GxSafeFile::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock head;
    head.setSize ((size_t) rootPrefixBytes);
    const auto got = juce::jmax (0, in.read (head.getData(), rootPrefixBytes));

    // Cut at the last '>' among the bytes, which is never inside a character, and read as text only bytes that are
    // UTF-8: the framework decodes other bytes past the end of its own copy.
    const auto* bytes = static_cast<const char*> (head.getData());
    const std::string_view read (bytes, (size_t) got);
    const auto end = read.rfind ('>');
    if (end == std::string_view::npos || ! juce::CharPointer_UTF8::isValidString (bytes, (int) end + 1))
        return {};
    const auto root = GxXmlValues::parse (juce::String::fromUTF8 (bytes, (int) end + 1), true);
    return root != nullptr ? GxJournal::foldedIn (*root) : GxJournal::Folded {};
}
