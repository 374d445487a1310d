#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The input formats that the converter reads, in the order in which they
    are tried on a file's content. Shared by the converter and the fuzz target,
    so that both read user files through the same path. */
class InputFormats
{
public:
    /** Registers the input formats with a manager, none as the default: the
        framework's WAV, AIFF and FLAC readers behind their checks, Ogg Vorbis
        through libvorbisfile, and last FFmpeg's libraries for every other
        encoding. */
    static void registerFormats (juce::AudioFormatManager& manager);

    /** Sample rates outside this range are not audio the resampler can take. */
    static constexpr double minSampleRate = 1.0;
    static constexpr double maxSampleRate = 10000000.0;

    /** The framework's writer types a channel past the 128th with a value
        outside its channel type enumeration (undefined behaviour); its readers
        keep channel pointers in arrays of 256. */
    static constexpr int maxChannels = 128;

    /** The most frames a FLAC or Vorbis stream of that many bytes can hold: one
        byte per 4096 frames is beyond what either codec reaches even for silence. */
    static juce::int64 maxCompressedFrames (juce::int64 numBytes) { return (numBytes + 1) * 4096; }
};
