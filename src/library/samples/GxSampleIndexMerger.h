#pragma once

#include "core/GxStringHash.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

/** Merges the sample library index so that several copies of the program sharing it keep each other's work.

    Each copy holds its lists in memory and writes them whole; written as they stand, they would drop whatever another
    copy wrote since this one last read the file. So a write (GxLibraryStore) applies to the file only what this copy
    changed since its base (the index it last read or wrote): user samples, favourites and added folders path by
    path. */
class GxSampleIndexMerger final
{
public:
    /** The three lists of a sample index as full paths, in file order, and the file system each listed place was
        last seen on (GxDrivePresence::fileSystemOfFile, fileSystemOfFolder), where one is known. */
    struct Lists
    {
        juce::StringArray user, favorite, directories;
        GxStringMap<juce::String> fileSystems {};

        bool operator== (const Lists&) const = default;
    };

    GxSampleIndexMerger() = delete;

    /** The lists of an index: the whole text of every child of its first "User", "Favorite" and "Directories"
        (tags without regard to case); empty texts are left out. A child's "fs" attribute numbers its file system in
        the index's "FileSystems" list; a number out of range counts as none. Linear in the size of the index. */
    static Lists listsOf (const juce::XmlElement& index);

    /** The index's table of file systems ("FileSystems"), which its entries' "fs" attributes number. */
    static juce::StringArray fileSystemTableOf (const juce::XmlElement& index);

    /** The file system an entry of the index names by its number in the index's table, or empty: a number out of
        range, or not a number, names none. */
    static juce::String fileSystemOf (const juce::XmlElement& item, const juce::StringArray& table);

    /** The index of the lists in its stored form: root tag GxGlobal::sampleLibraryXmlTag, then "User" with "U",
        "Favorite" with "F" and "Directories" with "D" children in list order, each with the number of its file
        system, when one is known, in a closing "FileSystems" list of "S" children (readers that know no file
        systems pass over both). Linear in the number of paths. */
    static std::unique_ptr<juce::XmlElement> documentOf (const Lists& lists);

    /** The file system a place was last seen on, or empty where none is known. */
    using FileSystemOf = std::function<juce::String (const juce::String& path)>;

    /** documentOf, with each place's file system asked of fileSystemOf rather than of lists.fileSystems. */
    static std::unique_ptr<juce::XmlElement> documentOf (const Lists& lists, const FileSystemOf& fileSystemOf);

    /** theirs with the changes from base to mine made: a path mine holds and base did not joins, a path base held
        and mine does not leaves; everything else stays as theirs has it. Base null counts as empty lists. User
        samples and favourites come in the library's order of file names, then folders; folders keep theirs' order,
        the added ones following in mine's order. A listed place's file system is mine's where mine saw it anew (it
        differs from base's), otherwise theirs', otherwise mine's. */
    static Lists merge (const Lists* base, const Lists& mine, const Lists& theirs);

    /** merge on whole index documents, as GxLibraryStore merges them: theirs null (no file to merge into) counts as
        the base, so what this copy holds is written whole. */
    static std::unique_ptr<juce::XmlElement> mergeIndexes (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                           const juce::XmlElement* theirs);

    /** One change as a journal record holds it: the entries it took out (null: none) and those it put in. */
    using Change = std::pair<const juce::XmlElement* /*takenOut*/, const juce::XmlElement* /*putIn*/>;

    /** Applies the longest leading run of changes it can take at once to index (never null), by replacing it, leaving
        the lists, and the file system each listed place has, as merging each change in turn with mergeIndexes
        (takenOut, *putIn, index) would; the index's root attributes stay (mergeIndexes drops them). Returns how many
        it applied; the rest are left for the caller.

        A merge reads nothing of a change but its three lists, so every change can be taken while the index holds
        its samples and favourites each once in the library's order and its folders each once; the run ends before
        a change whose putIn is null. 0 means the index holds a list in another form, which the first change's
        mergeIndexes has to take as it stands. Reads and writes the whole index once per call, plus the size of the
        changes. */
    static size_t applyRun (std::unique_ptr<juce::XmlElement>& index, const std::vector<Change>& changes);
};
