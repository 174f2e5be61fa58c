#include "core/GxFileQuestion.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace
{
using Answer = GxFileQuestion::Answer;

/** A drive that stops answering: every look under its folder waits until answer(); the looks are counted. */
struct GxHungLook
{
    juce::WaitableEvent answered { true };
    std::atomic<int> looks { 0 };
};
} // namespace

class GxFileQuestionTest : public testing::Test
{
protected:
    void TearDown() override
    {
        hung->answered.signal();
        GxFileQuestion::useLookForTesting (nullptr);
    }

    /** Questions ask through a look that hangs until hung->answered is signalled, then finds a regular file. */
    void hangTheDrive()
    {
        GxFileQuestion::useLookForTesting (
            [state = hung] (const juce::File&)
            {
                ++state->looks;
                state->answered.wait (-1);
                return Answer::regularFile;
            });
    }

    GxTempFolder folder;
    std::shared_ptr<GxHungLook> hung = std::make_shared<GxHungLook>();
};

TEST_F (GxFileQuestionTest, TellsWhatLiesAtAPath)
{
    ASSERT_TRUE (gxWriteSilentWav (folder / "kick.wav"));
    ASSERT_TRUE ((folder / "Kits").createDirectory());
    ASSERT_EQ (::mkfifo ((folder / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* name;
        Answer answer;
    };
    const Case cases[] = { { "kick.wav", Answer::regularFile },
                           { "gone.wav", Answer::nothing },
                           { "Gone/kick.wav", Answer::nothing },
                           { "kick.wav/inside.wav", Answer::nothing },
                           { "Kits", Answer::other },
                           { "pipe.wav", Answer::other } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (GxFileQuestion::ask (folder.getFile().getChildFile (c.name), 10000), c.answer);
    }
}

// Eight samples on one stick that stopped answering: each question is given up within its wait, all of them take one
// thread between them, and each is told once the stick answers, after which the disk is asked again.
TEST_F (GxFileQuestionTest, AHungDriveHoldsOneThreadAndTellsEveryQuestionWhenItAnswers)
{
    hangTheDrive();
    // Shared: a question left hanging by a failed check may tell after the test.
    const auto told = std::make_shared<std::atomic<int>> (0);
    for (int i = 0; i < 8; ++i)
    {
        const auto file = folder / ("kick" + juce::String (i) + ".wav");
        EXPECT_EQ (GxFileQuestion::ask (file, 50), Answer::unanswered);
        GxFileQuestion::tellWhenAnswered (file, [told] { ++*told; });
    }

    EXPECT_EQ (hung->looks.load(), 1);
    EXPECT_EQ (told->load(), 0);

    hung->answered.signal();
    for (int i = 0; i < 1000 && told->load() < 8; ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (told->load(), 8);
    EXPECT_EQ (GxFileQuestion::ask (folder / "kick0.wav", 10000), Answer::regularFile);
    // Asked after the answer, it is told at once.
    GxFileQuestion::tellWhenAnswered (folder / "kick0.wav", [told] { ++*told; });
    EXPECT_EQ (told->load(), 9);
    EXPECT_EQ (hung->looks.load(), 2);
}

TEST_F (GxFileQuestionTest, FindsTheMountPointThatHoldsAPath)
{
    EXPECT_EQ (GxFileQuestion::mountPointOf ("/proc/self/mountinfo"), "/proc");
    EXPECT_EQ (GxFileQuestion::mountPointOf ("/proc"), "/proc");
    // A folder whose name only begins like a mount point's is not inside it.
    EXPECT_EQ (GxFileQuestion::mountPointOf ("/procfolder/kick.wav"), GxFileQuestion::mountPointOf ("/procfolder"));
    EXPECT_NE (GxFileQuestion::mountPointOf ("/procfolder/kick.wav"), "/proc");
}
