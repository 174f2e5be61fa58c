#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <optional>

/** Writes the sample library index so that several copies of the program sharing it keep each other's work.

    Each copy holds its lists in memory and writes them whole; written as they stand, they would drop whatever another
    copy wrote since this one last read the file. So a write rereads the file and applies to it only what this copy
    changed since its base (the index it last read or wrote): user samples, favourites and added folders path by
    path. The reread, the merge and the safe write happen under a lock that every process takes on the index's
    folder, so two writes never interleave. */
class GxSampleIndexMerger final
{
public:
    /** The three lists of a sample index as full paths, each path once, in file order. */
    struct Lists
    {
        juce::StringArray user, favorite, directories;

        bool operator== (const Lists&) const = default;
    };

    GxSampleIndexMerger() = default;

    /** The lists of an index: the whole text of every child of its first "User", "Favorite" and "Directories"
        (tags without regard to case); empty texts and repeats are left out. Linear in the size of the index. */
    static Lists listsOf (const juce::XmlElement& index);

    /** The index of the lists in its stored form: root tag GxGlobal::sampleLibraryXmlTag, then "User" with "U",
        "Favorite" with "F" and "Directories" with "D" children in list order. Linear in the number of paths. */
    static std::unique_ptr<juce::XmlElement> documentOf (const Lists& lists);

    /** theirs with the changes from base to mine made: a path mine holds and base did not joins, a path base held
        and mine does not leaves; everything else stays as theirs has it. Base null counts as empty lists. User
        samples and favourites come in the library's order of file names; folders keep theirs' order, the added
        ones following in mine's order. */
    static Lists merge (const Lists* base, const Lists& mine, const Lists& theirs);

    /** The index as this copy last read it; nullopt when there was none to read. Any thread. */
    void setBase (std::optional<Lists> index);

    /** Rereads the file, merges this copy's changes into it and writes the result through a temporary sibling. A
        missing or unreadable file counts as the base, so what this copy holds is written whole. On success mine
        becomes the base. False, the file left as it was, when the write failed. Pool thread (any thread but the
        audio thread). */
    [[nodiscard]] bool write (const juce::XmlElement& mine, const juce::File& file);

private:
    std::mutex baseLock;
    std::optional<Lists> base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleIndexMerger)
};
