/*
 * Pumps the calling thread's message loop in 5 ms slices until a condition holds or a deadline
 * passes; runPostedMessages waits this way for a marker posted after all earlier messages.
 */
#include "MessageLoop.h"

#include <atomic>
#include <memory>

bool MessageLoop::runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // The condition is checked once more at the deadline, so a last-moment success still
        // counts.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

bool MessageLoop::runPostedMessages (int timeoutMs)
{
    // Shared with the marker, which may run after a timed-out caller is gone.
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return runUntil ([handled] { return handled->load(); }, timeoutMs);
}
