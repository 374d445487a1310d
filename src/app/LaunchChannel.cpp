/*
 * Hands one launch's paths to the copy already open, over a Unix socket. The constructor binds and
 * listens, then starts the thread, whose run loop accepts each connection, drops any from another
 * user, and lets serve read until the sender shuts down its writing side. serve splits the bytes
 * into paths, queues them under the lock, triggers an async update and answers with one byte.
 * handleAsyncUpdate then hands each queued launch to the handler on the message thread. send is
 * the other end: it connects, retrying until its deadline, writes the paths, shuts down writing
 * and waits for that byte.
 */
#include "LaunchChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // serve writes this byte only after the paths are queued; send counts a delivery only when it
    // reads exactly this byte.
    constexpr char taken = 'T';               // the open copy's answer once it holds the paths
    // One deadline covers a whole connection, every read and the answer together, so a silent peer
    // holds the thread for at most this long.
    constexpr int connectionDeadlineMs = 10000;   // for a launch that connects and then says nothing

    /** A socket's address. A path too long for sun_path (a deep home folder)
        is reached through the folder's descriptor in /proc. */
    struct Address
    {
        explicit Address (const juce::File& file)
        {
            auto path = file.getFullPathName().toStdString();
            bool reachable = true;

            // The folder descriptor stays open for the Address's lifetime, because the /proc path
            // only leads anywhere while that descriptor exists.
            if (path.size() >= sizeof (address.sun_path))
            {
                folder = open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                path = "/proc/self/fd/" + std::to_string (folder) + "/" + file.getFileName().toStdString();
                reachable = folder >= 0;
            }

            address.sun_family = AF_UNIX;
            // A path still too long, or a folder that would not open, leaves valid false, so a
            // truncated name is never bound or connected to.
            valid = reachable && path.size() < sizeof (address.sun_path);
            std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        }

        ~Address()
        {
            if (folder >= 0)
                close (folder);
        }

        const sockaddr* get() const noexcept  { return reinterpret_cast<const sockaddr*> (&address); }
        socklen_t size() const noexcept       { return sizeof (address); }

        sockaddr_un address {};
        int folder = -1;
        bool valid = false;
    };

    // A failed getsockopt counts as a stranger, so a peer whose user cannot be learned is refused.
    bool isOwnUser (int socket)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        return getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
    }

    /** Waits for the socket to be readable (or writable); false at the deadline. */
    bool await (int socket, short events, juce::uint32 deadline)
    {
        // The remaining time is worked out again on every pass, so an interrupted poll (EINTR)
        // never stretches the deadline.
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return false;

            pollfd p { socket, events, 0 };
            const auto ready = poll (&p, 1, (int) (deadline - now));

            if (ready > 0)
                return true;

            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    bool writeAll (int socket, const char* data, size_t size, juce::uint32 deadline)
    {
        while (size > 0)
        {
            if (! await (socket, POLLOUT, deadline))
                return false;

            // MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE; a short
            // write moves data on and waits again.
            const auto written = send (socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);

            if (written < 0)
            {
                if (errno == EINTR || errno == EAGAIN)
                    continue;

                return false;
            }

            data += written;
            size -= (size_t) written;
        }

        return true;
    }
}

juce::File LaunchChannel::getSocketFile (const juce::File& lockFile)
{
    // "x.lock" gives "x.socket"; an empty lock file gives an empty file, and with it no channel.
    return lockFile == juce::File() ? juce::File() : lockFile.withFileExtension (".socket");
}

LaunchChannel::LaunchChannel (const juce::File& file, Handler h)
    : juce::Thread ("Launch Channel"), socketFile (file), handler (std::move (h))
{
    const Address address (socketFile);

    if (socketFile == juce::File() || ! address.valid)
        return;

    // Non-blocking, so accept4 after a poll cannot hang on a connection that vanished in between.
    listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (listener < 0)
        return;

    // Whoever holds the instance lock owns the name: a socket left by a copy
    // that crashed goes.
    unlink (socketFile.getFullPathName().toRawUTF8());

    if (bind (listener, address.get(), address.size()) != 0 || listen (listener, 16) != 0)
    {
        close (listener);
        listener = -1;
        return;
    }

    startThread();
}

