#pragma once

#include <juce_core/juce_core.h>

/** What a row's tooltip says about an input file: its length, rate, channels
    and format, as the engine's readers find them in the file's header (no
    file is decoded for it unless its stream states no length). "unknown"
    stands for what the header does not say, or for all of it when no reader
    takes the file. */
class InputSummary
{
public:
    /** Four lines: "Length: 0:04.000", "Rate: 48000 Hz", "Channels: 2",
        "Format: WAV, 24-bit". Reads the file: not for the message thread. */
    static juce::String describe (const juce::File& file);

    /** "0:04.000", "1:02:03.500"; "unknown" for a negative length. */
    static juce::String formatLength (double seconds);

    static const juce::String unknown;

private:
    InputSummary() = delete;
};
