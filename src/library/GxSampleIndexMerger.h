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
    /** The three lists of a sample index as full paths, in file order. */
    struct Lists
    {
        juce::StringArray user, favorite, directories;

        bool operator== (const Lists&) const = default;
    };

    GxSampleIndexMerger() = default;

    /** The lists of an index: the whole text of every child of its first "User", "Favorite" and "Directories"
        (tags without regard to case); empty texts are left out. Linear in the size of the index. */
    static Lists listsOf (const juce::XmlElement& index);

    /** The index of the lists in its stored form: root tag GxGlobal::sampleLibraryXmlTag, then "User" with "U",
        "Favorite" with "F" and "Directories" with "D" children in list order. Linear in the number of paths. */
    static std::unique_ptr<juce::XmlElement> documentOf (const Lists& lists);

    /** theirs with the changes from base to mine made: a path mine holds and base did not joins, a path base held
        and mine does not leaves; everything else stays as theirs has it. Base null counts as empty lists. User
        samples and favourites come in the library's order of file names, then folders; folders keep theirs' order,
        the added ones following in mine's order. */
    static Lists merge (const Lists* base, const Lists& mine, const Lists& theirs);

    /** The index as this copy last read it; nullopt when there was none to read. Any thread. */
    void setBase (std::optional<Lists> index);

    /** What a write did. */
    struct WriteResult
    {
        /** True once the merged index is in the file. */
        bool written = false;
        /** Where an index found unreadable in the file's place is kept: the file it was set aside as, or the file
            itself when it could not be moved. File() when there was none. */
        juce::File unreadableKeptAs;
    };

    /** Rereads the file, merges this copy's changes into it and writes the result through a temporary sibling
        (GxSafeFile::writeIndexXml). A missing file counts as the base, so what this copy holds is written whole.
        A file there that cannot be read as an index is first set aside (GxSafeFile::setAside), then counts as
        missing; one that cannot be set aside is never written over, and nothing is written. On success mine becomes
        the base; on failure the file is as it was. Pool thread (any thread but the audio thread). */
    [[nodiscard]] WriteResult write (const juce::XmlElement& mine, const juce::File& file);

    /** Reads the index at file: its document when it is one (GxXmlValues::parseIndexFile, root tag
        GxGlobal::sampleLibraryXmlTag without regard to case), null otherwise. A regular file there that cannot be
        read as an index is set aside, and unreadableKeptAs tells where it is kept: the new file, or the file itself
        when it could not be moved (File() when nothing was unreadable). Any thread. */
    static std::unique_ptr<juce::XmlElement> readIndex (const juce::File& file, juce::File& unreadableKeptAs);

private:
    std::mutex baseLock;
    std::optional<Lists> base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleIndexMerger)
};
