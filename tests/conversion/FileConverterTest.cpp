/*
 * Exercises FileConverter end to end: each test writes an input file into a fresh temporary
 * folder, converts it to OUT.wav, and compares the output with a header built field by field here
 * and with the expected 16-bit samples. The fixture registers a RecordingListener that keeps every
 * progress value in order. Hooks on that listener let tests cut an input, raise the abort flag or
 * record call order in the middle of a conversion. The error tests check which exception each
 * failure raises, and that an existing output keeps its old bytes with no stray file left beside
 * it. A final test covers OutputFile's removal of stale temporary files.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "TestAudio.h"
#include "app/MessageType.h"
#include "conversion/FileConverter.h"
#include "conversion/output/OutputFile.h"
#include "conversion/output/WavFileHeader.h"
#include "support/TemporaryFolder.h"

using namespace TestAudio;

// The allocation test asks for far more memory than exists: under
// AddressSanitizer that must fail as it does without it, by returning null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace
{
    // Progress listener that stores every value in order and then runs an optional hook, so a test
    // can act from inside a conversion at a known point.
    struct RecordingListener : public FileConverter::ProgressListener
    {
        void progressChanged (const double& p) override
        {
            // The value is stored before the hook runs, so the report that triggered an abort or a
            // truncation is still in values afterwards.
            values.push_back (p);

            // The hook is empty by default, so plain tests only record.
            if (onProgress)
                onProgress (p);
        }

        std::vector<double> values;
        std::function<void (double)> onProgress;
    };

    // Each test gets its own folder, converter and listener. The constructor registers the
    // listener, so every conversion in the test reports to it.
    struct ConverterFixture : public ::testing::Test
    {
        ConverterFixture() { converter.addListener (&listener); }

        // Writes a generated file into the test folder and returns it. Bits defaults to 32 and
        // samples to the ramp generator. Reusing a name overwrites the earlier input.
        juce::File input (const juce::String& name, int channels, int frames, double rate, int bits = 32,
                          const Generator& g = ramp)
        {
            return writeFile (folder.getFile().getChildFile (name), channels, frames, rate, bits, g);
        }

        // Only builds the path and creates nothing, so tests can check whether the converter made
        // the file.
        juce::File out (const juce::String& name = "OUT.wav") const { return folder.getFile().getChildFile (name); }

        TemporaryFolder folder;
        FileConverter converter;
        RecordingListener listener;
    };

    /** The header as the player's format lays it out, field by field. */
    juce::MemoryBlock expectedHeader (int channels, juce::uint32 dataSize)
    {
        juce::MemoryOutputStream h;
        // More than two channels selects the extensible layout, which adds 24 bytes. The RIFF size
        // offset goes from 36 to 60 and the fmt chunk size from 16 to 40.
        const auto extensible = channels > 2;
        h.write ("RIFF", 4);
        // The RIFF size counts everything after its own eight bytes: 4 for WAVE, 24 for the fmt
        // chunk and 8 for the data chunk's header. For 300 stereo frames, 1200 data bytes give
        // 1236.
        h.writeInt ((int) (dataSize + (extensible ? 60u : 36u)));
        h.write ("WAVEfmt ", 8);
        h.writeInt (extensible ? 40 : 16);
        h.writeShort ((short) (extensible ? 0xfffe : 1));
        h.writeShort ((short) channels);
        // The output is always 44100 Hz and 16-bit. The byte rate is therefore 44100 × 2 ×
        // channels and the block align 2 × channels: for stereo, 176400 and 4.
        h.writeInt (44100);
        h.writeInt (44100 * 2 * channels);
        h.writeShort ((short) (2 * channels));
        h.writeShort (16);

        if (extensible)
        {
            // Channel counts absent from the map, such as 9 and 12 in the first test, expect a
            // mask of 0.
            const std::map<int, int> masks { { 3, 7 }, { 4, 51 }, { 5, 55 }, { 6, 63 }, { 7, 1591 }, { 8, 1599 } };
            const juce::uint8 guid[] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
            // 22 counts the extension's own bytes: two for the valid-bit count, four for the mask
            // and sixteen for the GUID.
            h.writeShort (22);
            h.writeShort (16);
            h.writeInt (masks.count (channels) != 0 ? masks.at (channels) : 0);
            h.write (guid, sizeof (guid));
        }

        h.write ("data", 4);
        h.writeInt ((int) dataSize);
        return h.getMemoryBlock();
    }

    // Keeps only the first n bytes, or all of them if there are fewer, so a short output fails the
    // comparison instead of being read past its end.
    juce::MemoryBlock prefix (const juce::MemoryBlock& bytes, size_t n)
    {
        return juce::MemoryBlock (bytes.getData(), juce::jmin (n, bytes.getSize()));
    }
}

