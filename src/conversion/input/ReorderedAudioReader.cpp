/*
 * Wraps a source reader and permutes the destination pointers it passes on, so source channel
 * order[w] lands in destination channel w. Format, length and layout are copied from the source at
 * construction, and destination channels past the order's size are zeroed here, since the source
 * only gets as many pointers as it has channels.
 */
#include "conversion/input/ReorderedAudioReader.h"

ReorderedAudioReader::ReorderedAudioReader (std::unique_ptr<juce::AudioFormatReader> s, WavChannelOrder::Order o)
    : juce::AudioFormatReader (nullptr, s->getFormatName()), source (std::move (s)), order (std::move (o)),
      sourceDest (order.size())
{
    jassert (order.size() == (size_t) source->numChannels);

    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
}

bool ReorderedAudioReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    // The source writes its channel order[w] where channel w is wanted.
    std::fill (sourceDest.begin(), sourceDest.end(), nullptr);

    // Example: order {2, 0, 1} sends source channel 2 to destination 0, 0 to 1 and 1 to 2; when
    // fewer destinations are asked for, the unmatched source channels stay null.
    for (int w = 0; w < juce::jmin (numDestChannels, (int) order.size()); ++w)
        sourceDest[(size_t) order[(size_t) w]] = destSamples[w];

    for (int w = (int) order.size(); w < numDestChannels; ++w)
        if (destSamples[w] != nullptr)
            juce::zeromem (destSamples[w] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);

    return source->readSamples (sourceDest.data(), (int) sourceDest.size(), startOffsetInDestBuffer,
                                startSampleInFile, numSamples);
}
