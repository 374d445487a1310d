#pragma once

#include <atomic>
#include <juce_events/juce_events.h>

#include "filelist/FileQueue.h"

/** Holds the queue's search thread in its first notification, in the middle
    of a drop (after the table was told of that slice), until released; the
    deadline only bounds a failure. */
struct DropHold : public FileQueue::FileQueueListener
{
    void fileQueueChanged (FileQueue*) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || held.exchange (true))
            return;

        holding = true;
        const auto end = juce::Time::getMillisecondCounter() + 120000;

        while (! released && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        holding = false;
    }

    std::atomic<bool> held { false }, holding { false }, released { false };
};
