#include <atomic>
#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "app/MessageType.h"

namespace
{
    /** Takes entries from the front of the queue as the conversion worker
        does, putting every n-th back at the end as a skipped file. Given a
        count of frames painted, it takes each entry after one more frame, so
        that painting and taking interleave however fast either side is. */
    struct TakingWorker : public juce::Thread
    {
        TakingWorker (FileQueue& q, int entriesToTake, int skipEvery = 0, const std::atomic<int>* framesPainted = nullptr)
            : juce::Thread ("File Convert Thread"), queue (q), count (entriesToTake), skip (skipEvery), frames (framesPainted) {}

        ~TakingWorker() override  { stopThread (10000); }

        void run() override
        {
            for (int i = 0; i < count && ! threadShouldExit(); ++i)
            {
                while (frames != nullptr && frames->load() <= i && ! threadShouldExit())
                    wait (1);

                started = true;
                auto entry = queue.takeFirst();

                if (skip > 0 && i % skip == 0)
                    queue.addEntry (entry);

                wait (1);
            }

            finished = true;
        }

        FileQueue& queue;
        const int count, skip;
        const std::atomic<int>* const frames;
        std::atomic<bool> started { false }, finished { false };
    };

    void paintInto (juce::Image& image, DragDropArea& area)
    {
        juce::Graphics g (image);
        area.paintEntireComponent (g, false);
    }
}

// The worker changes the queue and refreshes the table under the message-manager
// lock while the message thread keeps painting the panel and handling messages.
TEST (DropAreaThreads, WorkerRefreshesTheTableWhileTheMessageThreadPaints)
{
    FileListFixture f;
    for (int i = 0; i < 30; ++i)
        f.queueFiles ({ "sample" + juce::String (i) + ".wav" });

    f.model().actionListenerCallback (getMessageString (MessageType::convert));
    f.settle();

    std::atomic<int> frames { 0 };
    TakingWorker worker (f.queue, 30, 5, &frames);
    juce::Image image (juce::Image::ARGB, f.area->getWidth(), f.area->getHeight(), true);

    worker.startThread();
    ASSERT_TRUE (MessageLoop::runUntil ([&]
    {
        paintInto (image, *f.area);
        ++frames;
        return worker.finished.load();
    }, 30000));
    EXPECT_TRUE (worker.stopThread (10000));
    EXPECT_GT (frames, 1);

    // The skipped entries remain, in the order they were skipped, and the table shows them.
    const juce::StringArray expected { "sample0", "sample5", "sample10", "sample15", "sample20", "sample25" };
    f.settle();
    ASSERT_EQ (expected.size(), f.queue.getNumEntries());

    for (int row = 0; row < expected.size(); ++row)
    {
        EXPECT_EQ (expected[row], f.queue.getOutputName (row));
        ASSERT_NE (nullptr, f.nameEditor (row));
        EXPECT_EQ (expected[row], f.nameEditor (row)->getTextEditor().getText());
        EXPECT_FALSE (f.nameEditor (row)->isEnabled());
    }
    EXPECT_EQ (nullptr, f.nameEditor (expected.size()));
}

// Each row stands for one entry, its input name painted beside its own
// output name, whenever the message thread looks, while a worker takes
// entries from the front and puts some back at the end.
TEST (DropAreaThreads, EveryRowShowsItsOwnEntryWhileTheQueueShrinks)
{
    FileListFixture f;
    for (int i = 0; i < 150; ++i)
        f.queueFiles ({ "s" + juce::String (i) + ".wav" });   // each its own output name, "s0" ...

    f.model().actionListenerCallback (getMessageString (MessageType::convert));
    f.settle();

    std::atomic<int> frames { 0 };
    TakingWorker worker (f.queue, 150, 7, &frames);
    juce::Image image (juce::Image::ARGB, f.area->getWidth(), f.area->getHeight(), true);
    int rowsSeen = 0;
    juce::StringArray misaligned;

    worker.startThread();
    ASSERT_TRUE (MessageLoop::runUntil ([&]
    {
        paintInto (image, *f.area);
        ++frames;

        for (int row = 0; row < f.model().getNumRows(); ++row)
        {
            if (auto* cell = f.nameEditor (row))
            {
                ++rowsSeen;
                const auto input = f.model().getInputFileName (row);

                if (input != cell->getTextEditor().getText() + ".wav")
                    misaligned.add (input + " beside " + cell->getTextEditor().getText());
            }
        }

        return worker.finished.load();
    }));
    EXPECT_TRUE (worker.stopThread (10000));

    EXPECT_GT (frames, 1);
    EXPECT_GT (rowsSeen, 0);
    EXPECT_TRUE (misaligned.isEmpty()) << misaligned.joinIntoString (", ");
}

// A worker's change never waits for the message thread (a batch would go at
// the pace of the window's painting): the worker takes its entries while the
// message thread handles nothing, and the table follows once it does.
TEST (DropAreaThreads, AWorkerNeverWaitsForTheMessageThread)
{
    FileListFixture f;
    f.queueFiles ({ "one.wav", "two.wav", "three.wav" });

    TakingWorker worker (f.queue, 2);
    worker.startThread();

    // Polled without handling a message; the deadline only bounds a failure.
    const auto end = juce::Time::getMillisecondCounter() + 120000;

    while (! worker.finished && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);

    ASSERT_TRUE (worker.finished);
    EXPECT_TRUE (worker.stopThread (10000));
    EXPECT_EQ (1, f.queue.getNumEntries());
    EXPECT_NE (nullptr, f.removeButton (2));   // not refreshed yet

    ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.removeButton (1) == nullptr; }));
    EXPECT_EQ (juce::String ("three"), f.nameEditor (0)->getTextEditor().getText());
    EXPECT_EQ (juce::String ("three.wav"), f.model().getInputFileName (0));
}
