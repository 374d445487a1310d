/*
 * Builds a reader for each stream through the opener it was given, bounding the decoded length by
 * the stream's size when asked to.
 */
#include "conversion/input/DecodedAudioFormat.h"

#include "conversion/input/InputFormats.h"

DecodedAudioFormat::DecodedAudioFormat (const juce::String& name, DecodedAudioReader::DecoderOpener o, bool bounded)
    : juce::AudioFormat (name, juce::StringArray()), opener (std::move (o)), boundedBySize (bounded)
{
}

juce::AudioFormatReader* DecodedAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // Only the bytes from the stream's current position onward count toward the bound.
    const auto maxFrames = boundedBySize ? InputFormats::maxCompressedFrames (sourceStream->getTotalLength() - sourceStream->getPosition())
                                         : std::numeric_limits<juce::int64>::max();

    if (auto reader = DecodedAudioReader::create (sourceStream, getFormatName(), opener, maxFrames))
        return reader.release();

    // On failure, create leaves the stream untouched, so it is deleted here only when the caller
    // asked for that.
    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}
