#pragma once

#include <atomic>

#include "conversion/input/LengthCheckedReader.h"

#include <FLAC/stream_decoder.h>

/** Reads a FLAC file on the length that its STREAMINFO states, decoding it
    once from the start as it is read, with the samples that the framework's
    FLAC reader gives (integers scaled to 32 bits).

    The framework's reader needs the frames counted first, because it fills
    what a truncated file cannot deliver with silence; this one notes instead
    when the audio ends before the stated length, or a frame changes the
    layout, and lengthWasWrong() then sends the file back to the counted path.
    Frames past the stated length are no disagreement: that length is the one
    that a counted reading keeps too. A read before the current frame decodes
    again from the start.
*/
class SinglePassFlacReader : public juce::AudioFormatReader,
                             public LengthCheckedReader
{
public:
    /** Owns the stream, whose FLAC file starts at streamStart; takes the
        layout and the length from a reader that has checked them. */
    SinglePassFlacReader (juce::InputStream* stream, juce::int64 streamStart, const juce::AudioFormatReader& described);
    ~SinglePassFlacReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool lengthWasWrong() override;
    bool hasEndedEarly() const noexcept override  { return endedEarly; }

private:
    /** Where a frame that fits goes straight to, instead of frameSamples:
        the reader's destination, during a read that asks for all of it. */
    struct Direct
    {
        int* const* channels = nullptr;
        int numChannels = 0, offset = 0, capacity = 0;
    };

    bool restart();
    bool decodeNextFrame (Direct target);

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data);
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* data);

    const juce::int64 streamStart;
    FLAC__StreamDecoder* decoder = nullptr;
    juce::HeapBlock<int> frameSamples;   // channel after channel, frameCapacity each
    int frameCapacity = 0, frameLength = 0;
    juce::int64 frameStart = 0;
    Direct direct;
    bool frameHeld = false;              // the current frame is in frameSamples
    bool ended = false;
    std::atomic<bool> endedEarly { false };   // set while decoding, read by the converter

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SinglePassFlacReader)
};
