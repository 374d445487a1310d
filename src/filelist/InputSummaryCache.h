#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <unordered_map>
#include <string>

/** The summaries of input files (InputSummary), read on a thread of its own
    when first asked for and kept: a tooltip asks on the message thread, which
    never waits for a disk, and a table of thousands of rows reads only the
    files the pointer rests on. */
class InputSummaryCache : private juce::Thread
{
public:
    InputSummaryCache();
    ~InputSummaryCache() override;

    /** The summary of the file at that path, or empty while it is being read
        (the latest asked is read first). */
    juce::String get (const juce::String& path);

private:
    void run() override;

    juce::CriticalSection lock;
    std::unordered_map<std::string, juce::String> summaries;   // by the path's bytes
    std::deque<juce::String> waiting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSummaryCache)
};
