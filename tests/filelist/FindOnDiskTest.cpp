#include <gtest/gtest.h>

#include "filelist/FileNameText.h"
#include "support/TemporaryFolder.h"

namespace
{
    juce::String bytes (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + std::strlen (text)));
    }
}

// A chooser that hands back a Latin-1 name as text ("Café.wav" for the bytes
// "Caf\xe9.wav") still names that file; what exists and what nothing
// matches stay as they were given.
TEST (FindOnDisk, ANameThatIsNotUtf8ComesBackAsItsBytes)
{
    TemporaryFolder folder;
    const auto base = folder.getFile().getFullPathName() + "/";
    const auto latin1 = base + bytes ("Caf\xe9.wav");
    const auto utf8 = base + bytes ("Na\xc3\xafve.wav");

    for (auto& path : { latin1, utf8 })
        ASSERT_TRUE (juce::File::createFileWithoutCheckingPath (path).replaceWithText ("x"));

    struct Case { juce::String given, expected; };
    const Case cases[] = {
        { base + bytes ("Caf\xc3\xa9.wav"), latin1 },   // the chooser's text
        { latin1, latin1 },                                               // the bytes themselves
        { utf8, utf8 },
        { base + "Missing.wav", base + "Missing.wav" },
        { base + bytes ("Caf\xc3\xa9.aiff"), base + bytes ("Caf\xc3\xa9.aiff") },
    };

    for (auto& c : cases)
        EXPECT_STREQ (FileNameText::findOnDisk (c.given).toRawUTF8(), c.expected.toRawUTF8()) << c.given;
}