// Counts 1 and 2 take the 44-byte header, 3 to 8 take masks from the table, and 9 and 12 check the
// mask-0 fallback. The same output path is reused on each pass, so the converter must replace the
// previous file.
TEST_F (ConverterFixture, HeaderOfEveryChannelCountIsThePlayersLayout)
{
    for (int channels : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 12 })
    {
        SCOPED_TRACE (channels);
        const int frames = 300;
        converter.convertFile (input ("in.wav", channels, frames, 44100.0), out());

        const auto bytes = readBytes (out());
        const auto header = expectedHeader (channels, (juce::uint32) (frames * 2 * channels));
        // The size check catches trailing bytes that the prefix comparison alone would miss. 300
        // frames at two bytes per channel give 600 × channels data bytes.
        EXPECT_EQ (bytes.getSize(), header.getSize() + (size_t) (frames * 2 * channels));
        EXPECT_EQ (prefix (bytes, header.getSize()), header);
    }
}

TEST_F (ConverterFixture, LengthsOfTheRateCases)
{
    struct Case { const char* name; double rate; int channels, frames, bits; juce::int64 expectedFrames; };
    // Expected lengths follow 44100 / rate. 480000 frames at 48 kHz become 441000, 1000 at 22050
    // become 2000, and 8000 at 8 kHz become 44100. 16777217 is 2^24 + 1, which a float cannot
    // hold, so it comes out as 16777216.
    const Case cases[] = {
        { "stereo44100.wav", 44100.0, 2, 441000, 16, 441000 },
        { "rate48000.wav",   48000.0, 1, 480000, 24, 441000 },
        { "rate22050.wav",   22050.0, 1, 1000,   16, 2000 },
        { "half.aiff",       44100.5, 2, 5000,   16, 5000 },
        { "empty.wav",       44100.0, 2, 0,      16, 0 },
        { "rate96000.aif",   96000.0, 1, 96000,  24, 44100 },
        { "rate8000.wav",    8000.0,  1, 8000,   8,  44100 },
        // The length is rounded to single precision even at equal rates.
        { "rounding.wav",    44100.0, 1, 16777217, 8, 16777216 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        converter.convertFile (input (c.name, c.channels, c.frames, c.rate, c.bits), out());

        const auto bytes = readBytes (out());
        const auto dataSize = (juce::uint32) (c.expectedFrames * 2 * c.channels);
        // No case has more than two channels, so the header is always the 44-byte one.
        EXPECT_EQ (bytes.getSize(), 44 + (size_t) dataSize);
        EXPECT_EQ (prefix (bytes, 44), expectedHeader (c.channels, dataSize));
    }
}

TEST_F (ConverterFixture, RF64HeaderOnceTheDataReaches4GiB)
{
    // Too large to write in a test; the header that would go over it is checked.
    const juce::uint64 dataSize = ((juce::uint64) 1 << 32) + 4;
    // 104 bytes = 12 for RF64/size/WAVE + 36 for ds64 + 48 for fmt + 8 for the data chunk header.
    const auto header = WavFileHeader::create (2, 44100, 16, dataSize);
    ASSERT_EQ (header.getSize(), 104u);
    const auto* h = static_cast<const char*> (header.getData());

    EXPECT_EQ (juce::MemoryBlock (h, 4), juce::MemoryBlock ("RF64", 4));
    // The 32-bit size fields hold 0xffffffff, which sends readers to the 64-bit values in ds64.
    EXPECT_EQ (readUInt32 (header, 4), 0xffffffffu);
    EXPECT_EQ (juce::MemoryBlock (h + 8, 12), juce::MemoryBlock ("WAVEds64\x1c\0\0\0", 12));
    // The 64-bit RIFF size is the data plus 96: the 104-byte header minus its first eight bytes.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (h + 20), (juce::uint64) (96 + dataSize));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (h + 28), dataSize);
    // The sample count and the table length that follow are both expected to be zero.
    EXPECT_EQ (juce::MemoryBlock (h + 36, 12), juce::MemoryBlock (12, true));

    // The 40-byte "fmt " chunk whatever the channel count: here two, mask 0.
    const juce::uint8 guid[] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    EXPECT_EQ (juce::MemoryBlock (h + 48, 4), juce::MemoryBlock ("fmt ", 4));
    EXPECT_EQ (readUInt32 (header, 52), 40u);
    EXPECT_EQ (readUInt16 (header, 56), 0xfffeu);
    EXPECT_EQ (readUInt16 (header, 58), 2u);
    EXPECT_EQ (readUInt32 (header, 60), 44100u);
    EXPECT_EQ (readUInt32 (header, 64), 176400u);
    EXPECT_EQ (readUInt16 (header, 68), 4u);
    EXPECT_EQ (readUInt16 (header, 70), 16u);
    EXPECT_EQ (readUInt16 (header, 72), 22u);
    EXPECT_EQ (readUInt16 (header, 74), 16u);
    EXPECT_EQ (readUInt32 (header, 76), 0u);
    EXPECT_EQ (juce::MemoryBlock (h + 80, 16), juce::MemoryBlock (guid, 16));
    EXPECT_EQ (juce::MemoryBlock (h + 96, 4), juce::MemoryBlock ("data", 4));
    EXPECT_EQ (readUInt32 (header, 100), 0xffffffffu);
}

TEST_F (ConverterFixture, TooLongConvertedSamplesAreRejectedBeforeAnything)
{
    const juce::MemoryBlock old ("old", 3);
    // The existing output must be byte-identical after each throw, so rejection has to come before
    // the output is touched.
    folder.createFile ("OUT.wav", old);

    // At 1 Hz every input frame becomes 44100: beyond 2^32 frames, beyond one
    // buffer's signed 32-bit frame count, and beyond the memory there is.
    struct Case { int channels, frames; };

    // 100000 × 44100 ≈ 4.41e9 exceeds 2^32. 49000 × 44100 ≈ 2.16e9 exceeds 2^31 − 1. 48000 × 44100
    // ≈ 2.12e9 fits in 32 bits, but times 100 channels it exceeds the memory.
    for (auto c : { Case { 1, 100000 }, Case { 1, 49000 }, Case { 100, 48000 } })
    {
        SCOPED_TRACE (c.frames);
        EXPECT_THROW (converter.convertFile (input ("slow.wav", c.channels, c.frames, 1.0, 8), out()), NewSampleTooLarge);
        EXPECT_EQ (readBytes (out()), old);
    }
}

TEST_F (ConverterFixture, RateBelowOneHertzIsInvalid)
{
    // The framework's AIFF reader truncates rates: 0.5 Hz reads as 0.
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    // Form size: 4 for AIFF, 26 for the COMM chunk with its header, and 20 for SSND.
    aiff.writeIntBigEndian (4 + 26 + 16 + 4);
    aiff.write ("AIFFCOMM", 8);
    aiff.writeIntBigEndian (18);
    // COMM declares one channel, two frames and 16 bits, then the 10-byte rate.
    aiff.writeShortBigEndian (1);
    aiff.writeIntBigEndian (2);
    aiff.writeShortBigEndian (16);
    const juce::uint8 halfHertz[] = { 0x3f, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0 };
    aiff.write (halfHertz, 10);
    aiff.write ("SSND", 4);
    aiff.writeIntBigEndian (12);
    // Eight bytes of offset and block size, then four bytes holding the two 16-bit mono frames.
    aiff.writeRepeatedByte (0, 12);

    EXPECT_THROW (converter.convertFile (folder.createFile ("slow.aiff", aiff.getMemoryBlock()), out()), InputFileInvalid);
    // Rejecting the input must create no output file at all.
    EXPECT_FALSE (out().exists());
}

TEST_F (ConverterFixture, EqualRatesPassEverySampleThrough)
{
    // 44100.5 Hz counts as 44100 Hz: an AIFF at that rate is not resampled either.
    for (auto* name : { "pass.wav", "pass.aiff" })
    {
        SCOPED_TRACE (name);
        const auto isAiff = juce::String (name).endsWith ("aiff");
        auto in = folder.getFile().getChildFile (name);
        // The AIFF is written at 24 bits and the WAV at 32-bit float, so both reader paths are
        // covered.
        writeFile (in, makeBuffer (3, 40000), isAiff ? 44100.5 : 44100.0, isAiff ? 24 : 32);

        // What the framework's reader makes of the input is what must pass through.
        const auto source = readFloats (in);
        ASSERT_EQ (source.getNumSamples(), 40000);
        converter.convertFile (in, out());

        // Samples start at 68 because three channels use the extensible header: 12 + 48 + 8.
        const auto samples = readSamples (out(), 3, 68);
        ASSERT_EQ (samples[0].size(), 40000u);

        // ASSERT stops at the first mismatch instead of reporting up to 120000 failures.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 40000; ++i)
                ASSERT_EQ (samples[(size_t) c][(size_t) i], expected16Bit (source.getSample (c, i))) << c << ":" << i;
    }
}

TEST_F (ConverterFixture, SampleValuesAreClippedAndRoundedAsTheWriterDoes)
{
    const float values[] = { 1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.0f, 1.0f / 65536.0f, 0.99999f, -0.99999f };
    const auto n = (int) std::size (values);
    // The generator ignores the channel and returns the i-th listed value.
    converter.convertFile (input ("v.wav", 1, n, 44100.0, 32, [&] (int, int i) { return values[i]; }), out());

    const auto samples = readSamples (out(), 1, 44)[0];
    ASSERT_EQ (samples.size(), (size_t) n);
    // Clipping is asymmetric: 1.0 and above give 32767, while -1.0 and below give -32768.
    EXPECT_EQ (samples[0], 32767);
    EXPECT_EQ (samples[1], -32768);
    EXPECT_EQ (samples[2], 32767);
    EXPECT_EQ (samples[3], -32768);

    // The remaining values, including 1/65536 (half of one 16-bit step), must round as
    // expected16Bit does.
    for (int i = 4; i < n; ++i)
        EXPECT_EQ (samples[(size_t) i], expected16Bit (values[i])) << i;
}

TEST_F (ConverterFixture, ResampledSignalKeepsItsShape)
{
    // A 441 Hz tone at 48 kHz must come out as a 441 Hz tone: 100 samples a period.
    const auto tone = [] (int, int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 48000.0); };
    converter.convertFile (input ("tone.wav", 1, 48000, 48000.0, 32, tone), out());

    const auto samples = readSamples (out(), 1, 44)[0];
    // 48000 frames at 48 kHz must become exactly 44100 at 44.1 kHz.
    ASSERT_EQ (samples.size(), 44100u);
    double maxError = 0.0;

    // The first and last 200 samples are left out of the comparison. In between, the error must
    // stay below 0.02 of full scale, about 655 in 16-bit units.
    for (size_t i = 200; i < samples.size() - 200; ++i)
        maxError = juce::jmax (maxError, std::abs (samples[i] / 32768.0 - 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 100.0)));

    EXPECT_LT (maxError, 0.02);
}

