/*
 * Carries out the shaping in two passes. The constructor settles mix, left and right at once. Each
 * analyse() call folds one block, taken in order, into running peaks, a flag for identical
 * channels, and the absolute first and last frames of sound. decide() turns those figures into the
 * source, the output channel count, the kept range and the gain. shape() then maps each block
 * through that decision, using an absolute position that only grows. When needsAnalysis() is true,
 * every block must go through analyse() before decide(), and shape() must then start again from
 * frame 0.
 */
#include "conversion/shaping/SignalShaper.h"

#include <cmath>

SignalShaper::SignalShaper (const SignalOptions& o, int channels, juce::int64 frames, double scale)
    : options (o), numChannels (channels), length (frames), fullScale (scale),
      channelPeaks ((size_t) juce::jmax (1, channels), 0.0)
{
    jassert (numChannels >= 1);

    // start stays 0, so with no trimming shape() passes every frame.
    end = length;
    outputChannels = numChannels;
    // mix, left and right make the shaper active without needing analysis; automatic mono,
    // normalising and trimming need the first pass.
    active = options.changesSignal();
    analysing = options.mono == SignalOptions::Mono::automatic || options.normalise || options.trim;
    // Converts dBFS to linear amplitude: -60 dB gives 10^(-3) = 0.001.
    trimLevel = std::pow (10.0, options.trimDb / 20.0);

    // One-pass choices; auto mono is decided by decide().
    if (numChannels > 1)
    {
        // A mono input keeps Source::all and one output channel in every mode.
        switch (options.mono)
        {
            case SignalOptions::Mono::mix:   source = Source::mean; outputChannels = 1; break;
            case SignalOptions::Mono::left:  source = Source::channel; sourceChannel = 0; outputChannels = 1; break;
            case SignalOptions::Mono::right: source = Source::channel; sourceChannel = 1; outputChannels = 1; break;
            case SignalOptions::Mono::keep:
            case SignalOptions::Mono::automatic:
                break;
        }
    }
}

template <typename Sample>
Sample SignalShaper::mean (const Sample* const* channels, int frame) const noexcept
{
    if (numChannels == 2)
        return (channels[0][frame] + channels[1][frame]) * (Sample) 0.5;

    Sample sum = 0;

    for (int c = 0; c < numChannels; ++c)
        sum += channels[c][frame];

    return sum / (Sample) numChannels;
}

template <typename Sample>
void SignalShaper::analyse (const Sample* const* channels, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        // A channel's peak is the larger magnitude of the block's minimum and maximum; a range of
        // -0.7..0.4 gives 0.7.
        const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numFrames);
        channelPeaks[(size_t) c] = juce::jmax (channelPeaks[(size_t) c], (double) std::abs (range.getStart()),
                                               (double) std::abs (range.getEnd()));
    }

    if (numChannels == 2)
    {
        // Each channel differs from the mean by half their difference.
        const auto* left = channels[0];
        const auto* right = channels[1];
        Sample largestMean = 0, largestDifference = 0;
        bool same = true;

        for (int i = 0; i < numFrames; ++i)
        {
            // With l = 0.5 and r = 0.3, m is 0.4 and l - m is 0.1; r - m is its negation, so one
            // channel is enough.
            const auto m = (left[i] + right[i]) * (Sample) 0.5;
            largestMean = juce::jmax (largestMean, std::abs (m));
            largestDifference = juce::jmax (largestDifference, std::abs (left[i] - m));
            // Exact equality only, so any differing sample rules out the identical case.
            same = same && left[i] == right[i];
        }

        meanPeak = juce::jmax (meanPeak, (double) largestMean);
        differencePeak = juce::jmax (differencePeak, (double) largestDifference);
        identical = identical && same;
    }
    else if (numChannels > 2)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto m = mean (channels, i);
            meanPeak = juce::jmax (meanPeak, (double) std::abs (m));

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = channels[c][i];
                // Every channel is compared with channel 0, so all channels must match it for the
                // signal to count as identical.
                identical = identical && x == channels[0][i];
                differencePeak = juce::jmax (differencePeak, (double) std::abs (x - m));
            }
        }
    }

    if (options.trim)
    {
        const auto isSound = [&] (int i)
        {
            for (int c = 0; c < numChannels; ++c)
                if ((double) std::abs (channels[c][i]) >= trimLevel)
                    return true;

            return false;
        };

        // The first sound once, then only the last: searched from the block's end.
        if (firstSound < 0)
        {
            // The first sound is searched for only until it is found.
            for (int i = 0; i < numFrames; ++i)
            {
                if (isSound (i))
                {
                    firstSound = analysed + i;
                    break;
                }
            }
        }

        if (firstSound >= 0)
        {
            // Scans backwards and stops at the first frame of sound, or at frames not past
            // lastSound, so lastSound only moves forward.
            for (int i = numFrames; --i >= 0 && analysed + i > lastSound;)
            {
                if (isSound (i))
                {
                    lastSound = analysed + i;
                    break;
                }
            }
        }
    }

    // analysed is the absolute index of the next block's first frame, which keeps firstSound and
    // lastSound independent of block sizes.
    analysed += numFrames;
}

