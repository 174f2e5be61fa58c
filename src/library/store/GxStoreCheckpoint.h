#pragma once

#include "library/store/GxBoundedIndexWrite.h"
#include "library/store/GxJournal.h"
#include "library/store/GxKeptChanges.h"
#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

class GxPackedDocument;

/** The store's checkpointer: folds every journal's records (and the changes earlier versions kept) into the index in
    one pass, writes the index whole with how far it folded each journal, and removes what that made needless (the
    journals of owners that are gone, this copy's own given up where locks are refused, the kept changes merged). It
    exists apart from the store's queue so that the fold reads on its own: what it needs of the store (the library as
    this copy knows it, whether the lists stand across the fold, and the notes of what it wrote) comes through Host.

    It runs on the worker's checkpoints lane, or on a caller's thread holding that lane's step (checkpointNow), one
    fold at a time, with the folder lock taken by its caller (or refused by the file system). It takes no lock of its
    own: the store's mutex only inside Host's calls, the report lock inside Host::tell, GxJournal's and GxOwnedFile's
    inside their calls. */
class GxStoreCheckpoint final
{
public:
    /** The library as a copy knows it, packed, with how far each journal's records are in it. */
    struct Known
    {
        std::shared_ptr<const GxPackedDocument> index;
        GxJournal::Folded covers;
    };

    /** What the checkpoint asks of the store that owns it. Each call takes the store's mutex for itself, never
        across file work. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** The library as this copy knows it; empty when it was not read from an index. */
        virtual Known knownIndex() const = 0;
        /** True when the lists still stand for the index once this fold has replaced it. */
        virtual bool isKnownAcrossFold (const juce::String& stampBefore, const GxJournal::Found& journals) = 0;
        /** The index is about to be replaced; isLocked tells whether the folder lock keeps other copies out. */
        virtual void indexWriteBegins (bool isLocked) = 0;
        /** The index was replaced and stands at stamp; listsHoldIt when the lists are all it holds. */
        virtual void indexWritten (const juce::String& stamp, bool listsHoldIt) = 0;
        virtual void indexWriteFailed() = 0;
        /** Gives this copy's journal (tag) up once the index holds it whole up to end, unless a record is under way. */
        virtual void retireOwnJournal (const juce::String& tag, juce::int64 end) = 0;
        /** A fold looked whether this copy's journal given up could go; isGone when it went. */
        virtual void retiredJournalChecked (bool isGone) = 0;
        virtual void tell (const GxLibraryStore::Outcome& outcome) const = 0;
    };

    /** Everything given lives as long as the checkpoint: they are the owning store's. */
    GxStoreCheckpoint (const GxLibraryStore::Settings& settings, GxJournal& journal, const GxKeptChanges& kept,
                       GxLibraryStore::ApplyRun applyRun, Host& host);

    /** Folds the journals into the index. Unlocked where the file system refuses locks: the index is then replaced
        only while it is still the one read, and otherwise left to a later try (isOvertaken()). */
    GxLibraryStore::Outcome fold (bool isUnlocked = false);

    /** True when the last fold, unlocked, found the index replaced after it read it: it is tried again, told of
        nothing. */
    [[nodiscard]] bool isOvertaken() const noexcept { return wasOvertaken; }

    /** The index with changes applied: those an earlier version kept, then every journal record past what the index
        folded (or, for a library this copy knows, past what covered says it holds), in order. A change the merge
        refuses is passed over. What a read shows is what a fold would write. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement>
        applied (const GxLibraryStore::Merge& merge, const juce::String& rootTag,
                 std::unique_ptr<juce::XmlElement> index, const GxJournal::Found& journals,
                 const std::vector<GxKeptChanges::Change>& kept, std::vector<const GxKeptChanges::Change*>* keptMerged,
                 const GxLibraryStore::Merge& mergeOthers = {}, const juce::String& ownTag = {},
                 const GxJournal::Folded* covered = nullptr, const GxLibraryStore::ApplyRun& applyRun = {});

    /** A copy of the known library, and how far the journals' records are in it; null (and covered left alone)
        when there is none. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> copyOf (Known known,
                                                                   std::optional<GxJournal::Folded>& covered);

    /** Which file stands at the path now (inode, size and time): a checkpoint's rename gives another. Empty when
        there is none. */
    [[nodiscard]] static juce::String stampOf (const juce::File& file);

    /** How far the index says each journal is folded, from its root alone: read before the journals, so that a
        checkpoint landing between the two reads can only fold more than this says. */
    [[nodiscard]] static GxJournal::Folded foldedMarksOf (const juce::File& file);

private:
    /** What a checkpoint folds, read before anything is written. */
    struct FoldInput
    {
        juce::String stampBefore;
        GxJournal::Found journals;
        std::unique_ptr<juce::XmlElement> theirs;
        GxKeptChanges::Found kept;
        std::optional<GxJournal::Folded> covered;
        Known known;
    };
    /** Reads the index and the journals up to a floor it publishes first; nothing when the index is unreadable and
        stays in its place (told, and outcome.written false). */
    std::optional<FoldInput> readForFold (GxLibraryStore::Outcome& outcome);
    /** The index with the journals and kept changes applied, and what of them it holds. */
    struct Folding
    {
        std::unique_ptr<juce::XmlElement> index;
        GxJournal::Folded folded, marksOfFile;
        juce::uint64 clock = 0;
        std::vector<const GxKeptChanges::Change*> keptMerged;
    };
    Folding applyForFold (FoldInput& input);
    /** Writes the folded index when it holds anything the file lacks, then removes what it made needless. */
    void writeIfNew (FoldInput& input, Folding& folding, GxLibraryStore::Outcome& outcome, bool isUnlocked);
    static GxJournal::Folded foldedUpTo (const juce::File& file, const GxJournal::Found& journals);
    static bool isNewTo (const GxJournal::Folded& folded, const GxJournal::Folded& marksOfFile);
    /** Writes the folded index in place of the file, and notes in the outcome how that went. */
    void writeFolded (juce::XmlElement& index, GxLibraryStore::Outcome& outcome, const GxJournal::Found& journals,
                      const GxJournal::Folded& folded, const std::vector<const GxKeptChanges::Change*>& keptMerged,
                      bool keepsKnown, const juce::String* unlockedStamp);
    /** Writes the folded index beside the file, then puts it in place only while the file there is still the one
        the checkpoint read (stampBefore); otherwise overtaken, and the file stays as the other copy left it. */
    GxBoundedIndexWrite::Result writeUnlocked (juce::XmlElement& index, const juce::String& stampBefore);
    /** Where locks are refused: gives this copy's journal up for a new one once the index holds it whole. */
    void retireOwnJournal (const GxJournal::Folded& folded);
    /** Removes this copy's journal given up once the index read now (marks) holds it whole. */
    void removeRetiredJournal (const GxJournal::Folded& marks);
    void removeFoldedJournalsOfGoneOwners (const GxJournal::Found& found, const GxJournal::Folded& folded) const;
    void setAsideKept (const juce::File& file) const;

    const GxLibraryStore::Settings& settings;
    GxJournal& journal;
    const GxKeptChanges& kept;
    const GxLibraryStore::ApplyRun applyRun;
    Host& host;
    // An unlocked fold found the index replaced after it read it. Only the fold's own thread touches it.
    bool wasOvertaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStoreCheckpoint)
};
