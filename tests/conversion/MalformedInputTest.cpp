/*
 * Feeds hand-built and damaged WAV, AIFF, AIFF-C, FLAC and Ogg files through FileConverter and
 * checks two things: that each one either throws InputFileInvalid, or yields the same WAV bytes as
 * an intact file holding the same sound. Bytes and the free helpers assemble containers field by
 * field. Each helper takes a declared size that may differ from the bytes that follow, so a header
 * can lie. MalformedFixture writes the bytes to an input file with a chosen extension, converts it
 * into OUT.wav and reads that back. Expected sizes count 44 bytes ahead of the samples and 4 bytes
 * for each 16-bit stereo frame.
 */
#include <gtest/gtest.h>

#include "TestAudio.h"
#include "conversion/FileConverter.h"
#include "support/TemporaryFolder.h"

using namespace TestAudio;

namespace
{
    /** Builds RIFF and AIFF files byte by byte, so that each field can be wrong. */
    struct Bytes
    {
        // Each writer appends to out and returns the builder, so fields chain in file order. The
        // le forms rely on the stream's little-endian default, and the be forms write big-endian
        // as AIFF lays its fields.
        Bytes& id (const char* fourCC) { out.write (fourCC, 4); return *this; }
        Bytes& le32 (juce::uint32 v) { out.writeInt ((int) v); return *this; }
        Bytes& le16 (int v) { out.writeShort ((short) v); return *this; }
        Bytes& be32 (juce::uint32 v) { out.writeIntBigEndian ((int) v); return *this; }
        Bytes& be16 (int v) { out.writeShortBigEndian ((short) v); return *this; }
        Bytes& f64 (double v) { out.writeDouble (v); return *this; }
        Bytes& raw (const juce::MemoryBlock& b) { out.write (b.getData(), b.getSize()); return *this; }
        // Writes each byte exactly as given, for fixed byte fields and padding.
        Bytes& raw (std::initializer_list<juce::uint8> b) { for (auto x : b) out.writeByte ((char) x); return *this; }
        juce::MemoryBlock get() const { return out.getMemoryBlock(); }

        juce::MemoryOutputStream out;
    };

    /** 16-bit little-endian stereo sample data: a ramp that uses the whole range. */
    juce::MemoryBlock pcm16 (int frames, bool bigEndian = false)
    {
        Bytes b;

        // Writes frames * 2 samples, left then right. Masking with 0xfff0 keeps the low four bits
        // zero, which is why the 12-bit cases convert to the same bytes. Values from 32768 up wrap
        // negative in the cast. For example, i = 1 gives 977 & 0xfff0 = 976.
        for (int i = 0; i < frames * 2; ++i)
        {
            const auto v = (juce::int16) ((i * 977) & 0xfff0);
            bigEndian ? b.be16 (v) : b.le16 (v);
        }

        return b.get();
    }

    juce::MemoryBlock fmt (int tag, int channels, juce::uint32 rate, int blockAlign, int bits)
    {
        Bytes b;
        // A 16-byte PCM fmt body written directly, 24 bytes with its id and size. The byte rate is
        // derived as rate * blockAlign, so a blockAlign of 0 makes it 0 as well.
        b.id ("fmt ").le32 (16).le16 (tag).le16 (channels).le32 (rate).le32 (rate * (juce::uint32) blockAlign).le16 (blockAlign).le16 (bits);
        return b.get();
    }

