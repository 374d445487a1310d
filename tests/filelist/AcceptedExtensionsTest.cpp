#include <gtest/gtest.h>

#include "filelist/FileQueue.h"

// The accepted extensions are one list: the queue's. The command's help is
// made from it; the README, which cannot be, must say the same.
TEST (AcceptedExtensions, TheReadmeListsExactlyTheQueuesExtensions)
{
    const auto readme = juce::File (juce::SystemStats::getEnvironmentVariable ("ORVO_SOURCE_DIR", {})).getChildFile ("README.md");
    ASSERT_TRUE (readme.existsAsFile());

    // The list in the opening paragraphs: ("…", "…", …).
    const auto text = readme.loadFileAsString();
    const auto list = text.fromFirstOccurrenceOf ("(\".", true, false).upToFirstOccurrenceOf (")", false, false);
    juce::StringArray listed;

    for (auto token : juce::StringArray::fromTokens (list.removeCharacters ("(\n"), ",", "\""))
        if (token.trim().isNotEmpty())
            listed.add (token.trim().unquoted());

    auto expected = FileQueue::getAcceptedExtensions();
    expected.sort (true);
    listed.sort (true);
    EXPECT_EQ (listed, expected);
}
