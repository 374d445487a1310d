#include "filelist/OutputNameAllocator.h"

#include "filelist/FileNameText.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace
{
    // Names are worked on as arrays of code points: a juce::String indexes
    // its characters by walking its UTF-8 from the start.
    using Text = std::u32string;

    constexpr auto maxLength = (size_t) OutputNameAllocator::maxLength;

    Text toText (const juce::String& s)
    {
        Text text;

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            text.push_back ((char32_t) p.getAndAdvance());

        return text;
    }

    juce::String toString (const Text& text)
    {
        juce::String s;
        s.preallocateBytes (text.size() * 4 + 1);

        for (auto c : text)
            s += (juce::juce_wchar) c;

        return s;
    }

    icu::UnicodeString toUnicode (const Text& text)
    {
        icu::UnicodeString s;

        for (auto c : text)
            s.append ((UChar32) c);

        return s;
    }

    Text fromUnicode (const icu::UnicodeString& s)
    {
        Text text;

        for (int32_t i = 0; i < s.length(); i = s.moveIndex32 (i, 1))
            text.push_back ((char32_t) s.char32At (i));

        return text;
    }

    /** The composed form (NFC), so that an "e" with a combining accent and
        an "é" are one name. */
    Text composed (const Text& text)
    {
        // Nothing below the combining marks composes with anything.
        if (std::all_of (text.begin(), text.end(), [] (char32_t c) { return c < 0x300; }))
            return text;

        UErrorCode status = U_ZERO_ERROR;
        const auto* nfc = icu::Normalizer2::getNFCInstance (status);

        if (U_FAILURE (status))
            return text;

        const auto result = nfc->normalize (toUnicode (text), status);
        return U_SUCCESS (status) ? fromUnicode (result) : text;
    }

    /** Upper case, character for character, as a FAT card compares names. */
    Text foldCase (Text text)
    {
        for (auto& c : text)
            c = (char32_t) FileNameText::foldCase ((juce::juce_wchar) c);

        return text;
    }

    /** The key under which names are compared: composed, case folded, and
        without characters that are not drawn (which only a fixed name can
        hold), so that no two names look alike. */
    Text fold (const Text& text)
    {
        auto folded = composed (text);

        folded.erase (std::remove_if (folded.begin(), folded.end(), [] (char32_t c)
                      {
                          return c >= 0x80 && OutputNameAllocator::isRemovedCharacter ((juce::juce_wchar) c);
                      }),
                      folded.end());

        return foldCase (std::move (folded));
    }

    Text makeLegalText (const Text& name)
    {
        Text legal;

        for (auto c : name)
        {
            if (legal.size() == maxLength)
                break;

            if (! OutputNameAllocator::isRemovedCharacter ((juce::juce_wchar) c))
                legal.push_back (c);
        }

        return legal;
    }

    bool isReservedText (const Text& name)
    {
        if (name.size() != 3 && name.size() != 4)
            return false;

        const auto folded = fold (name);
        const auto is = [&] (const char* word) { return folded.compare (0, 3, Text (word, word + 3)) == 0; };

        if (folded.size() == 3)
            return is ("CON") || is ("PRN") || is ("AUX") || is ("NUL");

        const auto last = folded[3];
        return (is ("COM") || is ("LPT"))
                && ((last >= '0' && last <= '9') || last == 0xb9 || last == 0xb2 || last == 0xb3);
    }

    Text makePlainText (const Text& legal)
    {
        if (legal.empty())
            return toText (OutputNameAllocator::emptyNameStandIn);

        return isReservedText (legal) ? legal + U"_" : legal;
    }

    /** "Snare1~2": the base cut to leave room for the mark and the counter. */
    Text makeCounterText (const Text& base, int counter)
    {
        const auto digits = toText (juce::String (counter));
        const auto room = maxLength - 1 - std::min (digits.size(), maxLength - 1);
        auto name = base.substr (0, room);
        name += (char32_t) OutputNameAllocator::counterMark;
        return name + digits;
    }

    bool isAsciiUpper (char32_t c)  { return c >= 'A' && c <= 'Z'; }
    bool isAsciiLower (char32_t c)  { return c >= 'a' && c <= 'z'; }

    enum class Kind { letter, digit, other };

    Kind kindOf (char32_t c)
    {
        if (c >= '0' && c <= '9')
            return Kind::digit;

        // Every character outside ASCII counts as a letter: the C library's
        // classes depend on the locale, and the names must not. A sharp
        // belongs to its note ("C#"), where a shortened name keeps it.
        return (isAsciiUpper (c) || isAsciiLower (c) || c >= 0x80 || c == '#') ? Kind::letter : Kind::other;
    }

    struct Token
    {
        size_t start, length;
        Kind kind;
    };

    /** A name without its removed characters, cut into words: runs of letters
        (split where a lower-case letter meets an upper-case one, "HiHat"),
        runs of digits, and single other characters such as "_" or "-". */
    struct Words
    {
        Text text;
        std::vector<Token> tokens;
    };

    Words splitIntoWords (const Text& source)
    {
        Words words;
        bool separated = true;

        for (size_t i = 0; i < source.size(); ++i)
        {
            const auto c = source[i];

            if (OutputNameAllocator::isRemovedCharacter ((juce::juce_wchar) c))
            {
                separated = true;
                continue;
            }

            const auto kind = kindOf (c);
            bool starts = separated || words.tokens.empty() || kind == Kind::other
                            || kind != words.tokens.back().kind;

            if (! starts && kind == Kind::letter)
            {
                const auto previous = words.text.back();
                const bool nextIsLower = i + 1 < source.size() && isAsciiLower (source[i + 1]);
                starts = (isAsciiLower (previous) && isAsciiUpper (c))
                      || (isAsciiUpper (previous) && isAsciiUpper (c) && nextIsLower);   // "RRKick"
            }

            if (starts)
                words.tokens.push_back ({ words.text.size(), 0, kind });

            words.text.push_back (c);
            ++words.tokens.back().length;
            separated = false;
        }

        return words;
    }

    size_t totalLength (const std::vector<Token>& tokens)
    {
        size_t total = 0;

        for (auto& t : tokens)
            total += t.length;

        return total;
    }

    using Ranges = std::vector<std::pair<size_t, size_t>>;   // start and length in a Words' text

    /** The part that all names of a group share, cut to a width: the first
        letters of its first and last words (the last, just before where the
        names differ, is often the most telling: "Snare", "RR"), then those
        of the others, a word of two letters whole ("up", "C#"), and the
        whole numbers that fit; then the first word as
        far as it goes, then the last, then the others. Single characters
        such as "_" are left out. So "Hihat Closed" becomes "HihatC" in 6,
        "Kick Deep RR" "KickDRR" in 7 and "Vintage Drum Machine Snare" "VDS"
        in 3. */
    Ranges abbreviateCommonPart (const std::vector<Token>& tokens, size_t width)
    {
        Ranges ranges;

        if (totalLength (tokens) <= width)
        {
            for (auto& t : tokens)
                ranges.push_back ({ t.start, t.length });

            return ranges;
        }

        std::vector<size_t> order;   // the words, first and last ahead of the others

        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].kind == Kind::letter)
                order.push_back (i);

        if (order.size() > 2)
            std::rotate (order.begin() + 1, order.end() - 1, order.end());

        std::vector<size_t> keep (tokens.size(), 0);
        auto budget = width;

        for (auto i : order)
        {
            const auto initial = tokens[i].length <= 2 && tokens[i].length <= budget ? tokens[i].length : 1;

            if (budget > 0)
                budget -= (keep[i] = initial);
        }

        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].kind == Kind::digit && tokens[i].length <= budget)
                budget -= (keep[i] = tokens[i].length);

        for (auto i : order)
        {
            if (keep[i] > 0)
            {
                const auto more = std::min (tokens[i].length - keep[i], budget);
                keep[i] += more;
                budget -= more;
            }
        }

        for (size_t i = 0; i < tokens.size(); ++i)
            if (keep[i] > 0)
                ranges.push_back ({ tokens[i].start, keep[i] });

        return ranges;
    }

    /** The part of one name that tells it from the others of its group, cut
        to a width when it is longer: whole numbers first (they tell series
        apart), then the first letter of each word, then the words evenly,
        then the last digits of a number too long to fit whole. */
    Ranges fitDistinctPart (const std::vector<Token>& tokens, size_t width)
    {
        std::vector<size_t> keep (tokens.size(), 0);

        if (totalLength (tokens) <= width)
        {
            for (size_t i = 0; i < tokens.size(); ++i)
                keep[i] = tokens[i].length;
        }
        else
        {
            auto budget = width;

            for (size_t i = 0; i < tokens.size(); ++i)
                if (tokens[i].kind == Kind::digit && tokens[i].length <= budget)
                    budget -= (keep[i] = tokens[i].length);

            for (size_t i = 0; i < tokens.size() && budget > 0; ++i)
                if (tokens[i].kind == Kind::letter)
                    budget -= (keep[i] = 1);

            for (bool grew = true; grew && budget > 0;)
            {
                grew = false;

                for (size_t i = 0; i < tokens.size() && budget > 0; ++i)
                {
                    if (tokens[i].kind == Kind::letter && keep[i] > 0 && keep[i] < tokens[i].length)
                    {
                        ++keep[i];
                        --budget;
                        grew = true;
                    }
                }
            }

            for (size_t i = tokens.size(); i-- > 0 && budget > 0;)
                if (tokens[i].kind == Kind::digit && keep[i] == 0)
                    budget -= (keep[i] = std::min (tokens[i].length, budget));

            for (size_t i = 0; i < tokens.size() && budget > 0; ++i)
                if (tokens[i].kind == Kind::other && keep[i] == 0)
                    budget -= (keep[i] = 1);
        }

        Ranges ranges;

        for (size_t i = 0; i < tokens.size(); ++i)
        {
            const auto& t = tokens[i];

            // A number cut short keeps its last digits, where a series counts.
            if (keep[i] > 0)
                ranges.push_back ({ (t.kind == Kind::digit) ? t.start + t.length - keep[i] : t.start, keep[i] });
        }

        return ranges;
    }

    /** Room for a counter after the names of this many files alike: "~1" ... "~12". */
    size_t counterRoom (size_t count)
    {
        return count > 1 ? 1 + (size_t) juce::String ((int) count).length() : 0;
    }

    Text cut (const Text& text, const Ranges& ranges)
    {
        Text result;

        for (auto& [start, length] : ranges)
            result += text.substr (start, length);

        return result;
    }

    /** Where each name agrees with the one closest to it, in characters from
        its start: in sorted order that is a neighbour, so one long name in a
        series ("Hihat Closed Long Tail" among "Hihat Closed 01" ...) changes
        only its own name. The names are all different. */
    std::vector<size_t> sharedLengths (const std::vector<Text>& folded)
    {
        const auto count = folded.size();
        std::vector<size_t> order (count);

        for (size_t k = 0; k < count; ++k)
            order[k] = k;

        std::sort (order.begin(), order.end(), [&] (size_t a, size_t b)
        {
            const auto c = folded[a].compare (folded[b]);
            return c != 0 ? c < 0 : a < b;
        });

        std::vector<size_t> shared (count, 0);

        for (size_t j = 1; j < count; ++j)
        {
            const auto& a = folded[order[j - 1]];
            const auto& b = folded[order[j]];
            size_t n = 0;

            while (n < a.size() && n < b.size() && a[n] == b[n])
                ++n;

            shared[order[j - 1]] = std::max (shared[order[j - 1]], n);
            shared[order[j]] = std::max (shared[order[j]], n);
        }

        return shared;
    }

    /** Back to where a word starts, so that "01" and "02" stay whole rather
        than becoming "1" and "2" after a shared "0"; a name may end where
        another goes on ("Hihat Closed" and "Hihat Closed 01"), but not within
        a number ("Loop 1" and "Loop 10"). */
    size_t backToWordStart (const Words& words, size_t position)
    {
        const auto& tokens = words.tokens;
        const auto mayEndAt = [&] (size_t p)
        {
            if (p == words.text.size())
                return tokens.empty() || tokens.back().kind != Kind::digit;

            return std::any_of (tokens.begin(), tokens.end(), [&] (const Token& t) { return t.start == p; });
        };

        while (position > 0 && ! mayEndAt (position))
            --position;

        // A separator before the words that differ goes with the common part,
        // where it is left out, not at the head of the name ("level-complete"
        // and "level-complete-perfect"); unless it is all that differs.
        auto next = std::find_if (tokens.begin(), tokens.end(), [&] (const Token& t) { return t.start >= position; });

        while (next != tokens.end() && next->kind == Kind::other && next + 1 != tokens.end())
            position = (++next)->start;

        return position;
    }

    /** A small union-find over the positions of a list. */
    struct Partition
    {
        explicit Partition (size_t n) : parent (n)
        {
            for (size_t i = 0; i < n; ++i)
                parent[i] = i;
        }

        size_t find (size_t i)
        {
            while (parent[i] != i)
                i = parent[i] = parent[parent[i]];

            return i;
        }

        void join (size_t a, size_t b)
        {
            a = find (a);
            b = find (b);

            if (a != b)
                parent[std::max (a, b)] = std::min (a, b);
        }

        std::vector<size_t> parent;
    };

    /** One run of the rule over a list of requests. */
    class Allocation
    {
    public:
        Allocation (const std::vector<OutputNameAllocator::Request>& r, const OutputNameAllocator::Options& o)
            : requests (r), options (o), names (r.size()), sourceNames (r.size()), plainNames (r.size()),
              plainIsOwnName (r.size(), true), memberWords (r.size())
        {
        }

        juce::StringArray run()
        {
            for (size_t i = 0; i < requests.size(); ++i)
            {
                if (requests[i].fixedName.isEmpty())
                    continue;

                const auto fixed = toText (requests[i].fixedName);

                if (isFree (fixed))
                {
                    take (i, fixed);
                }
                else
                {
                    int counter = 0;
                    take (i, nextCounterName (makePlainText (makeLegalText (composed (fixed))), counter));
                }
            }

            // The entries the rule names, grouped by their plain names ignoring case.
            std::unordered_map<Text, size_t> groupIndex;
            std::vector<std::vector<size_t>> groups;

            for (size_t i = 0; i < requests.size(); ++i)
            {
                if (requests[i].fixedName.isNotEmpty())
                    continue;

                const auto& source = requests[i].sourceName;
                sourceNames[i] = composed (toText (options.asciiNames ? OutputNameAllocator::transliterateToAscii (source) : source));
                const auto legal = makeLegalText (sourceNames[i]);
                plainNames[i] = makePlainText (legal);
                plainIsOwnName[i] = (plainNames[i] == legal);

                const auto inserted = groupIndex.emplace (fold (plainNames[i]), groups.size());

                if (inserted.second)
                    groups.emplace_back();

                groups[inserted.first->second].push_back (i);
            }

            // Every plain name that no other entry has stays as it is ...
            std::vector<bool> resolved (groups.size(), false);

            for (size_t g = 0; g < groups.size(); ++g)
            {
                const auto i = groups[g].front();

                if (groups[g].size() == 1 && isFree (plainNames[i]))
                {
                    take (i, plainNames[i]);
                    resolved[g] = true;
                }
            }

            // ... before any colliding group may take a name.
            for (size_t g = 0; g < groups.size(); ++g)
                if (! resolved[g])
                    resolveGroup (groups[g]);

            juce::StringArray result;
            result.ensureStorageAllocated ((int) names.size());

            for (auto& name : names)
                result.add (toString (name));

            return result;
        }

    private:
        bool isFree (const Text& name) const  { return taken.count (fold (name)) == 0; }

        void take (size_t index, const Text& name)
        {
            names[index] = name;
            taken.insert (fold (name));
        }

        Text nextCounterName (const Text& base, int& counter) const
        {
            for (;;)
            {
                const auto name = makeCounterText (base, ++counter);

                if (isFree (name))
                    return name;
            }
        }

        /** The files of a group that differ in nothing but case and removed
            characters: one name, told apart by a counter after it. */
        struct Identity
        {
            std::vector<size_t> members;   // request indices, in order
            size_t room = 0;               // for the counter
        };

        /** What is named as one: an identity's whole name, or a series (the
            identities whose names are one stem and a number) by its stem, so
            that every member of the series is shortened alike. */
        struct Unit
        {
            std::vector<size_t> identities;
            Words words;                   // the first member's name, or the series' stem
            bool isSeries = false;
            size_t numberLength = 0;       // a series' longest number
            size_t room = 0;               // its members' largest counter room
            std::vector<Token> common, distinct;
            size_t commonWidth = 0;

            size_t length() const  { return maxLength - std::min (maxLength, numberLength + room); }

            void split (size_t position)
            {
                common.clear();
                distinct.clear();

                for (auto& t : words.tokens)
                    (t.start < position ? common : distinct).push_back (t);

                const auto distinctLength = words.text.size() - std::min (words.text.size(), position);
                commonWidth = length() - std::min (length(), distinctLength);

                // A distinct part cut anyway leaves room for the common part's initial.
                const bool saysSomething = std::any_of (common.begin(), common.end(), [] (const Token& t) { return t.kind != Kind::other; });

                if (commonWidth == 0 && distinctLength > length() && length() > 1 && saysSomething)
                    commonWidth = 1;
            }
        };

        using Names = std::vector<std::pair<size_t, Text>>;   // request index and name, the counters not yet added

        void resolveGroup (const std::vector<size_t>& members)
        {
            identities.clear();
            units.clear();
            std::unordered_map<Text, size_t> identityIndex;
            std::vector<Text> folded;

            for (auto i : members)
            {
                // A stand-in or a reserved name's form says nothing of the file.
                memberWords[i] = splitIntoWords (plainIsOwnName[i] ? sourceNames[i] : plainNames[i]);
                auto key = foldCase (memberWords[i].text);   // as long as the words' text: positions stay
                const auto inserted = identityIndex.emplace (key, identities.size());

                if (inserted.second)
                {
                    identities.emplace_back();
                    folded.push_back (std::move (key));
                }

                identities[inserted.first->second].members.push_back (i);
            }

            // Nothing in the group but files alike: counted, each from its own
            // plain name, "KICK~1", "kick~2".
            if (identities.size() == 1 && identities.front().members.size() > 1)
            {
                int counter = 0;

                for (auto i : members)
                    take (i, nextCounterName (plainNames[i], counter));

                return;
            }

            for (auto& identity : identities)
                identity.room = counterRoom (identity.members.size());

            // Each identity split where it stops agreeing with the others; those
            // whose distinct part is one number form a series with the others
            // of the same stem.
            const auto shared = sharedLengths (folded);
            std::unordered_map<Text, size_t> seriesIndex;

            for (size_t k = 0; k < identities.size(); ++k)
            {
                const auto& words = memberWords[identities[k].members.front()];
                const auto common = backToWordStart (words, shared[k]);
                const auto distinctWords = std::count_if (words.tokens.begin(), words.tokens.end(), [&] (const Token& t) { return t.start >= common; });
                const bool isSeriesMember = common > 0 && distinctWords == 1 && words.tokens.back().kind == Kind::digit;

                if (isSeriesMember)
                {
                    const auto inserted = seriesIndex.emplace (folded[k].substr (0, common), units.size());

                    if (inserted.second)
                    {
                        Unit series;
                        series.isSeries = true;
                        series.words.text = words.text.substr (0, common);
                        series.words.tokens.assign (words.tokens.begin(), words.tokens.end() - 1);
                        units.push_back (std::move (series));
                    }

                    auto& series = units[inserted.first->second];
                    series.identities.push_back (k);
                    series.numberLength = std::max (series.numberLength, words.text.size() - common);
                    series.room = std::max (series.room, identities[k].room);
                }
                else
                {
                    Unit unit;
                    unit.identities.push_back (k);
                    unit.words = words;
                    unit.room = identities[k].room;
                    unit.split (common);
                    units.push_back (std::move (unit));
                }
            }

            std::vector<size_t> all (units.size());

            for (size_t u = 0; u < units.size(); ++u)
            {
                all[u] = u;

                // A series' stem is common to its members: it is only shortened.
                if (units[u].isSeries)
                    units[u].split (units[u].words.text.size());
            }

            groupCounter = 0;
            nameUnits (all, 0);
        }

        /** Splits each unit's words where they stop agreeing with the other
            units', to tell apart units whose names came out alike. */
        void splitAmong (const std::vector<size_t>& unitIndices)
        {
            std::vector<Text> folded;

            for (auto u : unitIndices)
                folded.push_back (foldCase (units[u].words.text));

            const auto shared = sharedLengths (folded);

            for (size_t k = 0; k < unitIndices.size(); ++k)
            {
                auto& unit = units[unitIndices[k]];
                unit.split (backToWordStart (unit.words, shared[k]));
            }
        }

        /** The names of a unit's members with its common part cut to a width. */
        Names namesOf (const Unit& unit, size_t commonWidth) const
        {
            auto ranges = abbreviateCommonPart (unit.common, commonWidth);
            size_t used = 0;

            for (auto& range : ranges)
                used += range.second;

            for (auto& range : fitDistinctPart (unit.distinct, unit.length() - std::min (unit.length(), used)))
                ranges.push_back (range);

            Names result;

            for (auto k : unit.identities)
            {
                for (auto i : identities[k].members)
                {
                    const auto& text = memberWords[i].text;
                    auto name = cut (text, ranges);

                    if (unit.isSeries)
                    {
                        // The number keeps its last digits, where a series counts.
                        const auto numberLength = text.size() - unit.words.text.size();
                        const auto room = maxLength - std::min (maxLength, name.size() + identities[k].room);
                        name += text.substr (text.size() - std::min (numberLength, room));
                    }

                    result.push_back ({ i, std::move (name) });
                }
            }

            return result;
        }

        /** Whether a unit may take these names: each usable and free, and no
            two of its identities alike. Files alike get a counter after their
            name, so theirs needs only to differ from the others. */
        bool areUsable (const Unit& unit, const Names& unitNames) const
        {
            std::unordered_set<Text> own;
            size_t n = 0;

            for (auto k : unit.identities)
            {
                const auto& name = unitNames[n].second;
                const bool counted = identities[k].members.size() > 1;
                n += identities[k].members.size();

                if (! own.insert (fold (name)).second)
                    return false;

                if (! counted && (name.empty() || ! isFree (name) || isReservedText (name)))
                    return false;
            }

            return true;
        }

        void takeNames (const Unit& unit, const Names& unitNames)
        {
            size_t n = 0;

            for (auto k : unit.identities)
            {
                const auto count = identities[k].members.size();

                if (count == 1)
                {
                    take (unitNames[n].first, unitNames[n].second);
                }
                else
                {
                    // Each file keeps its own case: "KICK~1", "kick~2".
                    int counter = 0;

                    for (size_t m = n; m < n + count; ++m)
                    {
                        const auto& [i, base] = unitNames[m];
                        take (i, nextCounterName (base.empty() ? plainNames[i] : base, counter));
                    }
                }

                n += count;
            }
        }

        /** Names the units as one set: each takes its names where they are
            its own; units whose names came out alike are split again among
            themselves and named apart. */
        void nameUnits (const std::vector<size_t>& unitIndices, int depth)
        {
            if (depth > 0)
                splitAmong (unitIndices);

            const auto count = unitIndices.size();
            std::vector<Names> preferred (count);
            std::unordered_map<Text, size_t> owner;
            Partition alike (count);

            for (size_t p = 0; p < count; ++p)
            {
                const auto& unit = units[unitIndices[p]];
                preferred[p] = namesOf (unit, unit.commonWidth);

                for (auto& [i, name] : preferred[p])
                {
                    const auto inserted = owner.emplace (fold (name), p);

                    if (! inserted.second)
                        alike.join (p, inserted.first->second);
                }
            }

            std::vector<std::vector<size_t>> sets (count);

            for (size_t p = 0; p < count; ++p)
                sets[alike.find (p)].push_back (unitIndices[p]);

            std::vector<size_t> blocked;

            for (size_t p = 0; p < count; ++p)
            {
                if (sets[p].size() != 1)
                    continue;

                if (areUsable (units[unitIndices[p]], preferred[p]))
                    takeNames (units[unitIndices[p]], preferred[p]);
                else
                    blocked.push_back (unitIndices[p]);
            }

            for (size_t p = 0; p < count; ++p)
            {
                if (sets[p].size() < 2)
                    continue;

                // Split among fewer units, or for the first time, the words
                // that tell them apart come forward; otherwise nothing would.
                if (depth < maxSplits && (depth == 0 || sets[p].size() < count))
                    nameUnits (sets[p], depth + 1);
                else
                    blocked.insert (blocked.end(), sets[p].begin(), sets[p].end());
            }

            for (auto u : blocked)
                nameWithLessCommonPart (units[u]);
        }

        /** A name that another file took ("HihatC01" as a file's own name) is
            tried with another share of the common part ("HihaC01"), a series'
            stem for all its members at once; a counter decides where nothing
            else fits. */
        void nameWithLessCommonPart (const Unit& unit)
        {
            // Less of the common part first, then more of it with the distinct
            // part cut ("sweep_down_quarter" as "sdquarte" where another took
            // "squarter"), and without any of it last.
            std::vector<size_t> widths;

            for (auto width = unit.commonWidth; width-- > 1;)
                widths.push_back (width);

            for (auto width = unit.commonWidth + 1; width < unit.length(); ++width)
                widths.push_back (width);

            if (unit.commonWidth > 0)
                widths.push_back (0);

            for (auto width : widths)
            {
                const auto unitNames = namesOf (unit, width);

                if (areUsable (unit, unitNames))
                {
                    takeNames (unit, unitNames);
                    return;
                }
            }

            for (auto k : unit.identities)
                for (auto i : identities[k].members)
                    take (i, nextCounterName (plainNames[i], groupCounter));
        }

        static constexpr int maxSplits = 4;

        const std::vector<OutputNameAllocator::Request>& requests;
        const OutputNameAllocator::Options options;
        std::vector<Text> names;
        std::vector<Text> sourceNames;
        std::vector<Text> plainNames;
        std::vector<bool> plainIsOwnName;
        std::vector<Words> memberWords;   // of the group being resolved
        std::vector<Identity> identities;
        std::vector<Unit> units;
        int groupCounter = 0;
        std::unordered_set<Text> taken;   // folded
    };
}