    // A declaredSize below zero means the true body size; any other value is written as it stands,
    // so the chunk can claim more or fewer bytes than it holds. For example, chunk ("data", pcm16
    // (250), 4000) holds 1000 bytes but claims 4000.
    juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 declaredSize = -1)
    {
        Bytes b;
        b.id (id).le32 ((juce::uint32) (declaredSize >= 0 ? declaredSize : (juce::int64) body.getSize())).raw (body);

        // An odd body gets one zero pad byte that the size does not count, so the next chunk
        // starts on an even offset.
        if ((body.getSize() & 1) != 0)
            b.raw ({ 0 });

        return b.get();
    }

    juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks, juce::int64 riffSize = -1)
    {
        juce::MemoryBlock body;

        for (auto& c : chunks)
            body.append (c.getData(), c.getSize());

        Bytes b;
        // The default RIFF size counts the chunks plus the 4 bytes of WAVE.
        b.id ("RIFF").le32 ((juce::uint32) (riffSize >= 0 ? riffSize : (juce::int64) body.getSize() + 4)).id ("WAVE").raw (body);
        return b.get();
    }

    // Builds FORM, then COMM, then an optional extra chunk, then SSND. A compression type makes
    // the file AIFC and is appended to COMM. Because extraChunk sits before SSND, it can end a
    // chunk walk before the sound data is reached.
    juce::MemoryBlock aiff (int channels, juce::uint32 frames, int bits, std::initializer_list<juce::uint8> rate,
                            const juce::MemoryBlock& data, const char* compression = nullptr,
                            const juce::MemoryBlock& extraChunk = {})
    {
        Bytes comm;
        comm.be16 (channels).be32 (frames).be16 (bits).raw (rate);

        // The compression type is followed by two zero bytes, an empty compression name.
        if (compression != nullptr)
            comm.id (compression).raw ({ 0, 0 });

        Bytes body;
        // SSND's size adds 8 for its offset and block-size fields, both written as 0. COMM's size
        // is taken from its built bytes, so a compression type grows it.
        body.id (compression != nullptr ? "AIFC" : "AIFF")
            .id ("COMM").be32 ((juce::uint32) comm.get().getSize()).raw (comm.get())
            .raw (extraChunk)
            .id ("SSND").be32 ((juce::uint32) data.getSize() + 8).be32 (0).be32 (0).raw (data);

        Bytes file;
        file.id ("FORM").be32 ((juce::uint32) body.get().getSize()).raw (body.get());
        return file.get();
    }

    // The 10-byte sample rate field, passed to COMM as it stands.
    const std::initializer_list<juce::uint8> rate44100 { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };

    struct MalformedFixture : public ::testing::Test
    {
        // OUT.wav is deleted first so that a previous case's output is never read back. A throw
        // from convertFile passes straight to the caller, which isInvalid relies on.
        juce::MemoryBlock convert (const juce::MemoryBlock& bytes, const char* extension = ".wav")
        {
            const auto in = folder.createFile (juce::String ("in") + extension, bytes);
            const auto out = folder.getFile().getChildFile ("OUT.wav");
            out.deleteFile();
            converter.convertFile (in, out);
            return readBytes (out);
        }

        /** A stereo 44.1 kHz FLAC file of the given length, written by the framework. */
        juce::MemoryBlock flacBytes (int frames)
        {
            juce::MemoryBlock bytes;
            {
                // The writer owns the stream and completes the header when it goes.
                auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
                juce::FlacAudioFormat flac;
                std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));

                if (writer == nullptr)
                    return {};

                // Ownership passes to the writer only once it exists; before that, out frees the
                // stream if createWriterFor fails. The inner block destroys the writer before
                // bytes is returned.
                out.release();
                writer->writeFromAudioSampleBuffer (makeBuffer (2, frames), 0, frames);
            }
            return bytes;
        }

        // Only InputFileInvalid counts as a refusal. A conversion that succeeds returns false, and
        // any other exception escapes and fails the test.
        bool isInvalid (const juce::MemoryBlock& bytes, const char* extension = ".wav")
        {
            try
            {
                convert (bytes, extension);
                return false;
            }
            catch (const InputFileInvalid&)
            {
                return true;
            }
        }

        TemporaryFolder folder;
        FileConverter converter;
    };
}

