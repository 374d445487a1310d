#include <gtest/gtest.h>
#include <complex>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <thread>

#include "conversion/output/WavFileHeader.h"
#include "conversion/quality/HighQualityResampler.h"
#include "support/TemporaryFolder.h"

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    struct Conversion
    {
        std::vector<juce::int16> samples;  // interleaved
        int numChannels = 0;
        juce::int64 clipped = 0;

        juce::int64 getNumFrames() const { return (juce::int64) samples.size() / numChannels; }
        juce::int16 at (juce::int64 frame, int channel) const { return samples[(size_t) (frame * numChannels + channel)]; }
    };

    /** Converts the whole buffer, fed in blocks of the given sizes in turn. */
    Conversion convert (const juce::AudioBuffer<float>& input, int rate, bool sixteenBit = false,
                        const std::vector<int>& blockSizes = { 4096 })
    {
        const auto numChannels = input.getNumChannels();
        HighQualityResampler resampler (rate, numChannels, sixteenBit);
        Conversion result;
        result.numChannels = numChannels;

        const auto append = [&] (const juce::int16* frames, int numFrames)
        {
            EXPECT_GT (numFrames, 0);
            result.samples.insert (result.samples.end(), frames, frames + numFrames * numChannels);
        };

        std::vector<const float*> pointers ((size_t) numChannels);

        for (int start = 0, block = 0; start < input.getNumSamples(); ++block)
        {
            const auto count = juce::jmin (blockSizes[(size_t) block % blockSizes.size()], input.getNumSamples() - start);

            for (int c = 0; c < numChannels; ++c)
                pointers[(size_t) c] = input.getReadPointer (c, start);

            resampler.process (pointers.data(), count, append);
            start += count;
        }

        resampler.finish (append);
        result.clipped = resampler.getNumClippedSamples();
        return result;
    }

    juce::AudioBuffer<float> makeBuffer (int numChannels, int numFrames, const std::function<float (int, int)>& sample)
    {
        juce::AudioBuffer<float> buffer (numChannels, numFrames);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, sample (c, i));

        return buffer;
    }

    /** Tone and music-like noise on every channel, different on each. */
    juce::AudioBuffer<float> makeProgramme (int numChannels, int numFrames, int rate)
    {
        juce::Random random (1234);
        return makeBuffer (numChannels, numFrames, [&] (int c, int i)
        {
            return (float) (0.5 * std::sin (2.0 * pi * (440.0 + 100 * c) * i / rate) + 0.3 * (random.nextFloat() - 0.5f));
        });
    }

    //==========================================================================
    // Tones on the bins of an FFT of the output, so that no window is needed.
    // The tone starts and ends with the input, which rings through the filter:
    // the analysed output frames lie between settling frames at both ends.
    constexpr int analysisLength = 65536;
    constexpr int settlingFrames = 8192;

    double binFrequency (int bin) { return bin * (double) HighQualityResampler::outputRate / analysisLength; }
    int nearestBin (double frequency) { return juce::roundToInt (frequency * analysisLength / HighQualityResampler::outputRate); }
    double toDbfs (double amplitudeInSteps) { return 20.0 * std::log10 (amplitudeInSteps / 32768.0); }

    juce::AudioBuffer<float> makeTone (int rate, int bin, double levelDb)
    {
        const auto frequency = binFrequency (bin);
        const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
        const auto numFrames = (int) std::ceil ((analysisLength + 2 * settlingFrames) * (double) rate / HighQualityResampler::outputRate);
        return makeBuffer (1, numFrames, [&] (int, int i)
        {
            // The phase reduced to one period first, so that it stays exact for long inputs.
            return (float) (amplitude * std::sin (2.0 * pi * std::fmod (frequency * i / rate, 1.0)));
        });
    }

    std::vector<std::complex<double>> fft (std::vector<std::complex<double>> x)
    {
        const auto n = x.size();

        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;

            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;

            j ^= bit;

            if (i < j)
                std::swap (x[i], x[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto w = std::polar (1.0, -2.0 * pi * (double) k / (double) length);

                for (size_t i = 0; i < n; i += length)
                {
                    const auto u = x[i + k], v = x[i + k + length / 2] * w;
                    x[i + k] = u + v;
                    x[i + k + length / 2] = u - v;
                }
            }

        return x;
    }

    struct ToneMeasurement
    {
        double levelDb;        // of the tone's bin, dBFS (a full-scale sine is 0 dBFS)
        double offsetFrames;   // how late the tone comes out, in output frames
        double sinadDb;        // the tone's power over all else, DC included
        double worstOtherDb;   // the strongest other bin, dBFS
    };

    /** Measures the tone on bin `bin` of the analysed output. A bin beyond
        the output's Nyquist frequency is folded to where its alias falls. */
    ToneMeasurement measure (const Conversion& output, int bin)
    {
        bin %= analysisLength;
        bin = juce::jmin (bin, analysisLength - bin);

        EXPECT_GE (output.getNumFrames(), analysisLength + 2 * settlingFrames);
        std::vector<std::complex<double>> x (analysisLength);

        for (int i = 0; i < analysisLength; ++i)
            x[(size_t) i] = output.at (settlingFrames + i, 0);

        const auto spectrum = fft (x);
        const auto amplitude = [&] (int k) { return std::abs (spectrum[(size_t) k]) * (k == 0 ? 1.0 : 2.0) / analysisLength; };

        double total = 0.0, worstOther = 0.0;

        for (int k = 0; k <= analysisLength / 2; ++k)
        {
            const auto a = amplitude (k);
            total += k == 0 ? a * a : a * a / 2;

            if (k != bin)
                worstOther = juce::jmax (worstOther, a);
        }

        // A sine starting at frame 0 is at phase w * settlingFrames in the
        // window; its bin then has that phase less a quarter turn.
        const auto w = 2.0 * pi * bin / analysisLength;
        const auto expected = std::polar (1.0, w * settlingFrames - pi / 2);
        const auto phaseError = std::arg (spectrum[(size_t) bin] / expected);
        const auto tone = amplitude (bin);

        return { toDbfs (tone), -phaseError / w, 10.0 * std::log10 (tone * tone / 2 / (total - tone * tone / 2)),
                 toDbfs (juce::jmax (worstOther, 1.0e-9)) };
    }

    struct ToneCase
    {
        int rate;
        double frequency;
    };

    std::ostream& operator<< (std::ostream& s, const ToneCase& t) { return s << t.rate << " Hz in, tone " << t.frequency << " Hz"; }
}