TEST_F (ConverterFixture, ProgressSequence)
{
    // Less than one block: only the finished file is reported.
    converter.convertFile (input ("short.wav", 2, 16383, 44100.0), out());
    // 16383 stereo frames yield a single report, the final 1.0, with no report at 0.
    EXPECT_EQ (listener.values, (std::vector<double> { 1.0 }));

    // One report per input block, at the share written before it, and 1.0
    // only once the file stands complete under its name.
    listener.values.clear();
    converter.convertFile (input ("long.wav", 1, 480000, 48000.0), out());

    std::vector<double> expected;

    // 29 reports, at i × 15052 / 441000 for i from 0 to 28. 441000 is the output length of 480000
    // frames at 48 kHz, and each step is 15052 output frames.
    for (int i = 0; i < 29; ++i)
        expected.push_back ((double) (i * 15052) / 441000.0);

    expected.push_back (1.0);
    EXPECT_EQ (listener.values, expected);
}

TEST_F (ConverterFixture, ListenersAreCalledLastAddedFirst)
{
    std::vector<int> order;
    RecordingListener second;
    listener.onProgress = [&] (double) { order.push_back (1); };
    second.onProgress = [&] (double) { order.push_back (2); };
    converter.addListener (&second);

    converter.convertFile (input ("s.wav", 1, 20000, 44100.0), out());
    // Two reports reach both listeners, and each report goes to the later-added listener first.
    EXPECT_EQ (order, (std::vector<int> { 2, 1, 2, 1 }));
}

