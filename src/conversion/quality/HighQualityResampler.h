#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <juce_core/juce_core.h>

#include "Pcm16Quantiser.h"

struct soxr;

/** The high-quality conversion of one stream of audio to 44100 Hz 16-bit PCM:
    libsoxr at its very high quality (linear phase, passband flat to 91 % of
    the lower Nyquist frequency), then TPDF dither (see Pcm16Quantiser, which
    also says what happens to overs).

    The input comes in blocks of any size, one float array per channel; the
    output goes to a callback in blocks of interleaved frames. Whatever the
    sizes of the input blocks, the same input gives the same bytes: the
    resampler is always fed in blocks of a fixed size, and the dither's noise
    is taken sample by sample in output order.

    The output is aligned with the input (output frame n is the input at
    time n / 44100 s; the filter's delay is taken off) and is exactly
    getOutputLength (input frames) long: the filter's tail is flushed by
    finish(), and frames beyond that length are dropped.

    At 44100 Hz nothing is resampled: samples that the caller declares 16-bit
    pass through as the same integers, others are only dithered.

    Non-finite input samples are taken as silence. Not thread-safe; separate
    objects may run on separate threads. */
class HighQualityResampler
{
public:
    static constexpr int outputRate = 44100;

    /** Receives converted frames, channels interleaved; the pointer is valid during the call only. */
    using Output = std::function<void (const juce::int16* interleaved, int numFrames)>;

    /** Receives the resampled frames before any rounding to 16 bits (full
        scale +-1.0), for a caller that quantises them itself. */
    using UnquantisedOutput = std::function<void (const double* interleaved, int numFrames)>;

    /** inputRate: 1 Hz and up. numChannels: 1 to 255. sixteenBitInput: the
        input's samples are 16-bit values (an integer / 32768), which at
        44100 Hz are written unchanged. Throws std::invalid_argument for a
        rate or channel count out of range, std::runtime_error if the
        resampler cannot be set up. */
    HighQualityResampler (int inputRate, int numChannels, bool sixteenBitInput);
    ~HighQualityResampler();

    /** Converts numFrames frames; input[c] points to channel c's samples.
        Calls output zero or more times. Throws std::runtime_error if the
        resampler fails. */
    void process (const float* const* input, int numFrames, const Output& output);

    /** Ends the input: converts what the resampler still holds and pads or
        trims the output to its exact length. Further calls do nothing. */
    void finish (const Output& output);

    /** process() and finish() for a caller that shapes the signal and
        quantises it itself: the same frames, cut to the same length, left as
        they are before the dither. Use one way or the other for a stream. */
    void processUnquantised (const float* const* input, int numFrames, const UnquantisedOutput& output);
    void finishUnquantised (const UnquantisedOutput& output);

    /** The number of output frames for inputLength frames at inputRate:
        inputLength * 44100 / inputRate rounded to the nearest integer,
        halves up. Exact for every length and rate. */
    static juce::int64 getOutputLength (juce::int64 inputLength, int inputRate);

    /** The samples (not frames) clipped so far as overs: in the input, or
        between its samples, where the resampled wave exceeds full scale. */
    juce::int64 getNumClippedSamples() const noexcept { return quantiser.getNumClippedSamples(); }

    int getNumChannels() const noexcept { return numChannels; }

private:
    struct SoxrDeleter
    {
        void operator() (soxr* resampler) const noexcept;
    };

    void stage (const float* const* input, int offset, int numFrames);
    void resampleStaged (const UnquantisedOutput& output);
    void keepResampled (size_t numFrames);
    void passThrough (const float* const* input, int numFrames, const UnquantisedOutput& output);
    void emit (juce::int64 limit, const UnquantisedOutput& output);
    UnquantisedOutput quantising (const Output& output);

    const int inputRate, numChannels;
    const bool resampling;
    const int blockFrames;

    std::unique_ptr<soxr, SoxrDeleter> resampler;
    Pcm16Quantiser quantiser;

    // Input frames waiting for a whole block, one array per channel.
    std::vector<std::vector<float>> staged;
    std::vector<const float*> stagedPointers;
    int numStaged = 0;

    // The resampler's output for one call, interleaved.
    std::vector<double> resampled;

    // Frames not yet handed on, interleaved; quantised only as they go, in
    // order, so that the dither is the same whichever way they go.
    std::vector<double> pending;
    size_t numPending = 0;
    std::vector<juce::int16> quantised;

    juce::int64 outputToSkip = 0;  // of the silence fed ahead of the input
    juce::int64 inputFrames = 0;   // given to the resampler (or passed through)
    juce::int64 outputFrames = 0;  // handed to the caller
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighQualityResampler)
};
