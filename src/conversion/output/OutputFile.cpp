#include "conversion/output/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Large enough that writing is not dominated by system calls.
    constexpr size_t bufferSize = 1 << 20;

    // ".<target>.orvo-<pid>-<n>.part": hidden, and no audio extension, so that a
    // drop of the output folder never queues one.
    const juce::String marker (".orvo-");
    const juce::String suffix (".part");

    juce::String reasonFor (int error)
    {
        return juce::String (std::strerror (error));
    }

    int processOf (const juce::String& fileName)
    {
        const auto tail = fileName.fromLastOccurrenceOf (marker, false, false);
        return tail.upToFirstOccurrenceOf ("-", false, false).getIntValue();
    }
}

bool OutputFile::isTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (suffix) || ! fileName.contains (marker))
        return false;

    const auto tail = fileName.fromLastOccurrenceOf (marker, false, false).dropLastCharacters (suffix.length());
    return tail.containsOnly ("0123456789-") && tail.contains ("-");
}

void OutputFile::removeStaleFiles (const juce::File& folder)
{
    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + suffix))
    {
        const auto name = file.getFileName();

        if (! isTemporaryName (name))
            continue;

        // Only our own, and only when its writer is gone: another copy of the
        // program may be writing into the same folder right now, and in a
        // shared folder another user's file is not ours to remove (even as root).
        struct stat info {};

        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != geteuid())
            continue;

        const auto pid = processOf (name);

        if (pid > 0 && pid != (int) getpid() && kill ((pid_t) pid, 0) != 0 && errno == ESRCH)
            file.deleteFile();
    }
}

OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
    // A folder of that name is the user's, not an old output.
    if (target.isDirectory())
        throw FileWriteException (reasonFor (EISDIR));

    static std::atomic<int> counter { 0 };

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + marker + juce::String ((int) getpid())
                                           + "-" + juce::String (++counter) + suffix);
        fd = open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
        throw FileWriteException (reasonFor (errno));

    buffer.malloc (bufferSize);
}

OutputFile::~OutputFile()
{
    if (fd >= 0)
        close (fd);

    if (! committed)
        unlink (temporary.getFullPathName().toRawUTF8());
}

void OutputFile::fail (int e)
{
    if (error == 0)
        error = e != 0 ? e : EIO;
}

void OutputFile::flushBuffer()
{
    const char* data = buffer.get();
    size_t remaining = used;

    while (remaining > 0 && error == 0)
    {
        const auto n = ::write (fd, data, remaining);

        if (n < 0)
        {
            if (errno != EINTR)
                fail (errno);

            continue;
        }

        if (n == 0)
        {
            fail (ENOSPC);
            break;
        }

        data += n;
        remaining -= (size_t) n;
        written += n;
    }

    used = 0;
}

void OutputFile::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0 && error == 0)
    {
        const auto n = juce::jmin (numBytes, bufferSize - used);
        std::memcpy (buffer.get() + used, bytes, n);
        used += n;
        bytes += n;
        numBytes -= n;

        if (used == bufferSize)
            flushBuffer();
    }
}

void OutputFile::commit()
{
    flushBuffer();

    // A short file is a failed write, whatever the calls said.
    struct stat info {};

    if (error == 0 && (fstat (fd, &info) != 0 || info.st_size != written))
        fail (errno != 0 ? errno : EIO);

    if (close (fd) != 0)
        fail (errno);

    fd = -1;

    // rename replaces the target in one step, a read-only one too, and a link
    // by the file itself rather than what it pointed to.
    if (error == 0 && rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail (errno);

    if (error != 0)
        throw FileWriteException (reasonFor (error));

    committed = true;
}
