#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "conversion/batch/BatchStep.h"

/** Threads that convert the files a batch's walker hands them, several at
    once, each with a converter of its own.

    The walker (the one thread that takes the entries in queue order and asks
    the user) decides for each entry and adds the ones to be written; each
    gets a ticket, in the order added. The helpers take the tickets in that
    order and convert them through the batch's step; the walker collects the
    outcomes by ticket, so that it reports them in queue order whatever order
    they finish in. After each finished file the helpers call the function
    given, for the walker to wake.

    The destructor stops the conversions in progress after their current
    block (through the step) and joins every helper.
*/
class ConversionHelpers
{
public:
    /** numHelpers threads, each converter of that quality, with
        threadsPerFile threads for a long file, and with the listeners given
        (they hear every helper's progress). onFinished is called after each
        file, onProgress after each progress report, on the helper's thread. */
    ConversionHelpers (BatchStep& step, int numHelpers, int threadsPerFile, FileConverter::Quality quality,
                       const juce::Array<FileConverter::ProgressListener*>& listeners,
                       std::function<void()> onFinished, std::function<void()> onProgress);
    ~ConversionHelpers();

    /** Queues an entry for conversion; returns its ticket. */
    int add (const FileQueueEntry& entry);

    bool isFinished (int ticket) const;

    /** The outcome of a finished ticket (once). */
    BatchStep::Outcome takeOutcome (int ticket);

    /** Tickets added and not yet finished. */
    int getNumUnfinished() const;

    /** Tickets finished, plus the part done of those being converted. */
    double getFilesDone() const;

    /** "Abort" for the conversions in progress. */
    void abortCurrent();

    /** Stops the conversions in progress after their block, and all later
        ones, and ends every helper. Also done by the destructor. */
    void stopAndJoin();

private:
    class Helper;

    struct Ticket
    {
        FileQueueEntry entry;
        BatchStep::Outcome outcome;
        bool finished = false;
        double progress = 0.0;   // of a ticket being converted
    };

    /** The next ticket to convert, or -1 when the helpers are to end. */
    int next (Helper& helper);
    void finish (int ticket, BatchStep::Outcome&& outcome);
    void setProgress (int ticket, double progress);

    BatchStep& step;
    const std::function<void()> onFinished, onProgress;

    mutable std::mutex lock;
    std::condition_variable added;
    std::vector<std::unique_ptr<Ticket>> tickets;
    std::deque<int> waiting;
    int numFinished = 0;
    bool ending = false;

    std::vector<std::unique_ptr<Helper>> helpers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConversionHelpers)
};
