#include "core/GxCheckedFileStream.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessorHarness.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxSmallFileSystem.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <csignal>
#include <optional>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every writer of the engine against a disk that fills up in the middle of its write. Whatever the free space, the
// result is one of two: the new file complete and true, or the old file byte for byte and false; never a temporary
// left behind. The disk is a small tmpfs where the process may mount one (as root), and otherwise the streams' own
// pretended limit; the tmpfs variant skips itself where mounting is not allowed.
namespace
{
enum class Disk
{
    smallFileSystem,
    pretendedLimit
};

juce::MemoryBlock diskBytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.existsAsFile())
        (void) file.loadFileAsData (bytes);
    return bytes;
}

juce::int64 freeBytes (const juce::File& folder)
{
    struct statvfs info
    {};
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.f_bavail * (juce::int64) info.f_bsize;
}

/** One writer: what it writes, how it is run, and how a complete result is recognised. */
struct Writer
{
    const char* name;
    juce::File target;
    // Runs the write; nullopt where the writer reports to nobody (the indexes written from the pool).
    std::function<std::optional<bool>()> write;
    std::function<bool (const juce::File&)> isComplete;
    // The writer writes the same bytes each time, so a complete file equals the first one written.
    bool sameBytesEachTime = false;
    // What the target holds before each write on a full disk. An index holds an index: one that cannot be read is
    // set aside, not kept in its place.
    juce::String oldContent = "<old>the file as it was before the save</old>\n";
};

class GxFullDiskTest : public testing::TestWithParam<Disk>
{
protected:
    static constexpr double rate = 48000.0;

    GxFullDiskTest()
    {
        runner->prepare (rate, 512);
        (void) exports.getFile().createDirectory();
        (void) storage.presetsFolder.getChildFile ("User").createDirectory();
        (void) storage.appDataFolder.createDirectory();
        givePatternAndSamples();
    }

