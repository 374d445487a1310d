#pragma once

#include "conversion/input/AudioBlockDecoder.h"
#include "conversion/input/WavChannelOrder.h"

#include <vorbis/vorbisfile.h>

/** Decodes an Ogg Vorbis stream with libvorbisfile, from its start, as
    libvorbis's own tools do: the links of a chained stream one after the
    other, and past a hole in the page sequence (a lost or damaged page) with
    the audio that follows it, never going back to decode a stretch again.
    The channels come out in WAV order, not Vorbis's.

    Streams whose links differ in channel count or rate are refused.
*/
class VorbisDecoder : public AudioBlockDecoder
{
public:
    /** Returns nullptr unless the stream, from its current position, is Ogg Vorbis. */
    static std::unique_ptr<VorbisDecoder> open (juce::InputStream& stream);

    /** Why open() refuses a chained stream whose links differ in channels
        or rate ("its chained streams change from ... to ..."); empty for any
        other stream. */
    static juce::String findLayoutChange (juce::InputStream& stream);

    ~VorbisDecoder() override;

    double getSampleRate() const noexcept override { return sampleRate; }
    int getNumChannels() const noexcept override { return numChannels; }

    bool decodeNextBlock() override;

    const juce::AudioBuffer<float>& getBlock() const noexcept override { return block; }
    int getBlockLength() const noexcept override { return blockLength; }

    /** The last page's granule position, less the first's offset. */
    juce::int64 getStatedLength() const noexcept override { return statedLength; }

private:
    explicit VorbisDecoder (juce::InputStream& stream);

    bool openFile();

    static size_t readCallback (void* dest, size_t size, size_t count, void* source);
    static int seekCallback (void* source, ogg_int64_t offset, int whence);
    static long tellCallback (void* source);

    juce::InputStream& input;
    const juce::int64 startPosition;
    OggVorbis_File file {};
    bool isOpen = false, finished = false;

    double sampleRate = 0.0;
    int numChannels = 0;
    WavChannelOrder::Order order;
    juce::AudioBuffer<float> block;
    int blockLength = 0;
    juce::int64 statedLength = -1;
    juce::String layoutChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisDecoder)
};
