#pragma once

#include <juce_core/juce_core.h>

/** Text from file names made safe to print on a terminal: a name may hold
    escape sequences that would retitle or clear the terminal, or a carriage
    return or newline that would forge report lines. */
class TerminalText
{
public:
    /** The text with every control character shown as an escape ("\e", "\n",
        "\t", "\x7f", "\u202e" for C1 controls), and a backslash as "\\", so
        that what is printed is one line and reads back unambiguously. */
    static juce::String escape (const juce::String& text);

    TerminalText() = delete;
};