    ~GxFullDiskTest() override { GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt); }

    GxManager& manager() { return runner->processor->manager; }

    void givePatternAndSamples()
    {
        ASSERT_TRUE (gxWriteSilentWav (samples / "hit.wav", 4000));
        for (int t = 0; t < 8; ++t)
        {
            runner->track (t).loadSample (samples / "hit.wav");
            runner->activateSteps (t, 16, (juce::uint8) (t % 3), (juce::uint8) (t % 2), 90);
        }
        ASSERT_TRUE (gxPumpUntil (
            [this]
            {
                for (int t = 0; t < 8; ++t)
                    if (! runner->track (t).sample.loaded.load())
                        return false;
                return true;
            }));

        // Enough user samples for an index of several kilobytes.
        for (int i = 0; i < numUserSamples; ++i)
            ASSERT_TRUE (userSampleFile (i).replaceWithText ("x"));
    }

    bool exportAudio (const juce::File& file)
    {
        auto result = std::make_shared<std::optional<bool>>();
        manager().exportToAudioFile (1, file, [result] (bool succeeded) { *result = succeeded; });
        EXPECT_TRUE (gxPumpUntil ([&] { return result->has_value(); }, 30000));
        return result->value_or (false);
    }

    std::vector<Writer> writers()
    {
        const auto parsesAs = [] (const juce::String& tag)
        {
            return [tag] (const juce::File& file)
            {
                const auto root = GxXmlValues::parseFile (file);
                return root != nullptr && root->getTagName() == tag;
            };
        };

        auto& presets = manager().getPresetManager();
        return {
            { "preset", presets.getPresetFile ("UFull"), [&presets] { return presets.savePreset ("UFull", {}); },
              parsesAs (GxGlobal::presetXmlTag) },
            { "preset library index", presets.libraryFile,
              [&presets]() -> std::optional<bool>
              {
                  // A change, as the library records only what changed: a save of the lists as they are writes
                  // nothing, and an index a new disk lacks would never come.
                  const juce::String mark ("UFull Disk");
                  presets.setFavorite (mark, presets.favoritePresets.count (mark) == 0);
                  EXPECT_TRUE (gxPumpUntil ([&presets] { return ! presets.isWritingIndex(); }));
                  return std::nullopt;
              },
              parsesAs (GxGlobal::presetLibraryXmlTag), false, "<" + GxGlobal::presetLibraryXmlTag + "/>\n" },
            { "MIDI mappings", manager().midiLearnManager.getDefaultMappingsFile(),
              [this] { return manager().midiLearnManager.saveStateToXml(); }, parsesAs ("MidiMappings") },
            { "MIDI export", exports / "loop.mid",
              [this] { return manager().exportToMidiFile (exports / "loop.mid", 0); },
              [] (const juce::File& file)
              {
                  juce::MidiFile midi;
                  juce::FileInputStream in (file);
                  return in.openedOk() && midi.readFrom (in) && midi.getNumTracks() > 0;
              },
              true },
            { "audio export", exports / "loop.wav", [this] { return exportAudio (exports / "loop.wav"); },
              [] (const juce::File& file)
              {
                  juce::WavAudioFormat wav;
                  std::unique_ptr<juce::AudioFormatReader> reader (
                      wav.createReaderFor (new juce::FileInputStream (file), true));
                  return reader != nullptr && reader->lengthInSamples > 0
                         && reader->lengthInSamples * 6 + 44 <= file.getSize();
              } },
            { "sample library index", storage.appDataFolder.getChildFile ("slibrary.gxx"),
              [this]() -> std::optional<bool>
              {
                  // The index is written from the pool; destroying the engine writes what its writer still holds.
                  replaceEngine();
                  for (int i = 0; i < numUserSamples; ++i)
                      manager().getSampleManager().addToUserSamples (userSampleFile (i));
                  replaceEngine();
                  // A change the full disk could not take at the end was kept beside the index, and the next start
                  // merges it in at once: that write is this writer's as well.
                  EXPECT_TRUE (gxPumpUntil ([this] { return ! manager().getSampleManager().isWritingIndex(); }));
                  return std::nullopt;
              },
              parsesAs (GxGlobal::sampleLibraryXmlTag), false, "<" + GxGlobal::sampleLibraryXmlTag + "/>\n" },
        };
    }

    void replaceEngine()
    {
        runner.reset();
        runner = std::make_unique<GxProcessorRunner> (true);
    }

    juce::File userSampleFile (int i) const
    {
        return userSamples / ("user sample number " + juce::String (i) + ".wav");
    }

    static constexpr int numUserSamples = 60;

    /** Hidden files beside the target: what a write left behind of its temporary. */
    static juce::StringArray strayFiles (const Writer& writer)
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (writer.target.getParentDirectory(), false, ".*", juce::File::findFiles))
            if (! isKeptChange (entry.getFile()))
                names.add (entry.getFile().getFileName());
        return names;
    }

    // A library index's changes are recorded in the library's journal beside it until a checkpoint folds them in,
    // under the clock floor the checkpoint publishes there: neither is a leftover.
    static bool isKeptChange (const juce::File& file)
    {
        return file.getFileName().contains (".journal-") || file.getFileName().endsWith ("library.floor");
    }

    /** Runs writer once with free bytes left on the disk and checks the outcome. */
    void writeWithFreeSpace (const Writer& writer, juce::int64 free, Disk disk, const juce::MemoryBlock& reference)
    {
        SCOPED_TRACE (juce::String (free).toStdString() + " bytes free");
        const auto filler = writer.target.getSiblingFile ("filler");
        (void) filler.deleteFile();
        for (const auto& entry :
             juce::RangedDirectoryIterator (writer.target.getParentDirectory(), false, ".*", juce::File::findFiles))
            if (isKeptChange (entry.getFile()))
                (void) entry.getFile().deleteFile();

        ASSERT_TRUE (writer.target.replaceWithText (writer.oldContent));
        const auto before = diskBytesOf (writer.target);

        if (disk == Disk::smallFileSystem)
        {
            const auto fill = (freeBytes (writer.target.getParentDirectory()) - free) / 4096 * 4096;
            if (fill > 0)
            {
                juce::FileOutputStream out (filler);
                ASSERT_TRUE (out.openedOk());
                ASSERT_TRUE (out.writeRepeatedByte (0, (size_t) fill));
                out.flush();
                ASSERT_FALSE (out.getStatus().failed());
            }
        }
        else
        {
            GxCheckedFileStream::limitFreeSpaceForTesting (free);
        }

        const auto result = writer.write();
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
        (void) filler.deleteFile();

        const auto complete = writer.isComplete (writer.target)
                              && (! writer.sameBytesEachTime || diskBytesOf (writer.target) == reference);
        const auto unchanged = diskBytesOf (writer.target) == before;

        EXPECT_TRUE (complete || unchanged) << "the old file is lost and the new one is not whole";
        if (result.has_value())
        {
            EXPECT_EQ (*result, complete) << (*result ? "success reported for a broken file" : "failure reported");
        }
        // A checkpoint of an engine replaced meanwhile finishes on the store's thread on its own: its temporary
        // goes once it ends. Only one that stays is left behind.
        EXPECT_TRUE (gxPumpUntil ([&writer] { return strayFiles (writer).isEmpty(); }, 20000))
            << strayFiles (writer).joinIntoString (", ");
    }

    GxTempFolder samples;
    GxTempFolder userSamples;
    GxTempFolder exports;
    const GxStorage& storage = GxStorage::getInstance();
    std::unique_ptr<GxProcessorRunner> runner = std::make_unique<GxProcessorRunner> (true);
};

