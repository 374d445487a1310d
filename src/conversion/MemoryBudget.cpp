#include "conversion/MemoryBudget.h"

#include <sys/resource.h>

namespace
{
    constexpr auto unlimited = std::numeric_limits<juce::uint64>::max();

    juce::String readText (const char* path)
    {
        return juce::File (path).loadFileAsString();
    }

    /** A "Name:   1234 kB" line of a /proc file, in bytes. */
    juce::uint64 kilobytesField (const juce::String& text, const juce::String& name)
    {
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith (name + ":"))
                return (juce::uint64) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

        return unlimited;
    }

    juce::uint64 number (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
            return unlimited;   // "max", or nothing there

        return (juce::uint64) trimmed.getLargeIntValue();
    }

    /** What the process's cgroup still allows: version 2, else version 1. */
    juce::uint64 cgroupRoom()
    {
        for (auto& line : juce::StringArray::fromLines (readText ("/proc/self/cgroup")))
        {
            const auto path = line.fromLastOccurrenceOf (":", false, false);

            if (line.startsWith ("0::"))
            {
                const auto folder = juce::File ("/sys/fs/cgroup" + path);
                const auto limit = number (folder.getChildFile ("memory.max").loadFileAsString());
                const auto used = number (folder.getChildFile ("memory.current").loadFileAsString());

                if (limit != unlimited)
                    return used != unlimited && used < limit ? limit - used : 0;
            }
            else if (line.contains (":memory:"))
            {
                const auto folder = juce::File ("/sys/fs/cgroup/memory" + path);
                const auto limit = number (folder.getChildFile ("memory.limit_in_bytes").loadFileAsString());
                const auto used = number (folder.getChildFile ("memory.usage_in_bytes").loadFileAsString());

                // Version 1 writes "no limit" as a number near 2^63.
                if (limit < ((juce::uint64) 1 << 60))
                    return used != unlimited && used < limit ? limit - used : 0;
            }
        }

        return unlimited;
    }

    juce::uint64 addressSpaceRoom()
    {
        rlimit limit {};

        if (getrlimit (RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return unlimited;

        const auto used = kilobytesField (readText ("/proc/self/status"), "VmSize");
        const auto cap = (juce::uint64) limit.rlim_cur;
        return used != unlimited && used < cap ? cap - used : 0;
    }
}

juce::uint64 MemoryBudget::getAvailableBytes()
{
    return juce::jmin (kilobytesField (readText ("/proc/meminfo"), "MemAvailable"), cgroupRoom(), addressSpaceRoom());
}

bool MemoryBudget::fits (juce::uint64 bytes)
{
    // Asking the system reads several files, which costs a short file more
    // than converting it; what it would say about a few megabytes is moot.
    if (bytes <= alwaysAvailable)
        return true;

    // A quarter kept back for the readers, the decoder and the rest of the program.
    const auto available = getAvailableBytes();
    return available == unlimited || bytes <= available - available / 4;
}