//==============================================================================
class HighQualityPassband : public ::testing::TestWithParam<ToneCase> {};

// Within the band, a tone keeps its level and its time: the filter's delay
// is taken off to a small fraction of a frame.
TEST_P (HighQualityPassband, KeepsLevelAndTiming)
{
    const auto [rate, frequency] = GetParam();
    const auto bin = nearestBin (frequency);
    const auto levelDb = -6.0;
    const auto m = measure (convert (makeTone (rate, bin, levelDb), rate), bin);

    EXPECT_NEAR (m.levelDb, levelDb, 0.15);
    EXPECT_NEAR (m.offsetFrames, 0.0, 0.01);
    EXPECT_LE (m.worstOtherDb, -92.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, HighQualityPassband, ::testing::Values (
    ToneCase { 48000, 20 }, ToneCase { 48000, 1000 }, ToneCase { 48000, 5000 }, ToneCase { 48000, 10000 },
    ToneCase { 48000, 15000 }, ToneCase { 48000, 19000 }, ToneCase { 48000, 20000 },
    ToneCase { 96000, 20 }, ToneCase { 96000, 1000 }, ToneCase { 96000, 10000 }, ToneCase { 96000, 19000 },
    ToneCase { 96000, 20000 },
    ToneCase { 192000, 1000 }, ToneCase { 192000, 20000 }, ToneCase { 88200, 20000 }, ToneCase { 47999, 20000 },
    // Up-sampling: flat to the input's own band.
    ToneCase { 32000, 14000 }, ToneCase { 22050, 1000 }, ToneCase { 22050, 9000 }, ToneCase { 8000, 3000 }));

//==============================================================================
class HighQualitySinad : public ::testing::TestWithParam<ToneCase> {};

TEST_P (HighQualitySinad, IsAtLeast85DbNearFullScale)
{
    const auto [rate, frequency] = GetParam();
    const auto bin = nearestBin (frequency);
    const auto m = measure (convert (makeTone (rate, bin, -1.0), rate), bin);

    std::cout << GetParam() << ": SINAD " << m.sinadDb << " dB, strongest other bin " << m.worstOtherDb << " dBFS\n";
    EXPECT_GE (m.sinadDb, 85.0);
    EXPECT_LE (m.worstOtherDb, -92.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, HighQualitySinad, ::testing::Values (
    ToneCase { 48000, 1000 }, ToneCase { 48000, 10000 }, ToneCase { 96000, 1000 }, ToneCase { 96000, 10000 }));

//==============================================================================
class HighQualityStopband : public ::testing::TestWithParam<ToneCase> {};

// Tones above the output's Nyquist frequency leave nothing but the dither:
// no bin of the output, where their aliases would fall, rises above it.
TEST_P (HighQualityStopband, LeavesNoAlias)
{
    const auto [rate, frequency] = GetParam();
    const auto bin = nearestBin (frequency);
    const auto m = measure (convert (makeTone (rate, bin, -1.0), rate), bin);

    std::cout << GetParam() << ": alias " << m.levelDb << " dBFS, strongest other bin " << m.worstOtherDb << " dBFS\n";
    EXPECT_LE (m.levelDb, -92.0);
    EXPECT_LE (m.worstOtherDb, -92.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, HighQualityStopband, ::testing::Values (
    ToneCase { 48000, 22600 }, ToneCase { 48000, 23000 }, ToneCase { 48000, 23900 },
    ToneCase { 96000, 22600 }, ToneCase { 96000, 25000 }, ToneCase { 96000, 30000 }, ToneCase { 96000, 40000 },
    ToneCase { 96000, 47000 }, ToneCase { 192000, 90000 }));

//==============================================================================
TEST (HighQualityResampler, OutputLengthIsTheRoundedScaledLength)
{
    struct Case { int rate; int inputFrames; juce::int64 expected; };

    for (const auto& c : { Case { 48000, 0, 0 }, Case { 48000, 1, 1 }, Case { 48000, 7, 6 }, Case { 96000, 3, 1 },
                           Case { 88200, 1, 1 }, Case { 88200, 3, 2 }, Case { 22050, 5, 10 }, Case { 44100, 12345, 12345 },
                           Case { 1, 2, 88200 }, Case { 47999, 48000, 44101 }, Case { 192000, 1000001, 229688 },
                           Case { 10000000, 1000001, 4410 } })
    {
        SCOPED_TRACE (juce::String (c.inputFrames) + " frames at " + juce::String (c.rate) + " Hz");
        EXPECT_EQ (HighQualityResampler::getOutputLength (c.inputFrames, c.rate), c.expected);
        EXPECT_EQ (convert (makeProgramme (2, c.inputFrames, c.rate), c.rate).getNumFrames(), c.expected);
    }

    // A length whose product with the output rate does not fit in 64 bits.
    EXPECT_EQ (HighQualityResampler::getOutputLength (4000000000000000000, 10000000), 17640000000000000);
}

// An impulse on the first input frame and one a few frames before the end
// (at exactly one second) peak on the output frames of their times, equally
// high: no delay or start-up error at the start, and the tail flushed.
TEST (HighQualityResampler, KeepsTheFirstAndLastFramesInPlace)
{
    for (const auto rate : { 22050, 47999, 48000, 96000, 192000 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");

        // A few frames after the one at one second, so that output frame 44100 exists.
        const auto numFrames = rate + (rate + 44099) / 44100;
        const auto output = convert (makeBuffer (1, numFrames, [&] (int, int i) { return i == 0 || i == rate ? 0.5f : 0.0f; }), rate);

        ASSERT_EQ (output.getNumFrames(), HighQualityResampler::getOutputLength (numFrames, rate));
        ASSERT_GT (output.getNumFrames(), 44100);

        const auto strongest = [&] (int from, int to)
        {
            auto best = from;

            for (int i = from; i < to; ++i)
                if (std::abs (output.at (i, 0)) > std::abs (output.at (best, 0)))
                    best = i;

            return best;
        };

        EXPECT_EQ (strongest (0, 22050), 0);
        EXPECT_EQ (strongest (22050, (int) output.getNumFrames()), 44100);
        EXPECT_GT (output.at (0, 0), 1000);
        EXPECT_NEAR (output.at (44100, 0), output.at (0, 0), 2);
    }
}

TEST (HighQualityResampler, Passes16BitSamplesAt44100ThroughUnchanged)
{
    for (const auto numChannels : { 1, 2, 255 })
    {
        SCOPED_TRACE (juce::String (numChannels) + " channels");
        juce::Random random (numChannels);

        // Both ends of the range included.
        const auto input = makeBuffer (numChannels, 5000, [&] (int c, int i)
        {
            const auto value = i == c ? -32768 : i == c + 1 ? 32767 : random.nextInt ({ -32768, 32768 });
            return (float) value / 32768.0f;
        });

        const auto output = convert (input, 44100, true, { 1, 999, 4096 });

        ASSERT_EQ (output.getNumFrames(), input.getNumSamples());
        EXPECT_EQ (output.clipped, 0);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.at (i, c), juce::roundToInt (input.getSample (c, i) * 32768.0f)) << "channel " << c << ", frame " << i;
    }
}

// Other 44.1 kHz input is only dithered: triangular noise of one step either
// way, whose error has no mean and the same power (a quarter of a step
// squared) wherever the signal falls between two steps. Even samples that
// happen to be whole steps get it, when the caller does not vouch for them.
TEST (HighQualityResampler, DithersOther44100InputWithTriangularNoise)
{
    for (const auto offset : { 0.0, 0.25, 0.5, 0.75 })
    {
        SCOPED_TRACE ("offset " + juce::String (offset));
        const auto value = 1000.0 + offset;
        const auto output = convert (makeBuffer (2, 100000, [&] (int, int) { return (float) (value / 32768.0); }), 44100);

        ASSERT_EQ (output.getNumFrames(), 100000);
        double sum = 0.0, sumOfSquares = 0.0;

        for (const auto s : output.samples)
        {
            const auto error = s - value;
            ASSERT_LT (std::abs (error), 1.5 + 1e-9);
            sum += error;
            sumOfSquares += error * error;
        }

        const auto n = (double) output.samples.size();
        EXPECT_NEAR (sum / n, 0.0, 0.01);
        EXPECT_NEAR (sumOfSquares / n - (sum / n) * (sum / n), 0.25, 0.01);
    }
}

TEST (HighQualityResampler, KeepsEachChannelInItsPlace)
{
    // A different level on each of 255 channels, through the resampler.
    const auto level = [] (int c) { return (c - 127) * 200; };
    const auto output = convert (makeBuffer (255, 9600, [&] (int c, int) { return (float) level (c) / 32768.0f; }), 96000);

    ASSERT_EQ (output.getNumFrames(), 4410);

    for (int c = 0; c < 255; ++c)
        EXPECT_NEAR (output.at (2205, c), level (c), 2) << "channel " << c;
}

// The same input gives the same bytes: in every block size, in every run,
// and on threads side by side.
TEST (HighQualityResampler, OutputDependsOnlyOnTheInput)
{
    for (const auto rate : { 48000, 96000, 22050, 47999, 44100 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        const auto input = makeProgramme (2, 100003, rate);
        const auto reference = convert (input, rate, false, { input.getNumSamples() });

        ASSERT_EQ (reference.getNumFrames(), HighQualityResampler::getOutputLength (input.getNumSamples(), rate));

        for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 7 }, { 4096 }, { 1, 1000, 3, 65537, 17 },
                                                                  { input.getNumSamples() } })
        {
            SCOPED_TRACE ("blocks of " + juce::String (blocks.front()) + (blocks.size() > 1 ? " and others" : ""));
            EXPECT_TRUE (convert (input, rate, false, blocks).samples == reference.samples);
        }

        Conversion onThreads[2];
        std::thread first ([&] { onThreads[0] = convert (input, rate, false, { 512 }); });
        std::thread second ([&] { onThreads[1] = convert (input, rate, false, { 8000 }); });
        first.join();
        second.join();

        EXPECT_TRUE (onThreads[0].samples == reference.samples);
        EXPECT_TRUE (onThreads[1].samples == reference.samples);
    }
}

// Overs are clipped to the range and counted: a sample counts when it is
// beyond the range by more than half a step, so that the dither alone never
// adds to the count.
TEST (HighQualityResampler, ClipsAndCountsOvers)
{
    struct Case { const char* name; std::vector<float> samples; bool sixteenBit; int expectedOvers; };

    for (const auto& c : { Case { "dithered, far over", { 1.5f, -1.5f, 0.0f }, false, 2 },
                           Case { "dithered, by half a step", { 32767.6f / 32768, -32768.6f / 32768, 32767.4f / 32768 }, false, 2 },
                           Case { "dithered, at full scale", { 32767.0f / 32768, -1.0f, 32767.0f / 32768 }, false, 0 },
                           Case { "16-bit, beyond its range", { 1.0f, -1.0f, 32767.0f / 32768 }, true, 1 } })
    {
        SCOPED_TRACE (c.name);
        const auto numFrames = (int) c.samples.size();
        const auto output = convert (makeBuffer (1, numFrames, [&] (int, int i) { return c.samples[(size_t) i]; }), 44100, c.sixteenBit);

        ASSERT_EQ (output.getNumFrames(), numFrames);
        EXPECT_EQ (output.clipped, c.expectedOvers);

        for (int i = 0; i < numFrames; ++i)
            if (std::abs (c.samples[(size_t) i]) >= 1.0f)
                EXPECT_EQ (output.at (i, 0), c.samples[(size_t) i] > 0 ? 32767 : -32768);
    }

    // Between the samples: a full-scale square wave rings over the top once
    // its band is limited; at half scale it stays inside.
    const auto square = [] (float level) { return makeBuffer (2, 48000, [=] (int, int i) { return (i / 24) % 2 == 0 ? level : -level; }); };
    const auto loud = convert (square (1.0f), 48000);
    const auto railed = std::count_if (loud.samples.begin(), loud.samples.end(), [] (juce::int16 s) { return s == 32767 || s == -32768; });

    EXPECT_GT (loud.clipped, 0);
    EXPECT_LE (loud.clipped, railed);
    EXPECT_EQ (convert (square (0.5f), 48000).clipped, 0);
}

TEST (HighQualityResampler, TakesNonFiniteSamplesAsSilence)
{
    for (const auto rate : { 48000, 44100 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        auto input = makeProgramme (2, 20000, rate);
        auto silenced = input;

        for (const auto [frame, value] : { std::pair { 5000, std::numeric_limits<float>::quiet_NaN() },
                                           std::pair { 9000, std::numeric_limits<float>::infinity() },
                                           std::pair { 9001, -std::numeric_limits<float>::infinity() } })
        {
            input.setSample (1, frame, value);
            silenced.setSample (1, frame, 0.0f);
        }

        const auto output = convert (input, rate);
        EXPECT_TRUE (output.samples == convert (silenced, rate).samples);
        EXPECT_EQ (output.clipped, 0);
    }
}

TEST (HighQualityResampler, RefusesWhatItCannotConvert)
{
    for (const auto [rate, channels] : { std::pair { 0, 2 }, std::pair { -44100, 2 }, std::pair { 48000, 0 }, std::pair { 48000, 256 } })
        EXPECT_THROW (HighQualityResampler (rate, channels, false), std::invalid_argument) << rate << " Hz, " << channels << " channels";

    HighQualityResampler resampler (48000, 1, false);
    const float silence[1] {};
    const float* channels[] { silence };
    resampler.finish ([] (const juce::int16*, int) {});
    EXPECT_THROW (resampler.process (channels, 1, [] (const juce::int16*, int) {}), std::logic_error);
}

//==============================================================================
// Not a test: the speed against sox doing the same (very high quality, TPDF
// dither), reading and writing the files included. Run with
//   conversion_quality_test --gtest_also_run_disabled_tests --gtest_filter='*Speed*'
TEST (HighQualityResamplerSpeed, DISABLED_TenMinutesOf48kHz24BitStereoAgainstSox)
{
    TemporaryFolder folder;
    const auto input = folder.getFile().getChildFile ("long.wav");

    const auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (process.start (command, 0)) << command.joinIntoString (" ");
        EXPECT_TRUE (process.waitForProcessToFinish (600000));
        EXPECT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ");
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    };

    run ({ "sox", "-n", "-r", "48000", "-b", "24", "-c", "2", input.getFullPathName(),
           "synth", "600", "sine", "100-8000", "sine", "5000-300", "gain", "-6" });

    const auto convertFile = [&]
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.createInputStream().release(), true));
        EXPECT_NE (reader, nullptr);

        const auto numChannels = (int) reader->numChannels;
        HighQualityResampler resampler ((int) reader->sampleRate, numChannels, reader->bitsPerSample == 16);

        const auto output = folder.getFile().getChildFile ("orvo.wav");
        output.deleteFile();
        juce::FileOutputStream file (output, 1 << 20);
        file.write (WavFileHeader::create (numChannels, 44100, 16, 0).getData(), (size_t) WavFileHeader::getSize (numChannels, 0));

        juce::uint64 dataSize = 0;
        const auto write = [&] (const juce::int16* frames, int numFrames)
        {
            const auto bytes = (size_t) numFrames * (size_t) numChannels * sizeof (juce::int16);
            file.write (frames, bytes);
            dataSize += bytes;
        };

        juce::AudioBuffer<float> block (numChannels, 16384);

        for (juce::int64 position = 0; position < reader->lengthInSamples; position += block.getNumSamples())
        {
            const auto count = (int) juce::jmin ((juce::int64) block.getNumSamples(), reader->lengthInSamples - position);
            reader->read (&block, 0, count, position, true, true);
            resampler.process (block.getArrayOfReadPointers(), count, write);
        }

        resampler.finish (write);
        file.setPosition (0);
        file.write (WavFileHeader::create (numChannels, 44100, 16, dataSize).getData(), (size_t) WavFileHeader::getSize (numChannels, dataSize));
        file.flush();
        EXPECT_EQ (dataSize, 26460000u * 4);
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    };

    const auto soxOutput = folder.getFile().getChildFile ("sox.wav").getFullPathName();
    double ours = 1.0e9, sox = 1.0e9;

    // Alternating, the fastest of three each, so that other work on the machine weighs less.
    for (int i = 0; i < 3; ++i)
    {
        ours = juce::jmin (ours, convertFile());
        sox = juce::jmin (sox, run ({ "sox", input.getFullPathName(), "-b", "16", soxOutput, "rate", "-v", "44100", "dither" }));
    }

    std::cout << "HighQualityResampler " << ours << " s, sox " << sox << " s, ratio " << ours / sox << "\n";
    EXPECT_LE (ours / sox, 1.0);
}
