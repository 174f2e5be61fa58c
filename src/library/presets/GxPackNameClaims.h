#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

/** The names of packs this copy added and has not yet seen written, settled where the library index is merged, under
    the index's lock. Two running copies may each add a pack of one name before either has written it; the one whose
    write merges second finds the other's pack in the file, which keeps its name, and its own takes the first free
    numbered name ("Drums(2)").

    A claim is made on the message thread before the write that first carries the pack, and the merge of that write
    settles its name against the index as the file holds it then. Until the copy has given the pack its settled name
    and every write handed in before that has run, each merge names the pack as settled in what this copy writes and
    leaves the other copy's pack as the file holds it. Any thread. */
class GxPackNameClaims final
{
public:
    class Claim;

    /** Claims the name of a pack about to be written for the first time. */
    std::shared_ptr<Claim> claim (const juce::String& name);

    /** The name the claim's pack takes in the index: its own until a merge settled another. */
    juce::String nameOf (const Claim& claim) const;

    /** The other copy's pack that holds the claimed name, as the file held it when the name was settled; null when
        the pack kept its name. */
    std::unique_ptr<juce::XmlElement> otherPackOf (const Claim& claim) const;

    /** Ends the claim, once the pack carries its settled name and no write made before that is still to run. */
    void release (const std::shared_ptr<Claim>& claim);

    /** The library index merge (GxLibraryIndexMerger::mergeIndexes) with this copy's claimed packs named as
        settled. Runs where the store merges, under the index's lock. */
    std::unique_ptr<juce::XmlElement> merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                             const juce::XmlElement* theirs);

private:
    /** Settles the claim against theirs when mine first carries its pack; then, while mine holds the pack under
        the claimed name or holds no pack of that name (this copy has not taken the other's in yet), names it as
        settled and keeps the other's pack as theirs holds it. renamed is mine's copy, made at the first change. */
    static void apply (Claim& claim, const juce::XmlElement& mine, const juce::XmlElement* theirs,
                       std::unique_ptr<juce::XmlElement>& renamed);

    mutable std::mutex lock;
    std::vector<std::shared_ptr<Claim>> claims;
};