juce::StringArray OutputNameAllocator::allocate (const std::vector<Request>& requests, const Options& options)
{
    return Allocation (requests, options).run();
}

juce::StringArray OutputNameAllocator::allocate (const std::vector<Request>& requests)
{
    return allocate (requests, Options());
}

juce::String OutputNameAllocator::transliterateToAscii (const juce::String& name)
{
    const auto isAscii = [] (const juce::String& s)
    {
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() >= 0x80)
                return false;

        return true;
    };

    if (isAscii (name))
        return name;

    // Other scripts in Latin letters, then the accents and ligatures of Latin
    // in ASCII, compatibility forms ("①", full-width letters) as their plain
    // letters and digits; what has no such spelling (an emoji) goes.
    static const std::unique_ptr<icu::Transliterator> transliterator = []
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t (icu::Transliterator::createInstance (
            "Any-Latin; Latin-ASCII; NFKD; [:Nonspacing Mark:] Remove; [:^ASCII:] Remove", UTRANS_FORWARD, status));
        return U_SUCCESS (status) ? std::move (t) : nullptr;
    }();

    // One transliterator for every thread: the queue names on its own thread too.
    static std::mutex mutex;
    auto text = icu::UnicodeString::fromUTF8 (name.toRawUTF8());

    if (transliterator != nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        transliterator->transliterate (text);
    }

    juce::String ascii;

    for (int32_t i = 0; i < text.length(); ++i)
        if (text[i] < 0x80)   // only left where ICU's data is missing
            ascii += (juce::juce_wchar) text[i];

    return ascii;
}

