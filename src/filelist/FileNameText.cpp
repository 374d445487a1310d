/*
 * Reads file names from the raw bytes of paths, decoding them as strict UTF-8 where they are valid
 * and as Latin-1 otherwise. listFolder and findOnDisk read folders through opendir and readdir
 * outside Windows, so they never hand a name's bytes to the framework's iterator. Case folding is
 * done through one fixed locale that is created on first use, with a Latin-1 fallback.
 * compareNaturally uses that folding to order names by the values of their digit runs. It ends
 * with the raw bytes, so different names never compare equal.
 */
#include "filelist/FileNameText.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <locale.h>
 #include <wctype.h>
#endif

namespace
{
   #if ! JUCE_WINDOWS
    // A fixed Unicode locale for case folding, whatever the process's locale;
    // null where the C library has none built in.
    locale_t getFoldingLocale()
    {
        // Created once on the first call, by static initialisation, and kept for the life of the
        // process; it is null when the C library lacks "C.UTF-8".
        static const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
        return locale;
    }
   #endif

    bool isAsciiDigit (juce::juce_wchar c) noexcept  { return c >= '0' && c <= '9'; }
}

juce::String FileNameText::getReadableFileName (const juce::String& path)
{
    const char* const bytes = path.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    const auto separator = (char) juce::File::getSeparatorChar();
    auto start = numBytes;

    // The scan works on bytes, not characters, so an invalid sequence is never decoded while
    // cutting. Example: "/a/b.wav" starts after the last '/' and gives "b.wav"; a path ending in a
    // separator gives an empty name.
    while (start > 0 && bytes[start - 1] != separator)
        --start;

    return decode (bytes + start, numBytes - start);
}

juce::StringArray FileNameText::listFolder (const juce::File& folder, int& error)
{
    juce::StringArray names;
    error = 0;

   #if JUCE_WINDOWS
    for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (child.getFileName());
   #else
    if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* item = readdir (dir))
        {
            const char* name = item->d_name;

            if (std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0)
                names.add (juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + std::strlen (name))));
        }

        closedir (dir);
    }
    else
    {
        // Only a failure to open the folder is reported; an error while reading entries ends the
        // loop silently.
        error = errno;
    }
   #endif

    return names;
}

juce::String FileNameText::findOnDisk (const juce::String& path)
{
   #if JUCE_WINDOWS
    return path;
   #else
    const auto* bytes = path.toRawUTF8();
    const auto* slash = std::strrchr (bytes, '/');

    // A path that exists, has no slash or ends in a slash needs no search.
    if (juce::File::createFileWithoutCheckingPath (path).exists() || slash == nullptr || slash[1] == 0)
        return path;

    const std::string folder (bytes, (size_t) (slash - bytes + 1));
    const auto wanted = getReadableFileName (path);
    juce::String found;
    int matches = 0;

    if (auto* dir = opendir (folder.c_str()))
    {
        while (auto* item = readdir (dir))
        {
            const auto* name = item->d_name;
            const auto length = std::strlen (name);

            // A valid UTF-8 name is already given back as itself, so only names that are not UTF-8
            // can be misread forms.
            if (isValidUtf8 (name, length))
                continue;   // a UTF-8 name comes back as itself

            const juce::String asBytes (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + length));

            // The wanted text may be the Latin-1 reading of the bytes or the framework's UTF-8
            // reading of them, so either one counts as a match.
            if (decode (name, length) == wanted || asBytes == wanted)
            {
                found = juce::String (juce::CharPointer_UTF8 (folder.c_str()), juce::CharPointer_UTF8 (folder.c_str() + folder.size())) + asBytes;
                ++matches;
            }
        }

        closedir (dir);
    }

    // Only a single match is trusted; zero or several leave the path as given.
    return matches == 1 ? found : path;
   #endif
}

juce::String FileNameText::decode (const char* bytes, size_t numBytes)
{
    if (numBytes == 0)
        return {};

    if (isValidUtf8 (bytes, numBytes))
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + numBytes));

    // Latin-1: every byte is the code point of the same value.
    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes + 1);

    for (size_t i = 0; i < numBytes; ++i)
        characters.push_back ((juce::juce_wchar) (juce::uint8) bytes[i]);

    // CharPointer_UTF32 reads up to a terminating zero, which is why one extra slot was reserved.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

