#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

/** Another program started from a test, read and waited for.

    Started with posix_spawn: a forked copy of a test program whose other threads were allocating at that moment
    could hang in its own allocator before it reached exec (the sanitizers' allocators are not made safe across
    fork), and its parent would then wait for output that never comes. The pipe is never inherited by another
    program started meanwhile, so reading to the end waits for this one alone. A program ended by a signal reports
    128 plus the signal, never 0. */
class GxSpawnedProcess final
{
public:
    enum StreamFlags
    {
        wantStdOut = 1,
        wantStdErr = 2
    };

    GxSpawnedProcess() = default;
    GxSpawnedProcess (const GxSpawnedProcess&) = delete;
    GxSpawnedProcess& operator= (const GxSpawnedProcess&) = delete;

    /** Closes the pipe; a program still running runs on. */
    ~GxSpawnedProcess()
    {
        if (output >= 0)
            ::close (output);
    }

    /** Starts the program named first, looked up on the path, with the rest as its arguments (empty ones left out)
        and this process's environment; streams not wanted go to /dev/null. */
    bool start (const juce::StringArray& arguments, int streamFlags = wantStdOut | wantStdErr)
    {
        if (pid != 0 || arguments.isEmpty() || arguments[0].isEmpty())
            return false;

        int pipeEnds[2] = { -1, -1 };
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto route = [&actions, &pipeEnds, streamFlags] (int flag, int stream)
        {
            if ((streamFlags & flag) != 0)
                posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], stream);
            else
                posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", O_WRONLY, 0);
        };
        route (wantStdOut, STDOUT_FILENO);
        route (wantStdErr, STDERR_FILENO);

        std::vector<char*> argv;
        for (const auto& argument : arguments)
            if (argument.isNotEmpty())
                argv.push_back (const_cast<char*> (argument.toRawUTF8()));
        argv.push_back (nullptr);

        pid_t started = 0;
        const auto failed = ::posix_spawnp (&started, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[1]);
        if (failed != 0)
        {
            ::close (pipeEnds[0]);
            return false;
        }

        pid = started;
        output = pipeEnds[0];
        return true;
    }

    /** Reads up to numBytes of what the program wrote; 0 once it has closed its output. */
    int readProcessOutput (void* destination, int numBytes)
    {
        if (output < 0 || numBytes <= 0)
            return 0;
        for (;;)
        {
            const auto got = ::read (output, destination, (size_t) numBytes);
            if (got >= 0 || errno != EINTR)
                return (int) juce::jmax ((ssize_t) 0, got);
        }
    }

    /** Everything the program writes, up to its end. */
    juce::String readAllProcessOutput()
    {
        juce::MemoryOutputStream all;
        char buffer[4096];
        while (const auto got = readProcessOutput (buffer, (int) sizeof (buffer)))
            all.write (buffer, (size_t) got);
        return all.toString();
    }

    bool isRunning()
    {
        if (pid == 0 || isReaped)
            return false;
        int status = 0;
        const auto ended = ::waitpid (pid, &status, WNOHANG);
        if (ended == 0)
            return true;
        isReaped = true;
        if (ended == pid)
            exitCode = WIFEXITED (status) ? (juce::uint32) WEXITSTATUS (status)
                                          : (juce::uint32) (128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0));
        return false;
    }

    /** True once the program has ended; false when timeoutMs (negative: no bound) passed first. */
    bool waitForProcessToFinish (int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (isRunning())
        {
            if (timeoutMs >= 0 && juce::Time::getMillisecondCounterHiRes() > until)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    /** Its exit code once it has ended (128 plus the signal that ended it); the largest value while it runs. */
    juce::uint32 getExitCode() { return isRunning() ? std::numeric_limits<juce::uint32>::max() : exitCode; }

    bool kill() { return pid != 0 && ! isReaped && ::kill (pid, SIGKILL) == 0; }

private:
    pid_t pid = 0;
    int output = -1;
    bool isReaped = false;
    juce::uint32 exitCode = std::numeric_limits<juce::uint32>::max();
};
