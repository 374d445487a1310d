/*
 * Checks an AIFF or AIFF-C file's header and chunks, then builds a plain replacement header for
 * the sample bytes the file really holds. The chunks are walked to the first "COMM" and the first
 * "SSND" chunk, and their values are checked against the framework reader's limits. The frame
 * count is cut to the bytes that are present. The new header and the file's data range are
 * returned as a layout, so the reader reads the spliced stream rather than the file's own header.
 */
#include "conversion/input/AiffInputValidator.h"

#include "conversion/input/ChunkWalker.h"
#include "conversion/input/InputFormats.h"

namespace
{
    /** The rate as the framework's reader decodes the 80-bit float: an integer, 0 when it refuses it. */
    juce::uint32 decodeRate (const juce::uint8* bytes)
    {
        const int byte0 = bytes[0];

        // Only a first byte of 0x40 with a second byte of at most 0x1c gets past this test, so the
        // shift below is between 2 and 30 bits; any other sign or exponent gives 0.
        if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && bytes[1] > 0x1c))
            return 0;

        auto rate = juce::ByteOrder::bigEndianInt (bytes + 2);
        rate >>= (16414 - juce::ByteOrder::bigEndianShort (bytes));
        return rate;
    }
}

std::optional<SplicedInputStream::Layout> AiffInputValidator::inspect (juce::InputStream& in)
{
    ChunkWalker chunks (in, ChunkWalker::Endian::big);
    char form[12];

    // The form type must be AIFF or AIFC; the size in the form header is never used, so the walk
    // is bounded by the stream's real length.
    if (! chunks.readFormHeader (form) || ! ChunkWalker::isId (form, "FORM")
        || ! (ChunkWalker::isId (form + 8, "AIFF") || ChunkWalker::isId (form + 8, "AIFC")))
        return std::nullopt;

    bool haveComm = false;
    int channels = 0, bits = 0;
    juce::uint32 frames = 0;
    juce::uint8 rateBytes[10] = {};
    char compression[4] = { 'N', 'O', 'N', 'E' };
    juce::int64 dataStart = -1, dataAvailable = 0;

    while (chunks.next())
    {
        const auto size = chunks.getSize();

        // Only the first COMM chunk counts. 22 bytes are read only when the chunk is long enough
        // to carry a compression type; an 18-byte COMM keeps the default "NONE".
        if (chunks.is ("COMM") && ! haveComm)
        {
            juce::uint8 comm[22];
            const auto commSize = size >= 22 ? 22 : 18;

            if (size < 18 || ! chunks.read (comm, commSize))
                return std::nullopt;

            channels = juce::ByteOrder::bigEndianShort (comm);
            frames = juce::ByteOrder::bigEndianInt (comm + 2);
            bits = juce::ByteOrder::bigEndianShort (comm + 6);
            memcpy (rateBytes, comm + 8, 10);

            if (commSize == 22)
                memcpy (compression, comm + 18, 4);

            haveComm = true;
        }
        else if (chunks.is ("SSND") && dataStart < 0)
        {
            juce::uint8 offsetBytes[4];

            if (size < 8 || ! chunks.read (offsetBytes, 4))
                return std::nullopt;

            const auto offset = (juce::int64) juce::ByteOrder::bigEndianInt (offsetBytes);
            dataStart = chunks.getBodyStart() + 8 + offset;
            // Clamped to the file's real end; a large offset can make this negative, which the
            // frame count below treats as no data.
            dataAvailable = juce::jmin (size - 8 - offset, chunks.getFileSize() - dataStart);

            // The walk stops only when both chunks are found, so a COMM that comes after SSND is
            // still found.
            if (haveComm)
                break;
        }
    }

    if (! haveComm || dataStart < 0)
        return std::nullopt;

    // The compressions that the reader decodes; samples narrower than their
    // bytes sit left-justified in them.
    const auto isFloat = ChunkWalker::isId (compression, "fl32") || ChunkWalker::isId (compression, "FL32");
    const auto isLittleEndian = ChunkWalker::isId (compression, "sowt");

    if (! (isFloat || isLittleEndian || ChunkWalker::isId (compression, "NONE") || ChunkWalker::isId (compression, "twos")))
        return std::nullopt;

    // Rounds up to whole bytes: 12 bits give 16 and 24 bits give 24.
    const auto containerBits = 8 * ((bits + 7) / 8);
    const auto rate = decodeRate (rateBytes);

    if (channels < 1 || channels > InputFormats::maxChannels || bits < 1 || containerBits > 32
        || (isFloat && bits != 32) || rate < 1 || rate > (juce::uint32) InputFormats::maxSampleRate)
        return std::nullopt;

    const auto bytesPerFrame = channels * containerBits / 8;
    // For example, 1000 bytes of stereo 24-bit data (6 bytes per frame) hold 166 frames; the 4
    // bytes left over are dropped.
    const auto framesHeld = juce::jmax ((juce::int64) 0, dataAvailable) / bytesPerFrame;
    // The reader takes the sizes as signed 32-bit numbers.
    const auto numFrames = juce::jmin ((juce::int64) frames, framesHeld, (juce::int64) (std::numeric_limits<int>::max() - 64) / bytesPerFrame);
    const auto dataLength = numFrames * bytesPerFrame;
    // "NONE" and "twos" are written back as plain AIFF; only float and little-endian data need the
    // AIFF-C compression type.
    const auto isAifc = isFloat || isLittleEndian;

    // FORM, then COMM (with the compression type for AIFF-C), then SSND.
    const auto commSize = isAifc ? 24 : 18;
    juce::MemoryOutputStream header;
    header.write ("FORM", 4);
    // The form size counts the type (4), the COMM header (8), its body, the SSND header with
    // offset and block size (16), and the data. For example, AIFF with 600 data bytes gives 4 + 8
    // + 18 + 16 + 600 = 646.
    header.writeIntBigEndian ((int) (4 + 8 + commSize + 16 + dataLength));
    header.write (isAifc ? "AIFC" : "AIFF", 4);
    header.write ("COMM", 4);
    header.writeIntBigEndian (commSize);
    header.writeShortBigEndian ((short) channels);
    header.writeIntBigEndian ((int) numFrames);
    // The container width is written instead of the stated bits, which matches the left-justified
    // samples.
    header.writeShortBigEndian ((short) containerBits);
    header.write (rateBytes, 10);

    if (isAifc)
    {
        header.write (compression, 4);
        header.writeShort (0);   // empty name, padded
    }

    header.write ("SSND", 4);
    header.writeIntBigEndian ((int) (8 + dataLength));
    // Offset and block size are both zero, so in the spliced stream the samples follow directly,
    // read from dataStart in the file.
    header.writeIntBigEndian (0);
    header.writeIntBigEndian (0);

    SplicedInputStream::Layout layout;
    layout.header = header.getMemoryBlock();
    layout.dataStart = dataStart;
    layout.dataLength = dataLength;
    return layout;
}
