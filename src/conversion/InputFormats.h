#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The input formats that the converter reads, in the order in which they
    are tried. Shared by the converter and the fuzz target, so that both read
    user files through the same path. */
class InputFormats
{
public:
    /** Registers the five input formats with a manager, none as the default. */
    static void registerFormats (juce::AudioFormatManager& manager);

    /** Sample rates outside this range are not audio the resampler can take. */
    static constexpr double minSampleRate = 1.0;
    static constexpr double maxSampleRate = 10000000.0;

    /** The framework's writer and readers keep channel pointers in arrays of 256. */
    static constexpr int maxChannels = 255;

    /** The one set of checks that every reader's description of its audio
        passes before anything is computed from it: a rate that truncates to
        0 has no ratio; channel counts beyond what the arrays hold, or
        negative lengths, are damaged headers. */
    static bool isPlausible (const juce::AudioFormatReader& reader) noexcept
    {
        return reader.sampleRate >= minSampleRate && reader.sampleRate <= maxSampleRate
               && reader.numChannels >= 1 && reader.numChannels <= (unsigned int) maxChannels
               && reader.lengthInSamples >= 0;
    }
};