TEST_F (ConverterFixture, UnreadableInputLeavesTheOutputUntouched)
{
    const juce::MemoryBlock old ("old contents", 12);
    const auto existing = folder.createFile ("OUT.wav", old);
    const auto text = folder.createFile ("notes.wav", juce::MemoryBlock ("just some text\n", 15));
    const auto device = folder.getFile().getChildFile ("zero.flac");
    // The symlink gives a flac name to an endless source of zero bytes.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, false));

    // A pipe with no writer: opening it must not wait for one.
    const auto pipe = folder.getFile().getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A text file with a wav name, a missing file, the folder itself, the device link and the pipe
    // must each raise InputFileInvalid.
    for (auto in : { text, folder.getFile().getChildFile ("missing.wav"), folder.getFile(), device, pipe })
    {
        SCOPED_TRACE (in.getFullPathName());
        EXPECT_THROW (converter.convertFile (in, existing), InputFileInvalid);
        EXPECT_EQ (readBytes (existing), old);
        // No progress value may be recorded, so each rejection happens before conversion starts.
        EXPECT_TRUE (listener.values.empty());
    }
}

TEST_F (ConverterFixture, ReplacingAnOutputNeverLeavesOldBytes)
{
    converter.convertFile (input ("in.wav", 2, 1000, 44100.0), out ("fresh.wav"));
    const auto fresh = readBytes (out ("fresh.wav"));

    // 200000 bytes is far more than the 4044-byte converted file, so any leftover tail of the old
    // contents would show.
    juce::MemoryBlock garbage (200000);
    garbage.fillWith (0x5a);

    for (bool readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly);
        auto existing = folder.createFile ("OUT.wav", garbage);
        // The read-only pass expects the file to be replaced all the same.
        existing.setReadOnly (readOnly);
        converter.convertFile (folder.getFile().getChildFile ("in.wav"), existing);
        EXPECT_EQ (readBytes (existing), fresh);
    }
}

