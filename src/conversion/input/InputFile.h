#pragma once

#include <atomic>
#include <memory>
#include <juce_core/juce_core.h>

/** An input file opened once, by its path, for every read of one conversion.

    The open never blocks and takes only a regular file: a pipe, a device or a
    socket behind an audio name (even one swapped in after the file was
    found) is refused from the opened descriptor, never read. Every stream
    made from it reads that same file, whatever happens to its path later.
    A file that becomes shorter while it is read (another program truncating
    it) is noticed, so that its missing part is never taken for silence.
*/
class InputFile : public std::enable_shared_from_this<InputFile>
{
public:
    /** Throws InputFileInvalid, with the reason where there is one. */
    static std::shared_ptr<InputFile> open (const juce::File& file);

    ~InputFile();

    /** A stream of the file from its start; it keeps the file open. */
    std::unique_ptr<juce::InputStream> createStream();

    /** The file's size when it was opened. */
    juce::int64 getSize() const noexcept   { return size; }

    /** True once a read met the file's end before the size it had when opened. */
    bool wasShortened() const noexcept     { return shortened; }

    /** Reads at a position; fewer bytes only at the file's end. */
    int read (void* destination, int numBytes, juce::int64 position);

private:
    InputFile (int descriptor, juce::int64 sizeWhenOpened) : fd (descriptor), size (sizeWhenOpened) {}

    const int fd;
    const juce::int64 size;
    std::atomic<bool> shortened { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputFile)
};