void SignalShaper::decide()
{
    if (options.mono == SignalOptions::Mono::automatic && numChannels > 1)
    {
        // At -60 dB the threshold is 0.001, so the channels become mono when differencePeak is at
        // most 0.001 × meanPeak.
        const auto threshold = std::pow (10.0, options.monoThresholdDb / 20.0);

        // Identical channels copy channel 0 unchanged rather than the mean, which keeps
        // keepsSampleValues() true.
        if (identical)
        {
            source = Source::channel;
            sourceChannel = 0;
            outputChannels = 1;
        }
        else if (differencePeak <= meanPeak * threshold)
        {
            source = Source::mean;
            outputChannels = 1;
        }

        outcome.madeMono = outputChannels == 1;
    }

    // The constructor already chose these modes; they are reported only for an input with more
    // than one channel.
    if (options.mono == SignalOptions::Mono::mix || options.mono == SignalOptions::Mono::left
        || options.mono == SignalOptions::Mono::right)
        outcome.madeMono = numChannels > 1;

    if (options.trim)
    {
        // With no sound, start stays 0 and end stays length, so the file is kept whole.
        if (firstSound < 0)
        {
            outcome.silent = true;
        }
        else
        {
            // The margins are 221 frames before and 882 after. With firstSound 1000, lastSound
            // 5000 and length 5500: start is 779, end is min(5500, 5883) = 5500, and trimmedStart
            // is 779.
            start = juce::jmax ((juce::int64) 0, firstSound - trimMarginBefore);
            end = juce::jmin (length, lastSound + 1 + trimMarginAfter);
            outcome.trimmedStart = start;
            outcome.trimmedEnd = length - end;
        }
    }

    if (options.normalise)
    {
        double peak = 0.0;

        // The peak is that of what shape() will output: the loudest channel, the chosen channel,
        // or the mean. It is measured over every analysed frame.
        switch (source)
        {
            case Source::all:     for (auto p : channelPeaks) peak = juce::jmax (peak, p); break;
            case Source::channel: peak = channelPeaks[(size_t) juce::jmin (sourceChannel, numChannels - 1)]; break;
            case Source::mean:    peak = meanPeak; break;
        }

        // An all-zero peak leaves gain at 1 and marks the file silent.
        if (peak <= 0.0)
        {
            outcome.silent = true;
        }
        else
        {
            // normaliseDb -1 gives about 0.891; with a peak of 0.5, wanted is about 1.78, which is
            // about +5.0 dB.
            const auto target = juce::jmin (std::pow (10.0, options.normaliseDb / 20.0), fullScale);
            const auto wanted = target / peak;
            const auto db = 20.0 * std::log10 (wanted);

            // A gain within 0.001 dB of unity stays exactly 1.0, so keepsSampleValues() can still
            // hold.
            if (std::abs (db) >= 0.001)
            {
                gain = wanted;
                outcome.gainDb = db;
            }
        }
    }
}

bool SignalShaper::keepsSampleValues() const noexcept
{
    return gain == 1.0 && source != Source::mean;
}

template <typename Sample>
int SignalShaper::shape (const Sample* const* channels, int numFrames, Sample* const* out)
{
    const auto g = (Sample) gain;
    // position advances by the whole block even when nothing is written, so later blocks still
    // line up with start and end.
    const auto blockStart = position;
    position += numFrames;

    // Maps the absolute range [start, end) into the block. With start 779 and a block covering
    // 512..1023, from is 267, to is 512 and count is 245; output begins at out[c][0].
    const auto from = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, start - blockStart);
    const auto to = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, end - blockStart);
    const auto count = to - from;

    // The block lies wholly before start or after end.
    if (count <= 0)
        return 0;

    switch (source)
    {
        case Source::all:
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (out[c], channels[c] + from, g, count);
            break;

        case Source::channel:
            juce::FloatVectorOperations::multiply (out[0], channels[juce::jmin (sourceChannel, numChannels - 1)] + from, g, count);
            break;

        case Source::mean:
            // The mean is computed frame by frame and scaled by the gain.
            for (int i = 0; i < count; ++i)
                out[0][i] = mean (channels, from + i) * g;
            break;
    }

    return count;
}

// The template bodies live only in this file, so only the float and double forms can be linked.
template void SignalShaper::analyse<float> (const float* const*, int);
template void SignalShaper::analyse<double> (const double* const*, int);
template int SignalShaper::shape<float> (const float* const*, int, float* const*);
template int SignalShaper::shape<double> (const double* const*, int, double* const*);
