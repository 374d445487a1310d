#include "HighQualityResampler.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <soxr.h>
#include <stdexcept>

#include "conversion/input/InputFormats.h"

namespace
{
    // Frames per call to the resampler, in and out: about 64 Ki samples, so
    // that the buffers stay small at any channel count.
    int getBlockFrames (int numChannels)
    {
        return juce::jmax (64, 65536 / juce::jmax (1, numChannels));
    }

    /** The output frames whose input has entirely arrived: the ones that
        can be handed on before the input's length is known. */
    juce::int64 getCompleteOutputLength (juce::int64 inputLength, int inputRate)
    {
        const auto whole = inputLength / inputRate, rest = inputLength % inputRate;
        return whole * HighQualityResampler::outputRate + rest * HighQualityResampler::outputRate / inputRate;
    }

    /** The silence fed ahead of the input, in input frames, and the output
        frames it makes, which are cut off again. The resampler's first
        outputs are not quite those of a signal that starts from silence
        (up to about 120 output frames, or 15 input frames at low rates, are
        off by as much as 3 %); after this lead-in they are. A whole number
        of output frames, so that the input's first frame still lands on
        output frame 0: at odd rates that can take up to a second. */
    std::pair<juce::int64, juce::int64> getLeadIn (int inputRate)
    {
        const auto common = std::gcd (inputRate, HighQualityResampler::outputRate);
        const auto inputStep = (juce::int64) (inputRate / common), outputStep = (juce::int64) (HighQualityResampler::outputRate / common);
        const auto steps = juce::jmax ((16 + inputStep - 1) / inputStep, (1024 + outputStep - 1) / outputStep);
        return { steps * inputStep, steps * outputStep };
    }

    float finiteOrSilence (float sample) noexcept
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }

    void throwIfFailed (soxr_error_t error)
    {
        if (error != nullptr)
            throw std::runtime_error (std::string ("Resampler: ") + error);
    }
}

void HighQualityResampler::SoxrDeleter::operator() (soxr* r) const noexcept
{
    soxr_delete (r);
}

HighQualityResampler::HighQualityResampler (int rate, int channels, bool sixteenBitInput)
    : inputRate (rate),
      numChannels (channels),
      resampling (rate != outputRate),
      blockFrames (getBlockFrames (channels)),
      quantiser (resampling || ! sixteenBitInput)
{
    if (rate < 1)
        throw std::invalid_argument ("Sample rate out of range");

    if (channels < 1 || channels > InputFormats::maxChannels)
        throw std::invalid_argument ("Channel count out of range");

    pending.resize ((size_t) blockFrames * (size_t) numChannels);

    if (! resampling)
        return;

    // Float in, one array per channel as the readers give it; double out, so
    // that nothing but the dither rounds before the 16-bit step. One thread:
    // callers run whole files in parallel instead.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;

    resampler.reset (soxr_create ((double) rate, (double) outputRate, (unsigned) channels, &error, &io, &quality, &runtime));

    if (error != nullptr)
        resampler.reset();

    if (resampler == nullptr)
        throw std::runtime_error (std::string ("Resampler: ") + (error != nullptr ? error : "not created"));

    staged.assign ((size_t) numChannels, std::vector<float> ((size_t) blockFrames));
    stagedPointers.resize ((size_t) numChannels);
    resampled.resize ((size_t) blockFrames * (size_t) numChannels);

    const auto [leadInFrames, leadInOutput] = getLeadIn (rate);
    outputToSkip = leadInOutput;

    for (auto left = leadInFrames; left > 0;)
    {
        for (int c = 0; c < numChannels; ++c)
            stagedPointers[(size_t) c] = staged[(size_t) c].data();

        size_t used = 0, made = 0;
        throwIfFailed (soxr_process (resampler.get(), stagedPointers.data(), (size_t) juce::jmin (left, (juce::int64) blockFrames),
                                     &used, resampled.data(), (size_t) blockFrames, &made));

        if (used == 0 && made == 0)
            throw std::runtime_error ("Resampler: no progress");

        left -= (juce::int64) used;
        keepResampled (made);
    }
}

HighQualityResampler::~HighQualityResampler() = default;

juce::int64 HighQualityResampler::getOutputLength (juce::int64 inputLength, int rate)
{
    jassert (inputLength >= 0 && rate >= 1);

    // Whole seconds apart, so that nothing overflows: the rest is below the
    // rate, and the rest times 88200 stays far inside 64 bits.
    const auto whole = inputLength / rate, rest = inputLength % rate;
    return whole * outputRate + (rest * 2 * outputRate + rate) / (2 * (juce::int64) rate);
}

HighQualityResampler::UnquantisedOutput HighQualityResampler::quantising (const Output& output)
{
    return [this, &output] (const double* frames, int numFrames)
    {
        const auto count = (size_t) numFrames * (size_t) numChannels;

        if (quantised.size() < count)
            quantised.resize (count);

        for (size_t i = 0; i < count; ++i)
            quantised[i] = quantiser.quantise (frames[i]);

        output (quantised.data(), numFrames);
    };
}

