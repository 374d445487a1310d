#include <gtest/gtest.h>

#include "RunningApplication.h"
#include "app/InstanceLock.h"
#include "app/LaunchChannel.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::String bytesAsPath (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    }

    struct Received
    {
        juce::Array<juce::StringArray> launches;

        LaunchChannel::Handler handler()
        {
            return [this] (const juce::StringArray& paths) { launches.add (paths); };
        }
    };

    juce::StringArray queuedPaths (FileQueue& queue)
    {
        juce::StringArray paths;

        for (auto& entry : queue.getEntries())
            paths.add (entry.inputPath);

        return paths;
    }

    /** The real program, started as a user starts it: a second launch, since this process holds the lock. */
    int launch (const juce::StringArray& arguments)
    {
        juce::ChildProcess child;
        juce::StringArray command { juce::SystemStats::getEnvironmentVariable ("ORVO_APP", {}) };
        command.addArray (arguments);

        if (! child.start (command, 0))
            return -1;

        child.waitForProcessToFinish (-1);
        return (int) child.getExitCode();
    }
}

// The paths of a launch arrive as they were sent, bytes and order, and a
// launch without files as an empty list, also through a socket path too long
// for a socket address.
TEST (LaunchChannelTest, PathsArriveByteForByteInOrder)
{
    TemporaryFolder folder;
    const auto deep = folder.getFile().getChildFile (juce::String::repeatedString ("deep-folder-", 8));
    ASSERT_TRUE (deep.createDirectory());

    for (auto& place : { folder.getFile(), deep })
    {
        SCOPED_TRACE (place.getFullPathName());
        Received received;
        const auto socketFile = LaunchChannel::getSocketFile (place.getChildFile ("orvo-test_1.lock"));
        LaunchChannel channel (socketFile, received.handler());
        ASSERT_TRUE (channel.isListening());

        const juce::StringArray paths { "/music/Kick 01.wav", bytesAsPath ("/music/Caf\xe9 Snare.wav"),
                                        juce::CharPointer_UTF8 ("/music/\xe0\xa4\x95\xe0\xa4\xbf.wav"), "/music/Kick 01.wav" };
        EXPECT_TRUE (LaunchChannel::send (socketFile, paths, 10000));
        EXPECT_TRUE (LaunchChannel::send (socketFile, {}, 10000));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return received.launches.size() == 2; }));

        ASSERT_EQ (received.launches[0].size(), paths.size());

        for (int i = 0; i < paths.size(); ++i)
            EXPECT_STREQ (received.launches[0][i].toRawUTF8(), paths[i].toRawUTF8());

        EXPECT_TRUE (received.launches[1].isEmpty());
    }
}

// Nothing listening (no open copy, or one that ended): the launch gives up
// after its wait instead of hanging.
TEST (LaunchChannelTest, NoListenerMeansNotDelivered)
{
    TemporaryFolder folder;
    EXPECT_FALSE (LaunchChannel::send (folder.getFile().getChildFile ("nobody.socket"), { "/a.wav" }, 200));
    EXPECT_FALSE (LaunchChannel::send ({}, { "/a.wav" }, 200));
}

// A process of another user that reaches the socket (here in a folder open to
// all) is not listened to; a launch of the user's own right after it is.
TEST (LaunchChannelTest, AnotherUsersLaunchIsRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    TemporaryFolder folder;
    ASSERT_EQ (chmod (folder.getFile().getFullPathName().toRawUTF8(), 0777), 0);
    Received received;
    const auto socketFile = folder.getFile().getChildFile ("open.socket");
    LaunchChannel channel (socketFile, received.handler());
    ASSERT_TRUE (channel.isListening());
    ASSERT_EQ (chmod (socketFile.getFullPathName().toRawUTF8(), 0777), 0);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);

    // Plain system calls only in the child of a threaded process.
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (setgid (65534) != 0 || setuid (65534) != 0)
            _exit (2);

        const int s = socket (AF_UNIX, SOCK_STREAM, 0);

        if (s < 0 || connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            _exit (3);

        const char message[] = "/tmp/planted.wav";
        char answer = 0;
        const bool sent = send (s, message, sizeof (message), MSG_NOSIGNAL) == (ssize_t) sizeof (message)
                          && shutdown (s, SHUT_WR) == 0;
        _exit (sent && read (s, &answer, 1) == 1 ? 1 : 0);   // 0: refused, as it should be
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the channel answered another user; 2, 3: the test could not reach it";

    // Connections are served one after the other: had the planted one been
    // taken, it would arrive before this.
    EXPECT_TRUE (LaunchChannel::send (socketFile, { "/own.wav" }, 10000));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return received.launches.size() == 1; }));
    EXPECT_EQ (received.launches[0], juce::StringArray { "/own.wav" });
}

