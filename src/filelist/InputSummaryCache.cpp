/*
 * Keeps file summaries made on a background thread. `get` either returns a stored summary, or
 * moves the path to the front of the waiting queue, starts the thread if needed and wakes it, then
 * returns empty. `run` takes the front path under the lock, reads the file without holding the
 * lock, and stores the result under the lock.
 */
#include "InputSummaryCache.h"

#include "InputSummary.h"

InputSummaryCache::InputSummaryCache()
    : juce::Thread ("Input Summary Thread")
{
}

InputSummaryCache::~InputSummaryCache()
{
    // Raising the exit flag and then notifying wakes a thread blocked in wait(-1), so it can leave
    // its loop; stopThread(-1) then waits for it without a timeout.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

juce::String InputSummaryCache::get (const juce::String& path)
{
    {
        const juce::ScopedLock sl (lock);

        if (auto found = summaries.find (path.toRawUTF8()); found != summaries.end())
            return found->second;

        // The pointer moved on: the file under it now comes first.
        waiting.erase (std::remove (waiting.begin(), waiting.end(), path), waiting.end());
        waiting.push_front (path);
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);

    notify();
    return {};
}

void InputSummaryCache::run()
{
    while (! threadShouldExit())
    {
        juce::String path;

        {
            const juce::ScopedLock sl (lock);

            if (! waiting.empty())
            {
                path = waiting.front();
                waiting.pop_front();
            }
        }

        if (path.isEmpty())
        {
            wait (-1);
            continue;
        }

        // Reading the file outside the lock keeps `get` on the message thread from ever waiting
        // for the disk.
        const auto summary = InputSummary::describe (juce::File::createFileWithoutCheckingPath (path));
        const juce::ScopedLock sl (lock);
        summaries[path.toRawUTF8()] = summary;
    }
}
