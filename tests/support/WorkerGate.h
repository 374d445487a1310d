#pragma once

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>

#include "conversion/FileConverter.h"

/** Holds a conversion worker at a known point, so that a test can act on a
    batch that is certainly still running, however fast or slow the machine.

    Listening to a converter's progress, the gate stops the worker in the
    first report at or beyond holdAt, until the test releases it, the
    condition given (if any) holds, or the worker's thread is told to exit.
*/
class WorkerGate : public FileConverter::ProgressListener
{
public:
    explicit WorkerGate (double holdAt = 0.0, std::function<bool()> opensWhen = {})
        : holdAt (holdAt), opensWhen (std::move (opensWhen)) {}

    void progressChanged (const double& progress) override
    {
        if (released || progress < holdAt)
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
    std::atomic<bool> reached { false }, released { false };
    juce::WaitableEvent opened;
};
