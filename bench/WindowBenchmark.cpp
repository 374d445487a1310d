// The window at library scale, measured in the real window on a desktop with
// a window manager (bench/window.sh runs it on a virtual display):
//
//   - a drop of a folder of many short samples through the X drag-and-drop
//     protocol: the time until the table shows every row, and the longest
//     time the message thread went without serving a timer meanwhile;
//   - a batch of four-second files (48 kHz, 24-bit, stereo) converted in
//     the window beside orvo-convert with its defaults (a job per core, as
//     the window) on the same files: the ratio of the two times, the time
//     per file in each quarter of the window's batch, and the share of a
//     core that the message thread used meanwhile.
//
// Not a test: it prints the figures beside their goals. Settings come from
// the environment (see bench/window.sh).

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "../tests/app/DesktopDriver.h"
#include "../tests/app/RunningApplication.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropArea.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    int setting (const char* name, int fallback)
    {
        const auto text = juce::SystemStats::getEnvironmentVariable (name, {});
        return text.isNotEmpty() ? text.getIntValue() : fallback;
    }

    juce::File workFolder()
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVO_BENCH_DIR", {});
        auto folder = dir.isNotEmpty() ? juce::File (dir)
                                       : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-window-bench");
        folder.createDirectory();
        return folder;
    }

    double nowSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    /** A WAV of a sine tone. */
    void writeTone (const juce::File& file, double seconds, double rate, int channels, int bits = 16)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> tone (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                tone.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / rate));

        writer->writeFromAudioSampleBuffer (tone, 0, frames);
    }

    /** Copies of one file under the given relative paths, unless the folder
        already holds exactly these (a work folder kept between runs). */
    void fillFolder (const juce::File& folder, const juce::File& original, const juce::StringArray& relativePaths)
    {
        int found = 0;

        for (juce::RangedDirectoryIterator it (folder, true, "*.wav", juce::File::findFiles); it != juce::RangedDirectoryIterator(); ++it)
            ++found;

        if (found == relativePaths.size() && folder.getChildFile (relativePaths[relativePaths.size() - 1]).existsAsFile())
            return;

        folder.deleteRecursively();

        for (auto& path : relativePaths)
        {
            const auto copy = folder.getChildFile (path);
            copy.getParentDirectory().createDirectory();
            original.copyFileTo (copy);
        }
    }

    /** The longest time a message posted to the message thread waited before
        it was handled, sampled every few milliseconds from a thread of its
        own: how long the window could not have answered the pointer. */
    struct StallWatch : private juce::Thread
    {
        StallWatch() : juce::Thread ("Stall Watch")  { startThread(); }
        ~StallWatch() override  { stopThread (10000); }

        void run() override
        {
            while (! threadShouldExit())
            {
                auto handled = std::make_shared<juce::WaitableEvent>();
                const auto start = nowSeconds();
                juce::MessageManager::callAsync ([handled] { handled->signal(); });

                while (! handled->wait (100) && ! threadShouldExit())
                    longest = juce::jmax (longest.load(), nowSeconds() - start);

                longest = juce::jmax (longest.load(), nowSeconds() - start);
                sleep (10);
            }
        }

        std::atomic<double> longest { 0.0 };
    };

    /** CPU seconds used so far by the message thread (the process's first thread). */
    double messageThreadCpuSeconds()
    {
        const auto stat = juce::File ("/proc/self/task/" + juce::String (getpid()) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        // utime and stime, the 14th and 15th fields of the line
        return fields.size() > 13 ? (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK)
                                  : 0.0;
    }

    /** CPU seconds used so far by this process's threads, or by its ended children. */
    double cpuSeconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
                 + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1.0e6;
    }

    /** When a converter of the batch last reported progress: the end of its last file. */
    struct LastReport : public FileConverter::ProgressListener
    {
        void progressChanged (const double&) override  { at = nowSeconds(); }
        std::atomic<double> at { 0.0 };
    };

    /** When the worker takes each entry (the queue notifies on the thread that changed it). */
    struct TakeTimes : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue*) override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                return;

            if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->getThreadName() == "File Convert Thread")
            {
                const std::lock_guard<std::mutex> guard (lock);
                times.push_back (nowSeconds());
            }
        }

        std::mutex lock;
        std::vector<double> times;
    };

    struct WindowBenchmark : public ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (running.waitForWindow());
        }

        juce::Point<int> tableCentre()  { return running.table().getScreenBounds().getCentre(); }

        int rowsShown()  { return running.table().getTableModel()->getNumRows(); }

        /** Drops a folder on the table and waits until the table shows every file. */
        void dropAndWait (const juce::File& folder, int files, double& firstRows, double& allRows, double& longestStall)
        {
            StallWatch watch;
            const auto start = nowSeconds();
            firstRows = -1.0;

            EXPECT_EQ (DesktopDriver::dropFiles (tableCentre(), { folder.getFullPathName() }, 600000), 0);

            ASSERT_TRUE (MessageLoop::runUntil ([&]
            {
                if (firstRows < 0.0 && rowsShown() > 0)
                    firstRows = nowSeconds() - start;

                return rowsShown() == files && ! running.queue().isAddingFiles();
            }, 600000)) << rowsShown();

            allRows = nowSeconds() - start;
            longestStall = watch.longest;
        }

        RunningApplication running;
    };
}

