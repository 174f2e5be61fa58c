#pragma once

#include "core/GxFileNames.h"
#include "core/GxThreadPool.h"
#include "library/presets/GxPresetManager.h"

#include <memory>
#include <vector>

class GxZipFile;

/** Imports a pack archive in three runs on the pool, each handing over to the message thread: the first reads and
    checks the descriptor; the message thread then refuses a pack name in use (or being imported), once the library
    has been read again (another copy may have added the pack: a run on the pool lists the presets first), and otherwise
    starts the second, which unpacks the picture, the samples and the presets into hidden staging folders (see
    GxImportStaging) on the disks they go to. The message thread then chooses the presets' names, and a third run
    moves everything into place (a copy of each file on drives without renames: exFAT, FAT); once all of it is
    there the message thread adds the pack and has the library index written; the import is complete only once the
    index holding the pack is on disk. Nothing of the library is touched off the message thread, and no file is
    copied or read whole on it. Named "import-pack"; the pool deletes it.

    An import never replaces anything: a sample or picture whose name is taken either is the same file already
    there, which is used again, or gets a numbered name; a preset whose name is taken when it moves into place gets
    a numbered name and is named in a popup, and one named like a factory preset stands for that factory preset. An
    import that cannot write a file (its index included), is stopped or finds its pack name taken leaves none of its
    files behind (never one it found and used again) and adds no pack. Parts that the archive holds damaged, too
    large or not at all are left out and named in a popup once the pack is added. */
class GxPresetManager::ImportPackJob final : public GxThreadPool::Job
{
public:
    /** What the runs hand each other. */
    using State = GxPresetManager::ImportState;

    /** Queues the first run for the archive. Message thread. */
    static void start (GxPresetManager& owner, const juce::URL& archive);

    /** Waits for the index writes of the imports still waiting for theirs and takes out of the library the packs
        whose write failed (their files are gone already), so that a last write cannot record them. Message thread,
        while the library goes. */
    static void dropUnrecordedPacks (GxPresetManager& owner);

    /** Takes out of the library the packs of imports whose index write failed so far, without waiting. */
    static void eraseUnrecordedPacks (GxPresetManager& owner);

    ImportPackJob (GxPresetManager& owner, std::shared_ptr<State> state);
    ~ImportPackJob() override;

    JobStatus runJob() override;

private:
    class EarlierFiles;
    class SampleNames;

    /** How a step of unpack ended. */
    enum class Outcome
    {
        done,
        notWritten, ///< a file could not be written: the import is refused whole
        stopped
    };

    void readDescriptor();
    /** Lists the user presets again, then has the message thread read the index again and decide anew. */
    void reread();
    void unpack();

    // The steps of unpack.
    /** Judges every name the pack's samples and presets are to take by the rules of the drive each goes to, before
        anything is written: through FUSE a drive refuses a name it cannot hold as a missing file or a denied one,
        which would name the wrong cause. notWritten, naming each name refused, when any is. */
    Outcome judgeNames();
    /** The names of the descriptor's samples and presets the drives cannot hold, as the files they would be. */
    juce::Array<juce::File> namesRefused (const juce::File& sampleFolder) const;
    Outcome unpackImage();
    Outcome unpackSamples (std::vector<juce::File>& targets);
    /** Stages one sample entry under a free name in the pack's folder, unless a file there already holds its bytes;
        target is where the sample ends up, or stays invalid when the entry is unusable. */
    Outcome unpackSample (int entry, const juce::String& fileName, const EarlierFiles& earlier, SampleNames& names,
                          const juce::File& sampleFolder, juce::File& target);
    Outcome stagePresets (const std::vector<juce::File>& targets);

    /** Unpacks the entry into a staging folder as staged; isStaged tells whether it is there whole (an unusable
        entry is left out). */
    Outcome stage (int entry, const juce::File& staged, bool& isStaged);

    /** The preset of the entry for the descriptor's "P" number index, pointed at the samples' places; null when the
        entry is missing, too large or no preset. */
    std::unique_ptr<juce::XmlElement> readPresetEntry (int index, const juce::XmlElement& description,
                                                       const std::vector<juce::File>& targets);

    /** Message thread. */
    static void descriptorRead (GxPresetManager& owner, const std::shared_ptr<State>& state);
    /** Shows the pack that holds the name and says the import is refused. */
    static void nameTaken (GxPresetManager& owner, const juce::String& name);
    static bool isNameShown (const GxPresetManager& owner, const juce::String& name);
    /** Chooses the names of the staged presets against the library's and queues the placing. */
    static void unpacked (GxPresetManager& owner, const std::shared_ptr<State>& state);
    /** Adds the pack whose files are all in place and has the index naming it written. */
    static void placed (GxPresetManager& owner, const std::shared_ptr<State>& state);
    /** Saves the index that names the added pack; a failed write takes the placed files back. */
    static void saveIndexNaming (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void indexWritten (GxPresetManager& owner, const std::shared_ptr<State>& state, bool written);
    static void notWritten (GxPresetManager& owner, const std::shared_ptr<State>& state);
    static void failed (GxPresetManager& owner);
    /** Gives the added pack the name its first index write settled, and notes it for the popup. */
    static void takeSettledName (GxPresetManager& owner, State& state);
    static void discard (GxPresetManager& owner, const std::shared_ptr<State>& state);

    /** Moves the staged files into place, then has the message thread add the pack; on failure (or a stop) takes
        back what moved. Pool thread. */
    void place();
    /** Lists what is about to move and moves it; false when a file could not be placed or the library goes.
        Pool thread. */
    bool moveIntoPlace();
    // The steps of moveIntoPlace.
    /** Chooses the places of the staged presets. Message thread, before the placing. */
    static void choosePresetTargets (State& state);
    /** Hands every staged file to a new placement, which records them before anything moves. */
    static bool beginPlacement (State& state);
    bool moveSamples();
    static bool repointPresets (State& state);
    static bool movePresets (State& state);
    static bool moveImage (State& state);
    /** The name a staged preset takes: its own when no preset, factory preset or file holds it in any letter case,
        otherwise that name with the first free number. Any thread: it reads only the state and the folder. */
    static juce::String freeName (const State& state, const juce::String& name);

    GxPresetManager& owner;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportPackJob)
};
