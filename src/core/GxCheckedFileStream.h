#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <vector>

/** A file output stream that trusts no write: every system call is checked for a short count and an error, the
    buffer really has to reach the file, and finish() syncs the file to the disk and closes it, checking both. The
    framework's FileOutputStream forgets a buffer that failed to go out and takes a short write for a whole one, so
    a full disk would pass for success.

    Creates a new file (one that exists already is refused: this is for temporary files only). Once anything failed,
    failed() stays true and every later write returns false. One thread at a time. */
class GxCheckedFileStream final : public juce::OutputStream
{
public:
    /** Creates file; failureFlag, when given, is raised as soon as anything fails, including the last flush and
        close in the destructor (a writer that owns the stream reports nothing of its own closing). */
    explicit GxCheckedFileStream (const juce::File& file, std::atomic<bool>* failureFlag = nullptr);

    /** Writes through a copy of an open descriptor of a file made elsewhere (GxOwnedFile::createFile): the file's lock,
        which belongs to the descriptor it shares, outlives the stream. */
    explicit GxCheckedFileStream (int openDescriptor, std::atomic<bool>* failureFlag = nullptr);

    /** Finishes the file if finish() was not called. */
    ~GxCheckedFileStream() override;

    /** False when the file could not be created. */
    [[nodiscard]] bool openedOk() const noexcept { return descriptor >= 0; }

    /** True once anything failed: the file's content cannot be trusted. */
    [[nodiscard]] bool failed() const noexcept { return hasFailed; }

    /** Writes out what is buffered, syncs the file to the disk and closes it. True only when the file was created
        and every byte asked for reached it; the stream takes no writes after this. */
    [[nodiscard]] bool finish();

    /** Writes out what is buffered (no sync: finish() syncs). */
    void flush() override;

    /** Writes out what is buffered and has the system start putting everything written so far on the disk, without
        waiting for it: a long file written in pieces is then mostly on the disk by the time finish() syncs it. Where
        the system cannot, the same as flush(). */
    void startWriteback();

    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    /** Makes every stream of this process behave as if the disk had only bytes left: writes past that come back
        short and then fail with "no space". Nothing when bytes is nullopt. Exists for tests on machines where a
        small file system cannot be mounted. */
    static void limitFreeSpaceForTesting (std::optional<juce::int64> bytes);

    /** Writes all of the bytes to an open descriptor as the streams write (a disk the tests pretend full included);
        false, with errno telling why, when not all of them could be written. Any thread but the audio thread. */
    [[nodiscard]] static bool writeAll (int descriptor, const void* data, size_t numBytes);

private:
    bool writeOut (const char* data, size_t numBytes);
    bool writeBuffer();
    void fail();

    int descriptor = -1;
    std::vector<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    bool hasFailed = false;
    std::atomic<bool>* failureFlag = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxCheckedFileStream)
};
