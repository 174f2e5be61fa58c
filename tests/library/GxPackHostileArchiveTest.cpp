#include "library/presets/GxPresetManager.h"

#include "library/GxPackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
/** One entry of a hand-made archive: the name exactly as stored, the data, and the size the archive claims for it
    (the real one when negative). */
struct RawEntry
{
    std::string name;
    std::string data;
    juce::int64 claimedSize = -1;
};

/** A zip archive written byte by byte, so that it can hold what no zip writer would produce. Entries are stored. */
juce::MemoryBlock rawZip (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out, directory;

    for (const auto& e : entries)
    {
        const auto offset = (int) out.getPosition();
        const auto size = (int) e.data.size();
        const auto claimed = (int) (juce::uint32) (e.claimedSize < 0 ? (juce::int64) size : e.claimedSize);
        const auto nameLength = (short) e.name.size();

        out.writeInt (0x04034b50);
        for (const short s : { 10, 0x800, 0, 0, 0x21 })
            out.writeShort (s);
        for (const int i : { 0, size, claimed })
            out.writeInt (i);
        out.writeShort (nameLength);
        out.writeShort (0);
        out.write (e.name.data(), e.name.size());
        out.write (e.data.data(), e.data.size());

        directory.writeInt (0x02014b50);
        for (const short s : { 20, 10, 0x800, 0, 0, 0x21 })
            directory.writeShort (s);
        for (const int i : { 0, size, claimed })
            directory.writeInt (i);
        for (const short s : { nameLength, (short) 0, (short) 0, (short) 0, (short) 0 })
            directory.writeShort (s);
        directory.writeInt (0);
        directory.writeInt (offset);
        directory.write (e.name.data(), e.name.size());
    }

    const auto directoryOffset = (int) out.getPosition();
    out << directory;
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt (directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

std::string hostileDescriptor (const std::string& packName, const std::string& image,
                               const std::vector<std::string>& samples, const std::vector<std::string>& presetNames)
{
    juce::XmlElement root (GxGlobal::packXmlTag);
    root.setAttribute ("v", 1);
    root.setAttribute ("name", juce::String::fromUTF8 (packName.data(), (int) packName.size()));
    if (! image.empty())
        root.setAttribute ("image", juce::String::fromUTF8 (image.data(), (int) image.size()));

    auto* presetList = root.createNewChildElement ("Presets");
    for (const auto& name : presetNames)
    {
        auto* p = presetList->createNewChildElement ("P");
        p->setAttribute ("name", juce::String::fromUTF8 (name.data(), (int) name.size()));
        p->setAttribute ("s0", 0);
    }

    auto* sampleList = root.createNewChildElement ("Samples");
    for (const auto& name : samples)
        sampleList->createNewChildElement ("S")->addTextElement (
            juce::String::fromUTF8 (name.data(), (int) name.size()));

    return root.toString().toStdString();
}

const std::string preset = "<Quellafonic.Trommix3_Preset v=\"2\"/>";

/** The names no import may ever write with. */
const std::vector<std::string> hostileNames {
    "../../escape",
    "../Presets/User/escape",
    "/tmp/absolute",
    "a/b",
    "a\\b",
    "..\\..\\escape",
    "bell\x07",
    "line\nbreak",
    ".hidden",
    "..",
    ".",
    "~",
    "~/home",
    "",
};

/** An archive with one sample and one preset under each hostile name, besides a good one of each, and entries
    whose own names try to escape. */
std::vector<RawEntry> withHostileMembers (const std::string& packName)
{
    std::vector<std::string> samples { "good.wav" }, presetNames { "Good" };
    for (const auto& name : hostileNames)
    {
        samples.push_back (name + ".wav");
        samples.push_back (name);
        presetNames.push_back (name);
    }

    std::vector<RawEntry> entries { { "../../entry-escape", "x" },
                                    { "/tmp/entry-absolute", "x" },
                                    { "..\\entry-escape", "x" } };

    for (size_t i = 0; i < samples.size(); ++i)
        entries.push_back ({ "_samples/s" + std::to_string (i), "sample" });
    for (size_t j = 0; j < presetNames.size(); ++j)
        entries.push_back ({ "_presets/p" + std::to_string (j) + ".gxp", preset });

    entries.push_back ({ "pack.gxx", hostileDescriptor (packName, "../escape", samples, presetNames) });
    return entries;
}
} // namespace

/** Each archive goes in against a library with presets, a pack and imported samples; afterwards nothing new may exist
    outside the user presets, the image cache and the imported samples, and nothing that existed may be gone. The
    temporary folder lies inside the test home for the length of the test, so it is watched too. */
class GxPackHostileArchiveTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv ("TMPDIR");
        previousTemp = previous != nullptr ? previous : "";
        hadTemp = previous != nullptr;
        ASSERT_TRUE (home.getChildFile ("tmp").createDirectory().wasOk());
        setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);

        build();
        savePresetWithVolume ("UExisting", 0.5f);
        addPack ("Existing", { "UExisting" });
        writeSample ("Imported Samples/Existing/kick.wav");
        gxUpdateOnceWritten (presets());
    }

    void TearDown() override
    {
        if (hadTemp)
            setenv ("TMPDIR", previousTemp.c_str(), 1);
        else
            unsetenv ("TMPDIR");
    }

    /** Imports the archive and checks what it did to the files below the home folder. */
    void importAndCheck (const juce::MemoryBlock& bytes)
    {
        const auto archive = home.getChildFile ("tmp/hostile.tmpack");
        ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto before = listAll (home);
        importPack (archive);
        // The index is written on the pool; it must be whole before the files are counted.
        gxUpdateOnceWritten (presets());
        const auto after = listAll (home);

        const std::vector<juce::File> writable { presets().userFolder, presets().imageCacheFolder, importedSamples };

        for (const auto& path : after)
        {
            const auto file = home.getChildFile (path);
            const auto inside = std::any_of (writable.begin(), writable.end(),
                                             [&] (const juce::File& f) { return file == f || file.isAChildOf (f); });
            EXPECT_TRUE (before.count (path) > 0 || inside) << "new: " << path;
        }

        for (const auto& path : before)
            EXPECT_TRUE (after.count (path) > 0) << "gone: " << path;

        EXPECT_EQ (presets().getPresetFile ("UExisting").existsAsFile(), true);
        archive.deleteFile();
    }

    const juce::File home { "~" };
    std::string previousTemp;
    bool hadTemp = false;
};

