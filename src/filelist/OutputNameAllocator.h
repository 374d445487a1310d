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
    kept and the common part shortened ("HihatC01", "HihatC02"); a counter
    ("Snare1~1", "Snare1~2") decides only where nothing that tells them apart
    fits. Otherwise the later file's output would replace the earlier one's
    within the same batch.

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

    /** One name per request, in the order of the requests. Fixed names are
        kept first, then every plain name that is unique among all requests,
        then each group of colliding plain names is resolved, in the order of
        its first member. */
    static juce::StringArray allocate (const std::vector<Request>& requests);

    /** The first of "name~1", "name~2" ... (the name's plain form, cut to
        make room) that isTaken refuses not; for one entry that must yield
        without the others being named again. */
    static juce::String makeCounterName (const juce::String& name, const std::function<bool (const juce::String&)>& isTaken);

    /** The name without the removed characters, cut to 8 characters. */
    static juce::String makeLegalName (const juce::String& name);

    /** The plain name a file gets when its name is unique: the legal name,
        with a stand-in for an empty one and "_" after a reserved one. */
    static juce::String makePlainName (const juce::String& sourceName);

    /** CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and COM/LPT with a superscript
        digit, which Windows reserves as well), in any case. */
    static bool isReservedName (const juce::String& name);

    /** True for the removed characters: those that the 8.3 names of FAT
        refuse or that would end the name early, and every control character. */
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
