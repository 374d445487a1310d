#include <gtest/gtest.h>

#include "FileListFixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // A Mac's companion of Kick.wav: the AppleDouble magic, then anything.
    const juce::uint8 appleDouble[] = { 0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00 };

    // A dropped folder with one of each: queued, not audio, companion.
    void makeDropFolder (TemporaryFolder& folder)
    {
        folder.createFile ("Drums/Kick.wav", juce::MemoryBlock ("x", 1));
        folder.createFile ("Drums/notes.txt", juce::MemoryBlock ("x", 1));
        folder.createFile ("Drums/Sub/cover.jpg", juce::MemoryBlock ("x", 1));
        folder.createFile ("Drums/._Kick.wav", juce::MemoryBlock (appleDouble, sizeof (appleDouble)));
    }
}

// The files of a drop that were not queued are counted by reason and said in
// a line under the table, in the background search as in a drop on the
// calling thread; the next drop counts afresh, Clear All forgets them.
TEST (LeftOutFiles, CountedByReasonInALineUnderTheTable)
{
    FileListFixture f;
    makeDropFolder (f.folder);
    const auto drums = f.folder.getFile().getChildFile ("Drums").getFullPathName();
    const auto tableHeight = f.table().getHeight();
    EXPECT_EQ (f.area->getLeftOutLine(), "");

    f.queue.addFilesInBackground ({ drums, f.folder.getFile().getChildFile ("missing.wav").getFullPathName() });
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! f.queue.isAddingFiles(); }));
    f.settle();

    EXPECT_EQ (f.queue.getNumEntries(), 1);
    EXPECT_EQ (f.area->getLeftOutLine(), "Left out: 2 files not audio, 1 Mac companion file");
    EXPECT_LT (f.table().getHeight(), tableHeight);   // the line has a strip of its own

    juce::Image image (juce::Image::ARGB, f.area->getWidth(), f.area->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        f.area->paintEntireComponent (g, false);
    }
    juce::PNGImageFormat png;
    auto shot = juce::File::getCurrentWorkingDirectory().getChildFile ("left-out-line.png");
    shot.deleteFile();
    juce::FileOutputStream out (shot);
    png.writeImageToStream (image, out);

    // Dropping the same folder again queues nothing new and counts the same.
    f.queue.addFiles ({ f.folder.getFile().getChildFile ("Drums/notes.txt").getFullPathName() });
    f.settle();
    EXPECT_EQ (f.area->getLeftOutLine(), "Left out: 1 file not audio");

    f.queue.clear();
    f.settle();
    EXPECT_EQ (f.area->getLeftOutLine(), "");
    EXPECT_EQ (f.table().getHeight(), tableHeight);
}

// A folder that the search cannot enter is counted; as root every folder can
// be entered, so the search runs as another user in a child process.
TEST (LeftOutFiles, AFolderThatCannotBeSearchedIsCounted)
{
    TemporaryFolder folder;
    makeDropFolder (folder);
    const auto closed = folder.getFile().getChildFile ("Drums/Closed");
    folder.createFile ("Drums/Closed/Hidden.wav", juce::MemoryBlock ("x", 1));

    for (auto* path : { "", "/Drums", "/Drums/Sub" })
        ASSERT_EQ (chmod ((folder.getFile().getFullPathName() + path).toRawUTF8(), 0755), 0);
    ASSERT_EQ (chmod (closed.getFullPathName().toRawUTF8(), 0), 0);

    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (getuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
            _exit (2);

        FileQueue queue;
        queue.addFiles ({ folder.getFile().getChildFile ("Drums").getFullPathName() });
        const auto left = queue.getLeftOut();
        _exit (left.unreadableFolders == 1 && left.notAudio == 2 && left.macCompanions == 1 && queue.getNumEntries() == 1 ? 0 : 1);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    chmod (closed.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_EQ (DragDropArea::describeLeftOut ({ 0, 0, 2 }), "Left out: 2 folders not readable");
}
