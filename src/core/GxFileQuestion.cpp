#include "core/GxFileQuestion.h"

#include "core/GxMountQuestions.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace
{
using Answer = GxFileQuestion::Answer;

GxMountQuestions& questions()
{
    // Never destroyed: a file may be asked about after the program has begun to end.
    static auto* outstanding = new GxMountQuestions();
    return *outstanding;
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
        // Written on the question's thread before it counts as answered, read here only once it does.
        const auto answer = std::make_shared<Answer> (Answer::unanswered);
        auto isNew = false;
        const auto question = questions().put (
            point, [look = currentLook(), file, answer] { *answer = look (file); }, isNew);
        if (GxMountQuestions::waitFor (*question, waitMs))
        {
            if (isNew)
                return *answer;
            continue;
        }
        return Answer::unanswered;
    }
}

void GxFileQuestion::tellWhenAnswered (const juce::File& file, std::function<void()> whenAnswered)
{
    if (const auto question = questions().outstanding (mountPointOf (file.getFullPathName())))
        GxMountQuestions::tellWhenAnswered (*question, std::move (whenAnswered));
    else if (whenAnswered)
        whenAnswered();
}

void GxFileQuestion::useLookForTesting (Look look)
{
    const std::scoped_lock hold (lookLock);
    lookForTesting = std::move (look);
}
