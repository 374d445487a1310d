#pragma once

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>

#include "conversion/FileConverter.h"

/** Holds a conversion worker at a known point, so that a test can act on a
    batch that is certainly still running, however fast or slow the machine.

    Listening to a converter's progress, the gate stops the worker in the
    first report at or beyond holdAt (in the file after the first filesBefore
    files, whose ends it counts), until the test releases it, the condition
    given (if any) holds, or the worker's thread is told to exit.
*/
class WorkerGate : public FileConverter::ProgressListener
{
public:
    explicit WorkerGate (double holdAt = 0.0, std::function<bool()> opensWhen = {}, int filesBefore = 0)
        : holdAt (holdAt), opensWhen (std::move (opensWhen)), filesBefore (filesBefore) {}

    void progressChanged (const double& progress) override
    {
        if (released)
            return;

        if (filesEnded < filesBefore)
        {
            if (progress >= 1.0)
                ++filesEnded;

            return;
        }

        if (progress < holdAt)
            return;

        reached = true;

        while (! released && ! juce::Thread::currentThreadShouldExit() && ! (opensWhen && opensWhen()))
            opened.wait (5);

        released = true;
    }

    /** True once a worker is held (or has been). */
    bool hasReached() const noexcept { return reached; }

    void release()
    {
        released = true;
        opened.signal();
    }

private:
    const double holdAt;
    const std::function<bool()> opensWhen;
    const int filesBefore;
    int filesEnded = 0;   // the worker's own
    std::atomic<bool> reached { false }, released { false };
    juce::WaitableEvent opened;
};
