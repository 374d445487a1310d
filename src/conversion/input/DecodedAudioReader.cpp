#include "conversion/input/DecodedAudioReader.h"

#include <utility>

DecodedAudioReader::DecodedAudioReader (juce::InputStream* stream, const juce::String& name, DecoderOpener opener)
    : juce::AudioFormatReader (stream, name), streamStart (stream->getPosition()), openDecoder (std::move (opener))
{
    usesFloatingPointData = true;
    bitsPerSample = 32;
}

std::unique_ptr<DecodedAudioReader> DecodedAudioReader::create (juce::InputStream* stream, const juce::String& formatName,
                                                                 DecoderOpener opener, juce::int64 maxFrames,
                                                                 bool trustStatedLength)
{
    std::unique_ptr<DecodedAudioReader> reader (new DecodedAudioReader (stream, formatName, std::move (opener)));

    // The reader must not delete a stream that the caller keeps on failure.
    const auto giveBack = [&] { reader->input = nullptr; return std::unique_ptr<DecodedAudioReader>(); };

    std::unique_ptr<AudioBlockDecoder> counter;
    bool firstBlockDecoded = false;

    if (trustStatedLength)
    {
        if (reader->openOnStatedLength (maxFrames))
            return reader;

        // No exact length stated: the decoder that looked counts on from its first block.
        counter = std::move (reader->decoder);
        firstBlockDecoded = counter != nullptr;
    }
    else
    {
        counter = reader->openDecoder (*stream);
    }

    if (counter == nullptr)
        return giveBack();

    juce::int64 length = 0;

    while (std::exchange (firstBlockDecoded, false) ? counter->getBlockLength() > 0 : counter->decodeNextBlock())
    {
        length += counter->getBlockLength();

        if (length > maxFrames)
            return giveBack();   // more than the stream's bytes can hold: damaged

        if (length > std::numeric_limits<int>::max())
            break;   // longer than any buffer; the converter reports it as too large
    }

    reader->sampleRate = counter->getSampleRate();
    reader->numChannels = (unsigned int) juce::jmax (0, counter->getNumChannels());
    reader->lengthInSamples = length;
    counter.reset();

    if (length == 0 || reader->numChannels == 0 || reader->sampleRate <= 0 || ! reader->restart())
        return giveBack();

    return reader;
}

bool DecodedAudioReader::openOnStatedLength (juce::int64 maxFrames)
{
    if (! restart() || decoder->getBlockLength() <= 0)
        return false;

    const auto stated = decoder->getStatedLength();

    // Beyond these bounds the counting pass decides, as it does for any stream.
    if (stated <= 0 || stated > maxFrames || stated > std::numeric_limits<int>::max())
        return false;

    sampleRate = decoder->getSampleRate();
    numChannels = (unsigned int) juce::jmax (0, decoder->getNumChannels());
    lengthInSamples = stated;
    lengthStated = numChannels > 0 && sampleRate > 0;
    return lengthStated;
}

bool DecodedAudioReader::lengthWasWrong()
{
    if (! lengthStated)
        return false;

    if (endedEarly)
        return true;

    if (decoder == nullptr && ! restart())
        return true;

    // On from the last block read to the end of the audio, which must come
    // exactly at the stated length; past it, one frame is enough to tell.
    while (blockStart + decoder->getBlockLength() <= lengthInSamples)
    {
        if (decoder->getBlockLength() == 0)
            return blockStart != lengthInSamples;

        blockStart += decoder->getBlockLength();
        decoder->decodeNextBlock();
    }

    return true;
}

bool DecodedAudioReader::restart()
{
    decoder.reset();
    blockStart = 0;

    if (! input->setPosition (streamStart))
        return false;

    decoder = openDecoder (*input);

    if (decoder == nullptr)
        return false;

    decoder->decodeNextBlock();
    return true;
}

bool DecodedAudioReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    while (numSamples > 0)
    {
        if (decoder == nullptr || startSampleInFile < blockStart)
        {
            if (! restart())
            {
                endedEarly = true;
                break;
            }
        }

        const auto blockLength = decoder->getBlockLength();

        if (blockLength == 0)
        {
            // Before the length: the file changed, or states more than it holds.
            endedEarly = true;
            break;   // the rest stays silent
        }

        if (startSampleInFile >= blockStart + blockLength)
        {
            blockStart += blockLength;
            decoder->decodeNextBlock();
            continue;
        }

        const auto offset = (int) (startSampleInFile - blockStart);
        const auto count = juce::jmin (numSamples, blockLength - offset);
        const auto& block = decoder->getBlock();

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destSamples[c] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;

            if (c < (int) numChannels)
                juce::FloatVectorOperations::copy (dest, block.getReadPointer (c, offset), count);
            else
                juce::FloatVectorOperations::clear (dest, count);
        }

        startSampleInFile += count;
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    if (numSamples > 0)
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer, numSamples);

    return true;
}
