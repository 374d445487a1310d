#include "filelist/OutputNameAllocator.h"

#include "filelist/FileNameText.h"

#include <algorithm>
#include <cstring>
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

    Text fold (const Text& text)
    {
        auto folded = text;

        for (auto& c : folded)
            c = (char32_t) FileNameText::foldCase ((juce::juce_wchar) c);

        return folded;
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
        // classes depend on the locale, and the names must not.
        return (isAsciiUpper (c) || isAsciiLower (c) || c >= 0x80) ? Kind::letter : Kind::other;
    }

    struct Token
    {
        size_t start, length;
        Kind kind;
    };

    /** A name without its removed characters, cut into words: runs of letters
        (split where a lower-case letter meets an upper-case one, "HiHat"),
        runs of digits, and single other characters such as "_" or "#". */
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
        of the others, and the whole numbers that fit; then the first word as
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
            if (budget > 0)
            {
                keep[i] = 1;
                --budget;
            }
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
    Text fitDistinctPart (const std::vector<Token>& tokens, const Text& text, size_t width)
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

        Text result;

        for (size_t i = 0; i < tokens.size(); ++i)
        {
            const auto& t = tokens[i];

            // A number cut short keeps its last digits, where a series counts.
            const auto start = (t.kind == Kind::digit) ? t.start + t.length - keep[i] : t.start;
            result += text.substr (start, keep[i]);
        }

        return result;
    }

    /** One run of the rule over a list of requests. */
    class Allocation
    {
    public:
        explicit Allocation (const std::vector<OutputNameAllocator::Request>& r)
            : requests (r), names (r.size()), sourceNames (r.size()), plainNames (r.size()), plainIsOwnName (r.size(), true)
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
                    take (i, nextCounterName (makePlainText (makeLegalText (fixed)), counter));
                }
            }

            // The entries the rule names, grouped by their plain names ignoring case.
            std::unordered_map<Text, size_t> groupIndex;
            std::vector<std::vector<size_t>> groups;

            for (size_t i = 0; i < requests.size(); ++i)
            {
                if (requests[i].fixedName.isNotEmpty())
                    continue;

                sourceNames[i] = toText (requests[i].sourceName);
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

        void resolveGroup (const std::vector<size_t>& members)
        {
            const auto analysed = analyse (members);
            std::vector<Text> preferred;
            std::unordered_map<Text, int> uses;

            for (auto& member : analysed)
            {
                preferred.push_back (member.nameWithCommonWidth (member.commonWidth));
                ++uses[fold (preferred.back())];
            }

            const auto isGood = [this] (const Text& name)
            {
                return ! name.empty() && isFree (name) && ! isReservedText (name);
            };

            std::vector<size_t> rest;

            for (size_t k = 0; k < members.size(); ++k)
            {
                if (uses[fold (preferred[k])] == 1 && isGood (preferred[k]))
                    take (members[k], preferred[k]);
                else
                    rest.push_back (k);
            }

            // A name that only another file took ("HihatC01" as a file's own
            // name) is tried with less of the common part ("HihaC01"); names
            // that are alike within the group are not: nothing tells them apart.
            std::vector<size_t> counted;

            for (auto k : rest)
            {
                bool named = false;

                if (uses[fold (preferred[k])] == 1)
                {
                    for (auto width = analysed[k].commonWidth; width-- > 0 && ! named;)
                    {
                        const auto name = analysed[k].nameWithCommonWidth (width);

                        if (uses.count (fold (name)) == 0 && isGood (name))
                        {
                            take (members[k], name);
                            named = true;
                        }
                    }
                }

                if (! named)
                    counted.push_back (members[k]);
            }

            // Counted through the group, each name from its own plain name: "KICK~1", "kick~2".
            int counter = 0;

            for (auto i : counted)
                take (i, nextCounterName (plainNames[i], counter));
        }

        /** One member of a group of colliding plain names: its words, split
            where its name stops agreeing with the others'. */
        struct Member
        {
            Words words;
            std::vector<Token> commonWords, distinctWords;
            size_t commonWidth = 0;

            /** The common part cut to a width, then as much of the distinct part as fits. */
            Text nameWithCommonWidth (size_t width) const
            {
                Text name;

                for (auto& [start, length] : abbreviateCommonPart (commonWords, width))
                    name += words.text.substr (start, length);

                return name + fitDistinctPart (distinctWords, words.text, maxLength - name.size());
            }
        };

        std::vector<Member> analyse (const std::vector<size_t>& members) const
        {
            const auto count = members.size();
            std::vector<Member> analysed (count);
            std::vector<Text> folded;

            for (size_t k = 0; k < count; ++k)
            {
                const auto i = members[k];

                // A stand-in or a reserved name's form says nothing of the file.
                analysed[k].words = splitIntoWords (plainIsOwnName[i] ? sourceNames[i] : plainNames[i]);
                folded.push_back (fold (analysed[k].words.text));
            }

            // How far each name agrees with the one closest to it: in sorted
            // order that is a neighbour. One long name in a series ("Hihat
            // Closed Long Tail" among "Hihat Closed 01" ...) so changes only
            // its own name.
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

            // The members whose distinct part is one number share the width of
            // the longest number after the same common part, so that a series
            // reads alike: "BreakL1" ... "BreakL12".
            std::unordered_map<Text, size_t> longestNumber;
            std::vector<Text> seriesKey (count);

            for (size_t k = 0; k < count; ++k)
            {
                auto& member = analysed[k];
                const auto& text = member.words.text;

                // Back to where a word starts, so that "01" and "02" stay
                // whole rather than becoming "1" and "2" after a shared "0";
                // a name may end where another goes on ("Hihat Closed" and
                // "Hihat Closed 01"), but not within a number ("Loop 1" and
                // "Loop 10").
                const auto& tokens = member.words.tokens;
                const auto mayEndAt = [&] (size_t position)
                {
                    if (position == text.size())
                        return tokens.empty() || tokens.back().kind != Kind::digit;

                    return std::any_of (tokens.begin(), tokens.end(), [&] (const Token& t) { return t.start == position; });
                };

                auto common = shared[k];

                while (common > 0 && ! mayEndAt (common))
                    --common;

                for (auto& t : member.words.tokens)
                    (t.start < common ? member.commonWords : member.distinctWords).push_back (t);

                auto distinctLength = text.size() - common;

                if (member.distinctWords.size() == 1 && member.distinctWords.front().kind == Kind::digit && common > 0)
                {
                    seriesKey[k] = folded[k].substr (0, common);
                    auto& longest = longestNumber[seriesKey[k]];
                    longest = std::max (longest, distinctLength);
                }

                member.commonWidth = distinctLength >= maxLength ? 0 : maxLength - distinctLength;
            }

            for (size_t k = 0; k < count; ++k)
            {
                if (! seriesKey[k].empty())
                {
                    const auto longest = longestNumber[seriesKey[k]];
                    analysed[k].commonWidth = longest >= maxLength ? 0 : maxLength - longest;
                }
            }

            return analysed;
        }

        const std::vector<OutputNameAllocator::Request>& requests;
        std::vector<Text> names;
        std::vector<Text> sourceNames;
        std::vector<Text> plainNames;
        std::vector<bool> plainIsOwnName;
        std::unordered_set<Text> taken;   // folded
    };
}

juce::StringArray OutputNameAllocator::allocate (const std::vector<Request>& requests)
{
    return Allocation (requests).run();
}

bool OutputNameAllocator::isRemovedCharacter (juce::juce_wchar c) noexcept
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;   // control characters, C0 and C1

    if (c >= 0xd800 && c <= 0xdfff)
        return true;   // a lone surrogate cannot be written in a FAT long name

    return c < 0x80 && std::strchr (removedCharacters, (int) c) != nullptr;
}

juce::String OutputNameAllocator::makeLegalName (const juce::String& name)
{
    return toString (makeLegalText (toText (name)));
}

juce::String OutputNameAllocator::makePlainName (const juce::String& sourceName)
{
    return toString (makePlainText (makeLegalText (toText (sourceName))));
}

juce::String OutputNameAllocator::makeCounterName (const juce::String& name, const std::function<bool (const juce::String&)>& isTaken)
{
    const auto base = makePlainText (makeLegalText (toText (name)));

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