LaunchChannel::~LaunchChannel()
{
    // The thread stops first, so that no serve can trigger an update after cancelPendingUpdate has
    // run.
    signalThreadShouldExit();
    stopThread (-1);
    cancelPendingUpdate();

    if (listener >= 0)
    {
        close (listener);
        unlink (socketFile.getFullPathName().toRawUTF8());
    }
}

void LaunchChannel::run()
{
    while (! threadShouldExit())
    {
        pollfd p { listener, POLLIN, 0 };

        // A tenth of a second at most between looks at whether to stop.
        if (poll (&p, 1, 100) <= 0)
            continue;

        const auto connection = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (connection < 0)
            continue;

        // A connection from another user is closed without a byte being read or written.
        if (isOwnUser (connection))
            serve (connection);

        close (connection);
    }
}

void LaunchChannel::serve (int connection)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) connectionDeadlineMs;
    juce::MemoryBlock message;
    char buffer[65536];

    for (;;)
    {
        if (! await (connection, POLLIN, deadline))
            return;

        const auto got = recv (connection, buffer, sizeof (buffer), MSG_DONTWAIT);

        // Zero means the sender shut down its writing side: the message is whole.
        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;

            return;
        }

        // An oversized message gets no answer, so the sender's send returns false.
        if (message.getSize() + (size_t) got > largestMessage)
            return;

        message.append (buffer, (size_t) got);
    }

    juce::StringArray paths;
    const auto* bytes = static_cast<const char*> (message.getData());
    const auto* end = bytes + message.getSize();

    // Each path ends with a zero byte; its bytes are kept as they came.
    for (auto* start = bytes; start < end;)
    {
        // Bytes after the last zero are dropped, and empty paths are skipped: "a\0\0b\0c" gives
        // {"a", "b"}.
        const auto* stop = static_cast<const char*> (std::memchr (start, 0, (size_t) (end - start)));

        if (stop == nullptr)
            break;

        if (stop > start)
            paths.add (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (stop)));

        start = stop + 1;
    }

    {
        const juce::ScopedLock sl (lock);
        received.add (paths);
    }

    triggerAsyncUpdate();
    // The answer follows the queuing, so true from send means the paths are queued, not yet
    // handled.
    writeAll (connection, &taken, 1, deadline);
}

void LaunchChannel::handleAsyncUpdate()
{
    juce::Array<juce::StringArray> launches;

    {
        const juce::ScopedLock sl (lock);
        // The handler runs outside the lock, so a slow handler never holds up serve.
        launches.swapWith (received);
    }

    for (auto& paths : launches)
        handler (paths);
}

bool LaunchChannel::send (const juce::File& socketFile, const juce::StringArray& paths, int waitMs)
{
    const Address address (socketFile);

    if (socketFile == juce::File() || ! address.valid)
        return false;

    // A negative waitMs counts as zero, which still allows one connection attempt.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);
    int connection = -1;

    // The open copy makes its socket just after it took the lock: a launch
    // right after it may find no one listening yet.
    for (;;)
    {
        connection = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (connection < 0)
            return false;

        if (connect (connection, address.get(), address.size()) == 0)
            break;

        const auto error = errno;
        close (connection);
        connection = -1;

        // ENOENT (no socket yet) and ECONNREFUSED (a socket that nobody accepts on) are retried
        // every 50 ms; any other error ends at once.
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR)
            || juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (50);
    }

    // Only a copy of this user's may learn the files.
    bool delivered = false;

    if (isOwnUser (connection))
    {
        juce::MemoryOutputStream message;

        for (auto& path : paths)
        {
            const auto* bytes = path.toRawUTF8();
            // The length plus one takes the ending zero byte along, which serve splits on.
            message.write (bytes, std::strlen (bytes) + 1);
        }

        const auto answerDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) connectionDeadlineMs;
        char answer = 0;

        // The shutdown makes serve's recv return zero; only then does the open copy queue the
        // paths and answer.
        delivered = writeAll (connection, static_cast<const char*> (message.getData()), message.getDataSize(), answerDeadline)
                    && shutdown (connection, SHUT_WR) == 0
                    && await (connection, POLLIN, answerDeadline)
                    && recv (connection, &answer, 1, 0) == 1 && answer == taken;
    }

    close (connection);
    return delivered;
}
