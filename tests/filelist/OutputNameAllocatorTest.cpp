#include <gtest/gtest.h>

#include "filelist/FileNameText.h"
#include "filelist/OutputNameAllocator.h"

#include <ctime>
#include <map>

namespace
{
    using Requests = std::vector<OutputNameAllocator::Request>;

    juce::String utf8 (const char* text)  { return juce::String::fromUTF8 (text); }

    /** Sample packs as they come: the patterns that made names collide. */
    juce::StringArray makeKit()
    {
        juce::StringArray names;

        const auto series = [&] (const juce::String& prefix, int first, int last, int digits)
        {
            for (int i = first; i <= last; ++i)
                names.add (prefix + juce::String (i).paddedLeft ('0', digits));
        };

        series ("Hihat Closed ", 1, 16, 2);                      // numbered series
        series ("Hihat Open ", 1, 8, 2);
        series ("Acoustic Guitar Pluck ", 1, 120, 3);            // 100+ files, one prefix
        series ("Breakbeat Loop ", 1, 12, 1);                    // 1 .. 12, unpadded
        series ("Kick_RR", 1, 4, 1);                             // round robin, plain names unique
        series ("Kick Deep RR", 1, 4, 1);                        // round robin, plain names collide
        series ("Snare Center Vel 0", 40, 44, 2);                // a layer after a long prefix

        names.addArray ({ "Big Room Kick Soft", "Big Room Kick Hard", "Big Room Kick Punchy",   // words differ
                          "Pad Strings Long A", "Pad Strings Long B",                           // only after the 8th
                          "Snare Rimshot Left", "Snare Rimshot Right",
                          "KICK", "kick", "Kick",                                               // case only
                          "Snare 1", "Snare1", "Snare_1",                                       // removed characters only
                          "Tom [Hi]", "Tom Hi", "Tom.Hi",
                          "+++", "[]", "Sample",                                                // empty plain names
                          "CON", "aux", "Com1", "LPT9", "nul",                                  // reserved
                          "HihatC01",                                                           // a real name that the series would give
                          "Take 123456789", "Take 123456788",                                   // a number longer than the room
                          "Hihat Closed", "Hihat Closed Long Tail",
                          "Crash", "Ride Bell", "Clap 01", "Clap 02" });                         // unique plain names

        names.add (utf8 ("Caf\xc3\xa9 Loop 1"));
        names.add (utf8 ("Caf\xc3\xa9 Loop 2"));
        names.add (utf8 ("CAF\xc3\x89 LOOP 3"));
        return names;
    }

    Requests requestsFor (const juce::StringArray& names)
    {
        Requests requests;

        for (auto& name : names)
            requests.push_back ({ name, {} });

        return requests;
    }

    /** Every name usable on the card and no two alike ignoring case; what
        the rule must hold for any list of files. */
    void expectUsableAndUnique (const Requests& requests, const juce::StringArray& names)
    {
        ASSERT_EQ ((size_t) names.size(), requests.size());
        std::map<juce::String, juce::String> byFoldedName;

        for (int i = 0; i < names.size(); ++i)
        {
            const auto& name = names[i];
            SCOPED_TRACE (requests[(size_t) i].sourceName + " -> " + name);

            if (requests[(size_t) i].fixedName.isEmpty())
            {
                EXPECT_GE (name.length(), 1);
                EXPECT_LE (name.length(), OutputNameAllocator::maxLength);
                EXPECT_FALSE (OutputNameAllocator::isReservedName (name));

                for (auto c : name)
                    EXPECT_FALSE (OutputNameAllocator::isRemovedCharacter (c)) << (int) c;
            }

            const auto inserted = byFoldedName.emplace (FileNameText::foldCase (name), requests[(size_t) i].sourceName);
            EXPECT_TRUE (inserted.second) << "also given to " << inserted.first->second;
        }
    }
}

TEST (OutputNameAllocator, EveryFileOfAKitGetsItsOwnNameAndUniquePlainNamesStay)
{
    const auto requests = requestsFor (makeKit());
    ASSERT_GT (requests.size(), 200u);

    const auto names = OutputNameAllocator::allocate (requests);
    expectUsableAndUnique (requests, names);

    std::map<juce::String, int> plainUses;

    for (auto& r : requests)
        ++plainUses[FileNameText::foldCase (OutputNameAllocator::makePlainName (r.sourceName))];

    int unchanged = 0;

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto plain = OutputNameAllocator::makePlainName (requests[i].sourceName);

        if (plainUses[FileNameText::foldCase (plain)] == 1)
        {
            EXPECT_EQ (names[(int) i], plain) << requests[i].sourceName;
            ++unchanged;
        }
    }

    EXPECT_GT (unchanged, 10);   // the kit does hold unique plain names
    EXPECT_EQ (OutputNameAllocator::allocate (requests), names);
}

