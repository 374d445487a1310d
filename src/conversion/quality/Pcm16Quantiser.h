#pragma once

#include <cmath>
#include <juce_core/juce_core.h>

/** Turns float samples (full scale +-1.0) into 16-bit values, one at a time,
    with or without TPDF dither.

    The dither is the difference of two uniform values of one step each, so
    it spans +-1 step with a triangular density: the error that is left is
    noise of a constant power (a quarter of a step squared), whatever the
    signal, instead of distortion that follows the signal. The noise comes
    from a generator with a fixed seed, one value per sample in the order
    the samples are given, so that the same samples always give the same
    bytes, however they were split into blocks and on whichever thread.

    Overs: a sample beyond the 16-bit range by more than half a step (one
    that would be clipped even without dither) is clipped to the range and
    counted. A sample at full scale that the dither alone pushes over is
    clipped without being counted: that is the dither, not the signal. */
class Pcm16Quantiser
{
public:
    explicit Pcm16Quantiser (bool addDither) noexcept : dither (addDither) {}

    /** The 16-bit value of a finite sample. */
    juce::int16 quantise (double sample) noexcept
    {
        const auto scaled = sample * 32768.0;

        if (scaled >= 32767.5 || scaled < -32768.5)
        {
            ++numClipped;

            // The noise source advances all the same, so that an over does
            // not shift the dither of every later sample.
            if (dither)
                nextTriangular();

            return scaled > 0.0 ? (juce::int16) 32767 : (juce::int16) -32768;
        }

        const auto rounded = std::floor ((dither ? scaled + nextTriangular() : scaled) + 0.5);
        return (juce::int16) juce::jlimit (-32768.0, 32767.0, rounded);
    }

    /** The samples clipped so far because they were beyond the range. */
    juce::int64 getNumClippedSamples() const noexcept { return numClipped; }

private:
    /** A value in (-1, 1) with a triangular density, from one 64-bit draw. */
    double nextTriangular() noexcept
    {
        // SplitMix64: fast, and every seed gives a full-period sequence.
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;

        constexpr double scale = 1.0 / 4294967296.0;
        return ((double) (juce::uint32) (z >> 32) - (double) (juce::uint32) z) * scale;
    }

    const bool dither;
    juce::uint64 state = 0x4f72766f44697468ull;
    juce::int64 numClipped = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pcm16Quantiser)
};
