#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A decoder that delivers a stream's audio from its start, one block at a
    time, as planar floats with the channels in WAV order. DecodedAudioReader
    turns one into a sample-accurate reader.

    The rate and the channel count are fixed once the decoder is open; a
    stream that changes them ends there. A decoder never owns its stream.
*/
class AudioBlockDecoder
{
public:
    virtual ~AudioBlockDecoder() = default;

    virtual double getSampleRate() const noexcept = 0;
    virtual int getNumChannels() const noexcept = 0;

    /** Decodes the next block; false once the audio has ended. */
    virtual bool decodeNextBlock() = 0;

    /** The last block decoded: getBlockLength() frames of getNumChannels() channels. */
    virtual const juce::AudioBuffer<float>& getBlock() const noexcept = 0;
    virtual int getBlockLength() const noexcept = 0;
};
