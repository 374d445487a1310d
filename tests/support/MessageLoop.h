#pragma once

#include <functional>
#include <juce_events/juce_events.h>

/** Runs the message loop of the calling (message) thread. */
class MessageLoop
{
public:
    /** Dispatches messages until the condition holds or the time runs out (a
        bound for a failure, never a schedule: minutes by default);
        returns whether the condition held. */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = 180000);

    /** Dispatches until every message posted before the call has been
        handled (messages are handled in order, so a marker posted now runs
        after them); returns whether that happened in time. */
    static bool runPostedMessages (int timeoutMs = 60000);

private:
    MessageLoop() = delete;
};
