#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestAudio.h"
#include "conversion/FileConverter.h"
#include "conversion/input/DecodedAudioFormat.h"
#include "conversion/input/FFmpegDecoder.h"
#include "conversion/input/InputFormats.h"
#include "conversion/input/LengthCheckedReader.h"
#include "conversion/input/VorbisDecoder.h"
#include "support/TemporaryFolder.h"

using namespace TestAudio;

namespace
{
    /** Files in every encoding that FFmpeg's libraries read for the converter,
        made by sox and ffmpeg from lossless sources in one folder. */
    struct EncodingFixture : public ::testing::Test
    {
        static void SetUpTestSuite()
        {
            samples = std::make_unique<TemporaryFolder> ("orvo-encodings");

            // Sweeps, never periodic, so that a shifted or repeated stretch shows.
            ASSERT_TRUE (run ("sox -n -r 44100 -b 16 -c 2 ref.wav synth 1.5 sine 300-3000 sine 2500-400 gain -3"));
            ASSERT_TRUE (run ("sox -n -r 8000 -b 16 -c 1 ref8k.wav synth 1.5 sine 200-3000 gain -3"));
        }

        static void TearDownTestSuite() { samples.reset(); }

        /** Runs a shell command in the samples folder, with ff as a quiet ffmpeg. */
        static bool run (const juce::String& command)
        {
            const auto line = "cd " + samples->getFile().getFullPathName().quoted()
                            + " && ff() { ffmpeg -nostdin -hide_banner -loglevel error -y \"$@\"; } && " + command;
            return std::system (("sh -c " + line.quoted ('\'')).toRawUTF8()) == 0;
        }

        static juce::File sample (const juce::String& name) { return samples->getFile().getChildFile (name); }

