#pragma once

#include <atomic>

#include "conversion/input/AudioBlockDecoder.h"
#include "conversion/input/LengthCheckedReader.h"
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>

/** Reads a stream through an AudioBlockDecoder, sample-accurately.

    The length is counted by decoding the whole stream once when the reader is
    made, so it is never more than what the reader delivers: a truncated or
    damaged file ends where its audio ends. Or, when asked for and the stream
    states its length exactly, that length is taken without the counting
    pass, and lengthWasWrong() tells afterwards whether the audio agreed.
    Reads go forward through the decoded blocks; a read before the current
    block decodes again from the start, so every start position gives the
    right samples.
*/
class DecodedAudioReader : public juce::AudioFormatReader,
                           public LengthCheckedReader
{
public:
    /** Opens a decoder on a stream at its current position; nullptr when the stream is not its kind. */
    using DecoderOpener = std::function<std::unique_ptr<AudioBlockDecoder> (juce::InputStream&)>;

    /** Returns nullptr (and leaves the stream to the caller) unless the stream
        decodes to audio of at most maxFrames frames. With trustStatedLength,
        a length that the stream states within that bound is taken as it is. */
    static std::unique_ptr<DecodedAudioReader> create (juce::InputStream* stream, const juce::String& formatName,
                                                       DecoderOpener opener,
                                                       juce::int64 maxFrames = std::numeric_limits<juce::int64>::max(),
                                                       bool trustStatedLength = false);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Always false for a counted length. */
    bool lengthWasWrong() override;
    bool hasEndedEarly() const noexcept override  { return endedEarly; }

private:
    DecodedAudioReader (juce::InputStream* stream, const juce::String& formatName, DecoderOpener opener);

    bool restart();
    bool openOnStatedLength (juce::int64 maxFrames);

    const juce::int64 streamStart;
    const DecoderOpener openDecoder;
    std::unique_ptr<AudioBlockDecoder> decoder;
    juce::int64 blockStart = 0;
    bool lengthStated = false;
    std::atomic<bool> endedEarly { false };   // set while decoding, read by the converter

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedAudioReader)
};