TEST_F (ConverterFixture, OutputThatCannotBeOpenedIsAWriteError)
{
    const auto in = input ("in.wav", 1, 100, 44100.0);
    const auto folderNamedLikeOutput = folder.getFile().getChildFile ("DIR.wav");
    folderNamedLikeOutput.createDirectory();

    EXPECT_THROW (converter.convertFile (in, folder.getFile().getChildFile ("missing/OUT.wav")), FileWriteException);
    EXPECT_THROW (converter.convertFile (in, folderNamedLikeOutput), FileWriteException);
    // A failed write must not remove the directory that occupies the output path.
    EXPECT_TRUE (folderNamedLikeOutput.isDirectory());
}

TEST_F (ConverterFixture, AbortPartWayLeavesTheOldOutputAndNoOtherFile)
{
    const auto in = input ("in.wav", 2, 100000, 44100.0);
    const juce::MemoryBlock old ("old", 3);

    for (bool existing : { true, false })
    {
        SCOPED_TRACE (existing);
        out().deleteFile();

        if (existing)
            folder.createFile ("OUT.wav", old);

        // Aborts from inside a progress report once more than half is done.
        listener.onProgress = [&] (double p) { if (p > 0.5) converter.shouldAbort = true; };

        // An abort is reported by a false return, not by an exception.
        EXPECT_FALSE (converter.convertFile (in, out()));
        EXPECT_LT (listener.values.back(), 1.0);
        EXPECT_EQ (out().exists(), existing);

        if (existing)
            EXPECT_EQ (readBytes (out()), old);

        // Only in.wav and, when it existed, OUT.wav may remain, so no temporary file is left
        // behind.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), existing ? 2 : 1);
    }
}

TEST_F (ConverterFixture, AbortWhileResamplingLeavesTheOldOutput)
{
    const auto in = input ("in.wav", 2, 100000, 44100.0);
    const juce::MemoryBlock old ("old", 3);
    folder.createFile ("OUT.wav", old);
    // The abort message arrives during the very first report, at 0.0.
    listener.onProgress = [&] (double) { converter.actionListenerCallback (getMessageString (MessageType::abort)); };

    converter.convertFile (in, out());
    EXPECT_EQ (readBytes (out()), old);
    EXPECT_EQ (listener.values, (std::vector<double> { 0.0 }));

    // The flag is cleared by the next conversion, which then completes.
    listener.onProgress = nullptr;
    converter.convertFile (in, out());
    // 100000 stereo 16-bit frames give 400000 data bytes after the 44-byte header.
    EXPECT_EQ (readBytes (out()).getSize(), 44u + 400000u);
}

