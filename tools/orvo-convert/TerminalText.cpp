/*
 * Escapes control characters and backslashes in two passes. The first pass only checks whether any
 * character needs escaping, and if none does the input is returned unchanged. Otherwise the second
 * pass copies plain characters and replaces each flagged one with its escape.
 */
#include "TerminalText.h"

juce::String TerminalText::escape (const juce::String& text)
{
    // Most names need nothing: keep them as they are, without a copy per character.
    const auto needsEscape = [] (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == '\\';
    };

    bool clean = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (needsEscape (*p))
            clean = false;

    if (clean)
        return text;

    juce::String result;
    // Reserves the input's size plus some slack, since each escape adds only a few bytes; if there
    // are more escapes, the string simply grows.
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! needsEscape (c))
        {
            result += c;
            continue;
        }

        switch (c)
        {
            case '\\':  result << "\\\\"; break;
            case 0x1b:  result << "\\e"; break;
            case '\n':  result << "\\n"; break;
            case '\r':  result << "\\r"; break;
            case '\t':  result << "\\t"; break;
            default:
                result << (c < 0x80 ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2)
                                    : "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4));
                break;
        }
    }

    return result;
}
