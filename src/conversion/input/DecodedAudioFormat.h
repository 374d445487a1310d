#pragma once

#include "conversion/input/DecodedAudioReader.h"

/** An input format read through an AudioBlockDecoder (see DecodedAudioReader):
    Ogg Vorbis through libvorbisfile, and everything else that FFmpeg's
    libraries decode. Reading only; tried by content, never by extension. */
class DecodedAudioFormat : public juce::AudioFormat
{
public:
    /** With boundedBySize, a stream that decodes to more frames than
        InputFormats::maxCompressedFrames allows for its size is refused. */
    DecodedAudioFormat (const juce::String& name, DecodedAudioReader::DecoderOpener opener, bool boundedBySize);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;

private:
    const DecodedAudioReader::DecoderOpener opener;
    const bool boundedBySize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedAudioFormat)
};