        static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
        {
            juce::AudioFormatManager manager;
            InputFormats::registerFormats (manager);
            return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file.createInputStream()));
        }

        /** How many times a reader of either kind starts decoding the file to
            open it and read it all, and whether it found its stated length wrong. */
        static std::pair<int, bool> decodesToRead (const juce::File& file, InputFormats::Length length)
        {
            int numDecodes = 0;
            const auto counted = [&numDecodes] (std::unique_ptr<AudioBlockDecoder> d) { numDecodes += d != nullptr; return d; };
            const auto trust = length == InputFormats::Length::stated;
            DecodedAudioFormat vorbis ("Ogg Vorbis", [&] (juce::InputStream& in) { return counted (VorbisDecoder::open (in)); }, true, trust);
            DecodedAudioFormat ffmpeg ("FFmpeg", [&] (juce::InputStream& in) { return counted (FFmpegDecoder::open (in)); }, false, trust);

            auto& format = file.hasFileExtension ("ogg") ? static_cast<juce::AudioFormat&> (vorbis) : ffmpeg;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

            if (reader == nullptr)
                return { -1, false };

            juce::AudioBuffer<float> buffer ((int) reader->numChannels, 4096);

            for (juce::int64 start = 0; start < reader->lengthInSamples; start += 4096)
                reader->read (&buffer, 0, 4096, start, true, true);

            return { numDecodes, LengthCheckedReader::lengthWasWrong (*reader) };
        }

        /** What the converter makes of the audio that the file really decodes
            to: that audio as exact floats at its rate, converted. */
        juce::MemoryBlock convertCountedDecode (const juce::File& file)
        {
            const auto decoded = decode (file);
            const auto reader = openReader (file);
            const auto floats = file.getSiblingFile (file.getFileNameWithoutExtension() + "-decoded.wav");
            writeFile (floats, decoded, reader->sampleRate, 32);
            return readBytes (convert (floats));
        }

        /** The whole file as the converter's readers decode it, at its own rate. */
        static juce::AudioBuffer<float> decode (const juce::File& file)
        {
            const auto reader = openReader (file);

            if (reader == nullptr)
                return {};

            juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
            return buffer;
        }

        /** The file as the ffmpeg command decodes it, at its own rate. */
        static juce::AudioBuffer<float> decodeWithFFmpeg (const juce::File& file, int numChannels)
        {
            const auto raw = file.withFileExtension (file.getFileExtension().substring (1) + ".f32");

            // Quiet: a cut file's last packet fails to decode, as expected.
            if (! run ("ff -v quiet -i " + file.getFileName().quoted() + " -f f32le -c:a pcm_f32le " + raw.getFileName().quoted()))
                return {};

            const auto bytes = readBytes (raw);
            const auto frames = (int) (bytes.getSize() / sizeof (float) / (size_t) numChannels);
            const auto* samplesIn = static_cast<const float*> (bytes.getData());
            juce::AudioBuffer<float> buffer (numChannels, frames);

            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < numChannels; ++c)
                    buffer.setSample (c, i, samplesIn[i * numChannels + c]);

            return buffer;
        }

        /** The largest difference between the decoded audio and a reference, over the decoded length. */
        static float largestDifference (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& reference)
        {
            float largest = 0.0f;

            for (int c = 0; c < decoded.getNumChannels(); ++c)
                for (int i = 0; i < decoded.getNumSamples(); ++i)
                    largest = juce::jmax (largest, std::abs (decoded.getSample (c, i) - reference.getSample (c, i)));

            return largest;
        }

        juce::File convert (const juce::File& input)
        {
            auto output = out.getFile().getChildFile (input.getFileNameWithoutExtension() + "-"
                                                      + input.getFileExtension().substring (1) + ".wav");
            converter.convertFile (input, output);
            return output;
        }


        /** The energy of the difference relative to the reference's, after the lag. */
        static double relativeError (const std::vector<juce::int16>& signal, const std::vector<juce::int16>& reference, int lag)
        {
            double error = 0.0, energy = 0.0;

            for (size_t i = 3000; i + 3000 < reference.size() && i + (size_t) lag + 3000 < signal.size(); ++i)
            {
                const double d = signal[i + (size_t) lag] - reference[i];
                error += d * d;
                energy += (double) reference[i] * reference[i];
            }

            return error / energy;
        }

        static std::unique_ptr<TemporaryFolder> samples;
        TemporaryFolder out;
        FileConverter converter;
    };

    std::unique_ptr<TemporaryFolder> EncodingFixture::samples;

    /** Goertzel's magnitude of one frequency over a stretch of a channel. */
    double toneLevel (const std::vector<juce::int16>& channel, double frequency, double sampleRate)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        double s1 = 0.0, s2 = 0.0;

        for (size_t i = channel.size() / 4; i < channel.size() * 3 / 4; ++i)
        {
            const auto s0 = channel[i] + 2.0 * std::cos (w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        return std::sqrt (s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2);
    }

    void putBytes (juce::uint64 value, juce::uint8* at, int numBytes, bool bigEndian)
    {
        for (int i = 0; i < numBytes; ++i)
            at[bigEndian ? numBytes - 1 - i : i] = (juce::uint8) (value >> (8 * i));
    }

    /** The positions of the Ogg pages in a stream. */
    std::vector<std::pair<size_t, size_t>> oggPages (const juce::MemoryBlock& bytes)
    {
        std::vector<std::pair<size_t, size_t>> pages;
        const auto* p = static_cast<const juce::uint8*> (bytes.getData());
        size_t at = 0;

        while (at + 27 <= bytes.getSize() && memcmp (p + at, "OggS", 4) == 0)
        {
            const size_t numSegments = p[at + 26];
            size_t size = 27 + numSegments;

            for (size_t s = 0; s < numSegments && at + 27 + s < bytes.getSize(); ++s)
                size += p[at + 27 + s];

            pages.push_back ({ at, size });
            at += size;
        }

        return pages;
    }
}

