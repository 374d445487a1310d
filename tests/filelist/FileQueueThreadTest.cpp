#include <atomic>
#include <set>
#include <gtest/gtest.h>

#include "filelist/FileQueue.h"
#include "support/TemporaryFolder.h"

namespace
{
    // Reads the queue back from inside the notification, as a table refresh does.
    struct ReadingListener : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue* q) override
        {
            for (int i = 0; i < q->getNumEntries(); ++i)
                lengths += q->getOutputName (i).length() + q->getInputFileName (i).length();
        }

        std::atomic<long> lengths { 0 };
    };
}

// One thread takes and puts back entries, as the conversion worker does,
// while this thread reads and edits the queue, as painting and editing do.
TEST (FileQueueThreads, WorkerTakesWhileMessageThreadReadsAndEdits)
{
    TemporaryFolder folder;
    FileQueue queue;
    ReadingListener listener;
    queue.addListener (&listener);

    for (int i = 0; i < 50; ++i)
        queue.addFile (folder.createFile ("file" + juce::String (i) + ".wav", juce::MemoryBlock ("x", 1)));

    // A drop's search appends slices meanwhile, on the queue's own thread.
    for (int i = 0; i < 300; ++i)
        folder.createFile ("dropped/file" + juce::String (i) + ".wav", juce::MemoryBlock ("x", 1));

    queue.addFilesInBackground ({ folder.getFile().getChildFile ("dropped").getFullPathName() });

    std::atomic<bool> done { false };
    std::atomic<int> taken { 0 }, kept { 0 };

    std::thread worker ([&]
    {
        for (int round = 0; round < 2000; ++round)
        {
            auto entry = queue.takeFirst();

            if (entry.inputPath.isNotEmpty())
            {
                ++taken;
                if (round % 2 == 0)
                    queue.addEntry (entry);
                else
                    ++kept;
            }
        }

        done = true;
    });

    int edits = 0;

    while (! done)
    {
        const int n = queue.getNumEntries();

        for (int i = 0; i < n + 1; ++i)
        {
            queue.getInputFileName (i);
            queue.getOutputName (i);
        }

        queue.setOutputName (edits % 7, "edit " + juce::String (edits));
        queue.getEntries();
        ++edits;
    }

    worker.join();

    // The drop's end, polled; the deadline only bounds a failure.
    const auto end = juce::Time::getMillisecondCounter() + 120000;

    while (queue.isAddingFiles() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);

    ASSERT_FALSE (queue.isAddingFiles());

    // No entry was lost or doubled: every file is queued once, but for those
    // the worker kept, and the names are still each their own.
    EXPECT_GT (taken.load(), 0);
    EXPECT_EQ (queue.getNumEntries(), 50 + 300 - kept.load());

    std::set<juce::String> paths, names;
    for (auto& entry : queue.getEntries())
    {
        EXPECT_TRUE (entry.inputPath.endsWith (".wav"));
        EXPECT_TRUE (paths.insert (entry.inputPath).second) << entry.inputPath;
        EXPECT_TRUE (names.insert (entry.outputName.toLowerCase()).second) << entry.outputName;
    }
}
