#include "core/GxFileQuestion.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
using Answer = GxFileQuestion::Answer;

struct Question
{
    std::mutex lock;
    std::condition_variable changed;
    // When the disk was asked: a busy machine may start the thread late, which says nothing of the drive.
    std::optional<std::chrono::steady_clock::time_point> askedAt;
    bool isAnswered = false;
    Answer answer = Answer::unanswered;
    std::vector<std::function<void()>> toTell;
};

struct Outstanding
{
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<Question>> byMountPoint;
};

Outstanding& outstanding()
{
    // Never destroyed: a question may return after the program has begun to end.
    static auto* questions = new Outstanding();
    return *questions;
}

std::mutex lookLock;
GxFileQuestion::Look lookForTesting;

} // namespace

GxFileQuestion::Answer GxFileQuestion::lookOnDisk (const juce::File& file)
{
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) ? Answer::regularFile : Answer::other;

    // A drive in trouble (an I/O error, a stale or dropped mount) says nothing of the file: it is away, as on a drive
    // that is unplugged, and awaited all the same.
    switch (errno)
    {
        case ENOENT:
        case ENOTDIR:
        case EIO:
        case ESTALE:
        case ENXIO:
        case ENODEV:
        case ETIMEDOUT:
        case ENOTCONN:
        case EHOSTDOWN:
            return Answer::nothing;
        default:
            return Answer::other;
    }
}

namespace
{
GxFileQuestion::Look currentLook()
{
    const std::scoped_lock hold (lookLock);
    return lookForTesting != nullptr ? lookForTesting : GxFileQuestion::Look (GxFileQuestion::lookOnDisk);
}

void answerOnItsThread (const GxFileQuestion::Look& look, const juce::File& file, const juce::String& point,
                        const std::shared_ptr<Question>& question)
{
    {
        const std::scoped_lock hold (question->lock);
        question->askedAt = std::chrono::steady_clock::now();
    }
    question->changed.notify_all();
    const auto answer = look (file);

    {
        auto& questions = outstanding();
        const std::scoped_lock hold (questions.lock);
        if (const auto found = questions.byMountPoint.find (point);
            found != questions.byMountPoint.end() && found->second == question)
            questions.byMountPoint.erase (found);
    }
    std::vector<std::function<void()>> toTell;
    {
        const std::scoped_lock hold (question->lock);
        question->answer = answer;
        question->isAnswered = true;
        toTell.swap (question->toTell);
    }
    question->changed.notify_all();
    for (const auto& tell : toTell)
        if (tell)
            tell();
}

/** True once the question is answered, false when it was not within waitMs of being put. */
bool waitFor (Question& question, int waitMs)
{
    std::unique_lock hold (question.lock);
    question.changed.wait (hold, [&question] { return question.askedAt.has_value(); });
    const auto deadline = *question.askedAt + std::chrono::milliseconds (waitMs);
    return question.changed.wait_until (hold, deadline, [&question] { return question.isAnswered; });
}

/** Has whenAnswered run once the question returns; at once when it returned meanwhile. */
void tellOnceAnswered (Question& question, std::function<void()> whenAnswered)
{
    {
        const std::scoped_lock hold (question.lock);
        if (! question.isAnswered)
        {
            question.toTell.push_back (std::move (whenAnswered));
            return;
        }
    }
    if (whenAnswered)
        whenAnswered();
}

/** The question now out for the mount point, or a new one put by this call (then isNew). */
std::shared_ptr<Question> questionFor (const juce::String& point, bool& isNew)
{
    auto& questions = outstanding();
    const std::scoped_lock hold (questions.lock);
    auto& slot = questions.byMountPoint[point];
    isNew = slot == nullptr;
    if (isNew)
        slot = std::make_shared<Question>();
    return slot;
}

juce::String unescapedMountPoint (const juce::String& field)
{
    // The kernel writes a space, tab, newline and backslash in a mount point as a backslash and three octal digits.
    juce::String result;
    for (int i = 0; i < field.length(); ++i)
    {
        const auto digits = field.substring (i + 1, i + 4);
        if (field[i] == '\\' && digits.length() == 3 && digits.containsOnly ("01234567"))
        {
            auto code = 0;
            for (int d = 0; d < 3; ++d)
                code = code * 8 + (int) (digits[d] - '0');
            result += (juce::juce_wchar) code;
            i += 3;
            continue;
        }
        result += field[i];
    }
    return result;
}
} // namespace

juce::String GxFileQuestion::mountPointOf (const juce::String& path)
{
    // The kernel's own list, held in memory: reading it never waits on a drive.
    juce::String nearest = "/";
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/mountinfo").loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});
        if (fields.size() < 5)
            continue;
        const auto point = unescapedMountPoint (fields[4]);
        const auto isInside = path == point || path.startsWith (point.endsWithChar ('/') ? point : point + "/");
        if (isInside && point.length() > nearest.length())
            nearest = point;
    }
    return nearest;
}

GxFileQuestion::Answer GxFileQuestion::ask (const juce::File& file, int waitMs)
{
    const auto point = mountPointOf (file.getFullPathName());

    // A question about this file system that is still out is waited for first: while it hangs, this one would too.
    for (;;)
    {
        auto isNew = false;
        const auto question = questionFor (point, isNew);
        if (! isNew)
        {
            if (waitFor (*question, waitMs))
                continue;
            return Answer::unanswered;
        }

        try
        {
            std::thread ([look = currentLook(), file, point, question]
                         { answerOnItsThread (look, file, point, question); })
                .detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the disk is asked here, as it was before there were questions.
            answerOnItsThread (currentLook(), file, point, question);
        }

        if (waitFor (*question, waitMs))
        {
            const std::scoped_lock hold (question->lock);
            return question->answer;
        }
        return Answer::unanswered;
    }
}

void GxFileQuestion::tellWhenAnswered (const juce::File& file, std::function<void()> whenAnswered)
{
    std::shared_ptr<Question> question;
    {
        auto& questions = outstanding();
        const std::scoped_lock hold (questions.lock);
        if (const auto found = questions.byMountPoint.find (mountPointOf (file.getFullPathName()));
            found != questions.byMountPoint.end())
            question = found->second;
    }

    if (question != nullptr)
        tellOnceAnswered (*question, std::move (whenAnswered));
    else if (whenAnswered)
        whenAnswered();
}

void GxFileQuestion::useLookForTesting (Look look)
{
    const std::scoped_lock hold (lookLock);
    lookForTesting = std::move (look);
}
