#include "InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info {};
        return lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
               && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
    }
}

juce::File InstanceLock::getRuntimeFolder()
{
    const juce::File runtime (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}));

    if (runtime.isDirectory() && isPrivateFolder (runtime))
        return runtime;

    // Else a folder in the user's own cache folder: nobody else can make it
    // first, so nobody else can plant or hold our lock (a name in /tmp can be
    // taken by any local user).
    const auto cacheVariable = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::File cache;

    if (juce::File::isAbsolutePath (cacheVariable))
        cache = juce::File (cacheVariable);
    else if (juce::File::isAbsolutePath (home))
        cache = juce::File (home).getChildFile (".cache");
    else
        return {};

    cache.createDirectory();
    const auto own = cache.getChildFile ("orvo-file-conversion-utility");
    mkdir (own.getFullPathName().toRawUTF8(), 0700);
    return isPrivateFolder (own) ? own : juce::File();
}

juce::String InstanceLock::getLockFileName (const juce::String& applicationName, const juce::String& display)
{
    // host:display.screen; the screen is part of the same display
    auto host = display.upToLastOccurrenceOf (":", false, false);
    auto number = display.fromLastOccurrenceOf (":", false, false).upToFirstOccurrenceOf (".", false, false);

    if (host == "unix" || host == "localhost")
        host = {};

    auto name = applicationName + "-" + (display.isEmpty() ? juce::String ("nodisplay") : host + "_" + number);
    return juce::File::createLegalFileName (name.replaceCharacter (' ', '-').replaceCharacter ('/', '-')) + ".lock";
}

InstanceLock::InstanceLock (const juce::String& applicationName, const juce::String& display)
{
    const auto folder = getRuntimeFolder();

    if (folder == juce::File())
    {
        held = true;
        return;
    }

    lockFile = folder.getChildFile (getLockFileName (applicationName, display));
    fd = open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        held = true;
        return;
    }

    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Only a lock that another process holds stops the start; a file system
    // without locks leaves the program unguarded rather than unusable.
    held = fcntl (fd, F_SETLK, &lock) == 0 || (errno != EACCES && errno != EAGAIN);
}

InstanceLock::~InstanceLock()
{
    // Closing the file gives up the lock; the file itself stays for the next start.
    if (fd >= 0)
        close (fd);
}