TEST_P (GxFullDiskTest, EveryWriterKeepsTheOldFileOrWritesTheWholeNewOne)
{
    const auto disk = GetParam();

    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);

        std::optional<GxSmallFileSystem> smallDisk;
        if (disk == Disk::smallFileSystem)
        {
            smallDisk.emplace (writer.target.getParentDirectory());
            if (! smallDisk->mounted())
                GTEST_SKIP() << "this process may not mount a file system";
        }

        // The full size first, with all the room there is, to know where the interesting amounts lie.
        const auto whole = writer.write();
        if (whole.has_value())
        {
            ASSERT_TRUE (*whole);
        }
        ASSERT_TRUE (writer.isComplete (writer.target));
        const auto size = writer.target.getSize();
        const auto reference = diskBytesOf (writer.target);

        std::vector<juce::int64> amounts { 0, 1, 100, 4096, size / 2, size - 1 };
        if (disk == Disk::smallFileSystem)
            amounts = { 0, 4096, 8192, size / 2, size - 4096, size + 4096, size + 65536 };
        else
            amounts.insert (amounts.end(), { size, size + 1, size + 100000 });

        for (auto free : amounts)
            if (free >= 0)
                writeWithFreeSpace (writer, free, disk, reference);
    }
}

INSTANTIATE_TEST_SUITE_P (Disks, GxFullDiskTest, testing::Values (Disk::smallFileSystem, Disk::pretendedLimit),
                          [] (const testing::TestParamInfo<Disk>& disk)
                          { return disk.param == Disk::smallFileSystem ? "SmallFileSystem" : "PretendedLimit"; });
} // namespace

TEST (GxKilledSave, ItsTemporaryFileIsRemovedAtTheNextStart)
{
    const auto& storage = GxStorage::getInstance();
    ASSERT_TRUE (storage.appDataFolder.createDirectory());
    const auto target = storage.appDataFolder.getChildFile ("MidiMappings.gxx");
    // Engines of earlier tests in this process may have written it.
    ASSERT_TRUE (target.deleteFile());

    // A process killed in the middle of a save, as by a power cut or kill -9.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const auto child = ::fork();
    if (child == 0)
    {
        (void) GxSafeFile::write (target,
                                  [&] (juce::OutputStream& out) -> bool
                                  {
                                      out.writeRepeatedByte ('x', 100000);
                                      out.flush();
                                      (void) ::write (ready[1], "x", 1);
                                      for (;;)
                                          ::pause();
                                  });
        ::_exit (0);
    }

    ASSERT_GT (child, 0);
    char signal = 0;
    ASSERT_EQ (::read (ready[0], &signal, 1), 1);
    ::kill (child, SIGKILL);
    ASSERT_EQ (::waitpid (child, nullptr, 0), child);
    ::close (ready[0]);
    ::close (ready[1]);

    // Earlier tests in this process leave the libraries' own hidden files there (journals, the clock floor): only
    // the save's temporary counts.
    const auto hiddenFiles = [&]
    {
        auto count = 0;
        for (const auto& file : storage.appDataFolder.findChildFiles (juce::File::findFiles, false, ".*"))
            if (! file.getFileName().startsWith (".slibrary.") && ! file.getFileName().startsWith (".library."))
                ++count;
        return count;
    };
    ASSERT_EQ (hiddenFiles(), 1) << "the killed save left its temporary";
    EXPECT_FALSE (target.exists());

    GxProcessorRunner runner (true);
    EXPECT_EQ (hiddenFiles(), 0);
}
