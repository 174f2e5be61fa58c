#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Asks the disk what lies at a path without letting a drive that stopped answering hold the one who asks.

    The question runs on a thread of its own, and the caller waits for it only a while: a drive that has not answered
    by then counts as away, as an unplugged one does, until it answers. At most one question per mount point is
    outstanding: while one hangs, every other question about that file system waits for it instead of taking a
    thread of its own, so one hung file system holds one thread, however many files it holds. Any thread but the
    audio thread; never the message thread's business (it would wait). */
class GxFileQuestion final
{
public:
    enum class Answer
    {
        regularFile, // reached through links or not
        nothing,     // no such file, or no such folder on the way
        other,       // a folder, pipe, device or the like, or a place the disk refuses
        unanswered   // the drive did not answer in time
    };

    /** What lies at file, waiting at most waitMs for the disk (counted from when the question was put, so that a late
        thread start on a busy machine says nothing of the drive). */
    static Answer ask (const juce::File& file, int waitMs);

    /** After an unanswered ask: has whenAnswered run once, on the question's thread, when the drive that holds file
        answers at last, or at once on this thread when it has answered meanwhile. So a caller that hands on its
        unanswered result first never hears of the answer before. whenAnswered must not touch what may be gone by
        then. */
    static void tellWhenAnswered (const juce::File& file, std::function<void()> whenAnswered);

    /** How the disk is asked: a stat of the path. */
    using Look = std::function<Answer (const juce::File&)>;

    /** For tests only: questions put from now on ask through look instead of the disk (it may hang, as a drive
        does); empty goes back to the disk. Questions already put go on as they began. Any thread. */
    static void useLookForTesting (Look look);

    /** The disk's own answer, as questions get it unless a test looks in its stead; waits as long as the drive. */
    static Answer lookOnDisk (const juce::File& file);

    /** The mount point that holds a path, as the kernel lists its mounts; "/" when none is nearer. */
    static juce::String mountPointOf (const juce::String& path);

    GxFileQuestion() = delete;
};