TEST_F (MalformedFixture, WavHeadersThatTheReaderCannotTakeAreInvalid)
{
    // Unless a case says otherwise, the data is 100 stereo 16-bit frames, 400 bytes of samples.
    const auto data = chunk ("data", pcm16 (100));

    // Each case breaks one field of an otherwise valid file, and its name is reported on failure.
    // In "fmt cut short", 26 bytes are kept: the 12-byte RIFF header, the 8-byte fmt header and 6
    // of its 16 body bytes.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "no channels",            riff ({ fmt (1, 0, 44100, 4, 16), data }) },
        { "256 channels",           riff ({ fmt (1, 256, 44100, 512, 16), chunk ("data", pcm16 (256)) }) },
        { "frames beyond 5760 B",   riff ({ fmt (1, 2000, 44100, 4000, 16), data }) },
        { "block align 0",          riff ({ fmt (1, 2, 44100, 0, 16), data }) },
        { "block align not frames", riff ({ fmt (1, 2, 44100, 3, 16), data }) },
        { "rate 0",                 riff ({ fmt (1, 2, 0, 4, 16), data }) },
        { "absurd rate",            riff ({ fmt (1, 2, 0xfffffff0, 4, 16), data }) },
        { "16-bit float",           riff ({ fmt (3, 2, 44100, 4, 16), data }) },
        { "bits beyond container",  riff ({ fmt (1, 2, 44100, 4, 20), data }) },
        { "compressed tag",         riff ({ fmt (2, 2, 44100, 4, 16), data }) },
        { "no data chunk",          riff ({ fmt (1, 2, 44100, 4, 16) }) },
        { "no fmt chunk",           riff ({ data }) },
        { "fmt cut short",          juce::MemoryBlock (riff ({ fmt (1, 2, 44100, 4, 16) }).getData(), 26) },
        { "extensible, odd guid",   riff ({ chunk ("fmt ", Bytes().le16 (0xfffe).le16 (2).le32 (44100).le32 (176400).le16 (4).le16 (16)
                                                               .le16 (22).le16 (16).le32 (3).raw (juce::MemoryBlock (16, true)).get()), data }) },
        { "header only",            juce::MemoryBlock ("RIFF\0\0\0\0WAVE", 12) },
    };

    for (auto& [name, bytes] : cases)
        EXPECT_TRUE (isInvalid (bytes)) << name;
}

TEST_F (MalformedFixture, SampleFormatsBeyondTheFrameworkReadersAreNotRefused)
{
    // 64-bit floats: the same sound as the 16-bit samples they hold.
    const auto clean = convert (riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000)) }));
    const auto samples = pcm16 (1000);
    Bytes doubles;

    // 2000 samples make 1000 frames of two channels. Each 16-bit sample is divided by 32768, so
    // the doubles hold the same sound and the result is compared with clean byte for byte.
    for (size_t i = 0; i < 2000; ++i)
        doubles.f64 (static_cast<const juce::int16*> (samples.getData())[i] / 32768.0);

    // Tag 3 with 64 bits uses blockAlign 16, two channels of 8 bytes. In the mu-law case that
    // follows, the 4000 data bytes at 8 bits a sample would be 2000 frames, but COMM states 1000,
    // so 1000 frames of 4 bytes are expected.
    EXPECT_EQ (convert (riff ({ fmt (3, 2, 44100, 16, 64), chunk ("data", doubles.get()) })), clean);

    // mu-law AIFF-C, 8 bits a sample: the frames that COMM states, of the 2000 held.
    EXPECT_EQ (convert (aiff (2, 1000, 16, rate44100, pcm16 (1000, true), "ulaw"), ".aiff").getSize(), 44u + 4000u);
}