TEST_F (WindowBenchmark, DropOfALibrary)
{
    const int files = setting ("ORVO_BENCH_DROP_FILES", 20000);
    const auto folder = workFolder().getChildFile ("library");

    // Kits of the same instruments, so that names collide within and across kits.
    const char* const instruments[] = { "Kick Hard", "Snare Rim", "Hihat Closed", "Hihat Open", "Tom Low",
                                        "Tom High", "Clap", "Crash", "Ride Bell", "Perc Shaker" };
    juce::StringArray paths;

    for (int i = 0; i < files; ++i)
        paths.add (juce::String::formatted ("Kit %02d/%s %03d.wav", i / 1000 + 1, instruments[(i / 100) % 10], i % 100 + 1));

    const auto original = workFolder().getChildFile ("short.wav");
    writeTone (original, 0.01, 48000.0, 1);
    fillFolder (folder, original, paths);

    double firstRows = 0, allRows = 0, stall = 0;
    dropAndWait (folder, files, firstRows, allRows, stall);

    std::printf ("Drop of %d files: first rows after %.2f s, all rows after %.2f s\n", files, firstRows, allRows);
    std::printf ("Drop of %d files: longest message-thread stall %.0f ms (goal < 250 ms)\n", files, stall * 1000.0);
    std::fflush (stdout);
}