bool FileNameText::isValidUtf8 (const char* bytes, size_t numBytes) noexcept
{
    auto* b = reinterpret_cast<const juce::uint8*> (bytes);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = b[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        juce::uint32 minimum, value;

        // The lead byte's top bits give the count of continuation bytes. Example: C3 A9 gives
        // (0x03 << 6) | 0x29 = 0xE9, which is é. A stray continuation byte or a byte of F8 and
        // above is rejected.
        if      ((lead & 0xe0) == 0xc0) { extra = 1; minimum = 0x80;    value = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; minimum = 0x800;   value = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; minimum = 0x10000; value = lead & 0x07u; }
        else return false;

        // The remaining count includes the lead byte, so a sequence cut short by the end of the
        // buffer is rejected here before it is read past.
        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = b[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        // Example: C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is an overlong
        // form and is refused.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

juce::String FileNameText::removeExtension (const juce::String& fileName)
{
    const auto lastDot = fileName.lastIndexOfChar ('.');
    // Example: "a.b.wav" gives "a.b"; ".hidden" (dot at 0) and "readme" (no dot, -1) are returned
    // whole.
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}

juce::juce_wchar FileNameText::foldCase (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;

   #if JUCE_WINDOWS
    return juce::CharacterFunctions::toUpperCase (c);
   #else
    if (auto locale = getFoldingLocale())
        return (juce::juce_wchar) towupper_l ((wint_t) c, locale);

    // Without the locale, Latin-1 at least.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
        return c - 0x20;

    // The capital of ÿ (0xFF) is U+0178, which lies outside Latin-1.
    return c == 0xff ? (juce::juce_wchar) 0x178 : c;
   #endif
}

juce::String FileNameText::foldCase (const juce::String& text)
{
    juce::String folded;
    folded.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        folded += foldCase (p.getAndAdvance());

    return folded;
}

int FileNameText::compareNaturally (const juce::String& a, const juce::String& b) noexcept
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    // Records the first digit run whose leading zeros differed; it is used only when the names are
    // otherwise equal.
    int zerosOrder = 0;

    while (! p.isEmpty() && ! q.isEmpty())
    {
        if (isAsciiDigit (*p) && isAsciiDigit (*q))
        {
            int zerosP = 0, zerosQ = 0;

            // Leading zeros are counted and skipped, so "007" and "7" compare as the same value.
            while (*p == '0') { ++p; ++zerosP; }
            while (*q == '0') { ++q; ++zerosQ; }

            // The values: more significant digits is larger, else the first differing digit.
            auto endP = p, endQ = q;
            int digitsP = 0, digitsQ = 0;

            while (isAsciiDigit (*endP)) { ++endP; ++digitsP; }
            while (isAsciiDigit (*endQ)) { ++endQ; ++digitsQ; }

            // Example: in "Kick 2" against "Kick 10", one digit against two gives -1.
            if (digitsP != digitsQ)
                return digitsP < digitsQ ? -1 : 1;

            while (p != endP)
            {
                const auto dp = p.getAndAdvance();
                const auto dq = q.getAndAdvance();

                if (dp != dq)
                    return dp < dq ? -1 : 1;
            }

            q = endQ;

            // Example: "Kick 07" against "Kick 7" records 1, so "Kick 7" comes first when the rest
            // matches.
            if (zerosOrder == 0 && zerosP != zerosQ)
                zerosOrder = zerosP < zerosQ ? -1 : 1;

            continue;
        }

        // A digit against anything else: the code points decide, and since no
        // folded character other than a digit falls among the digits, every
        // number sorts the same way against that character.
        const auto cp = foldCase (p.getAndAdvance());
        const auto cq = foldCase (q.getAndAdvance());

        if (cp != cq)
            return cp < cq ? -1 : 1;
    }

    // When one name is a prefix of the other, the shorter name comes first.
    if (p.isEmpty() != q.isEmpty())
        return p.isEmpty() ? -1 : 1;

    if (zerosOrder != 0)
        return zerosOrder;

    // Names that differ only in case reach this point. Example: "Kick" against "kick" compares 'K'
    // 0x4B with 'k' 0x6B, so "Kick" comes first.
    const auto bytes = std::strcmp (a.toRawUTF8(), b.toRawUTF8());
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}
