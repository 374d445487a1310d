#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <thread>

#include "TestAudio.h"
#include "conversion/FileConverter.h"
#include "conversion/parallel/ParallelResampler.h"
#include "conversion/output/Pcm16Encoder.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"
#include "support/WorkerGate.h"

using namespace TestAudio;

namespace
{
    /** The process's threads, once any that a runtime starts with the first
        other thread (ThreadSanitizer's) are there. */
    int countThreads()
    {
        static const bool runtimeStarted = [] { std::thread ([] {}).join(); return true; }();
        juce::ignoreUnused (runtimeStarted);
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    float fromBits (juce::uint32 bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    /** Loud enough to clip now and then, and different in every channel. */
    float sweeps (int channel, int frame)
    {
        const auto t = (double) frame / 48000.0;
        return (float) (1.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 150.0 * channel + 900.0 * t) * t));
    }

    /** Counts the process's threads at the first progress report. */
    struct ThreadCounter : public FileConverter::ProgressListener
    {
        void progressChanged (const double&) override
        {
            if (during == 0)
                during = countThreads();
        }

        int during = 0;
    };

    /** Samples made on the fly, failing from a given frame on as a broken file would. */
    class GeneratedReader : public juce::AudioFormatReader
    {
    public:
        GeneratedReader (int channels, double rate, juce::int64 length, juce::int64 failFrom)
            : juce::AudioFormatReader (nullptr, "generated"), failFrom (failFrom)
        {
            numChannels = (unsigned int) channels;
            sampleRate = rate;
            lengthInSamples = length;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
        {
            if (start + numSamples > failFrom)
                throw std::runtime_error ("unreadable");

            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = sweeps (c, (int) (start + i));

            return true;
        }

    private:
        const juce::int64 failFrom;
    };

    std::unique_ptr<juce::ResamplingAudioSource> makeResampler (juce::AudioSource& source, int channels, double rate)
    {
        auto resampler = std::make_unique<juce::ResamplingAudioSource> (&source, false, channels);
        resampler->prepareToPlay (16384, rate);
        resampler->setResamplingRatio (rate / 44100.0);
        return resampler;
    }

    struct ParallelFixture : public ::testing::Test
    {
        juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

        /** The converted bytes with the given threads, all of them ended when
            it returns. More than one really ran if the file is long enough
            that they cannot all have finished by the first report (more
            calls than the calls in flight). */
        juce::MemoryBlock convert (const juce::File& input, int threads, bool threadsSeen = false)
        {
            FileConverter converter;
            ThreadCounter counter;
            converter.setMaxThreads (threads);
            converter.addListener (&counter);
            const auto before = countThreads();
            const auto output = file ("OUT.wav");

            EXPECT_TRUE (converter.convertFile (input, output));
            EXPECT_EQ (countThreads(), before);

            if (threadsSeen || threads == 1)
                EXPECT_EQ (counter.during > before, threads > 1) << counter.during << " threads while converting";

            return readBytes (output);
        }

        TemporaryFolder folder;
    };
}

TEST (Pcm16Encoder, EverySampleIsWhatToPcm16Makes)
{
    // Ends, just inside and outside them, zeros, tiny and huge values,
    // infinities and NaNs with payloads, then floats from across the whole
    // range of bit patterns.
    std::vector<float> values { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.0f / 65536.0f, 1.5f, -1.5f,
                                std::nextafter (1.0f, 0.0f), std::nextafter (-1.0f, 0.0f),
                                std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };

    for (juce::uint32 bits : { 0x7fc00000u, 0x7fc00001u, 0x7fffffffu, 0xffc12345u, 0x7f800001u, 0xff8fffffu, 0x7fe00007u })
        values.push_back (fromBits (bits));

    for (juce::uint64 bits = 0; bits < ((juce::uint64) 1 << 32); bits += 4099)
        values.push_back (fromBits ((juce::uint32) bits));

    // Every sample near the rounding steps of 16 bits.
    for (int step = -32768; step <= 32767; ++step)
        for (float offset : { -0.5f, 0.0f, 0.5f })
            values.push_back (((float) step + offset) / 32768.0f);

    for (int channels : { 1, 2, 3, 6 })
    {
        SCOPED_TRACE (channels);
        std::vector<std::vector<float>> planes ((size_t) channels);
        std::vector<const float*> pointers;

        for (int c = 0; c < channels; ++c)
        {
            planes[(size_t) c] = values;
            std::rotate (planes[(size_t) c].begin(), planes[(size_t) c].begin() + c * 37, planes[(size_t) c].end());
            pointers.push_back (planes[(size_t) c].data());
        }

        // Every length up to two groups of eight, for the ends that are not a whole group, and the whole list.
        for (int frames : { 0, 1, 2, 3, 7, 8, 9, 15, 16, 17, (int) values.size() })
        {
            std::vector<juce::int16> out ((size_t) (frames * channels) + 1, 0x5a5a);
            Pcm16Encoder::encode (pointers.data(), channels, frames, out.data());

            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    const auto expected = (juce::int16) juce::ByteOrder::swapIfBigEndian ((juce::uint16) FileConverter::toPcm16 (pointers[(size_t) c][i]));
                    ASSERT_EQ (out[(size_t) (i * channels + c)], expected)
                        << "frame " << i << " channel " << c << " value " << pointers[(size_t) c][i];
                }

            EXPECT_EQ (out.back(), 0x5a5a) << "written past the end";
        }
    }
}

