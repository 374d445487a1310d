#pragma once

#include <juce_core/juce_core.h>

/** Float channels to the player's interleaved little-endian 16-bit PCM,
    every sample exactly as FileConverter::toPcm16 makes it, four at a time
    where the processor can. */
class Pcm16Encoder
{
public:
    static void encode (const float* const* channels, int numChannels, int numFrames, juce::int16* out) noexcept;

private:
    Pcm16Encoder() = delete;
};
