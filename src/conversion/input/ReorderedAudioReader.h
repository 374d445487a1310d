#pragma once

#include "conversion/input/WavChannelOrder.h"
#include <juce_audio_formats/juce_audio_formats.h>

/** Hands out another reader's channels in WAV order: for framework readers
    that deliver a file's channels in the file's own order. */
class ReorderedAudioReader : public juce::AudioFormatReader
{
public:
    /** order is not empty and holds each of the source's channels once. */
    ReorderedAudioReader (std::unique_ptr<juce::AudioFormatReader> source, WavChannelOrder::Order order);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    const WavChannelOrder::Order order;
    std::vector<int*> sourceDest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReorderedAudioReader)
};
