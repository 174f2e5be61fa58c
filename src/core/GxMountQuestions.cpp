#include "core/GxMountQuestions.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

class GxMountQuestions::Question
{
public:
    std::mutex lock;
    std::condition_variable changed;
    // When the disk was asked: a busy machine may start the thread late, which says nothing of the drive.
    std::optional<std::chrono::steady_clock::time_point> askedAt;
    bool isAnswered = false;
    // What runs once a question counted as unanswered returns.
    std::vector<std::function<void()>> toTell;
};

struct GxMountQuestions::Outstanding
{
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<Question>> byMountPoint;
};

namespace
{
using Question = GxMountQuestions::Question;

void markAsked (Question& question)
{
    {
        const std::scoped_lock hold (question.lock);
        question.askedAt = std::chrono::steady_clock::now();
    }
    question.changed.notify_all();
}

void markAnswered (Question& question)
{
    std::vector<std::function<void()>> toTell;
    {
        const std::scoped_lock hold (question.lock);
        question.isAnswered = true;
        toTell.swap (question.toTell);
    }
    question.changed.notify_all();
    for (const auto& tell : toTell)
        if (tell)
            tell();
}
} // namespace

GxMountQuestions::GxMountQuestions() : questions (std::make_shared<Outstanding>())
{}

GxMountQuestions::~GxMountQuestions() = default;

std::shared_ptr<GxMountQuestions::Question> GxMountQuestions::put (const juce::String& point, std::function<void()> ask,
                                                                   bool& isNew)
{
    std::shared_ptr<Question> question;
    {
        const std::scoped_lock hold (questions->lock);
        auto& slot = questions->byMountPoint[point];
        isNew = slot == nullptr;
        if (! isNew)
            return slot;
        slot = question = std::make_shared<Question>();
    }

    // Out until it returns: whoever asks about the file system meanwhile waits for this one.
    const auto answerOnItsThread = [outstanding = questions, point, question, ask = std::move (ask)]
    {
        markAsked (*question);
        ask();
        {
            const std::scoped_lock hold (outstanding->lock);
            if (const auto found = outstanding->byMountPoint.find (point);
                found != outstanding->byMountPoint.end() && found->second == question)
                outstanding->byMountPoint.erase (found);
        }
        markAnswered (*question);
    };

    try
    {
        std::thread (answerOnItsThread).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the disk is asked here, as it was before there were questions.
        answerOnItsThread();
    }
    return question;
}

std::shared_ptr<GxMountQuestions::Question> GxMountQuestions::outstanding (const juce::String& point) const
{
    const std::scoped_lock hold (questions->lock);
    const auto found = questions->byMountPoint.find (point);
    return found != questions->byMountPoint.end() ? found->second : nullptr;
}

bool GxMountQuestions::waitFor (Question& question, int waitMs, std::function<void()> whenLate)
{
    std::unique_lock hold (question.lock);
    question.changed.wait (hold, [&question] { return question.askedAt.has_value(); });
    const auto deadline = *question.askedAt + std::chrono::milliseconds (waitMs);
    if (question.changed.wait_until (hold, deadline, [&question] { return question.isAnswered; }))
        return true;
    // Kept while the lock is still held: the answer cannot come in between and leave it untold.
    if (whenLate)
        question.toTell.push_back (std::move (whenLate));
    return false;
}

void GxMountQuestions::tellWhenAnswered (Question& question, std::function<void()> whenAnswered)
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
