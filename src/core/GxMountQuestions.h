#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Questions put to file systems that may stop answering, so that a drive that hangs holds neither the one who asks
    nor more than one thread.

    Each question runs on a thread of its own, and at most one is out per mount point: while one hangs, whoever asks
    about that file system again waits for it instead of taking a thread of its own. The one who asks waits only a
    while, counted from when the question's thread began (a late thread start on a busy machine says nothing of the
    drive), and may leave something to run once a question it gave up on returns.

    Each user keeps an instance of its own, for the program's life (a question may be put while it ends): a question
    put through one never stands for another's. Any thread but the audio thread; never the message thread's business
    (it would wait). */
class GxMountQuestions final
{
public:
    /** One question out to a mount point, shared by whoever waits for it and the thread that asks. */
    class Question;

    GxMountQuestions();
    ~GxMountQuestions();

    /** The question out to point now, or, when none is, a new one that runs ask on a thread of its own (here, when no
        thread is to be had): isNew tells which. The question stays out until ask returns. */
    std::shared_ptr<Question> put (const juce::String& point, std::function<void()> ask, bool& isNew);

    /** The question out to point now; null when none is. */
    std::shared_ptr<Question> outstanding (const juce::String& point) const;

    /** True once question is answered; false when it was not within waitMs of being asked, and then whenLate, unless
        empty, runs on the question's thread once it is. */
    static bool waitFor (Question& question, int waitMs, std::function<void()> whenLate = {});

    /** Has whenAnswered run once, on the question's thread, when question is answered; at once on this thread when it
        is answered already. */
    static void tellWhenAnswered (Question& question, std::function<void()> whenAnswered);

private:
    struct Outstanding;

    // Shared with every question's thread, which may return after its instance has gone.
    std::shared_ptr<Outstanding> questions;

    // No leak detector: instances are kept for the program's life on purpose.
    JUCE_DECLARE_NON_COPYABLE (GxMountQuestions)
};