TEST_F (MalformedFixture, WavQuirksReadAsTheSoundFileTheyHold)
{
    // The reference output: 1000 frames, 44 + 4000 bytes.
    const auto clean = convert (riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000)) }));
    ASSERT_EQ (clean.getSize(), 44u + 4000u);

    // An adtl list holding a labl sub-chunk that claims 0x7ffffff0 bytes, placed in a LIST chunk
    // that itself claims 0x7fffff00. Neither has those bytes behind it.
    juce::MemoryBlock adtlPastTheEnd = Bytes().id ("adtl").id ("labl").le32 (0x7ffffff0).get();
    // In "riff size wrong", 12 is fewer bytes than the fmt and data chunks alone. In "partial last
    // frame", the data chunk claims 4003 bytes, 3 more than the 4000 held and not a whole number
    // of 4-byte frames. Every case must still give clean.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        // Chunks that stall or exhaust the framework's own parser.
        { "list past the end",    riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000)), chunk ("LIST", adtlPastTheEnd, 0x7fffff00) }) },
        { "huge bext",            riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000)), chunk ("bext", juce::MemoryBlock (10, true), 0xfffffff0) }) },
        { "fmt after data",       riff ({ chunk ("data", pcm16 (1000)), fmt (1, 2, 44100, 4, 16) }) },
        // Sizes that a stopped recorder or a streaming writer leaves.
        { "riff size wrong",      riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000)) }, 12) },
        { "data size too large",  riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000), 0xfffffff0) }) },
        { "partial last frame",   riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (1000), 4003) }) },
        // 12 bits in 16-bit containers, left-justified: the same samples.
        { "12-bit samples",       riff ({ fmt (1, 2, 44100, 4, 12), chunk ("data", pcm16 (1000)) }) },
        { "extensible pcm",       riff ({ chunk ("fmt ", Bytes().le16 (0xfffe).le16 (2).le32 (44100).le32 (176400).le16 (4).le16 (16)
                                                            .le16 (22).le16 (16).le32 (3)
                                                            .raw ({ 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 }).get()),
                                          chunk ("data", pcm16 (1000)) }) },
    };

    for (auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock converted;
        // ASSERT stops at the first case that throws, so a stale converted value is never
        // compared.
        ASSERT_NO_THROW (converted = convert (bytes));
        EXPECT_EQ (converted, clean);
    }

    // A data size beyond the file is cut to the whole frames that are there.
    const auto cut = riff ({ fmt (1, 2, 44100, 4, 16), chunk ("data", pcm16 (250), 4000) });
    // cut holds 1000 bytes but claims 4000. Dropping the last 2 leaves 998, which is 249 whole
    // frames of 4 bytes (996 bytes) after the 44.
    EXPECT_EQ (convert (juce::MemoryBlock (cut.getData(), cut.getSize() - 2)).getSize(), 44u + 249u * 4u);
}

TEST_F (MalformedFixture, AiffHeaders)
{
    // Big-endian samples, as plain AIFF holds them.
    const auto data = pcm16 (1000, true);
    const auto clean = convert (aiff (2, 1000, 16, rate44100, data), ".aiff");
    ASSERT_EQ (clean.getSize(), 44u + 4000u);

    // Broken COMM fields; each must throw.
    const std::pair<const char*, juce::MemoryBlock> invalid[] = {
        { "no channels",      aiff (0, 1000, 16, rate44100, data) },
        { "no bits",          aiff (2, 1000, 0, rate44100, data) },
        { "40 bits",          aiff (2, 1000, 40, rate44100, data) },
        { "rate exponent",    aiff (2, 1000, 16, { 0x7f, 0xff, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }, data) },
        { "rate below 1 Hz",  aiff (2, 1000, 16, { 0x3f, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0 }, data) },
        { "16-bit float",     aiff (2, 1000, 16, rate44100, data, "fl32") },
    };

    for (auto& [name, bytes] : invalid)
        EXPECT_TRUE (isInvalid (bytes, ".aiff")) << name;

    Bytes markers;
    // A MARK chunk claiming 4 bytes whose marker count of 0xffff promises far more than the 2
    // bytes left after it.
    markers.id ("MARK").be32 (4).be16 (0xffff).be16 (0);
    Bytes instrument;
    // An INST chunk with no body that claims 0xfffffff0 bytes.
    instrument.id ("INST").be32 (0xfffffff0);

    // These must give exactly clean: a frame count far beyond the 1000 present, 12-bit samples in
    // 16-bit words whose low bits pcm16 already zeroes, and the short MARK chunk.
    const std::pair<const char*, juce::MemoryBlock> same[] = {
        { "frames beyond the data", aiff (2, 0x7fffffff, 16, rate44100, data) },
        { "12-bit samples",         aiff (2, 1000, 12, rate44100, data) },
        { "markers cut short",      aiff (2, 1000, 16, rate44100, data, nullptr, markers.get()) },
    };

    for (auto& [name, bytes] : same)
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock converted;
        ASSERT_NO_THROW (converted = convert (bytes, ".aiff"));
        EXPECT_EQ (converted, clean);
    }

    // An instrument chunk claiming 4 GiB ends the walk without the sound data: nothing to read.
    EXPECT_TRUE (isInvalid (aiff (2, 1000, 16, rate44100, data, nullptr, instrument.get()), ".aiff"));

    // Little-endian AIFF-C samples are the same sound.
    EXPECT_EQ (convert (aiff (2, 1000, 16, rate44100, pcm16 (1000, false), "sowt"), ".aiff"), clean);
}

