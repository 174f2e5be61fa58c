/*
 * Checks that GxPlacement takes a placed file back only while it is still the very file it placed,
 * both through undo() on the live object and through undoRecorded(), which works from the record
 * on disk. PlacedOnce stages one file and places it; a test then alters the target or the record,
 * undoes, and looks at whether the target is still there.
 */
#include "library/GxPlacement.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** One file staged in "staging" and placed at "place/kick.wav", with its record in "staging/placing.gxx". */
struct PlacedOnce
{
    PlacedOnce()
    {
        EXPECT_TRUE (staged.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (staged.replaceWithText ("placed"));

        // The number from add() is what place() needs. Nothing follows place(), so each test
        // starts with a placement that can still be undone.
        number = placement.add (staged, target, nullptr);
        EXPECT_TRUE (placement.begin());
        EXPECT_TRUE (placement.place (number));
    }

    // The order of the members matters: the paths are built from folder and placement from record,
    // so each must be initialised before what uses it.
    GxTempFolder folder;
    const juce::File staged = folder / "staging/kick.wav";
    const juce::File target = folder / "place/kick.wav";
    const juce::File record = folder / "staging/placing.gxx";
    GxPlacement placement { record, "Pack" };
    int number = -1;
};
} // namespace

TEST (GxPlacement, OnlyTheFilePlacedIsTakenBackAtOnceOrAtTheNextStart)
{
    struct Case
    {
        const char* what;
        std::function<void (PlacedOnce&)> meanwhile;
        bool isTakenBack;
    };

    // JUCE's replaceWithText moves a new file over the target while appendText writes into the
    // existing one, so both a swapped and a changed file are covered.
    const Case cases[] = {
        { "the placed file", [] (PlacedOnce&) {}, true },
        { "a save over it", [] (PlacedOnce& p) { EXPECT_TRUE (p.target.replaceWithText ("the user's")); }, false },
        // The freed inode number may well go to the next file made.
        { "a file made at its place once it was deleted",
          [] (PlacedOnce& p)
          {
              EXPECT_TRUE (p.target.deleteFile());
              EXPECT_TRUE (p.target.replaceWithText ("another copy's file"));
          },
          false },
        { "a file changed in place", [] (PlacedOnce& p) { EXPECT_TRUE (p.target.appendText ("more")); }, false },
    };

    for (const auto atStart : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (atStart ? " at the next start" : " at once"));
            PlacedOnce p;
            c.meanwhile (p);
            const auto now = p.target.loadFileAsString();

            if (atStart)
            {
                // The predicate tells whether a pack is held. It denies only "Pack", the name
                // given to the placement, so the undo goes ahead only if the record passes that
                // name on.
                GxPlacement::undoRecorded (p.record, [] (const juce::String& pack) { return pack != "Pack"; });
            }
            else
            {
                const auto kept = p.placement.undo();
                // undo() returns the files it left in place.
                EXPECT_EQ (kept.contains (p.target), ! c.isTakenBack);
            }

            EXPECT_EQ (p.target.existsAsFile(), ! c.isTakenBack);
            if (! c.isTakenBack)
            {
                EXPECT_EQ (p.target.loadFileAsString(), now);
            }
        }
    }
}

TEST (GxPlacement, ARecordThatCannotProveWhatItPlacedDeletesNothing)
{
    PlacedOnce p;

    // A record of a pack the index holds, and one without identities, as an older version wrote them.
    GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return true; });
    EXPECT_TRUE (p.target.existsAsFile());

    // This record names the pack and the path but carries nothing to identify the file. As the
    // predicate now returns false, only that gap can keep the target.
    juce::XmlElement old ("Placing");
    old.setAttribute ("pack", "Pack");
    old.createNewChildElement ("File")->setAttribute ("path", p.target.getFullPathName());
    ASSERT_TRUE (old.writeTo (p.record));
    GxPlacement::undoRecorded (p.record, [] (const juce::String&) { return false; });
    EXPECT_TRUE (p.target.existsAsFile());
}
