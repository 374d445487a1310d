#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** One of the framework's input formats with a check in front of its reader.

    WAV and AIFF files are checked chunk by chunk and shown to the reader
    through a plain header (WavInputValidator, AiffInputValidator); an AIFF
    file's channels are handed out in WAV order. FLAC is decoded by libFLAC,
    which checks its stream; what its reader reports is checked before it is
    trusted: the channel count, the rate, and a length that the file's size
    could really hold and its frames really decode to. Whatever fails a check
    is no reader, which the converter reports as an invalid input, unless
    another input format reads the file.
*/
class GuardedAudioFormat : public juce::AudioFormat
{
public:
    enum class Kind { wav, aiff, flac };

    explicit GuardedAudioFormat (Kind kind);

    juce::Array<int> getPossibleSampleRates() override { return format->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return format->getPossibleBitDepths(); }
    bool canDoStereo() override { return format->canDoStereo(); }
    bool canDoMono() override { return format->canDoMono(); }
    bool isCompressed() override { return format->isCompressed(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** Reading only: the converter writes with the WAV format itself. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;

private:
    GuardedAudioFormat (Kind kind, std::unique_ptr<juce::AudioFormat> format);

    std::unique_ptr<juce::AudioFormatReader> openChecked (juce::InputStream& stream);
    std::unique_ptr<juce::AudioFormatReader> openCompressed (juce::InputStream& stream);

    const Kind kind;
    std::unique_ptr<juce::AudioFormat> format;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedAudioFormat)
};
