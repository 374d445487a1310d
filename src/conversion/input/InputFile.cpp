#include "conversion/input/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/input/InputFileInvalid.h"

namespace
{
    /** One reader's position in the shared file. */
    class Stream : public juce::InputStream
    {
    public:
        explicit Stream (std::shared_ptr<InputFile> f) : file (std::move (f)) {}

        juce::int64 getTotalLength() override   { return file->getSize(); }
        juce::int64 getPosition() override      { return position; }
        bool isExhausted() override             { return position >= file->getSize(); }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jmax ((juce::int64) 0, newPosition);
            return true;
        }

        int read (void* destination, int maxBytesToRead) override
        {
            const auto got = file->read (destination, maxBytesToRead, position);
            position += got;
            return got;
        }

    private:
        std::shared_ptr<InputFile> file;
        juce::int64 position = 0;
    };
}

std::shared_ptr<InputFile> InputFile::open (const juce::File& file)
{
    // Non-blocking, so that a pipe with no writer cannot hold the open; the
    // type is then checked on what was opened, not on the path again.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
        throw InputFileInvalid (juce::String (strerror (errno)));

    struct stat info {};

    if (fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        throw InputFileInvalid (S_ISDIR (info.st_mode) ? "a folder" : "not a regular file");
    }

    if (info.st_size == 0)
    {
        ::close (descriptor);
        throw InputFileInvalid ("empty file");
    }

    // Reads of a regular file block as they always do.
    fcntl (descriptor, F_SETFL, fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    return std::shared_ptr<InputFile> (new InputFile (descriptor, (juce::int64) info.st_size));
}

InputFile::~InputFile()
{
    ::close (fd);
}

std::unique_ptr<juce::InputStream> InputFile::createStream()
{
    return std::make_unique<Stream> (shared_from_this());
}

int InputFile::read (void* destination, int numBytes, juce::int64 position)
{
    if (numBytes <= 0 || position < 0)
        return 0;

    int got = 0;

    while (got < numBytes)
    {
        const auto n = pread (fd, static_cast<char*> (destination) + got, (size_t) (numBytes - got), (off_t) (position + got));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        got += (int) n;
    }

    // Short of what the file held when it was opened: it was cut meanwhile
    // (or could not be read), and what is missing is not audio.
    if (got < (int) juce::jmin ((juce::int64) numBytes, size - position))
        shortened = true;

    return got;
}
