#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The input formats that the converter reads, in the order in which they
    are tried on a file's content. Shared by the converter and the fuzz target,
    so that both read user files through the same path. */
class InputFormats
{
public:
    /** How the readers of compressed streams learn their length. counted:
        by decoding the whole stream once before the reader is made, so that
        the length is what really decodes. stated: from the stream's headers
        where they state it exactly, with no counting pass; such readers are
        LengthCheckedReaders, which tell after the reads whether the audio
        agreed. Streams without an exact stated length are counted either way. */
    enum class Length { counted, stated };

    /** Registers the input formats with a manager, none as the default: the
        framework's WAV, AIFF and FLAC readers behind their checks, Ogg Vorbis
        through libvorbisfile, and last FFmpeg's libraries for every other
        encoding. */
    static void registerFormats (juce::AudioFormatManager& manager, Length length = Length::counted);

    /** Why no format read a file, when that can be told more precisely than
        "can not be opened" (a chained Ogg stream whose layout changes), else empty. */
    static juce::String explainRefusal (juce::InputStream& stream);

    /** Sample rates outside this range are not audio the resampler can take. */
    static constexpr double minSampleRate = 1.0;
    static constexpr double maxSampleRate = 10000000.0;

    /** The framework's readers keep channel pointers in arrays of 256. (Its
        WAV writer mistypes channels past the 128th, but the converter writes
        its samples itself.) */
    static constexpr int maxChannels = 255;

    /** The most frames a FLAC or Vorbis stream of that many bytes can hold: one
        byte per 4096 frames is beyond what either codec reaches even for silence. */
    static juce::int64 maxCompressedFrames (juce::int64 numBytes) { return (numBytes + 1) * 4096; }

    /** The one set of checks that every reader's description of its audio
        passes before anything is computed from it: a rate that truncates to
        0 has no ratio; channel counts beyond what the arrays hold, or
        negative lengths, are damaged headers. */
    static bool isPlausible (double sampleRate, juce::int64 numChannels, juce::int64 lengthInSamples) noexcept
    {
        return sampleRate >= minSampleRate && sampleRate <= maxSampleRate
               && numChannels >= 1 && numChannels <= maxChannels
               && lengthInSamples >= 0;
    }

    static bool isPlausible (const juce::AudioFormatReader& reader) noexcept
    {
        return isPlausible (reader.sampleRate, (juce::int64) reader.numChannels, reader.lengthInSamples);
    }
};
