/*
 * Makes a float reader over a decoder opener. The first decoder counts the frames once and is then
 * discarded, and a second decoder is opened for reading. A read walks forward block by block, and
 * reopening from streamStart is the only way back. Silence fills whatever cannot be decoded.
 */
#include "conversion/input/DecodedAudioReader.h"

DecodedAudioReader::DecodedAudioReader (juce::InputStream* stream, const juce::String& name, DecoderOpener opener)
    : juce::AudioFormatReader (stream, name), streamStart (stream->getPosition()), openDecoder (std::move (opener))
{
    // The samples are floats written through the int pointers that readSamples receives.
    usesFloatingPointData = true;
    bitsPerSample = 32;
}

std::unique_ptr<DecodedAudioReader> DecodedAudioReader::create (juce::InputStream* stream, const juce::String& formatName,
                                                                 DecoderOpener opener, juce::int64 maxFrames)
{
    std::unique_ptr<DecodedAudioReader> reader (new DecodedAudioReader (stream, formatName, std::move (opener)));

    // The reader must not delete a stream that the caller keeps on failure.
    const auto giveBack = [&] { reader->input = nullptr; return std::unique_ptr<DecodedAudioReader>(); };

    // This decoder only counts frames; it is reset before reading starts.
    auto counter = reader->openDecoder (*stream);

    if (counter == nullptr)
        return giveBack();

    juce::int64 length = 0;

    while (counter->decodeNextBlock())
    {
        length += counter->getBlockLength();

        if (length > maxFrames)
            return giveBack();   // more than the stream's bytes can hold: damaged

        // Stops counting at the largest int, and the length is kept as counted so far.
        if (length > std::numeric_limits<int>::max())
            break;   // longer than any buffer; the converter reports it as too large
    }

    reader->sampleRate = counter->getSampleRate();
    reader->numChannels = (unsigned int) juce::jmax (0, counter->getNumChannels());
    reader->lengthInSamples = length;
    counter.reset();

    // restart opens the decoder that reads, already holding its first block.
    if (length == 0 || reader->numChannels == 0 || reader->sampleRate <= 0 || ! reader->restart())
        return giveBack();

    return reader;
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
        // A start before the current block can only be reached by decoding again from the
        // beginning.
        if (decoder == nullptr || startSampleInFile < blockStart)
            if (! restart())
                break;

        const auto blockLength = decoder->getBlockLength();

        if (blockLength == 0)
            break;   // the audio ended early (the file changed): the rest stays silent

        // Skips whole blocks. For example, with 1024-frame blocks, a start of 1500 moves
        // blockStart to 1024 and then copies from offset 476.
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

            // Destination channels beyond the decoded ones are cleared.
            if (c < (int) numChannels)
                juce::FloatVectorOperations::copy (dest, block.getReadPointer (c, offset), count);
            else
                juce::FloatVectorOperations::clear (dest, count);
        }

        startSampleInFile += count;
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    // This is reached when a reopen fails or the audio ends early; the rest of the request is
    // filled with silence, and the read still reports success.
    if (numSamples > 0)
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer, numSamples);

    return true;
}
