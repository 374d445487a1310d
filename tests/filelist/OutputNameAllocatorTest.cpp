#include <gtest/gtest.h>

#include "filelist/FileNameText.h"
#include "filelist/OutputNameAllocator.h"
#include "SampleLibraryFixture.h"

#include <ctime>
#include <random>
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
        { "HihatC01",                  "HihatC01" },   // a file's own unique name stays ...
        { "Hihat Closed 01",           "HihaC01" },    // ... and the series makes room for it,
        { "Hihat Closed 02",           "HihaC02" },    // all of its members alike
        { "Hihat Closed 16",           "HihaC16" },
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

// Names alike in their first 8 characters, each set named on its own: every
// name keeps something of the words it differs in, a series keeps one scheme,
// and only names that differ in nothing get a counter.
TEST (OutputNameAllocator, NamesAlikeAtTheStartKeepTheWordsTheyDifferIn)
{
    struct Case
    {
        std::vector<const char*> sources, expected;
    };

    const Case cases[] = {
        { { "Hihat Closed 01", "Hihat Closed 02" }, { "HihatC01", "HihatC02" } },
        { { "menu-intro", "menu-intro-short", "menu-intro-long" }, { "menuintr", "meishort", "menilong" } },
        { { "sweep_up_quarter", "sweep_down_quarter" }, { "sweep_up", "sweep_do" } },   // unique plain names
        // "squarter" is the first's: the second keeps its "d" in a shorter "quarter".
        { { "sweep_up_quarter", "sweep_up_half", "sweep_down_quarter", "sweep_down_half" },
          { "squarter", "swuphalf", "sdquarte", "swedhalf" } },
        // A sharp stays with its note.
        { { "Piano_C1_mf", "Piano_C1_ff", "Piano_C#1_mf", "Piano_C#1_ff" }, { "PianC1mf", "PianC1ff", "PiaC#1mf", "PiaC#1ff" } },
        // A series with a file of the same name from elsewhere: one scheme, the
        // counter only for the two alike.
        { { "pad_warm01", "pad_warm02", "pad_warm03", "pad_warm01" }, { "padw01~1", "padw02", "padw03", "padw01~2" } },
        // Stems that shorten alike ("SnareR", "ElectGC") are told apart by the word that differs.
        { { "Snare Rim 01", "Snare Rim 02", "Snare Rimshot 01", "Snare Rimshot 02" },
          { "SnareR01", "SnareR02", "SRimsh01", "SRimsh02" } },
        { { "Electric Guitar Clean C", "Electric Guitar Clean G", "Electric Guitar Crunch C", "Electric Guitar Crunch G" },
          { "EGCleanC", "EGCleanG", "ECrunchC", "ECrunchG" } },
        { { "Acoustic Guitar 01", "Acoustic Grand 01", "Acoustic Guitar 02" }, { "AcousG01", "AGrand01", "AcousG02" } },
        // No separator at the head of a name.
        { { "level-complete", "level-complete-perfect" }, { "levelcom", "lperfect" } },
        // Names that differ only in removed characters (or case): a counter,
        // after a name that tells them from the others of their group.
        { { "Tamb Hit Soft", "Tamb.Hit.Soft", "Tamb Hit Hard" }, { "TambHi~1", "TambHi~2", "TambHitH" } },
        { { "Tamb Hit Soft", "Tamb.Hit.Soft", "Tamb Hit Shaken" }, { "THSoft~1", "THSoft~2", "THShaken" } },
    };

    for (auto& c : cases)
    {
        Requests requests;

        for (auto* source : c.sources)
            requests.push_back ({ utf8 (source), {} });

        const auto names = OutputNameAllocator::allocate (requests);
        juce::StringArray expected;

        for (auto* name : c.expected)
            expected.add (utf8 (name));

        EXPECT_EQ (names.joinIntoString (" "), expected.joinIntoString (" ")) << c.sources.front();
        expectUsableAndUnique (requests, names);
    }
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

    EXPECT_EQ (names, juce::StringArray ({ "HihaC01", "HihaC02", "HIHATC02", "Kick~1", "kick", "Same", "same~1", "not legal +" }));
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

namespace
{
    bool hasCounter (const juce::String& name)
    {
        const auto mark = name.lastIndexOfChar (OutputNameAllocator::counterMark);
        return mark >= 0 && mark + 1 < name.length() && name.substring (mark + 1).containsOnly ("0123456789");
    }

    /** A name without its removed characters, ignoring case: what is left
        to tell it from another. */
    juce::String identityOf (const juce::String& source)
    {
        juce::String kept;

        for (auto c : source)
            if (! OutputNameAllocator::isRemovedCharacter (c))
                kept += c;

        return FileNameText::foldCase (kept);
    }

    /** How many of the names got a counter; a counter is only for a name
        that another differs from in nothing but case and removed characters. */
    int countCounters (const juce::StringArray& sources, const juce::StringArray& names, bool print)
    {
        std::map<juce::String, int> identities;

        for (auto& source : sources)
            ++identities[identityOf (source)];

        int counters = 0;

        for (int i = 0; i < names.size(); ++i)
        {
            if (hasCounter (names[i]))
            {
                ++counters;

                if (print)
                    std::cout << "  counter: " << sources[i] << " -> " << names[i] << "\n";

                EXPECT_GT (identities[identityOf (sources[i])], 1) << sources[i] << " -> " << names[i];
            }
        }

        return counters;
    }
}

// A library of several hundred files, named folder by folder as a copy that
// keeps its folders is, and as one flat folder.
TEST (OutputNameAllocator, ALibraryGetsCountersOnlyWhereNothingTellsNamesApart)
{
    int total = 0, countersByFolder = 0;
    juce::StringArray all;

    for (auto& folder : SampleLibraryFixture::make())
    {
        const auto requests = requestsFor (folder.names);
        const auto names = OutputNameAllocator::allocate (requests);
        expectUsableAndUnique (requests, names);

        total += folder.names.size();
        countersByFolder += countCounters (folder.names, names, true);
        all.addArray (folder.names);
    }

    const auto flatRequests = requestsFor (all);
    const auto flatNames = OutputNameAllocator::allocate (flatRequests);
    expectUsableAndUnique (flatRequests, flatNames);
    const auto countersFlat = countCounters (all, flatNames, false);

    std::cout << total << " names; counters by folder: " << countersByFolder << " ("
              << juce::String (100.0 * countersByFolder / total, 1) << " %), in one folder: " << countersFlat << " ("
              << juce::String (100.0 * countersFlat / total, 1) << " %)\n";

    EXPECT_GT (total, 300);
    EXPECT_LE (countersByFolder * 100, total);
}

// Characters that are not drawn would let a name show as another, and one
// letter written composed or decomposed would give two names that look alike.
TEST (OutputNameAllocator, InvisibleCharactersGoAndNamesAreComparedComposed)
{
    const std::pair<juce::juce_wchar, bool> characters[] = {
        { 0x200b, true },  { 0x200c, true },  { 0x200d, true },    // zero-width space, non-joiner, joiner
        { 0x200e, true },  { 0x200f, true },  { 0x202a, true },    // direction marks and embeddings
        { 0x202e, true },  { 0x2066, true },  { 0x2069, true },    // right-to-left override, isolates
        { 0x2060, true },  { 0xfeff, true },  { 0x00ad, true },    // word joiner, byte order mark, soft hyphen
        { 0x2028, true },  { 0xfe0f, true },  { 0x3164, true },    // line separator, variation selector, filler
        { 0xe0041, true },                                         // a tag character
        { 'a', false },    { 0xe9, false },   { 0x0301, false },   // a combining accent is drawn
        { 0x4e00, false }, { 0x1f941, false }, { '#', false },
    };

    for (auto& [c, removed] : characters)
        EXPECT_EQ (OutputNameAllocator::isRemovedCharacter (c), removed) << std::hex << (int) c;

    const std::pair<const char*, const char*> legalNames[] = {
        { "kick\xe2\x80\xae" "gnp.exe",              "kickgnpe" },
        { "\xe2\x80\x8bki\xe2\x80\x8d" "ck",         "kick" },
        { "\xef\xbb\xbfsnare",                       "snare" },
        { "\xe2\x81\xa6x\xe2\x81\xa9",               "x" },
        { "cafe\xcc\x81",                            "caf\xc3\xa9" },                         // composed
        { "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81",
          "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" },           // 8 letters, not 8 code points
        { "\xe2\x80\xae\xe2\x80\x8b",                "" },
    };

    for (auto& [name, expected] : legalNames)
        EXPECT_EQ (OutputNameAllocator::makeLegalName (utf8 (name)), utf8 (expected)) << name;

    EXPECT_EQ (OutputNameAllocator::makePlainName (utf8 ("\xe2\x80\xae")), "Sample");

    const auto names = OutputNameAllocator::allocate ({ { utf8 ("caf\xc3\xa9"), {} }, { utf8 ("cafe\xcc\x81"), {} },
                                                        { utf8 ("Loop\xe2\x80\x8b"), {} }, { "Loop", {} },
                                                        { "Kick", {} }, { "Snare", utf8 ("KICK\xe2\x80\x8b") },
                                                        { "Tom", utf8 ("to\xcc\x88n") }, { utf8 ("t\xc3\xb6n"), {} } });

    // Fixed names stay as they are, but are compared as the others are.
    EXPECT_EQ (names.joinIntoString (" "), utf8 ("caf\xc3\xa9~1 caf\xc3\xa9~2 Loop~1 Loop~2 Kick~1 KICK\xe2\x80\x8b to\xcc\x88n t\xc3\xb6n~1"));
}

// Every name spelled in plain ASCII before the rule runs, transliterated
// rather than dropped; nothing changes while the option is off.
TEST (OutputNameAllocator, AsciiNamesOnRequest)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Caf\xc3\xa9 Gr\xc3\xbcn",                           "CafeGrun" },
        { "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf" "01",         "kikku01" },    // "キック01"
        { "\xf0\x9f\xa5\x81" "crash",                          "crash" },      // a drum emoji goes
        { "\xf0\x9f\xa5\x81",                                  "Sample" },     // nothing left: the stand-in
        { "\xe5\x8c\x97\xe4\xba\xac\xe9\xbc\x93",              "beijingg" },   // "北京鼓", its words kept apart
        { "\xd0\x91\xd0\xbe\xd1\x87\xd0\xba\xd0\xb0 808",      "Bocka808" },   // "Бочка 808"
        { "Stra\xc3\x9f" "e",                                  "Strasse" },
        { "\xef\xbc\xa3\xef\xbc\xaf\xef\xbc\xae",              "CON_" },       // full-width "CON" is reserved once plain
        { "\xe2\x91\xa0 Kick",                                 "1Kick" },      // "①"
        { "Kick\xe2\x80\xae" "01",                             "Kick01" },
        { "Snare 01",                                          "Snare01" },
    };

    Requests requests;

    for (auto& c : cases)
        requests.push_back ({ utf8 (c.first), {} });

    requests.push_back ({ "Anything", utf8 ("Fix\xc3\xa9") });   // a fixed name stays as it is

    OutputNameAllocator::Options ascii;
    ascii.asciiNames = true;
    const auto names = OutputNameAllocator::allocate (requests, ascii);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (names[(int) i], utf8 (cases[i].second)) << cases[i].first;
        EXPECT_TRUE (names[(int) i].containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-")) << names[(int) i];
    }

    EXPECT_EQ (names[(int) std::size (cases)], utf8 ("Fix\xc3\xa9"));

    // Names alike once in ASCII are one group: "Café" and "Cafe" differ in nothing left.
    EXPECT_EQ (OutputNameAllocator::allocate ({ { utf8 ("Caf\xc3\xa9"), {} }, { "Cafe", {} } }, ascii),
               juce::StringArray ({ "Cafe~1", "Cafe~2" }));

    // Off, the default: as before.
    const auto plain = OutputNameAllocator::allocate (requests);
    EXPECT_EQ (plain[0], utf8 ("Caf\xc3\xa9Gr\xc3\xbcn"));
    EXPECT_EQ (plain[1], utf8 ("\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf" "01"));
    EXPECT_EQ (plain[2], utf8 ("\xf0\x9f\xa5\x81" "crash"));
}