TEST_F (ParallelFixture, AnyNumberOfThreadsGivesTheSameBytes)
{
    // Channel counts from mono to more channels than threads, down- and
    // up-sampling, odd and equal rates, huge output blocks from a low rate,
    // lengths on and just beside whole input blocks (of 16384 frames).
    struct Case { const char* name; int channels; double rate; int frames, bits; };
    const Case cases[] = {
        { "stereo48k.wav",    2, 48000.0,  10 * 16384 + 1, 24 },
        { "mono96k.wav",      1, 96000.0,  4 * 16384,      32 },
        { "six22050.wav",     6, 22050.0,  5 * 16384 - 1,  16 },
        { "three47999.aiff",  3, 47999.0,  8 * 16384,      24 },
        { "equal44100.wav",   2, 44100.0,  4 * 16384 + 1,  16 },
        { "five8000.wav",     5, 8000.0,   4 * 16384 + 7,  8 },
        { "stereo192k.wav",   2, 192000.0, 9 * 16384 - 3,  32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GE (c.frames, FileConverter::minParallelLength);
        const auto input = writeFile (file (c.name), c.channels, c.frames, c.rate, c.bits, sweeps);
        const auto single = convert (input, 1);
        ASSERT_GT (single.getSize(), 44u);

        for (int threads : { 2, 3, 8 })
            EXPECT_TRUE (convert (input, threads, c.frames >= 8 * 16384) == single) << threads << " threads";
    }
}

TEST_F (ParallelFixture, CompressedInputsGiveTheSameBytesWithThreads)
{
    // Readers that decode in frames of their own, read in other pieces by threads.
    const auto wav = writeFile (file ("source.wav"), 2, 3 * 48000, 48000.0, 24, sweeps);
    const auto six = writeFile (file ("six.wav"), 6, 2 * 48000, 48000.0, 24, sweeps);
    const auto quiet = " >/dev/null 2>&1";
    const juce::String commands[] = {
        "sox " + six.getFullPathName().quoted() + " " + file ("six.flac").getFullPathName().quoted(),
        "sox " + wav.getFullPathName().quoted() + " " + file ("in.ogg").getFullPathName().quoted(),
        "ffmpeg -nostdin -y -i " + wav.getFullPathName().quoted() + " -c:a libmp3lame -b:a 192k "
            + file ("in.mp3").getFullPathName().quoted(),
    };

    for (auto& command : commands)
        ASSERT_EQ (std::system ((command + quiet).toRawUTF8()), 0) << command;

    for (auto* name : { "six.flac", "in.ogg", "in.mp3" })
    {
        SCOPED_TRACE (name);
        const auto single = convert (file (name), 1);
        ASSERT_GT (single.getSize(), 44u);
        EXPECT_TRUE (convert (file (name), 3) == single);
    }
}

TEST_F (ParallelFixture, AStatedLengthThatDisagreesConvertsAsWhatDecodesWithThreads)
{
    // A FLAC file whose STREAMINFO total (its low 32 bits, 22 bytes after
    // "fLaC") states more or fewer frames than the audio has: read by the
    // threads on the stated length, found wrong after the last call and
    // converted again, as on the caller's thread alone; with too many
    // frames stated, as the healthy file converts.
    const auto wav = writeFile (file ("source.wav"), 2, 3 * 48000, 48000.0, 24, sweeps);
    const auto flac = file ("healthy.flac");
    ASSERT_EQ (std::system (("sox " + wav.getFullPathName().quoted() + " " + flac.getFullPathName().quoted()).toRawUTF8()), 0);
    const auto healthy = convert (flac, 1);
    ASSERT_GT (healthy.getSize(), 44u);

    for (int delta : { 5000, -5000 })
    {
        SCOPED_TRACE (delta);
        auto bytes = readBytes (flac);
        auto* total = static_cast<char*> (bytes.getData()) + 22;
        ASSERT_EQ (juce::ByteOrder::bigEndianInt (total), 3u * 48000u);
        const auto stated = (juce::uint32) (3 * 48000 + delta);

        for (int i = 0; i < 4; ++i)
            total[i] = (char) (stated >> (24 - 8 * i));

        const auto wrong = file ("wrong.flac");
        ASSERT_TRUE (wrong.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto single = convert (wrong, 1);
        EXPECT_TRUE (convert (wrong, 3) == single);

        if (delta > 0)
            EXPECT_TRUE (single == healthy);
    }
}

TEST_F (ParallelFixture, AbortPartWayWithThreadsLeavesTheOldOutputAndNoOtherFile)
{
    const auto input = writeFile (file ("in.wav"), 6, 20 * 16384, 48000.0, 16, sweeps);
    const juce::MemoryBlock old ("old", 3);

    for (bool byStopFlag : { false, true })
        for (bool existing : { true, false })
        {
            SCOPED_TRACE (juce::String (byStopFlag ? "stop flag" : "abort") + (existing ? ", existing output" : ""));
            file ("OUT.wav").deleteFile();

            if (existing)
                folder.createFile ("OUT.wav", old);

            FileConverter converter;
            std::atomic<bool> stop { false };
            converter.setMaxThreads (4);
            converter.setStopFlag (&stop);
            double last = 0.0;
            const auto before = countThreads();

            struct Listener : public FileConverter::ProgressListener
            {
                explicit Listener (std::function<void (double)> f) : onProgress (std::move (f)) {}
                void progressChanged (const double& p) override { onProgress (p); }
                std::function<void (double)> onProgress;
            } listener ([&] (double p)
            {
                last = p;

                if (p > 0.5)
                    (byStopFlag ? stop : converter.shouldAbort) = true;
            });

            converter.addListener (&listener);

            EXPECT_FALSE (converter.convertFile (input, file ("OUT.wav")));
            EXPECT_LT (last, 1.0);
            EXPECT_EQ (countThreads(), before);
            EXPECT_EQ (file ("OUT.wav").exists(), existing);

            if (existing)
                EXPECT_EQ (readBytes (file ("OUT.wav")), old);

            EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), existing ? 2 : 1);
        }
}