// The real program launched again on the display of the open copy: its audio
// files are queued there as a drop queues them (a folder searched, a missing
// file and a text file left out), and it ends; the window comes back from the
// taskbar. A launch during a batch is queued once the batch is over.
TEST (SecondLaunchTest, FilesOfASecondLaunchAreQueuedInTheOpenWindow)
{
    ASSERT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable ("ORVO_APP", {})).existsAsFile());
    TemporaryFolder inputs;
    const auto kick = RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Kick.wav"), 0.1, 44100.0, 1);
    const auto snare = RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Drums/Snare.wav"), 0.1, 44100.0, 1);
    const auto notes = inputs.createFile ("notes.txt", juce::MemoryBlock ("text", 4));
    const auto hat = RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Hat.aiff"), 0.1, 44100.0, 1);

    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());
    running.window()->setMinimised (true);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.window()->isMinimised(); }));

    EXPECT_EQ (launch ({ kick.getFullPathName(), inputs.getFile().getChildFile ("missing.wav").getFullPathName(),
                         notes.getFullPathName(), inputs.getFile().getChildFile ("Drums").getFullPathName() }), 0);

    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.queue().getNumEntries() == 2 && ! running.queue().isAddingFiles(); }));
    EXPECT_EQ (queuedPaths (running.queue()), (juce::StringArray { kick.getFullPathName(), snare.getFullPathName() }));
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return ! running.window()->isMinimised(); }));

    // During a batch the table takes no drop: the files wait, and come after it.
    auto& model = *running.table().getTableModel();
    model.isConverting = true;
    EXPECT_EQ (launch ({ hat.getFullPathName() }), 0);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.get().getNumWaitingLaunchFiles() == 1; }));
    EXPECT_EQ (running.queue().getNumEntries(), 2);

    model.isConverting = false;
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.queue().getNumEntries() == 3 && ! running.queue().isAddingFiles(); }));
    EXPECT_EQ (queuedPaths (running.queue())[2], hat.getFullPathName());
    EXPECT_EQ (running.get().getNumWaitingLaunchFiles(), 0);

    // Without files, only to the front.
    running.window()->setMinimised (true);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.window()->isMinimised(); }));
    EXPECT_EQ (launch ({}), 0);
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return ! running.window()->isMinimised(); }));
    EXPECT_EQ (running.queue().getNumEntries(), 3);
}

// The files that a first launch is given, relative ones from its working
// folder, a name that is not UTF-8 among them, are queued as a drop.
TEST (SecondLaunchTest, FilesOfTheFirstLaunchAreQueued)
{
    TemporaryFolder inputs;
    const auto latin1 = inputs.getFile().getFullPathName() + "/" + bytesAsPath ("Caf\xe9.wav");
    RunningApplication::makeAudioFile (juce::File (latin1), 0.1, 44100.0, 1);
    RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Tom.wav"), 0.1, 44100.0, 1);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    inputs.getFile().setAsCurrentWorkingDirectory();
    const std::string latin1Bytes = latin1.toRawUTF8();
    const char* const argv[] = { "orvo-file-conversion-utility", "Tom.wav", latin1Bytes.c_str(), "--not-a-file" };
    OrvoFileConversionUtilityApplication::setLaunchArguments (4, argv);
    previous.setAsCurrentWorkingDirectory();

    RunningApplication running;
    OrvoFileConversionUtilityApplication::setLaunchArguments (0, nullptr);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.queue().getNumEntries() == 2 && ! running.queue().isAddingFiles(); }));

    const auto paths = queuedPaths (running.queue());
    EXPECT_EQ (paths[0], inputs.getFile().getChildFile ("Tom.wav").getFullPathName());
    EXPECT_STREQ (paths[1].toRawUTF8(), latin1.toRawUTF8());
}
