/*
 * Runs a pool of threads that convert queued tickets through one shared BatchStep. add stores an
 * entry as a ticket numbered by its index and appends it to waiting. Each Helper's run loop takes
 * tickets through next in that order, converts with its own FileConverter, and passes the outcome
 * to finish, which marks the ticket and calls onFinished. Progress from a helper's converter is
 * stored in its ticket before onProgress is called. The mutex guards tickets, waiting, numFinished
 * and ending; stopAndJoin sets ending, stops the step and joins each helper.
 */
#include "conversion/batch/ConversionHelpers.h"

class ConversionHelpers::Helper : public juce::Thread,
                                  private FileConverter::ProgressListener
{
public:
    Helper (ConversionHelpers& o, int number) : juce::Thread ("File Convert Helper " + juce::String (number)), owner (o) {}

    ~Helper() override
    {
        // Waits with no time limit for run to return.
        stopThread (-1);
    }

    void run() override
    {
        for (;;)
        {
            // Blocks until a ticket is waiting or the pool is ending; -1 ends the loop.
            const auto ticket = owner.next (*this);

            if (ticket < 0)
                return;

            // Set only while converting, so getFilesDone adds partial progress just for the ticket
            // in hand.
            current = ticket;
            auto outcome = owner.step.convert (entryOf (ticket), converter);
            current = -1;
            owner.finish (ticket, std::move (outcome));
        }
    }

    FileConverter converter;

private:
    friend class ConversionHelpers;

    const FileQueueEntry& entryOf (int ticket) const
    {
        // A ticket's entry is written before it is queued and never again.
        const std::lock_guard<std::mutex> guard (owner.lock);
        // The reference stays valid after the lock is released, because each Ticket lives behind a
        // unique_ptr that does not move when tickets grows.
        return owner.tickets[(size_t) ticket]->entry;
    }

    void progressChanged (const double& progress) override
    {
        // Progress reported outside a ticket is ignored.
        if (const int ticket = current; ticket >= 0)
            owner.setProgress (ticket, progress);
    }

    ConversionHelpers& owner;
    std::atomic<int> current { -1 };   // the ticket being converted, read by getFilesDone
};

ConversionHelpers::ConversionHelpers (BatchStep& batchStep, int numHelpers, int threadsPerFile, FileConverter::Quality quality,
                                      const juce::Array<FileConverter::ProgressListener*>& listeners,
                                      std::function<void()> finished, std::function<void()> progressed)
    : step (batchStep), onFinished (std::move (finished)), onProgress (std::move (progressed))
{
    for (int i = 0; i < numHelpers; ++i)
    {
        auto helper = std::make_unique<Helper> (*this, i + 1);
        helper->converter.setQuality (quality);
        helper->converter.setMaxThreads (threadsPerFile);

        // Listeners are called last to first: the ticket's progress is kept
        // before any other listener (a test's gate) may hold the thread.
        for (auto* listener : listeners)
            helper->converter.addListener (listener);

        helper->converter.addListener (helper.get());
        helpers.push_back (std::move (helper));
    }

    // Started only after every helper exists, so no running thread sees helpers grow, for example
    // while getFilesDone walks it.
    for (auto& helper : helpers)
        helper->startThread();
}

ConversionHelpers::~ConversionHelpers()
{
    stopAndJoin();
}

void ConversionHelpers::stopAndJoin()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Set under the lock, so a helper waiting in next sees it when woken.
        ending = true;
    }

    added.notify_all();
    // The step's stop ends each conversion in progress after its block, so the joins below do not
    // wait for whole files.
    step.stop();

    for (auto& helper : helpers)
        helper->signalThreadShouldExit();

    // Each helper is signalled before any is joined, so they wind down together.
    for (auto& helper : helpers)
        helper->stopThread (-1);
}

int ConversionHelpers::add (const FileQueueEntry& entry)
{
    int ticket;
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto t = std::make_unique<Ticket>();
        t->entry = entry;
        // The ticket is its index in tickets, which is how every other method finds it.
        ticket = (int) tickets.size();
        tickets.push_back (std::move (t));
        waiting.push_back (ticket);
    }

    added.notify_one();
    return ticket;
}

int ConversionHelpers::next (Helper& helper)
{
    std::unique_lock<std::mutex> guard (lock);
    added.wait (guard, [&] { return ending || ! waiting.empty() || helper.threadShouldExit(); });

    // Tickets still waiting at the end are never converted.
    if (ending || helper.threadShouldExit())
        return -1;

    const auto ticket = waiting.front();
    waiting.pop_front();
    return ticket;
}

void ConversionHelpers::finish (int ticket, BatchStep::Outcome&& outcome)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& t = *tickets[(size_t) ticket];
        t.outcome = std::move (outcome);
        t.finished = true;
        // Reset because numFinished now counts the whole file.
        t.progress = 0.0;
        ++numFinished;
    }

    // Called outside the lock, so the callback may call isFinished or getFilesDone without
    // deadlocking on the non-recursive mutex.
    if (onFinished != nullptr)
        onFinished();
}

void ConversionHelpers::setProgress (int ticket, double progress)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        tickets[(size_t) ticket]->progress = progress;
    }

    if (onProgress != nullptr)
        onProgress();
}

bool ConversionHelpers::isFinished (int ticket) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tickets[(size_t) ticket]->finished;
}

BatchStep::Outcome ConversionHelpers::takeOutcome (int ticket)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Moved out, so a second call gets a moved-from outcome.
    return std::move (tickets[(size_t) ticket]->outcome);
}

int ConversionHelpers::getNumUnfinished() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) tickets.size() - numFinished;
}

double ConversionHelpers::getFilesDone() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Example: three tickets finished and one helper halfway through gives 3.5.
    double done = numFinished;

    for (auto& helper : helpers)
        if (const int ticket = helper->current; ticket >= 0 && ! tickets[(size_t) ticket]->finished)
            done += tickets[(size_t) ticket]->progress;

    return done;
}

void ConversionHelpers::abortCurrent()
{
    // Sets each helper's shouldAbort without taking the lock.
    for (auto& helper : helpers)
        helper->converter.shouldAbort = true;
}
