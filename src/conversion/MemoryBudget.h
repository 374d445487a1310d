#pragma once

#include <juce_core/juce_core.h>

/** What this process may still allocate and really use.

    Linux overcommits: a large allocation succeeds and the kernel kills the
    process later, when the pages are first written, so std::bad_alloc never
    fires. Large allocations are checked here first, against the memory the
    system has available, the cgroup's limit and the address-space limit.
*/
class MemoryBudget
{
public:
    /** The bytes that can still be used, the smallest of the limits that apply. */
    static juce::uint64 getAvailableBytes();

    /** True when the bytes fit what is available, with room to spare for
        the rest of the process; always true up to alwaysAvailable. */
    static bool fits (juce::uint64 bytes);

    /** Below this a process that runs at all has the memory: the blocks of
        an ordinary conversion, which are not checked with the system. */
    static constexpr juce::uint64 alwaysAvailable = 4 << 20;

private:
    MemoryBudget() = delete;
};
