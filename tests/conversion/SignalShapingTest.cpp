/*
 * Tests SignalShaper's options as FileConverter applies them: automatic and forced mono,
 * normalising to a peak level, and trimming quiet ends. Each test converts generated WAV files to
 * 16-bit output and reads the samples back. Most compare a shaped conversion with a plain one of
 * the same input, in both device and high quality. Others check that thread count and block size
 * leave the output unchanged, and that out-of-range options are reported.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "TestAudio.h"
#include "conversion/FileConverter.h"
#include "support/TemporaryFolder.h"

using namespace TestAudio;

namespace
{
    using Mono = SignalOptions::Mono;
    using Quality = FileConverter::Quality;

    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // One conversion's result: channel count from the WAV header, samples per channel, what the
    // shaper reports it did, the clip count, and the raw bytes.
    struct Converted
    {
        int channels = 0;
        std::vector<std::vector<juce::int16>> samples;
        SignalShaper::Outcome shaping;
        juce::int64 clipped = 0;
        juce::MemoryBlock bytes;

        // Frames are counted in the first channel; with no channels read this is zero.
        int frames() const { return samples.empty() ? 0 : (int) samples[0].size(); }

        // Largest absolute sample over all channels, widened to int first so that -32768 gives
        // 32768.
        int peak() const
        {
            int p = 0;

            for (auto& channel : samples)
                for (auto s : channel)
                    p = juce::jmax (p, std::abs ((int) s));

            return p;
        }

        // Taken against 32768 as full scale, so a peak of 32767 is about -0.0003 dB and a peak of
        // 0 gives negative infinity.
        double peakDb() const { return 20.0 * std::log10 (peak() / 32768.0); }
    };

    // Only the mono choice is changed; every other shaping keeps SignalOptions' defaults.
    SignalOptions monoOptions (Mono mode, double thresholdDb = -60.0)
    {
        SignalOptions o;
        o.mono = mode;
        o.monoThresholdDb = thresholdDb;
        return o;
    }

    SignalOptions normaliseOptions (double db)
    {
        SignalOptions o;
        o.normalise = true;
        o.normaliseDb = db;
        return o;
    }

    SignalOptions trimOptions (double db)
    {
        SignalOptions o;
        o.trim = true;
        o.trimDb = db;
        return o;
    }

    // Every shaping at once: trim at -60 dB, automatic mono, and normalise to -0.3 dB.
    SignalOptions allOptions()
    {
        auto o = trimOptions (-60.0);
        o.mono = Mono::automatic;
        o.normalise = true;
        o.normaliseDb = -0.3;
        return o;
    }

    float sine (double frequency, double rate, int frame, double amplitude)
    {
        return (float) (amplitude * std::sin (twoPi * frequency * frame / rate));
    }

    struct ShapingFixture : public ::testing::Test
    {
        // getNonexistentChildFile gives each input its own name, so one test can write several
        // inputs into the folder.
        juce::File input (int channels, int frames, double rate, int bits, const Generator& g)
        {
            return writeFile (folder.getFile().getNonexistentChildFile ("in", ".wav"), channels, frames, rate, bits, g);
        }

        // The EXPECT records a failed conversion but carries on and reads whatever is at out. The
        // channel count is the 16-bit field at byte 22 of the WAV header, and samples are read
        // from byte 44 on.
        Converted convert (const juce::File& in, const SignalOptions& options, Quality quality = Quality::device, int threads = 1)
        {
            FileConverter converter;
            converter.setQuality (quality);
            converter.setMaxThreads (threads);
            converter.setSignalOptions (options);

            const auto out = folder.getFile().getNonexistentChildFile ("out", ".wav");
            Converted result;
            EXPECT_TRUE (converter.convertFile (in, out));

            result.bytes = readBytes (out);
            result.channels = readUInt16 (result.bytes, 22);
            result.samples = readSamples (out, result.channels, 44);
            result.shaping = converter.getShaping();
            result.clipped = converter.getNumClippedSamples();
            return result;
        }

        TemporaryFolder folder;
    };

    // The quality-looped tests run every case in both device and high quality.
    const std::vector<Quality> bothQualities { Quality::device, Quality::high };

    const char* nameOf (Quality q) { return q == Quality::high ? "high" : "device"; }
}

TEST_F (ShapingFixture, AutoMonoTakesOnlyChannelsThatCarryOneSignal)
{
    // The mean's peak is about 0.5; each channel differs from the mean by half the difference added.
    const auto differing = [] (double differenceDb)
    {
        // The 3000 Hz part is added to channel 1 only, so the mean gets half of it and each
        // channel differs from the mean by half of it. This amplitude puts that half differenceDb
        // below the 0.5 peak; for -75 dB the added sine is about 0.00018.
        const auto amplitude = 2.0 * 0.5 * std::pow (10.0, differenceDb / 20.0);
        return [amplitude] (int channel, int frame)
        {
            const auto music = sine (440.0, 48000.0, frame, 0.5);
            return channel == 0 ? music : music + sine (3000.0, 48000.0, frame, amplitude);
        };
    };

    struct Case
    {
        const char* name;
        Generator generator;
        double thresholdDb;
        bool mono;
    };

    // A 45 dB difference is above the -60 dB threshold, so the file stays stereo until the
    // threshold is raised to -40 dB. A silent channel differs from the mean by half the signal.
    const std::vector<Case> cases {
        { "identical channels", [] (int, int frame) { return sine (440.0, 48000.0, frame, 0.5); }, -60.0, true },
        { "identical digital silence", [] (int, int) { return 0.0f; }, -60.0, true },
        { "a difference 75 dB under the signal", differing (-75.0), -60.0, true },
        { "a difference 45 dB under the signal", differing (-45.0), -60.0, false },
        { "the same, with the threshold at -40 dB", differing (-45.0), -40.0, true },
        { "one channel silent", [] (int channel, int frame) { return channel == 0 ? sine (440.0, 48000.0, frame, 0.5) : 0.0f; }, -60.0, false },
    };

    for (auto quality : bothQualities)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (quality)) + ": " + c.name);
            const auto in = input (2, 9600, 48000.0, 32, c.generator);
            // Empty braces pass default SignalOptions, giving the plain conversion to compare
            // against.
            const auto plain = convert (in, {}, quality);
            const auto shaped = convert (in, monoOptions (Mono::automatic, c.thresholdDb), quality);

            EXPECT_EQ (shaped.shaping.madeMono, c.mono);
            ASSERT_EQ (shaped.channels, c.mono ? 1 : 2);
            ASSERT_EQ (shaped.frames(), plain.frames());

            // When automatic mono declines, the output must match the plain conversion byte for
            // byte.
            if (! c.mono)
            {
                EXPECT_EQ (shaped.bytes, plain.bytes);
                continue;
            }

            // The mean of the channels, within the rounding (and in high quality the dither).
            const auto tolerance = quality == Quality::high ? 3 : 1;

            for (int i = 0; i < shaped.frames(); ++i)
            {
                // Dividing by 2.0 keeps an odd sum's half: 101 and 100 give 100.5.
                const auto mean = ((int) plain.samples[0][(size_t) i] + (int) plain.samples[1][(size_t) i]) / 2.0;
                ASSERT_NEAR (shaped.samples[0][(size_t) i], mean, tolerance) << i;
            }
        }
    }
}

// Mono from identical channels must equal the one-channel file's conversion byte for byte, header
// included.
TEST_F (ShapingFixture, MonoOfIdenticalChannelsIsExactlyTheMonoFile)
{
    const auto tone = [] (int, int frame) { return sine (440.0, 48000.0, frame, 0.7); };
    const auto stereo = input (2, 20000, 48000.0, 24, tone);
    const auto mono = input (1, 20000, 48000.0, 24, tone);

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        EXPECT_EQ (convert (stereo, monoOptions (Mono::automatic), quality).bytes, convert (mono, {}, quality).bytes);
    }
}

TEST_F (ShapingFixture, MixIsTheMeanOfTheChannelsAndNeverClips)
{
    // Both channels at full scale, in phase (their sum would be twice full
    // scale) and in opposite phase (a mean of silence).
    const auto inPhase = [] (int, int frame) { return frame % 2 == 0 ? 1.0f : -1.0f; };
    // At every frame one channel is +1 and the other -1, so the mean is zero throughout.
    const auto opposite = [] (int channel, int frame) { return (channel == 0) == (frame % 2 == 0) ? 1.0f : -1.0f; };

    const auto a = input (2, 4410, 44100.0, 16, inPhase);
    const auto b = input (2, 4410, 44100.0, 16, opposite);
    const auto single = input (1, 4410, 44100.0, 16, inPhase);

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        const auto same = convert (a, monoOptions (Mono::mix), quality);
        const auto one = convert (single, {}, quality);
        EXPECT_TRUE (same.shaping.madeMono);
        ASSERT_EQ (same.channels, 1);
        ASSERT_EQ (same.frames(), one.frames());
        EXPECT_EQ (same.clipped, 0);

        // One channel's full scale, give or take the dither in high quality.
        for (int i = 0; i < same.frames(); ++i)
            ASSERT_NEAR (same.samples[0][(size_t) i], one.samples[0][(size_t) i], quality == Quality::high ? 1 : 0) << i;

        // The in-phase mean keeps full scale, allowing one step under the 16-bit maximum.
        EXPECT_GE (same.peak(), 32766);

        const auto cancelled = convert (b, monoOptions (Mono::mix), quality);
        ASSERT_EQ (cancelled.channels, 1);
        // Full scale is one step further down than up: half a step is left.
        EXPECT_LE (cancelled.peak(), 1);
    }
}

TEST_F (ShapingFixture, LeftAndRightKeepOneChannel)
{
    // The right channel silent: a file that is silent but in one channel.
    const auto in = input (2, 5000, 48000.0, 24, [] (int channel, int frame) { return channel == 0 ? ramp (0, frame) : 0.0f; });
    // Holds only channel 0's ramp, so keeping the left channel must reproduce its conversion
    // exactly.
    const auto left = input (1, 5000, 48000.0, 24, [] (int, int frame) { return ramp (0, frame); });
    const auto mono = input (1, 5000, 48000.0, 24, ramp);

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        const auto l = convert (in, monoOptions (Mono::left), quality);
        const auto r = convert (in, monoOptions (Mono::right), quality);

        EXPECT_TRUE (l.shaping.madeMono);
        EXPECT_EQ (l.bytes, convert (left, {}, quality).bytes);
        ASSERT_EQ (r.channels, 1);
        // The right channel is silent, so keeping it gives silence, with one step of dither
        // allowed in high quality.
        EXPECT_LE (r.peak(), quality == Quality::high ? 1 : 0);

        // A mono input has no other channel to choose: it stays as it is.
        for (auto mode : { Mono::left, Mono::right, Mono::mix, Mono::automatic })
        {
            const auto same = convert (mono, monoOptions (mode), quality);
            // A mono input is never reported as made mono, whatever the mode.
            EXPECT_FALSE (same.shaping.madeMono);
            EXPECT_EQ (same.bytes, convert (mono, {}, quality).bytes);
        }
    }
}

TEST_F (ShapingFixture, NormaliseBringsThePeakToTheLevel)
{
    struct Case
    {
        Quality quality;
        double rate, amplitude, levelDb;
    };

    // Quiet and loud inputs, resampled or not; in high quality the level is
    // that of the 44.1 kHz signal, between the input's samples included.
    const std::vector<Case> cases {
        { Quality::device, 48000.0, 0.05, -0.3 },
        { Quality::device, 44100.0, 0.9, -6.0 },
        { Quality::device, 96000.0, 0.3, 0.0 },
        { Quality::high, 48000.0, 0.05, -0.3 },
        { Quality::high, 96000.0, 0.9, -1.0 },
        { Quality::high, 44100.0, 0.3, 0.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (nameOf (c.quality)) + " " + juce::String (c.rate) + " Hz to " + juce::String (c.levelDb) + " dB");
        // A quarter second at each rate; the channels' tones are 50 Hz apart so they are not
        // identical.
        const auto in = input (2, (int) c.rate / 4, c.rate, 32,
                               [&] (int channel, int frame) { return sine (997.0 + channel * 50.0, c.rate, frame, c.amplitude); });
        const auto plain = convert (in, {}, c.quality);
        const auto shaped = convert (in, normaliseOptions (c.levelDb), c.quality);

        // Full scale is the largest 16-bit value; nothing is clipped on the way.
        EXPECT_NEAR (shaped.peakDb(), juce::jmin (c.levelDb, 20.0 * std::log10 (32767.0 / 32768.0)), 0.01);
        EXPECT_EQ (shaped.clipped, 0);
        // The reported gain is the level minus the plain peak: a 0.05 sine peaks near -26 dB, so
        // reaching -0.3 dB needs about +25.7 dB.
        EXPECT_NEAR (shaped.shaping.gainDb, c.levelDb - plain.peakDb(), 0.02);
        EXPECT_EQ (shaped.frames(), plain.frames());
    }
}

// 16-bit input at 44.1 kHz is not resampled, so its output peak is one of its own values and
// normalising to it needs no gain.
TEST_F (ShapingFixture, AFileAlreadyAtThePeakIsUnchanged)
{
    // 16-bit samples at 44.1 kHz: the peak is exactly one of the input's values.
    const auto in = input (2, 8000, 44100.0, 16, [] (int channel, int frame) { return sine (440.0 + channel, 44100.0, frame, 0.5); });

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        const auto plain = convert (in, {}, quality);
        // The level is the plain output's own peak, so the gain must be exactly zero and the bytes
        // unchanged.
        const auto shaped = convert (in, normaliseOptions (plain.peakDb()), quality);
        EXPECT_EQ (shaped.shaping.gainDb, 0.0);
        EXPECT_EQ (shaped.bytes, plain.bytes);
    }
}

TEST_F (ShapingFixture, TrimKeepsTheClickAndItsMargins)
{
    // A second of near silence (noise 80 dB down), a click of 20 frames, a second of near silence.
    const int before = 44100, click = 20, after = 44100;
    const auto in = input (2, before + click + after, 44100.0, 32, [&] (int channel, int frame)
    {
        if (frame >= before && frame < before + click)
            return channel == 0 ? 0.5f : -0.25f;

        // The remainder mod 201 runs 0 to 200, shifted to -100 to 100 and scaled to at most 1e-4
        // (about -80 dB), well under the -60 dB threshold.
        return (float) (((frame * 7919 + channel * 13) % 201) - 100) / 100.0f * 1.0e-4f;
    });

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        const auto shaped = convert (in, trimOptions (-60.0), quality);

        ASSERT_EQ (shaped.channels, 2);
        // Only the click and the two margins are kept; the noise inside the margins stays.
        ASSERT_EQ (shaped.frames(), SignalShaper::trimMarginBefore + click + SignalShaper::trimMarginAfter);
        EXPECT_EQ (shaped.shaping.trimmedStart, before - SignalShaper::trimMarginBefore);
        EXPECT_EQ (shaped.shaping.trimmedEnd, after - SignalShaper::trimMarginAfter);
        EXPECT_FALSE (shaped.shaping.silent);

        // The click's 0.5 in channel 0 becomes 16384 (0.5 times 32768), give or take 2 steps.
        for (int i = 0; i < click; ++i)
            ASSERT_NEAR (shaped.samples[0][(size_t) (SignalShaper::trimMarginBefore + i)], 16384, 2) << i;

        // Just outside the click there is only noise, under 10 steps (1e-4 times 32768 is about
        // 3.3).
        EXPECT_LT (std::abs ((int) shaped.samples[0][(size_t) SignalShaper::trimMarginBefore - 1]), 10);
        EXPECT_LT (std::abs ((int) shaped.samples[0][(size_t) SignalShaper::trimMarginBefore + click]), 10);
    }

    // Resampled: the click lands at the same place after the margin, within
    // the resampler's spread, and the length still follows the margins.
    const auto at48k = input (1, 48000 + 20 + 48000, 48000.0, 32, [] (int, int frame) { return frame >= 48000 && frame < 48020 ? 0.5f : 0.0f; });

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (juce::String (nameOf (quality)) + " from 48 kHz");
        const auto shaped = convert (at48k, trimOptions (-60.0), quality);
        const auto& s = shaped.samples[0];
        // The largest absolute sample marks where the click landed after resampling to 44.1 kHz.
        const auto loudest = (int) (std::max_element (s.begin(), s.end(), [] (auto a, auto b) { return std::abs (a) < std::abs (b); }) - s.begin());

        // The resampler's ringing around the click counts as sound: at least the margin stays before the click.
        EXPECT_GE (loudest, SignalShaper::trimMarginBefore);
        EXPECT_LT (loudest, 2000);
        EXPECT_GE (shaped.frames() - loudest, SignalShaper::trimMarginAfter);
        EXPECT_LT (shaped.frames(), 4000);
        // Frames trimmed from both ends plus frames kept add up to the plain conversion's length,
        // so trimming only removes frames.
        EXPECT_EQ (shaped.shaping.trimmedStart + shaped.frames() + shaped.shaping.trimmedEnd, convert (at48k, {}, quality).frames());
    }
}

TEST_F (ShapingFixture, SilenceAndTinyFilesAreKeptWhole)
{
    const auto silence = input (2, 30000, 48000.0, 16, [] (int, int) { return 0.0f; });
    const auto oneSample = input (2, 1, 44100.0, 16, [] (int channel, int) { return channel == 0 ? 0.25f : 0.0f; });
    const auto oneSilentSample = input (1, 1, 44100.0, 16, [] (int, int) { return 0.0f; });

    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));

        // Never divided by zero, never cut away: the plain conversion, marked silent.
        auto options = allOptions();
        // Mono is kept so the silent output stays stereo and can be compared byte for byte with
        // the plain one.
        options.mono = Mono::keep;
        const auto shaped = convert (silence, options, quality);
        EXPECT_EQ (shaped.bytes, convert (silence, {}, quality).bytes);
        EXPECT_TRUE (shaped.shaping.silent);
        EXPECT_EQ (shaped.shaping.gainDb, 0.0);
        EXPECT_EQ (shaped.shaping.trimmedStart + shaped.shaping.trimmedEnd, 0);

        // A single loud frame survives trimming, stays stereo because its channels differ, and is
        // normalised from 0.25 to -0.3 dB.
        const auto one = convert (oneSample, allOptions(), quality);
        EXPECT_EQ (one.frames(), convert (oneSample, {}, quality).frames());
        EXPECT_EQ (one.channels, 2);
        EXPECT_NEAR (one.peakDb(), -0.3, 0.01);

        const auto nothing = convert (oneSilentSample, allOptions(), quality);
        // A single silent frame goes through every option unchanged.
        EXPECT_EQ (nothing.bytes, convert (oneSilentSample, {}, quality).bytes);
    }
}

TEST_F (ShapingFixture, TwoThreadsGiveTheSameBytesAsOne)
{
    // 30 s of stereo: too long to be kept between the passes, so it is decoded twice;
    // long enough for the parallel path. Identical channels, with silence around a tone.
    const int rate = 48000, length = 30 * rate;
    const auto in = input (2, length, rate, 16, [&] (int, int frame)
    {
        // Silence fills the first second and the last two seconds; between them is a 0.1 tone,
        // about -20 dB.
        return frame < rate || frame > length - 2 * rate ? 0.0f : sine (300.0, rate, frame, 0.1);
    });

    const std::vector<std::pair<const char*, SignalOptions>> cases {
        { "every option", allOptions() },
        { "mix", monoOptions (Mono::mix) },
        { "normalise", normaliseOptions (-1.0) },
    };

    for (auto& [name, options] : cases)
    {
        SCOPED_TRACE (name);
        const auto one = convert (in, options, Quality::device, 1);
        const auto two = convert (in, options, Quality::device, 2);
        EXPECT_EQ (one.bytes, two.bytes);
        // Without normalising, the peak stays the tone's -20 dB.
        EXPECT_NEAR (one.peakDb(), options.normalise ? options.normaliseDb : -20.0, 0.05);
    }

    // The high quality's second pass decodes and resamples again too.
    for (auto quality : bothQualities)
    {
        SCOPED_TRACE (nameOf (quality));
        const auto shaped = convert (in, allOptions(), quality, 2);
        EXPECT_TRUE (shaped.shaping.madeMono);
        EXPECT_NEAR (shaped.peakDb(), -0.3, 0.01);
        // After resampling to 44.1 kHz, the silent first second is about 44100 frames less the
        // margin; the 50-frame tolerance allows for the resampler's spread.
        EXPECT_NEAR ((double) shaped.shaping.trimmedStart, 44100.0 - SignalShaper::trimMarginBefore, 50.0);
        EXPECT_NEAR ((double) shaped.shaping.trimmedEnd, 2 * 44100.0 - SignalShaper::trimMarginAfter, 50.0);
        // Kept and trimmed frames together make 30 s at 44.1 kHz.
        EXPECT_EQ (shaped.frames() + shaped.shaping.trimmedStart + shaped.shaping.trimmedEnd, 30 * 44100);
    }
}

// getProblem is empty exactly when the options are usable. The cases sit on each range's edges:
// normalise from -60 to 0 dBFS, trim no higher than 0 and no lower than -120 dBFS, NaN rejected,
// and a 0 dB mono threshold refused.
TEST (SignalOptions, ValuesOutOfRangeAreNamed)
{
    struct Case
    {
        const char* name;
        std::function<void (SignalOptions&)> change;
        bool usable;
    };

    const std::vector<Case> cases {
        { "the defaults", [] (SignalOptions&) {}, true },
        { "normalise to 0 dBFS", [] (SignalOptions& o) { o.normalise = true; o.normaliseDb = 0.0; }, true },
        { "normalise above 0 dBFS", [] (SignalOptions& o) { o.normalise = true; o.normaliseDb = 0.5; }, false },
        { "normalise to NaN", [] (SignalOptions& o) { o.normalise = true; o.normaliseDb = std::nan (""); }, false },
        { "trim above 0 dBFS", [] (SignalOptions& o) { o.trim = true; o.trimDb = 3.0; }, false },
        { "trim at -60 dBFS", [] (SignalOptions& o) { o.trim = true; o.trimDb = -60.0; }, true },
        { "trim under -120 dBFS", [] (SignalOptions& o) { o.trim = true; o.trimDb = -121.0; }, false },
        { "normalise to -60 dBFS", [] (SignalOptions& o) { o.normalise = true; o.normaliseDb = -60.0; }, true },
        { "normalise under -60 dBFS", [] (SignalOptions& o) { o.normalise = true; o.normaliseDb = -61.0; }, false },
        { "a mono threshold of 0 dB", [] (SignalOptions& o) { o.monoThresholdDb = 0.0; }, false },
    };

    for (auto& c : cases)
    {
        SignalOptions o;
        c.change (o);
        EXPECT_EQ (o.getProblem().isEmpty(), c.usable) << c.name;
    }

    // parseMono accepts "auto" as automatic and refuses "stereo" and the capitalised "Left".
    SignalOptions::Mono mode {};
    EXPECT_TRUE (SignalOptions::parseMono ("auto", mode));
    EXPECT_EQ (mode, Mono::automatic);
    EXPECT_FALSE (SignalOptions::parseMono ("stereo", mode));
    EXPECT_FALSE (SignalOptions::parseMono ("Left", mode));
}

TEST (SignalShaper, BlockSizesChangeNothing)
{
    // The same signal through the two passes in blocks of 1, 7 and 4096 frames.
    const int length = 10000;
    // Channels 86 dB apart: one signal, made mono as their mean.
    auto signal = makeBuffer (2, length, [] (int channel, int frame)
    {
        return frame < 3000 || frame > 6000 ? 0.0f : sine (100.0, 44100.0, frame, channel == 0 ? 0.2 : 0.20001);
    });

    std::vector<std::vector<float>> results;

    for (int blockSize : { 1, 7, 4096 })
    {
        // Each block size gets a fresh shaper: analyse sees the whole signal, decide fixes the
        // shaping, then shape runs over the signal a second time.
        SignalShaper shaper (allOptions(), 2, length);

        for (int start = 0; start < length; start += blockSize)
        {
            const float* channels[] = { signal.getReadPointer (0, start), signal.getReadPointer (1, start) };
            shaper.analyse (channels, juce::jmin (blockSize, length - start));
        }

        shaper.decide();
        std::vector<float> shaped;
        // One output plane is enough because the result is mono. shape returns how many frames it
        // wrote, which trimming can make fewer than it was given.
        std::vector<float> block ((size_t) blockSize);

        for (int start = 0; start < length; start += blockSize)
        {
            const float* channels[] = { signal.getReadPointer (0, start), signal.getReadPointer (1, start) };
            float* out[] = { block.data() };
            const auto count = shaper.shape (channels, juce::jmin (blockSize, length - start), out);
            shaped.insert (shaped.end(), block.begin(), block.begin() + count);
        }

        // The frames gathered must equal the output length the shaper reports after decide.
        EXPECT_EQ ((juce::int64) shaped.size(), shaper.getOutputLength());
        results.push_back (shaped);
    }

    EXPECT_EQ (results[0], results[1]);
    EXPECT_EQ (results[0], results[2]);
}