TEST_F (WindowBenchmark, BatchBesideTheCommandLine)
{
    const int files = setting ("ORVO_BENCH_BATCH_FILES", 2000);
    const int runs = juce::jmax (1, setting ("ORVO_BENCH_RUNS", 3));
    const int rate = setting ("ORVO_BENCH_RATE", 48000);
    const int channels = setting ("ORVO_BENCH_CHANNELS", 2);
    const int bits = setting ("ORVO_BENCH_BITS", 24);
    const auto seconds = setting ("ORVO_BENCH_MILLISECONDS", 4000) / 1000.0;
    const auto tool = juce::SystemStats::getEnvironmentVariable ("ORVO_CONVERT", {});
    ASSERT_TRUE (juce::File (tool).existsAsFile()) << "ORVO_CONVERT names no program";

    const auto folder = workFolder().getChildFile ("batch-" + juce::String (rate) + "-" + juce::String (channels)
                                                   + "-" + juce::String (bits) + "-" + juce::String (seconds));
    const auto original = workFolder().getChildFile ("sample.wav");
    writeTone (original, seconds, rate, channels, bits);

    juce::StringArray paths;

    for (int i = 0; i < files; ++i)
        paths.add (juce::String::formatted ("Sample %05d.wav", i + 1));

    fillFolder (folder, original, paths);

    const auto windowOut = workFolder().getChildFile ("out-window");
    const auto toolOut = workFolder().getChildFile ("out-command");
    auto* controller = running.window()->getController();
    double chosenAt = 0.0;

    controller->setFolderChoice ([&]
    {
        chosenAt = nowSeconds();
        return windowOut;
    });

    double bestWindow = 1.0e9, bestTool = 1.0e9, batchStall = 0.0, batchCpu = 0.0, bestRatio = 1.0e9;
    std::vector<double> bestQuarters;
    double leastWindowCpu = 1.0e9, leastToolCpu = 1.0e9;

    for (int run = 0; run < runs; ++run)
    {
        windowOut.deleteRecursively();
        windowOut.createDirectory();

        double firstRows = 0, allRows = 0, dropStall = 0;
        dropAndWait (folder, files, firstRows, allRows, dropStall);

        TakeTimes takes;
        running.queue().addListener (&takes);
        LastReport lastReport;
        controller->getFileConverter().addListener (&lastReport);
        bool ended = false;

        ModalDriver driver ([&] (juce::Component& modal, const ModalDriver::Seen& seen)
        {
            if (seen.title == "Conversion Complete")
                ended = true;
            else
                ADD_FAILURE() << "unexpected dialog " << seen.title;

            ModalDriver::clickButton (modal, "OK");
        });

        StallWatch watch;
        const auto cpuBefore = messageThreadCpuSeconds();
        const auto processCpuBefore = cpuSeconds (RUSAGE_SELF);
        DesktopDriver::click (DesktopDriver::centreOf (running.content().getConvertButton()));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return ended && ! controller->isConverting; }, 3600000));
        batchStall = juce::jmax (batchStall, watch.longest.load());
        controller->getFileConverter().removeListener (&lastReport);
        const auto messageThreadCpu = messageThreadCpuSeconds() - cpuBefore;
        const auto windowCpu = cpuSeconds (RUSAGE_SELF) - processCpuBefore;
        const auto endedAt = lastReport.at.load();

        ASSERT_EQ (windowOut.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), files);
        const auto windowTime = endedAt - chosenAt;

        // The time per file of each quarter: from the take of its first file
        // to the take of the next quarter's first (the batch's end for the last).
        std::vector<double> quarters;
        {
            const std::lock_guard<std::mutex> guard (takes.lock);
            ASSERT_EQ ((int) takes.times.size(), files);

            for (int q = 0; q < 4; ++q)
            {
                const auto begin = (size_t) (files * q / 4), end = (size_t) (files * (q + 1) / 4);
                const auto endTime = end < takes.times.size() ? takes.times[end] : endedAt;
                quarters.push_back (end > begin ? (endTime - takes.times[begin]) / (double) (end - begin) : 0.0);
            }
        }

        toolOut.deleteRecursively();
        toolOut.createDirectory();
        juce::ChildProcess command;
        const auto toolCpuBefore = cpuSeconds (RUSAGE_CHILDREN);
        const auto toolStart = nowSeconds();
        ASSERT_TRUE (command.start (juce::StringArray { tool, "--quiet", "--overwrite",
                                                        "-o", toolOut.getFullPathName(), folder.getFullPathName() }, 0));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! command.isRunning(); }, 3600000));
        const auto toolTime = nowSeconds() - toolStart;
        const auto toolCpu = cpuSeconds (RUSAGE_CHILDREN) - toolCpuBefore;
        EXPECT_EQ (command.getExitCode(), 0u);
        ASSERT_EQ (toolOut.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), files);

        std::printf ("Run %d: window %.2f s (CPU %.2f s), orvo-convert %.2f s (CPU %.2f s), ratio %.2f; "
                     "per file by quarter %.2f, %.2f, %.2f, %.2f ms; message thread busy %.0f %%\n",
                     run + 1, windowTime, windowCpu, toolTime, toolCpu, windowTime / toolTime,
                     quarters[0] * 1000.0, quarters[1] * 1000.0, quarters[2] * 1000.0, quarters[3] * 1000.0,
                     100.0 * messageThreadCpu / windowTime);
        std::fflush (stdout);

        if (windowTime < bestWindow)
        {
            bestWindow = windowTime;
            bestQuarters = quarters;
            batchCpu = messageThreadCpu;
        }

        bestTool = juce::jmin (bestTool, toolTime);
        bestRatio = juce::jmin (bestRatio, windowTime / toolTime);
        leastWindowCpu = juce::jmin (leastWindowCpu, windowCpu);
        leastToolCpu = juce::jmin (leastToolCpu, toolCpu);
    }

    std::printf ("Batch of %d files of %.2f s (%d Hz, %d-bit, %d channels), best of %d: window %.2f s, orvo-convert %.2f s, "
                 "ratio %.2f, best ratio within one run %.2f (goal <= 1.20)\n",
                 files, seconds, rate, bits, channels, runs, bestWindow, bestTool, bestWindow / bestTool, bestRatio);
    std::printf ("CPU time of the batch, least of %d: window %.2f s, orvo-convert %.2f s, ratio %.2f\n",
                 runs, leastWindowCpu, leastToolCpu, leastWindowCpu / leastToolCpu);
    std::printf ("Per file in the window by quarter (fastest run): %.2f, %.2f, %.2f, %.2f ms; last to first %.2f (goal <= 1.10)\n",
                 bestQuarters[0] * 1000.0, bestQuarters[1] * 1000.0, bestQuarters[2] * 1000.0, bestQuarters[3] * 1000.0,
                 bestQuarters[3] / bestQuarters[0]);
    std::printf ("During the window's batches: longest message-thread stall %.0f ms; message thread busy %.0f %% of the fastest (goal <= 20 %%)\n",
                 batchStall * 1000.0, 100.0 * batchCpu / bestWindow);
    std::fflush (stdout);
}