TEST_F (GxPackHostileArchiveTest, APackNameThatIsNoPlainNameIsRefused)
{
    for (const auto& name : hostileNames)
    {
        SCOPED_TRACE (name);
        const auto popupsBefore = popupTypes().size();

        importAndCheck (rawZip (withHostileMembers (name)));

        EXPECT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportFailed);
        EXPECT_EQ (presets().packs.size(), 1u);
    }
}

TEST_F (GxPackHostileArchiveTest, HostileSamplePresetAndImageNamesAreSkipped)
{
    importAndCheck (rawZip (withHostileMembers ("Hostile")));

    EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportIncomplete }));
    ASSERT_EQ (presets().packs.size(), 2u);
    const auto& pack = *presets().packs[1];
    EXPECT_EQ (std::vector<juce::String> (pack.presets.begin(), pack.presets.end()),
               (std::vector<juce::String> { "UGood" }));
    EXPECT_EQ (pack.image.first, "");
    EXPECT_EQ (listAll (importedSamples.getChildFile ("Hostile")), (std::set<juce::String> { "good.wav" }));
    EXPECT_EQ (readFile (presets().getPresetFile ("UGood"))->getStringAttribute ("s0"),
               importedSamples.getChildFile ("Hostile/good.wav").getFullPathName());
}

TEST_F (GxPackHostileArchiveTest, SizesThatDoNotMatchTheDataLeaveNothingBehind)
{
    const std::vector<std::string> samples { "huge.wav", "short.wav", "long.wav", "fine.wav" };
    importAndCheck (rawZip ({
        // Within what an archive may claim in all, so that the entry itself is what fails.
        { "_samples/s0", "only a little data", 0x7fffffLL },
        { "_samples/s1", "only a little data", 4096 },
        { "_samples/s2", "more data than claimed", 4 },
        { "_samples/s3", "fine" },
        { "_presets/p0.gxp", preset },
        { "pack.gxx", hostileDescriptor ("Sizes", "", samples, { "Sizes" }) },
    }));

    EXPECT_EQ (listAll (importedSamples.getChildFile ("Sizes")), (std::set<juce::String> { "fine.wav" }));
    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportIncomplete }));
    EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
        "sample huge.wav, sample short.wav, sample long.wav"));

    // A hostileDescriptor that claims 4 GB is never read.
    const auto popupsBefore = popupTypes().size();
    importAndCheck (rawZip ({ { "pack.gxx", hostileDescriptor ("Claims", "", {}, {}), 0xffffffffLL } }));
    EXPECT_EQ (popupTypes().size(), popupsBefore + 1);
    EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportFailed);
}

