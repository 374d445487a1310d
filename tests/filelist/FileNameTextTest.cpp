/*
 * Tests FileNameText's handling of names: the last path component is read as UTF-8 when its bytes
 * are valid and as Latin-1 otherwise, extensions are removed, case is folded beyond ASCII, and
 * names are compared naturally. The natural comparison is checked by sorting a shuffled list back
 * to a known order and testing every pair for antisymmetry.
 */
#include <gtest/gtest.h>

#include "filelist/FileNameText.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace
{
    /** A path String that holds exactly these bytes, as the file system gives them. */
    juce::String rawPath (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    }

    juce::String utf8 (const char* text)  { return juce::String::fromUTF8 (text); }
}

TEST (FileNameText, NamesThatAreNotUtf8ReadAsLatin1)
{
    // Each pair is a raw path and the expected last component, given as UTF-8 bytes and compared
    // after fromUTF8.
    const std::pair<const char*, const char*> cases[] = {
        { "/kits/caf\xe9 latin1.wav",            "caf\xc3\xa9 latin1.wav" },
        { "/kits/Gr\xfc\xdf" "e Bass.wav",       "Gr\xc3\xbc\xc3\x9f" "e Bass.wav" },    // not a form feed and a unit separator
        { "/kits/caf\xc3\xa9 utf8.wav",          "caf\xc3\xa9 utf8.wav" },               // valid UTF-8 stays as it is
        { "/d\xe9j\xe0/caf\xc3\xa9.wav",         "caf\xc3\xa9.wav" },                    // only the last component counts
        { "/kits/x\xc1\x81y.wav",                "x\xc3\x81\xc2\x81y.wav" },             // an overlong form is not UTF-8
        { "/kits/\xed\xa0\x80.wav",              "\xc3\xad\xc2\xa0\xc2\x80.wav" },       // nor an encoded surrogate
        { "/kits/\xf4\x90\x80\x80.wav",          "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80.wav" }, // nor beyond U+10FFFF
        { "/kits/plain.wav",                     "plain.wav" },
    };

    for (auto& [path, expected] : cases)
        EXPECT_EQ (FileNameText::getReadableFileName (rawPath (path)), utf8 (expected)) << path;

    // A name that is only an extension keeps it, and only the text after the last dot is removed.
    EXPECT_EQ (FileNameText::removeExtension (".wav"), ".wav");
    EXPECT_EQ (FileNameText::removeExtension ("a.b.wav"), "a.b");
    EXPECT_EQ (FileNameText::removeExtension ("noext"), "noext");
}

TEST (FileNameText, CaseFoldsBeyondAsciiWhateverTheLocale)
{
    // ß is expected unchanged, not expanded to two letters.
    EXPECT_EQ (FileNameText::foldCase (utf8 ("kick caf\xc3\xa9 \xc3\xbc\xc3\x9f")), utf8 ("KICK CAF\xc3\x89 \xc3\x9c\xc3\x9f"));
}

TEST (FileNameText, NaturalOrderIsATotalOrderWithNumbersByValue)
{
    // Numbers compare by value, and names equal by value are still ordered: Kick 2, kick 2, Kick
    // 02.
    const juce::StringArray sorted { "Kick", "Kick 1", "Kick 2", "kick 2", "Kick 02", "Kick 10", "kick 11", "Kick 100",
                                     "Kick A", "Kick_1", "snare", "Snare 1", utf8 ("Sn\xc3\xa9") };

    auto shuffled = sorted;
    // The fixed seed makes the shuffle the same on every run.
    std::shuffle (shuffled.begin(), shuffled.end(), std::mt19937 (7));
    std::sort (shuffled.begin(), shuffled.end(), [] (const juce::String& a, const juce::String& b)
    {
        return FileNameText::compareNaturally (a, b) < 0;
    });

    EXPECT_EQ (shuffled.joinIntoString ("|"), sorted.joinIntoString ("|"));

    // Includes each name against itself, where the result must be 0.
    for (auto& a : sorted)
        for (auto& b : sorted)
            EXPECT_EQ (FileNameText::compareNaturally (a, b), -FileNameText::compareNaturally (b, a)) << a << " / " << b;
}