void HighQualityResampler::process (const float* const* input, int numFrames, const Output& output)
{
    processUnquantised (input, numFrames, quantising (output));
}

void HighQualityResampler::finish (const Output& output)
{
    finishUnquantised (quantising (output));
}

void HighQualityResampler::processUnquantised (const float* const* input, int numFrames, const UnquantisedOutput& output)
{
    if (finished)
        throw std::logic_error ("Input after the end of the stream");

    if (numFrames <= 0)
        return;

    if (! resampling)
    {
        passThrough (input, numFrames, output);
        return;
    }

    for (int done = 0; done < numFrames;)
    {
        const auto count = juce::jmin (numFrames - done, blockFrames - numStaged);
        stage (input, done, count);
        done += count;

        if (numStaged == blockFrames)
            resampleStaged (output);
    }
}

void HighQualityResampler::finishUnquantised (const UnquantisedOutput& output)
{
    if (finished)
        return;

    finished = true;
    const auto length = getOutputLength (inputFrames + numStaged, inputRate);

    if (resampling)
    {
        resampleStaged (output);

        // No more input: the resampler hands out the filter's tail.
        for (;;)
        {
            size_t made = 0;
            throwIfFailed (soxr_process (resampler.get(), nullptr, 0, nullptr, resampled.data(), (size_t) blockFrames, &made));

            if (made == 0)
                break;

            keepResampled (made);
            emit (length, output);
        }
    }

    // Should the resampler's tail fall short, the output still ends on time, in dithered silence.
    while (outputFrames + (juce::int64) numPending < length)
    {
        const auto count = (size_t) juce::jmin ((juce::int64) blockFrames, length - outputFrames - (juce::int64) numPending);
        std::fill (resampled.begin(), resampled.begin() + (std::ptrdiff_t) (count * (size_t) numChannels), 0.0);
        keepResampled (count);
        emit (length, output);
    }

    emit (length, output);
    numPending = 0;
}

void HighQualityResampler::stage (const float* const* input, int offset, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* from = input[c] + offset;
        auto* to = staged[(size_t) c].data() + numStaged;

        for (int i = 0; i < numFrames; ++i)
            to[i] = finiteOrSilence (from[i]);
    }

    numStaged += numFrames;
}

void HighQualityResampler::resampleStaged (const UnquantisedOutput& output)
{
    for (int offset = 0; offset < numStaged;)
    {
        for (int c = 0; c < numChannels; ++c)
            stagedPointers[(size_t) c] = staged[(size_t) c].data() + offset;

        size_t used = 0, made = 0;
        throwIfFailed (soxr_process (resampler.get(), stagedPointers.data(), (size_t) (numStaged - offset), &used,
                                     resampled.data(), (size_t) blockFrames, &made));

        if (used == 0 && made == 0)
            throw std::runtime_error ("Resampler: no progress");

        offset += (int) used;
        inputFrames += (juce::int64) used;
        keepResampled (made);
        emit (getCompleteOutputLength (inputFrames, inputRate), output);
    }

    numStaged = 0;
}

void HighQualityResampler::keepResampled (size_t numFrames)
{
    // The output of the lead-in's silence is not part of the stream.
    const auto skipped = (size_t) juce::jmin ((juce::int64) numFrames, outputToSkip);
    outputToSkip -= (juce::int64) skipped;
    numFrames -= skipped;

    const auto numSamples = numFrames * (size_t) numChannels;
    const auto start = numPending * (size_t) numChannels;

    if (pending.size() < start + numSamples)
        pending.resize (start + numSamples);

    auto* to = pending.data() + start;
    const auto* from = resampled.data() + skipped * (size_t) numChannels;

    std::copy_n (from, numSamples, to);
    numPending += numFrames;
}

void HighQualityResampler::passThrough (const float* const* input, int numFrames, const UnquantisedOutput& output)
{
    for (int done = 0; done < numFrames;)
    {
        const auto count = juce::jmin (numFrames - done, blockFrames);
        auto* to = pending.data();

        for (int i = done; i < done + count; ++i)
            for (int c = 0; c < numChannels; ++c)
                *to++ = (double) finiteOrSilence (input[c][i]);

        numPending = (size_t) count;
        inputFrames += count;
        done += count;
        emit (inputFrames, output);
    }
}

void HighQualityResampler::emit (juce::int64 limit, const UnquantisedOutput& output)
{
    const auto count = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) numPending, limit - outputFrames);

    if (count == 0)
        return;

    output (pending.data(), (int) count);
    outputFrames += (juce::int64) count;

    // Frames beyond what the input so far accounts for wait for the rest of it.
    const auto left = numPending - count;

    if (left > 0)
        std::memmove (pending.data(), pending.data() + count * (size_t) numChannels, left * (size_t) numChannels * sizeof (double));

    numPending = left;
}