TEST_F (GxPackHostileArchiveTest, TenThousandEntriesAreReadWithoutHarm)
{
    std::vector<RawEntry> entries;
    std::vector<std::string> presetNames;
    for (int i = 0; i < 10000; ++i)
    {
        entries.push_back ({ "_presets/p" + std::to_string (i) + ".gxp", i < 100 && i % 2 == 0 ? preset : "<broken" });
        presetNames.push_back ("Many " + std::to_string (i % 50));
    }
    entries.push_back ({ "_samples/s0", "sample" });
    entries.push_back ({ "pack.gxx", hostileDescriptor ("Many", "", { "kick.wav" }, presetNames) });

    importAndCheck (rawZip (entries));

    // The 50 readable presets use 25 names twice each; the second of each pair is kept under a numbered name, and
    // the popup names six of them and counts the rest.
    ASSERT_EQ (popupTypes(),
               (std::vector<GxPopupType> { GxPopupType::PackImportIncomplete, GxPopupType::PackImportRenamed }));
    const auto& renamed = manager().getPopupController().getPopup (1)->getMessageText();
    EXPECT_TRUE (
        renamed.endsWith ("\r\n\r\npreset Many 0 arrived as Many 0(2), preset Many 2 arrived as Many 2(2), preset "
                          "Many 4 arrived as Many 4(2), preset Many 6 arrived as Many 6(2), preset Many 8 arrived "
                          "as Many 8(2), preset Many 10 arrived as Many 10(2) and 19 more"))
        << renamed;
    ASSERT_EQ (presets().packs.size(), 2u);
    EXPECT_EQ (presets().packs[1]->presets.size(), 50u);
    EXPECT_EQ (presets().packs[1]->presets.count ("UMany 0(2)"), 1u);
}

TEST_F (GxPackHostileArchiveTest, BrokenArchivesAreRefused)
{
    auto valid = rawZip ({ { "pack.gxx", hostileDescriptor ("Broken", "", {}, {}) } });

    std::vector<juce::MemoryBlock> broken;
    broken.emplace_back (valid.getData(), valid.getSize() / 2); // cut short
    broken.emplace_back (valid.getData(), (size_t) 30);         // a header only
    auto directoryOffsetPastEnd = valid;
    directoryOffsetPastEnd[valid.getSize() - 6] = (char) 0xff; // the directory lies beyond the end
    broken.push_back (directoryOffsetPastEnd);
    auto entryOffsetPastEnd = valid;
    entryOffsetPastEnd[valid.getSize() - 22 - 8 - 4] = (char) 0x7f; // the entry lies beyond the end
    broken.push_back (entryOffsetPastEnd);

    for (size_t i = 0; i < broken.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto popupsBefore = popupTypes().size();
        importAndCheck (broken[i]);
        EXPECT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportFailed);
        EXPECT_EQ (presets().packs.size(), 1u);
    }
}

namespace
{
/** An archive whose descriptor lists one sample per entry size and one preset using the first; each sample is that
    many zero bytes, stored (level 0) or deflated (level 9), where zeros shrink about a thousandfold. */
juce::MemoryBlock zipOfZeros (const std::string& packName, const std::vector<size_t>& sampleSizes, int level)
{
    std::vector<std::string> samples;
    for (size_t i = 0; i < sampleSizes.size(); ++i)
        samples.push_back ("zeros" + std::to_string (i) + ".wav");

    const auto descriptor = hostileDescriptor (packName, "", samples, { packName });
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (preset.data(), preset.size(), true), level, "_presets/p0.gxp", {});
    for (size_t i = 0; i < sampleSizes.size(); ++i)
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (sampleSizes[i], true), true), level,
                          "_samples/s" + juce::String (i), {});
    builder.addEntry (new juce::MemoryInputStream (descriptor.data(), descriptor.size(), true), level, "pack.gxx", {});

    juce::MemoryOutputStream out;
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    return out.getMemoryBlock();
}
} // namespace

TEST_F (GxPackHostileArchiveTest, AnArchiveClaimingTooMuchIsRefusedWholeAndWritesNothing)
{
    constexpr size_t mib = 1 << 20;
    struct Case
    {
        const char* name;
        std::vector<size_t> sampleSizes;
        int level;
        juce::int64 maxTotalBytes;
        bool accepted;
    };

    // The total bound is lowered here so that stored archives over it stay small; the ratio bound is the real one.
    const Case cases[] = {
        { "Deflated zeros", { 8 * mib, 8 * mib, 8 * mib }, 9, (juce::int64) 4 << 30, false },
        { "Small silence", { 4 * mib, 4 * mib }, 9, (juce::int64) 4 << 30, true },
        { "Over the total", { 600 * 1024, 600 * 1024 }, 0, (juce::int64) mib, false },
        { "Under the total", { 400 * 1024, 400 * 1024 }, 0, (juce::int64) mib, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets().packImportLimits.maxTotalBytes = c.maxTotalBytes;
        const auto popupsBefore = popupTypes().size();
        const auto packsBefore = presets().packs.size();
        const auto filesBefore = listAll (home);

        importAndCheck (zipOfZeros (c.name, c.sampleSizes, c.level));

        if (c.accepted)
        {
            EXPECT_EQ (popupTypes().size(), popupsBefore);
            ASSERT_EQ (presets().packs.size(), packsBefore + 1);
            EXPECT_EQ (listAll (importedSamples.getChildFile (c.name)).size(), c.sampleSizes.size());
            continue;
        }

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportFailed);
        EXPECT_EQ (presets().packs.size(), packsBefore);
        EXPECT_EQ (listAll (home), filesBefore);
    }
}
