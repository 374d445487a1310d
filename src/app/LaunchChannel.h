#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The road by which a second launch on a display hands its files to the
    copy that is already open there.

    The open copy listens on a Unix domain socket beside its instance lock,
    in the user's private runtime folder; a later launch connects, sends the
    paths it was given and waits until the open copy has taken them. Both
    ends ask the kernel who is at the other end (SO_PEERCRED) and talk only
    to a process of their own user, so that no other user can queue files in
    this window or learn which files were opened.

    Paths go as their bytes, each ended by a zero byte: a name that is not
    UTF-8 arrives as it was given.
*/
class LaunchChannel : private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    /** Called on the message thread with the paths of one launch, in the
        order given; empty for a launch without files. */
    using Handler = std::function<void (const juce::StringArray& paths)>;

    /** Listens at the socket file (an old one is replaced: the caller holds
        the instance lock). Nothing listens if the socket cannot be made. */
    LaunchChannel (const juce::File& socketFile, Handler handler);
    ~LaunchChannel() override;

    bool isListening() const noexcept  { return listener >= 0; }

    /** Hands the paths to the copy listening at the socket file; true once
        it has taken them. Keeps trying for up to waitMs while nothing
        listens yet (the open copy may still be starting). */
    static bool send (const juce::File& socketFile, const juce::StringArray& paths, int waitMs);

    /** The socket that belongs to an instance lock file: beside it, of the same name. */
    static juce::File getSocketFile (const juce::File& lockFile);

    /** The most that one launch may send; more is refused whole. */
    static constexpr size_t largestMessage = 64 * 1024 * 1024;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void serve (int connection);

    const juce::File socketFile;
    const Handler handler;
    int listener = -1;
    juce::CriticalSection lock;
    juce::Array<juce::StringArray> received;   // launches the message thread has not seen yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchChannel)
};
