#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

/** The rule that gives each queued file its output name: at most 8
    characters, none of them removed, never a name that FAT or Windows
    reserves, and no two alike ignoring case, since the player reads a FAT
    card where "KICK" and "kick" are one file.

    Names are not derived file by file: a file keeps its plain name (its own
    name without the removed characters, cut to 8) only while no other entry
    has that name too. Where plain names collide, as "Hihat Closed 01" and
    "Hihat Closed 02" both give "HihatClo", the part where the names differ is
    kept and the common part shortened ("HihatC01", "HihatC02"). The members
    of a series (one stem, different numbers) share one shortened stem, and
    names that the shortening would make alike again are told apart by the
    words they differ in ("Snare Rim 01" and "Snare Rimshot 01"). A counter
    ("Snare1~1", "Snare1~2") is given only to names that differ in nothing
    but case and removed characters, after the part that tells them from the
    others, and to a name whose every readable form another file already has.
    Otherwise the later file's output would replace the earlier one's within
    the same batch.

    Names are compared in one Unicode form (NFC, as a composed "é"), and
    characters that are not drawn (zero-width and direction controls, the
    byte order mark) are removed like the characters FAT refuses, so that no
    two names look alike and no name shows as another; a fixed name is kept
    as it is, but compared the same way.

    Pure: no files, no threads, no state between calls. The same requests in
    the same order always give the same names, and allocating n names takes
    time about linear in n (hash sets, no comparison of every pair).
*/
class OutputNameAllocator
{
public:
    struct Request
    {
        /** The input's readable file name without its extension. */
        juce::String sourceName;

        /** A name to keep as it is (a user's edit, an entry put back by a
            batch); empty when the rule chooses. Only a fixed name taken by an
            earlier fixed name is changed, and then by a counter. */
        juce::String fixedName;
    };

    struct Options
    {
        /** Every source name spelled in plain ASCII before the rule runs
            ("Café Grün" as "Cafe Grun", Japanese in Latin letters), for
            players that show a card's short names. Fixed names are kept as
            they are. */
        bool asciiNames = false;
    };

    /** One name per request, in the order of the requests. Fixed names are
        kept first, then every plain name that is unique among all requests,
        then each group of colliding plain names is resolved, in the order of
        its first member. */
    static juce::StringArray allocate (const std::vector<Request>& requests, const Options& options);
    static juce::StringArray allocate (const std::vector<Request>& requests);

    /** The name in plain ASCII: transliterated from other scripts, accents
        and signs without an ASCII form left out; possibly empty. */
    static juce::String transliterateToAscii (const juce::String& name);

    /** The first of "name~1", "name~2" ... (the name's plain form, cut to
        make room) that isTaken refuses not; for one entry that must yield
        without the others being named again. */
    static juce::String makeCounterName (const juce::String& name, const std::function<bool (const juce::String&)>& isTaken);

    /** The name in its composed form (NFC) without the removed characters,
        cut to 8 characters. */
    static juce::String makeLegalName (const juce::String& name);

    /** The plain name a file gets when its name is unique: the legal name,
        with a stand-in for an empty one and "_" after a reserved one. */
    static juce::String makePlainName (const juce::String& sourceName);

    /** CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and COM/LPT with a superscript
        digit, which Windows reserves as well), in any case. */
    static bool isReservedName (const juce::String& name);

    /** True for the removed characters: those that the 8.3 names of FAT
        refuse or that would end the name early, every control character, and
        the characters that are not drawn: format characters (zero-width
        space and joiners, direction controls, the byte order mark), line
        and paragraph separators and the others that Unicode has left out
        when drawn (variation selectors, fillers). */
    static bool isRemovedCharacter (juce::juce_wchar c) noexcept;

    /** The printable characters that isRemovedCharacter is true for. */
    static constexpr const char* removedCharacters = " \"*+,/:;<=>?.\\[]|";

    /** The name given in place of an empty plain name ("+++.wav"). */
    static constexpr const char* emptyNameStandIn = "Sample";

    /** Put between a shortened name and its counter, as in "Snare1~2". */
    static constexpr char counterMark = '~';

    static constexpr int maxLength = 8;

private:
    OutputNameAllocator() = delete;

    JUCE_DECLARE_NON_COPYABLE (OutputNameAllocator)
};