TEST_F (EncodingFixture, EveryEncodingConvertsToItsReferenceDecode)
{
    struct Encoding
    {
        const char* file;
        const char* command;
        const char* source;     // the lossless audio it was made of
        bool lossless;          // else the reference is ffmpeg's own decode
        int channels;
        double rate;
        int frames;             // what the file holds, at its rate
        int lag;                // against the source, in output frames
        double codecError;      // relative error energy that the codec allows
    };

    const Encoding encodings[] = {
        { "f64.wav",    "ff -i ref.wav -c:a pcm_f64le f64.wav",                 "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "ima.wav",    "sox ref.wav -e ima-adpcm ima.wav",                      "ref.wav",   false, 2, 44100, 66150, 0, 0.01 },
        { "ms.wav",     "sox ref.wav -e ms-adpcm ms.wav",                        "ref.wav",   false, 2, 44100, 66150, 0, 0.01 },
        { "gsm.wav",    "sox ref8k.wav -e gsm-full-rate gsm.wav",                "ref8k.wav", false, 1, 8000,  12000, 0, 0.3 },
        { "alaw.wav",   "sox ref.wav -e a-law alaw.wav",                         "ref.wav",   false, 2, 44100, 66150, 0, 0.001 },
        { "ulaw.wav",   "sox ref.wav -e u-law ulaw.wav",                         "ref.wav",   false, 2, 44100, 66150, 0, 0.001 },
        { "alaw.aifc",  "ff -i ref.wav -c:a pcm_alaw -f aiff alaw.aifc",         "ref.wav",   false, 2, 44100, 66150, 0, 0.001 },
        { "ulaw.aifc",  "ff -i ref.wav -c:a pcm_mulaw -f aiff ulaw.aifc",        "ref.wav",   false, 2, 44100, 66150, 0, 0.001 },
        { "rifx.wav",   "sox ref.wav -B rifx.wav",                               "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        // WAV has no gapless information: the encoder's delay and padding stay, as ffmpeg decodes them.
        { "mp3.wav",    "ff -i ref.wav -c:a libmp3lame -b:a 192k mp3.wav",       "ref.wav",   false, 2, 44100, 67968, 1105, 0.01 },
        { "flac.oga",   "ff -i ref.wav -c:a flac flac.oga",                      "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "raw.flac",   "ff -i ref.wav -f flac -write_header 0 raw.flac",        "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "opus.opus",  "ff -i ref.wav -c:a libopus -b:a 128k opus.opus",        "ref.wav",   false, 2, 48000, 72000, 0, 0.05 },
        { "aac.m4a",    "ff -i ref.wav -c:a aac -b:a 192k aac.m4a",              "ref.wav",   false, 2, 44100, 66150, 0, 0.01 },
        { "alac.m4a",   "ff -i ref.wav -c:a alac alac.m4a",                      "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "pcm.caf",    "ff -i ref.wav -c:a pcm_s16be pcm.caf",                  "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "alac.caf",   "ff -i ref.wav -c:a alac alac.caf",                      "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
        { "pcm.w64",    "sox ref.wav pcm.w64",                                   "ref.wav",   true,  2, 44100, 66150, 0, 0.0 },
    };

    for (auto& e : encodings)
    {
        SCOPED_TRACE (e.file);
        ASSERT_TRUE (run (e.command));

        // At the file's own rate: the channels, the exact length, and the
        // samples of the reference decode.
        const auto reader = openReader (sample (e.file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned int) e.channels);
        EXPECT_EQ (reader->sampleRate, e.rate);
        EXPECT_EQ (reader->lengthInSamples, e.frames);

        const auto decoded = decode (sample (e.file));
        const auto reference = e.lossless ? readFloats (sample (e.source)) : decodeWithFFmpeg (sample (e.file), e.channels);
        ASSERT_GE (reference.getNumSamples(), decoded.getNumSamples());
        ASSERT_EQ (reference.getNumChannels(), decoded.getNumChannels());
        EXPECT_LT (largestDifference (decoded, reference), 1.0e-6f);

        // Converted: the source's sound, at the source's place, within what the codec loses.
        const auto converted = readSamples (convert (sample (e.file)), e.channels, 44);
        const auto expected = readSamples (convert (sample (e.source)), e.channels, 44);
        EXPECT_EQ ((juce::int64) converted[0].size(), (juce::int64) ((float) e.frames * (44100.0f / (float) e.rate)));

        for (int c = 0; c < e.channels; ++c)
        {
            SCOPED_TRACE (c);
            const auto lag = bestLag (converted[(size_t) c], expected[(size_t) c], 1200);
            EXPECT_EQ (lag, e.lag);

            if (e.lossless)
                EXPECT_EQ (converted[(size_t) c], expected[(size_t) c]);
            else
                EXPECT_LT (relativeError (converted[(size_t) c], expected[(size_t) c], lag), e.codecError);
        }

        // Cut short, each converts to what its whole packets decode to, or is
        // refused (an MP4 or CAF file whose index comes last).
        juce::MemoryBlock whole;
        sample (e.file).loadFileAsData (whole);
        const auto cut = sample (juce::String ("cut-") + e.file);
        cut.replaceWithData (whole.getData(), whole.getSize() * 85 / 100);

        if (const auto cutReader = openReader (cut))
        {
            const auto cutDecoded = decode (cut);
            const auto cutReference = e.lossless ? readFloats (sample (e.source)) : decodeWithFFmpeg (cut, e.channels);
            EXPECT_LT (cutReader->lengthInSamples, e.frames);
            ASSERT_GE (cutReference.getNumSamples(), cutDecoded.getNumSamples());
            EXPECT_LT (largestDifference (cutDecoded, cutReference), 1.0e-6f);
        }
    }
}

TEST_F (EncodingFixture, SurroundChannelsComeOutInWavOrder)
{
    // A tone of its own in each channel of a 5.1 WAV (FL FR FC LFE BL BR);
    // the LFE's is low, where the codecs keep an LFE channel.
    const double tones[] = { 400, 600, 800, 70, 1000, 1200 };
    ASSERT_TRUE (run ("sox -n -r 48000 -b 16 -c 6 six.wav synth 1 sine 400 sine 600 sine 800 sine 70 sine 1000 sine 1200 gain -9"));

    // Files in L C R Ls Rs LFE order, whose layout chunk says so: ffmpeg's
    // own AIFF and CAF files (in WAV order, chunk "MPEG 5.1 A") with their
    // channels moved and their chunk changed to "MPEG 5.1 C".
    const auto makeFilmOrder = [&] (const char* from, const char* to, const char* layoutId, const char* dataId, size_t dataOffset)
    {
        juce::MemoryBlock bytes;
        sample (from).loadFileAsData (bytes);
        auto* p = static_cast<juce::uint8*> (bytes.getData());
        const auto find = [&] (const char* id) { return (size_t) (std::search (p, p + 256, id, id + 4) - p); };
        const auto layout = find (layoutId), data = find (dataId);
        ASSERT_TRUE (layout < 256 && data < 256);

        // After the id, a CAF chunk's size has 8 bytes, an AIFF chunk's 4.
        const auto tag = p + layout + (juce::String (layoutId) == "chan" ? 12 : 8);
        ASSERT_EQ (juce::ByteOrder::bigEndianInt (tag), (121u << 16) | 6u);
        tag[1] = 123;

        const int wavChannelOfFileChannel[] = { 0, 2, 1, 4, 5, 3 };

        for (auto frame = p + data + dataOffset; frame + 12 <= p + bytes.getSize(); frame += 12)
        {
            juce::uint8 wavOrder[12];
            memcpy (wavOrder, frame, 12);

            for (int k = 0; k < 6; ++k)
                memcpy (frame + 2 * k, wavOrder + 2 * wavChannelOfFileChannel[k], 2);
        }

        sample (to).replaceWithData (bytes.getData(), bytes.getSize());
    };

    ASSERT_TRUE (run ("ff -i six.wav -c:a libvorbis six.ogg && ff -i six.wav -c:a libopus six.opus && sox six.wav six.flac"
                      " && ff -i six.wav -c:a aac six.m4a && ff -i six.wav -f aiff six.aiff && ff -i six.wav six.caf"));
    makeFilmOrder ("six.aiff", "film.aiff", "CHAN", "SSND", 16);
    makeFilmOrder ("six.caf", "film.caf", "chan", "data", 16);

    for (auto* name : { "six.ogg", "six.opus", "six.flac", "six.m4a", "six.aiff", "film.aiff", "six.caf", "film.caf" })
    {
        SCOPED_TRACE (name);
        const auto converted = readSamples (convert (sample (name)), 6, 68);
        ASSERT_EQ (converted[0].size(), 44100u);

        for (int c = 0; c < 6; ++c)
        {
            const auto own = toneLevel (converted[(size_t) c], tones[c], 44100.0);

            for (int other = 0; other < 6; ++other)
                if (other != c)
                    EXPECT_GT (own, 10.0 * toneLevel (converted[(size_t) c], tones[other], 44100.0)) << "channel " << c << ", tone of " << other;
        }
    }
}

TEST_F (EncodingFixture, OggVorbisWithALostPageGoesOnWithoutReplayingAudio)
{
    // Pages of a tenth of a second, so that one of many can go.
    ASSERT_TRUE (run ("ff -i ref.wav -c:a libvorbis -q:a 5 -page_duration 100000 paged.ogg"));
    juce::MemoryBlock whole;
    sample ("paged.ogg").loadFileAsData (whole);
    const auto pages = oggPages (whole);
    ASSERT_GT (pages.size(), 10u);

    const auto lost = pages[pages.size() / 2];
    juce::MemoryBlock damaged (whole.getData(), lost.first);
    damaged.append (static_cast<const char*> (whole.getData()) + lost.first + lost.second,
                    whole.getSize() - lost.first - lost.second);
    sample ("holed.ogg").replaceWithData (damaged.getData(), damaged.getSize());

    const auto original = readSamples (convert (sample ("paged.ogg")), 2, 44);
    const auto holed = readSamples (convert (sample ("holed.ogg")), 2, 44);
    ASSERT_EQ (original[0].size(), 66150u);

    // The audio before the hole, then the audio after it: shorter by what
    // the lost page held, and nothing in between but where the blocks
    // around the hole overlap.
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& a = original[c];
        const auto& b = holed[c];
        ASSERT_LT (b.size(), a.size());

        size_t head = 0, tail = 0;

        while (head < b.size() && b[head] == a[head])
            ++head;

        while (tail < b.size() && b[b.size() - 1 - tail] == a[a.size() - 1 - tail])
            ++tail;

        EXPECT_LT (head, b.size() - 1000);
        EXPECT_GE (head + tail + 2048, b.size());
        EXPECT_GE (a.size() - b.size(), 2000u);   // a tenth of a second, give or take a block
        EXPECT_LE (a.size() - b.size(), 6500u);
    }
}

TEST_F (EncodingFixture, AStatedLengthThatDisagreesWithTheAudioConvertsAsWhatDecodes)
{
    ASSERT_TRUE (run ("ff -i ref.wav -c:a libmp3lame -b:a 160k tagged.mp3 && ff -i ref.wav -c:a libvorbis stated.ogg"
                      " && sox ref.wav -e ima-adpcm fact.wav && sox ref.wav stated.flac"));

    /** A copy of a file with a 32-bit count in it moved by delta: big-endian
        after an id, or little-endian (with the id's chunk size between). */
    const auto withCount = [&] (const char* name, const char* id, size_t offset, bool bigEndian, int delta)
    {
        auto bytes = readBytes (sample (name));
        auto* p = static_cast<juce::uint8*> (bytes.getData());
        auto* at = std::search (p, p + juce::jmin ((size_t) 4096, bytes.getSize()), id, id + 4);
        EXPECT_LT (at, p + 4096) << id;
        at += offset;
        const auto count = (int) (bigEndian ? juce::ByteOrder::bigEndianInt (at) : juce::ByteOrder::littleEndianInt (at)) + delta;
        putBytes ((juce::uint32) count, at, 4, bigEndian);
        const auto copy = sample (juce::String (delta > 0 ? "more-" : "less-") + name);
        copy.replaceWithData (bytes.getData(), bytes.getSize());
        return copy;
    };

    /** An Ogg stream whose last page states a granule position moved by delta (its checksum made again). */
    const auto withLastGranule = [&] (const char* name, int delta)
    {
        auto bytes = readBytes (sample (name));
        const auto last = oggPages (bytes).back();
        auto* page = static_cast<juce::uint8*> (bytes.getData()) + last.first;
        putBytes ((juce::uint64) ((juce::int64) juce::ByteOrder::littleEndianInt64 (page + 6) + delta), page + 6, 8, false);
        memset (page + 22, 0, 4);
        juce::uint32 crc = 0;

        for (size_t i = 0; i < last.second; ++i)
        {
            crc ^= (juce::uint32) page[i] << 24;

            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        putBytes (crc, page + 22, 4, false);
        const auto copy = sample (juce::String (delta > 0 ? "more-" : "less-") + name);
        copy.replaceWithData (bytes.getData(), bytes.getSize());
        return copy;
    };

    const juce::File files[] = {
        // An MP3's frame count in its "Info" tag, after the tag's flags.
        withCount ("tagged.mp3", "Info", 8, true, 12),
        withCount ("tagged.mp3", "Info", 8, true, -12),
        // The frames of a WAV's "fact" chunk.
        withCount ("fact.wav", "fact", 8, false, 5000),
        withCount ("fact.wav", "fact", 8, false, -5000),
        // The low 32 bits of a FLAC file's STREAMINFO total.
        withCount ("stated.flac", "fLaC", 22, true, 5000),
        withCount ("stated.flac", "fLaC", 22, true, -5000),
        withLastGranule ("stated.ogg", 3000),
        withLastGranule ("stated.ogg", -3000),
    };

    for (auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto converted = readBytes (convert (file));
        ASSERT_GT (converted.getSize(), 44u);
        EXPECT_EQ (converted, convertCountedDecode (file));
    }

    // A second of audio whose few bytes state four hours: the conversion goes
    // back to what decodes as soon as the audio ends, in either quality,
    // instead of writing hours of silence first (one progress step a block).
    struct Steps : public FileConverter::ProgressListener
    {
        void progressChanged (const double&) override  { ++count; }
        int count = 0;
    };

    const auto hours = withCount ("fact.wav", "fact", 8, false, 635'000'000);

    for (auto quality : { FileConverter::Quality::device, FileConverter::Quality::high })
    {
        Steps steps;
        converter.setQuality (quality);
        converter.addListener (&steps);
        const auto converted = readBytes (convert (hours));
        converter.removeListener (&steps);
        converter.setQuality (FileConverter::Quality::device);
        EXPECT_LT (steps.count, 1000);
        ASSERT_GT (converted.getSize(), 44u);

        if (quality == FileConverter::Quality::device)
            EXPECT_EQ (converted, convertCountedDecode (hours));
    }
}

TEST_F (EncodingFixture, AHealthyFileIsDecodedOnceOnTheLengthItStates)
{
    ASSERT_TRUE (run ("ff -i ref.wav -c:a libmp3lame -b:a 160k once.mp3 && ff -i ref.wav -c:a libvorbis once.ogg"
                      " && ff -i ref.wav -c:a aac once.m4a && ff -i ref.wav -c:a libopus once.opus"));

    for (auto* name : { "once.mp3", "once.ogg", "once.m4a" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (decodesToRead (sample (name), InputFormats::Length::stated), std::make_pair (1, false));
        EXPECT_EQ (decodesToRead (sample (name), InputFormats::Length::counted), std::make_pair (2, false));
        EXPECT_EQ (readBytes (convert (sample (name))), convertCountedDecode (sample (name)));
    }

    // FLAC decodes as it is read, with no counting pass, and checks its length.
    ASSERT_TRUE (run ("sox ref.wav -b 24 once.flac"));
    juce::AudioFormatManager manager;
    InputFormats::registerFormats (manager, InputFormats::Length::stated);
    std::unique_ptr<juce::AudioFormatReader> flac (manager.createReaderFor (sample ("once.flac")));
    ASSERT_NE (dynamic_cast<LengthCheckedReader*> (flac.get()), nullptr);
    EXPECT_EQ (flac->lengthInSamples, 66150);
    EXPECT_FALSE (LengthCheckedReader::lengthWasWrong (*flac));
    EXPECT_EQ (readBytes (convert (sample ("once.flac"))), convertCountedDecode (sample ("once.flac")));

    // An Opus stream states no exact length: it is counted either way.
    EXPECT_EQ (decodesToRead (sample ("once.opus"), InputFormats::Length::stated), std::make_pair (2, false));
}

TEST_F (EncodingFixture, AFlacFileReadOnItsStatedLengthGivesTheSameSamplesAtAnyPosition)
{
    // Frames that a read takes whole are decoded straight into it: reads that
    // go on, step back into the last one, or jump anywhere all give the
    // samples of one whole read by the counting reader.
    ASSERT_TRUE (run ("sox ref.wav -b 24 anywhere.flac"));
    juce::AudioFormatManager manager;
    InputFormats::registerFormats (manager, InputFormats::Length::stated);
    std::unique_ptr<juce::AudioFormatReader> flac (manager.createReaderFor (sample ("anywhere.flac")));
    ASSERT_NE (dynamic_cast<LengthCheckedReader*> (flac.get()), nullptr);

    const auto whole = decode (sample ("anywhere.flac"));
    const auto length = whole.getNumSamples();
    ASSERT_EQ (flac->lengthInSamples, length);

    juce::AudioBuffer<float> part (2, 20000);

    const auto expectRead = [&] (int start, int count)
    {
        part.clear();
        flac->read (&part, 0, count, start, true, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (part.getSample (c, i), whole.getSample (c, start + i)) << start << "+" << i;
    };

    // Two whole frames (STREAMINFO's fixed block size), then back into the second.
    const auto bytes = readBytes (sample ("anywhere.flac"));
    const auto frame = (int) juce::ByteOrder::bigEndianShort (static_cast<const char*> (bytes.getData()) + 8);
    ASSERT_GT (frame, 100);
    expectRead (0, 2 * frame);
    expectRead (2 * frame - 10, 20);

    juce::Random random (7);
    int start = 0;

    for (int k = 0; k < 60; ++k)
    {
        if (k % 3 == 1)
            start = juce::jmax (0, start - 1 - random.nextInt (6000));
        else if (k % 3 == 2 || start >= length - 1)
            start = random.nextInt (length - 1);

        const auto count = juce::jmin (1 + random.nextInt (20000), length - start);
        SCOPED_TRACE (k);
        expectRead (start, count);
        start += count;
    }

    EXPECT_FALSE (LengthCheckedReader::lengthWasWrong (*flac));
}

TEST_F (EncodingFixture, WhatNothingDecodesIsRefusedWithoutAnOutput)
{
    ASSERT_TRUE (run ("ff -i ref.wav -c:a libopus headers.opus && ff -i ref.wav -c:a aac index.m4a"
                      " && ff -i ref.wav nodata.caf"));

    const auto prefix = [&] (const char* name, size_t numBytes)
    {
        juce::MemoryBlock bytes;
        sample (name).loadFileAsData (bytes);
        return juce::MemoryBlock (bytes.getData(), juce::jmin (numBytes, bytes.getSize()));
    };

    juce::MemoryBlock noise (20000);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());

    // Headers of a codec that no library knows, over 20000 bytes.
    juce::MemoryOutputStream unknownWav;
    unknownWav.write ("RIFF", 4);
    unknownWav.writeInt (36 + 20000);
    unknownWav.write ("WAVEfmt ", 8);
    unknownWav.writeInt (16);
    unknownWav.writeShort (0x4242);
    unknownWav.writeShort (2);
    unknownWav.writeInt (44100);
    unknownWav.writeInt (176400);
    unknownWav.writeShort (4);
    unknownWav.writeShort (16);
    unknownWav.write ("data", 4);
    unknownWav.writeInt (20000);
    unknownWav << noise;

    juce::MemoryOutputStream unknownAifc;
    unknownAifc.write ("FORM", 4);
    unknownAifc.writeIntBigEndian (4 + 32 + 16 + 20000);
    unknownAifc.write ("AIFCCOMM", 8);
    unknownAifc.writeIntBigEndian (24);
    unknownAifc.writeShortBigEndian (2);
    unknownAifc.writeIntBigEndian (5000);
    unknownAifc.writeShortBigEndian (16);
    unknownAifc.write ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    unknownAifc.write ("xxxx\0\0SSND", 10);
    unknownAifc.writeIntBigEndian (8 + 20000);
    unknownAifc.writeInt64 (0);
    unknownAifc << noise;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "unknown-codec.wav",   unknownWav.getMemoryBlock() },
        { "unknown-codec.aifc",  unknownAifc.getMemoryBlock() },
        { "only-headers.opus",   prefix ("headers.opus", 200) },
        { "index-missing.m4a",   prefix ("index.m4a", 20000) },
        { "no-data-chunk.caf",   prefix ("nodata.caf", 0x60) },
        { "noise.flac",          noise },
        { "noise.oga",           noise },
        { "noise.w64",           noise },
    };

    for (auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto input = sample (name);
        input.replaceWithData (bytes.getData(), bytes.getSize());
        const auto output = out.getFile().getChildFile ("OUT.wav");

        EXPECT_THROW (converter.convertFile (input, output), InputFileInvalid);
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (EncodingFixture, EveryLinkOfAChainedOggFileConvertsInOrder)
{
    // Two streams one after the other, 0.5 s of 440 Hz then 0.7 s of 880 Hz.
    // Each Vorbis link's audio fits in one page: the case where a seeking
    // reader started at the second link and lost the first.
    ASSERT_TRUE (run ("sox -n -r 44100 -c 2 link1.ogg synth 0.5 sine 440 gain -3"
                      " && sox -n -r 44100 -c 2 link2.ogg synth 0.7 sine 880 gain -3"
                      " && cat link1.ogg link2.ogg > chained.ogg"
                      " && ff -f lavfi -i sine=f=440:d=0.5 -ac 2 -c:a libopus link1.opus"
                      " && ff -f lavfi -i sine=f=880:d=0.7 -ac 2 -c:a libopus link2.opus"
                      " && cat link1.opus link2.opus > chained.opus"
                      " && sox -n -r 44100 -c 1 mono.ogg synth 0.3 sine 300"
                      " && cat link1.ogg mono.ogg > changing.ogg"));

    // The frequency of channel 0 over a stretch, from its sign changes.
    const auto frequency = [] (const std::vector<juce::int16>& s, int start, int end)
    {
        int changes = 0;

        for (int i = start + 1; i < end; ++i)
            changes += (s[(size_t) i - 1] < 0) != (s[(size_t) i] < 0);

        return changes / 2.0 * 44100.0 / (end - start);
    };

    for (auto* name : { "chained.ogg", "chained.opus" })
    {
        SCOPED_TRACE (name);
        const auto output = convert (sample (name));
        const auto samples = readSamples (output, 2, 44);

        // Both links, in order, as long as the two together.
        ASSERT_EQ ((int) samples[0].size(), 22050 + 30870);
        EXPECT_NEAR (frequency (samples[0], 2000, 20000), 440.0, 10.0);
        EXPECT_NEAR (frequency (samples[0], 25000, 52000), 880.0, 10.0);
    }

    // A link of another layout is refused with the change named, never dropped.
    const auto refused = out.getFile().getChildFile ("changing.wav");

    try
    {
        converter.convertFile (sample ("changing.ogg"), refused);
        ADD_FAILURE() << "converted";
    }
    catch (const InputFileInvalid& e)
    {
        EXPECT_EQ (e.getReason(), "its chained streams change from 2 channels at 44100 Hz to 1 channel at 44100 Hz");
    }

    EXPECT_FALSE (refused.exists());
}