TEST_F (ParallelFixture, AbortFromAnotherThreadEndsEveryThread)
{
    const auto input = writeFile (file ("in.wav"), 2, 40 * 16384, 48000.0, 16, sweeps);
    const auto before = countThreads();
    FileConverter converter;
    converter.setMaxThreads (4);

    // The converting thread is held a quarter of the way in, its helpers
    // running ahead until they wait for it, until the abort arrives.
    WorkerGate gate (0.25, [&] { return converter.shouldAbort.load(); });
    converter.addListener (&gate);

    std::atomic<bool> finished { false }, result { true };
    std::thread worker ([&]
    {
        result = converter.convertFile (input, file ("OUT.wav"));
        finished = true;
    });

    ASSERT_TRUE (MessageLoop::runUntil ([&] { return gate.hasReached(); }));
    EXPECT_GT (countThreads(), before + 1);
    converter.actionListenerCallback ("Abort");
    const auto stopped = MessageLoop::runUntil ([&] { return finished.load(); });
    worker.join();

    ASSERT_TRUE (stopped);
    EXPECT_FALSE (result.load());
    EXPECT_EQ (countThreads(), before);
    EXPECT_FALSE (file ("OUT.wav").exists());
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (ParallelResampler, StopsWhenAskedAndPassesOnAReadersException)
{
    struct Case { const char* name; int groups; juce::int64 failFrom; int stopAfter; };
    const Case cases[] = {
        { "stop, one group",        1, std::numeric_limits<juce::int64>::max(), 3 },
        { "stop, a group each",     6, std::numeric_limits<juce::int64>::max(), 3 },
        { "unreadable, one group",  1, 20 * 16384 + 5, -1 },
        { "unreadable at once",     3, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GeneratedReader reader (6, 48000.0, 100 * 16384, c.failFrom);
        const auto plan = FileConverter::makePlan (reader);
        std::atomic<bool> stop { false };

        ParallelResampler resampler (reader, c.groups, plan.getNumCalls(),
                                     [plan] (juce::int64 call) { return plan.getFramesOfCall (call); }, plan.largestCall,
                                     [] (juce::AudioSource& source, int channels) { return makeResampler (source, channels, 48000.0); },
                                     [&] { return stop.load(); });

        int taken = 0;
        bool threw = false;

        try
        {
            for (; resampler.next() != nullptr; ++taken)
                if (taken + 1 == c.stopAfter)
                    stop = true;
        }
        catch (const std::runtime_error& e)
        {
            threw = true;
            EXPECT_STREQ (e.what(), "unreadable");
        }

        EXPECT_EQ (threw, c.failFrom < reader.lengthInSamples);
        EXPECT_LT (taken, plan.getNumCalls() / 2) << "the calls went on";
    }
}