// Names made of a few words, numbers, separators, cases and removed
// characters, so that plain names, stems, series and shortened forms collide
// in every way, among a few fixed names: every name still usable and its own.
TEST (OutputNameAllocator, NamesMadeToCollideStayUsableAndUnique)
{
    const char* const words[] = { "Kick", "KICK", "kick", "Snare", "Sn", "Hihat", "Closed", "Clo", "RR", "up", "C#",
                                  "Caf\xc3\xa9", "cafe\xcc\x81", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf", "con", "Sample" };
    const char* const separators[] = { " ", "_", "-", ".", "", "\xe2\x80\x8b", "+" };
    std::mt19937 random (20);   // the engine's numbers are the same everywhere; no distribution is used

    for (int round = 0; round < 20; ++round)
    {
        Requests requests;

        for (int i = 0; i < 400; ++i)
        {
            juce::String name;
            const auto parts = 1 + random() % 5;

            for (unsigned p = 0; p < parts; ++p)
            {
                if (p > 0)
                    name += utf8 (separators[random() % std::size (separators)]);

                name += random() % 3 == 0 ? juce::String (random() % 120).paddedLeft ('0', (int) (random() % 3))
                                          : utf8 (words[random() % std::size (words)]);
            }

            const bool fixed = random() % 25 == 0;
            requests.push_back ({ name, fixed ? OutputNameAllocator::makePlainName (name) : juce::String() });
        }

        OutputNameAllocator::Options options;
        options.asciiNames = round % 2 == 1;
        const auto names = OutputNameAllocator::allocate (requests, options);
        expectUsableAndUnique (requests, names);
        EXPECT_EQ (OutputNameAllocator::allocate (requests, options), names);
    }
}