// The names themselves, from the same kit: what tells the files apart is kept.
TEST (OutputNameAllocator, CollidingNamesKeepWhatTellsThemApart)
{
    const auto kit = makeKit();
    const auto names = OutputNameAllocator::allocate (requestsFor (kit));
    const auto nameOf = [&] (const juce::String& source) { return names[kit.indexOf (source)]; };

    const std::pair<const char*, const char*> cases[] = {
        { "Hihat Closed 02",           "HihatC02" },   // the common part shortened, the number kept
        { "Hihat Closed 16",           "HihatC16" },
        { "HihatC01",                  "HihatC01" },   // a file's own unique name stays ...
        { "Hihat Closed 01",           "HihaC01" },    // ... and the series makes room for it
        { "Hihat Closed",              "HihatClo" },   // it differs from the series by ending
        { "Hihat Closed Long Tail",    "LongTail" },   // and one long name does not starve the series
        { "Hihat Open 08",             "HihatO08" },
        { "Acoustic Guitar Pluck 001", "AcoGP001" },
        { "Acoustic Guitar Pluck 120", "AcoGP120" },
        { "Breakbeat Loop 1",          "BreakL1" },    // a series reads alike, whatever its number's length
        { "Breakbeat Loop 12",         "BreakL12" },
        { "Kick_RR3",                  "Kick_RR3" },
        { "Kick Deep RR3",             "KickDRR3" },
        { "Snare Center Vel 042",      "SnaCV042" },
        { "Big Room Kick Soft",        "BiRKSoft" },   // a differing word kept whole
        { "Big Room Kick Punchy",      "BKPunchy" },
        { "Pad Strings Long B",        "PadSLonB" },   // different only after the 8th character
        { "Snare Rimshot Right",       "SnRRight" },
        { "Take 123456789",            "23456789" },   // a number too long keeps its last digits
        { "Caf\xc3\xa9 Loop 2",        "Caf\xc3\xa9Loo2" },
        // Nothing tells them apart: a counter, each name keeping its own case.
        { "KICK",                      "KICK~1" },
        { "kick",                      "kick~2" },
        { "Kick",                      "Kick~3" },
        { "Snare 1",                   "Snare1~1" },
        { "Snare1",                    "Snare1~2" },
        { "Snare_1",                   "Snare_1" },
        { "Tom.Hi",                    "TomHi~3" },
        { "+++",                       "Sample~1" },   // empty plain names, and a file really named so
        { "Sample",                    "Sample~3" },
        { "CON",                       "CON_" },
        { "nul",                       "nul_" },
        { "Com1",                      "Com1_" },
    };

    for (auto& [source, expected] : cases)
        EXPECT_EQ (nameOf (utf8 (source)), utf8 (expected)) << source;
}

TEST (OutputNameAllocator, FixedNamesStayAndTheOthersAreNamedAroundThem)
{
    const Requests requests {
        { "Hihat Closed 01", {} },
        { "Hihat Closed 02", {} },
        { "Snare",           "HIHATC02" },      // a user's name that the series would give
        { "Kick",            {} },
        { "Open",            "kick" },          // a user's name that a file has as its own
        { "Tom",             "Same" },
        { "Tom 2",           "same" },          // two fixed names alike: the later one yields
        { "Put back",        "not legal +" },   // a name brought back is kept as it is
    };

    const auto names = OutputNameAllocator::allocate (requests);

    EXPECT_EQ (names, juce::StringArray ({ "HihatC01", "HihaC02", "HIHATC02", "Kick~1", "kick", "Same", "same~1", "not legal +" }));
    expectUsableAndUnique (requests, names);
}

TEST (OutputNameAllocator, LegalAndReservedNames)
{
    EXPECT_EQ (OutputNameAllocator::makeLegalName (utf8 ("a\tb\x01""c\x1f" "d\x7f" "e\xc2\x85" "f [g].h")), "abcdefgh");
    EXPECT_EQ (OutputNameAllocator::makePlainName ("+++"), "Sample");
    EXPECT_EQ (OutputNameAllocator::makePlainName ("LPT1"), "LPT1_");

    for (auto* name : { "CON", "con", "Prn", "AUX", "nul", "COM1", "com9", "LPT0", "lpt9", "COM\xc2\xb9" })
        EXPECT_TRUE (OutputNameAllocator::isReservedName (utf8 (name))) << name;

    for (auto* name : { "CONX", "CON_", "COM", "COM10", "LPT", "NULL", "AUX1", "COMA" })
        EXPECT_FALSE (OutputNameAllocator::isReservedName (name)) << name;
}

// A drop of 20,000 files of one pack: still every name its own. The time is
// printed for reference; it is about linear in the number of files.
TEST (OutputNameAllocator, TwentyThousandFilesOfOnePack)
{
    Requests requests;

    for (int i = 1; i <= 20000; ++i)
        requests.push_back ({ "Vintage Drum Machine " + juce::String (i % 4 == 0 ? "Kick " : "Snare ")
                                  + juce::String (i).paddedLeft ('0', 5) + (i % 7 == 0 ? " Soft" : ""), {} });

    const auto start = std::clock();
    const auto names = OutputNameAllocator::allocate (requests);
    std::cout << "20000 names in " << juce::roundToInt (1000.0 * double (std::clock() - start) / CLOCKS_PER_SEC) << " ms of processor time\n";

    expectUsableAndUnique (requests, names);
    EXPECT_EQ (names[0], "VDS00001");
    EXPECT_EQ (names[3], "VDK00004");
}