TEST_F (ConverterFixture, OnlyTheExactAbortMessageAborts)
{
    // Lower case, a trailing space, an empty string and other commands must all leave the flag
    // clear.
    for (auto* message : { "abort", "Abort ", "", "Convert", "Clear All" })
    {
        converter.actionListenerCallback (message);
        EXPECT_FALSE (converter.shouldAbort.load()) << message;
    }

    converter.actionListenerCallback ("Abort");
    EXPECT_TRUE (converter.shouldAbort.load());
}

TEST_F (ConverterFixture, FullDiskIsAWriteErrorAndLeavesTheOldOutputAlone)
{
    const auto in = input ("in.wav", 2, 200000, 44100.0);
    const juce::MemoryBlock old ("an older output", 15);

    // A file-size limit stands in for a full disk: writes beyond it fail with EFBIG.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);

    // Limits of 30, 100000 and 799000 bytes fall inside the header, mid-data and just short of the
    // 800044-byte output.
    for (rlim_t limit : { (rlim_t) 30, (rlim_t) 100000, (rlim_t) 799000 })
    {
        SCOPED_TRACE ((juce::int64) limit);
        rlimit small = previous;
        small.rlim_cur = limit;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

        folder.createFile ("OLD.wav", old);
        juce::String reason;

        try { converter.convertFile (in, out()); }
        catch (const FileWriteException& e) { reason = e.getReason(); }

        EXPECT_EQ (reason, "File too large");   // the system's own words reach the report
        // Replacing an existing file must fail the same way and keep its old bytes.
        EXPECT_THROW (converter.convertFile (in, out ("OLD.wav")), FileWriteException);

        // The old limit is restored before the checks, so reading and any later writes are not cut
        // short.
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &previous), 0);
        EXPECT_FALSE (out().exists());
        EXPECT_EQ (readBytes (out ("OLD.wav")), old);
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 2);   // in.wav, OLD.wav
    }

    std::signal (SIGXFSZ, previousHandler);
    converter.convertFile (in, out());
    // Once the handler and limit are restored, the same conversion completes: 200000 stereo frames
    // give 800000 data bytes.
    EXPECT_EQ (out().getSize(), 44 + 800000);
}

TEST_F (ConverterFixture, AnInputCutWhileItIsReadFailsInsteadOfEndingInSilence)
{
    // Larger than what is read in one go, so that the cut lands ahead of the reads.
    for (auto quality : { FileConverter::Quality::device, FileConverter::Quality::high })
    {
        SCOPED_TRACE ((int) quality);
        // 960000 stereo frames at 16 bits make an input of about 3.84 MB, which the first report
        // truncates to a third.
        const auto in = input ("long.wav", 2, 48000 * 20, 48000.0, 16);
        const auto size = in.getSize();
        bool cut = false;

        listener.onProgress = [&] (double)
        {
            if (! cut)
                cut = truncate (in.getFullPathName().toRawUTF8(), (off_t) (size / 3)) == 0;
        };

        converter.setQuality (quality);

        try
        {
            converter.convertFile (in, out());
            ADD_FAILURE() << "converted as if whole";
        }
        catch (const InputFileInvalid& e)
        {
            EXPECT_TRUE (e.getReason().contains ("shorter")) << e.getReason();
        }

        EXPECT_TRUE (cut);
        EXPECT_FALSE (out().exists());
        listener.onProgress = nullptr;
        // The input is deleted so the next quality level starts from a freshly written whole file.
        in.deleteFile();
    }
}

TEST (OutputFileTest, StaleTemporaryFilesAreRemovedOnlyWhenTheUsersOwn)
{
    TemporaryFolder folder;

    // The name of a temporary file whose writer is gone: the highest process
    // number the system would never have given.
    const auto staleName = [] (const char* target) { return juce::String (".") + target + ".orvo-4194305-1.part"; };
    const auto own = folder.createFile (staleName ("KICK.wav"), juce::MemoryBlock ("x", 1));
    const auto others = folder.createFile (staleName ("SNARE.wav"), juce::MemoryBlock ("x", 1));
    // Checks that the made-up name is one OutputFile recognises, so the clean-up below applies to
    // it.
    ASSERT_TRUE (OutputFile::isTemporaryName (own.getFileName()));

    // Another user's file can only be made as root; then it must survive root's clean-up.
    const bool canGiveAway = chown (others.getFullPathName().toRawUTF8(), 65534, 65534) == 0;

    OutputFile::removeStaleFiles (folder.getFile());

    EXPECT_FALSE (own.exists());
    EXPECT_EQ (others.exists(), canGiveAway);
}