bool OutputNameAllocator::isRemovedCharacter (juce::juce_wchar c) noexcept
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;   // control characters, C0 and C1

    if (c >= 0xd800 && c <= 0xdfff)
        return true;   // a lone surrogate cannot be written in a FAT long name

    if (c < 0x80)
        return std::strchr (removedCharacters, (int) c) != nullptr;

    if (c > 0x10ffff)
        return true;

    // Characters that are not drawn let a name show as another: a right-to-left
    // override (U+202E) shows the letters after it backwards, a zero-width
    // space makes two names that look alike.
    const auto type = u_charType ((UChar32) c);

    return type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR
        || u_hasBinaryProperty ((UChar32) c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

juce::String OutputNameAllocator::makeLegalName (const juce::String& name)
{
    return toString (makeLegalText (composed (toText (name))));
}

juce::String OutputNameAllocator::makePlainName (const juce::String& sourceName)
{
    return toString (makePlainText (makeLegalText (composed (toText (sourceName)))));
}

juce::String OutputNameAllocator::makeCounterName (const juce::String& name, const std::function<bool (const juce::String&)>& isTaken)
{
    const auto base = makePlainText (makeLegalText (composed (toText (name))));

    for (int counter = 1;; ++counter)
    {
        const auto candidate = toString (makeCounterText (base, counter));

        if (! isTaken (candidate))
            return candidate;
    }
}

bool OutputNameAllocator::isReservedName (const juce::String& name)
{
    return isReservedText (toText (name));
}
