#pragma once

#include <juce_core/juce_core.h>

/** The lock that keeps one copy of the program per user and per X display.

    An fcntl lock on a file in the user's runtime folder, named after the
    application and the display: another user, or another display (a test's
    virtual one), has a lock of its own, and the kernel drops the lock with
    the process that held it, so a copy that crashed never blocks a start.
*/
class InstanceLock
{
public:
    /** Tries to take the lock for the given display name (as in $DISPLAY). */
    InstanceLock (const juce::String& applicationName, const juce::String& display);
    ~InstanceLock();

    /** False when another copy holds the lock. A lock file that cannot be made
        at all does not stop the program: it then runs unguarded. */
    bool isHeld() const noexcept   { return held; }

    juce::File getLockFile() const { return lockFile; }

    /** $XDG_RUNTIME_DIR when it is a folder of this user's, else a folder of
        the user's own (0700) in their cache folder ($XDG_CACHE_HOME, else
        ~/.cache); File() when there is neither. */
    static juce::File getRuntimeFolder();

    /** The file name for a display: ":0.0", ":0" and "unix:0" are one display. */
    static juce::String getLockFileName (const juce::String& applicationName, const juce::String& display);

private:
    juce::File lockFile;
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLock)
};