TEST_F (MalformedFixture, CompressedLengthBeyondWhatTheFileHoldsIsInvalid)
{
    auto bytes = flacBytes (1000);
    ASSERT_GT (bytes.getSize(), 0u);
    // The untouched stream comes first: 1000 frames give 44 + 4000 bytes.
    ASSERT_EQ (convert (bytes, ".flac").getSize(), 44u + 4000u);

    // STREAMINFO's 36-bit total sample count, the low bits of the 64 bits at offset 18.
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + 18;
    // Setting the low 4 bits of byte 3 and all of bytes 4 to 7 makes the 36-bit count all ones,
    // about 68.7 billion frames against the 1000 encoded.
    p[3] |= 0x0f;
    p[4] = p[5] = p[6] = p[7] = 0xff;
    EXPECT_TRUE (isInvalid (bytes, ".flac"));
}

TEST_F (MalformedFixture, ChainedOggStreamsMustKeepTheirLayout)
{
    const auto write = [&] (int channels)
    {
        // getNonexistentChildFile gives each link its own file, so the three writes don't
        // overwrite one another.
        const auto file = folder.getFile().getNonexistentChildFile ("link", ".ogg");
        juce::OggVorbisAudioFormat ogg;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), 44100.0, (unsigned int) channels, 16, {}, 5));
        EXPECT_NE (writer, nullptr);
        // The writer owns the stream from here. Resetting it finishes the file before it is read
        // back.
        stream.release();
        writer->writeFromAudioSampleBuffer (makeBuffer (channels, 20000), 0, 20000);
        writer.reset();
        return readBytes (file);
    };

    // Each link holds 20000 frames.
    const auto stereo = write (2), mono = write (1), stereoAgain = write (2);

    // A later link with fewer channels made the framework's reader read past
    // the decoder's channels; links of one layout play one after the other.
    auto mixed = stereo;
    mixed.append (mono.getData(), mono.getSize());
    EXPECT_TRUE (isInvalid (mixed, ".ogg"));

    auto alike = stereo;
    alike.append (stereoAgain.getData(), stereoAgain.getSize());
    // Two stereo links play as 40000 frames of 4 bytes each.
    EXPECT_EQ (convert (alike, ".ogg").getSize(), 44u + 40000u * 4u);
}

TEST_F (MalformedFixture, TruncatedFlacEndsWhereItsAudioEnds)
{
    const int frames = 40000;
    const auto whole = flacBytes (frames);
    ASSERT_GT (whole.getSize(), 0u);
    ASSERT_EQ (convert (whole, ".flac").getSize(), 44u + (size_t) frames * 4u);

    // Half the file: the header still claims every frame, but only the frames
    // that decode are converted, with no silence standing in for the rest.
    juce::MemoryBlock half (whole.getData(), whole.getSize() / 2);
    const auto out = convert (half, ".flac");
    // Output frames derived from the size: the 44 header bytes removed, then 4 bytes a frame.
    const auto outFrames = (int) (out.getSize() - 44) / 4;
    EXPECT_GT (outFrames, 0);
    EXPECT_LT (outFrames, frames);

    // The 44 header bytes are 22 int16 values, so last points at the final frame's left sample,
    // and last[-2] and last[-1] at the frame before it. Any non-zero value among them shows the
    // tail is decoded sound rather than padding.
    const auto* last = static_cast<const juce::int16*> (out.getData()) + 22 + (outFrames - 1) * 2;
    EXPECT_TRUE (last[0] != 0 || last[1] != 0 || last[-2] != 0 || last[-1] != 0);

    // Only the stream's header: nothing decodes at all.
    EXPECT_TRUE (isInvalid (juce::MemoryBlock (whole.getData(), 60), ".flac"));
}
