#include <gtest/gtest.h>

#include "filelist/FileQueue.h"

namespace
{
    juce::String entryValue (const juce::String& entry, const juce::String& key)
    {
        for (auto& line : juce::StringArray::fromLines (entry))
            if (line.startsWith (key + "="))
                return line.fromFirstOccurrenceOf ("=", false, false);

        return {};
    }
}

// The menu entry offers the program for exactly the types of the files it
// queues: every type that the desktop's MIME database gives to one of the
// queue's extensions, and no other. A new extension without its type (or a
// type left over from a dropped one) fails here.
TEST (DesktopEntry, OpensFilesOfExactlyTheQueuesTypes)
{
    const auto source = juce::File (juce::SystemStats::getEnvironmentVariable ("ORVO_SOURCE_DIR", {}));
    const auto entry = source.getChildFile ("src/app/orvo-file-conversion-utility.desktop").loadFileAsString();
    ASSERT_TRUE (entry.isNotEmpty());

    // Files, several at once, from "Open With" and from a drop on the launcher.
    EXPECT_TRUE (entryValue (entry, "Exec").endsWith (" %F"));

    // "weight:type:glob" lines, as update-mime-database writes them.
    const juce::File globs ("/usr/share/mime/globs2");
    ASSERT_TRUE (globs.existsAsFile()) << "shared-mime-info is not installed";
    juce::StringArray expected;

    for (auto& line : juce::StringArray::fromLines (globs.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, ":", {});

        if (line.startsWithChar ('#') || fields.size() < 3)
            continue;

        for (auto& extension : FileQueue::getAcceptedExtensions())
            if (fields[2] == "*" + extension)
                expected.addIfNotAlreadyThere (fields[1]);
    }

    auto listed = juce::StringArray::fromTokens (entryValue (entry, "MimeType"), ";", {});
    listed.removeEmptyStrings();
    EXPECT_EQ (listed.size(), juce::StringArray (listed).size());

    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed, expected);
}
