/*
 * Checks the compiled-in resources byte by byte against their file formats: each PNG's header
 * chunk, the ICO directory and bitmap headers, the icns element list, and the order of
 * BinaryData's named resource list. Small endian readers and a PackBits length counter do the
 * parsing. The PNG table pairs each resource with the pixel size its header must give. The PNG
 * test also decodes each image through juce::ImageCache to confirm that the framework reads the
 * same size.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

// The compiled-in bytes are checked as files, so that a remade picture in
// another pixel format or container layout is caught before anything draws it.
namespace
{
    // PNG and icns store integers big-endian, and ICO little-endian. These readers do no bounds
    // checks, so the tests assert that enough bytes remain before each read.
    uint32_t bigEndian32 (const uint8_t* p)    { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]; }
    uint32_t littleEndian32 (const uint8_t* p) { return (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | p[0]; }
    uint16_t littleEndian16 (const uint8_t* p) { return (uint16_t) (p[1] << 8 | p[0]); }

    // Length of the icns PackBits run data once unpacked, or -1 if a run overreaches.
    long unpackedLength (const uint8_t* p, uint32_t length)
    {
        long out = 0;

        for (uint32_t i = 0; i < length;)
        {
            // A control byte below 128 starts a literal run of control + 1 bytes. From 128 up, it
            // is followed by one byte repeated control - 125 times, so 128 gives 3 and 255 gives
            // 130.
            const auto control = p[i];

            if (control < 128)
            {
                // A literal run needs the control byte plus control + 1 data bytes: with control 2
                // at i = 0 the run ends at index 3, so length must be at least 4.
                if (i + 1u + control + 1u > length)
                    return -1;
                out += control + 1;
                i += control + 2u;
            }
            else
            {
                // A repeat takes two bytes, the control and the value; a lone control byte at the
                // end is an overreach.
                if (i + 2u > length)
                    return -1;
                out += control - 125;
                i += 2;
            }
        }

        // Both branches advance only by the bytes they checked, so the loop ends exactly at
        // length.
        return out;
    }

    // One expected image: the resource's name for the trace, its bytes and byte count from
    // BinaryData, and the pixel size its header must give.
    struct PngCase
    {
        const char* name;
        const void* data;
        int size;
        int width, height;
    };

    // Each 2x entry is exactly twice its plain entry in both dimensions, for example 420 × 255 and
    // 840 × 510.
    const PngCase pngCases[] = {
        { "Orvo_Icon_png",                     BinaryData::Orvo_Icon_png,                     BinaryData::Orvo_Icon_pngSize,                     1024, 1024 },
        { "Orvo_About_png",                    BinaryData::Orvo_About_png,                    BinaryData::Orvo_About_pngSize,                    420, 255 },
        { "Orvo_Background_png",               BinaryData::Orvo_Background_png,               BinaryData::Orvo_Background_pngSize,               420, 700 },
        { "Orvo_ConvertButton_Hover_png",      BinaryData::Orvo_ConvertButton_Hover_png,      BinaryData::Orvo_ConvertButton_Hover_pngSize,      117, 38 },
        { "Orvo_ConvertButton_Off_png",        BinaryData::Orvo_ConvertButton_Off_png,        BinaryData::Orvo_ConvertButton_Off_pngSize,        117, 38 },
        { "Orvo_ConvertButton_Pressed_png",    BinaryData::Orvo_ConvertButton_Pressed_png,    BinaryData::Orvo_ConvertButton_Pressed_pngSize,    117, 38 },
        { "Orvo_ConvertedFilesBackground_png", BinaryData::Orvo_ConvertedFilesBackground_png, BinaryData::Orvo_ConvertedFilesBackground_pngSize, 383, 169 },
        { "Orvo_DropSampleBackground_png",     BinaryData::Orvo_DropSampleBackground_png,     BinaryData::Orvo_DropSampleBackground_pngSize,     389, 258 },
        { "Orvo_Xbutton_png",                  BinaryData::Orvo_Xbutton_png,                  BinaryData::Orvo_Xbutton_pngSize,                  13, 13 },
        // the window's artwork at twice the size, for scaled screens
        { "Orvo_About_2x_png",                    BinaryData::Orvo_About_2x_png,                    BinaryData::Orvo_About_2x_pngSize,                    840, 510 },
        { "Orvo_Background_2x_png",               BinaryData::Orvo_Background_2x_png,               BinaryData::Orvo_Background_2x_pngSize,               840, 1400 },
        { "Orvo_ConvertButton_Hover_2x_png",      BinaryData::Orvo_ConvertButton_Hover_2x_png,      BinaryData::Orvo_ConvertButton_Hover_2x_pngSize,      234, 76 },
        { "Orvo_ConvertButton_Off_2x_png",        BinaryData::Orvo_ConvertButton_Off_2x_png,        BinaryData::Orvo_ConvertButton_Off_2x_pngSize,        234, 76 },
        { "Orvo_ConvertButton_Pressed_2x_png",    BinaryData::Orvo_ConvertButton_Pressed_2x_png,    BinaryData::Orvo_ConvertButton_Pressed_2x_pngSize,    234, 76 },
        { "Orvo_ConvertedFilesBackground_2x_png", BinaryData::Orvo_ConvertedFilesBackground_2x_png, BinaryData::Orvo_ConvertedFilesBackground_2x_pngSize, 766, 338 },
        { "Orvo_DropSampleBackground_2x_png",     BinaryData::Orvo_DropSampleBackground_2x_png,     BinaryData::Orvo_DropSampleBackground_2x_pngSize,     778, 516 },
        { "Orvo_Xbutton_2x_png",                  BinaryData::Orvo_Xbutton_2x_png,                  BinaryData::Orvo_Xbutton_2x_pngSize,                  26, 26 },
    };
}

TEST (Resources, EveryPngIsEightBitRgbaNotInterlacedAtItsSize)
{
    static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    for (const auto& c : pngCases)
    {
        SCOPED_TRACE (c.name);
        // 33 bytes cover the 8-byte signature and the whole IHDR chunk: a 4-byte length, a 4-byte
        // type, 13 data bytes and a 4-byte CRC. Every read below therefore stays inside the data.
        ASSERT_GT (c.size, 33);
        auto* p = static_cast<const uint8_t*> (c.data);

        EXPECT_EQ (0, std::memcmp (p, signature, sizeof (signature)));
        // The first chunk must be IHDR with its fixed length of 13; width and height follow its
        // type at offsets 16 and 20.
        EXPECT_EQ (13u, bigEndian32 (p + 8));
        EXPECT_EQ (0, std::memcmp (p + 12, "IHDR", 4));
        EXPECT_EQ ((uint32_t) c.width, bigEndian32 (p + 16));
        EXPECT_EQ ((uint32_t) c.height, bigEndian32 (p + 20));
        EXPECT_EQ (8, p[24]);   // bit depth
        EXPECT_EQ (6, p[25]);   // colour type: RGB with alpha
        EXPECT_EQ (0, p[28]);   // interlace method: none

        // The framework's decoder, through its cache, as the program loads them.
        auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        // A header that reads well on data the decoder rejects gives an invalid image, whose size
        // of 0 fails here.
        EXPECT_EQ (c.width, image.getWidth());
        EXPECT_EQ (c.height, image.getHeight());
    }
}

TEST (Resources, IcoHoldsSixUncompressedThirtyTwoBitBitmapsLargestFirst)
{
    // An ICO file has a 6-byte header of a reserved zero, the type and the image count, followed
    // by one 16-byte directory entry per image.
    auto* p = reinterpret_cast<const uint8_t*> (BinaryData::Orvo_ico);
    const int total = BinaryData::Orvo_icoSize;
    ASSERT_GT (total, 6);

    EXPECT_EQ (0, littleEndian16 (p));
    EXPECT_EQ (1, littleEndian16 (p + 2));   // icon, not cursor
    // ASSERT rather than EXPECT, because the loop below reads six entries.
    ASSERT_EQ (6, littleEndian16 (p + 4));

    // The sizes in directory order, largest first, each with its byte count at the same index in
    // bytes.
    const int sizes[] = { 256, 128, 64, 48, 32, 16 };
    const uint32_t bytes[] = { 270376, 67624, 16936, 9640, 4264, 1128 };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (sizes[i]);
        auto* entry = p + 6 + 16 * i;
        // The directory stores width and height in one byte each, where 0 stands for 256; hence
        // the % 256.
        EXPECT_EQ (sizes[i] % 256, entry[0]);
        EXPECT_EQ (sizes[i] % 256, entry[1]);
        // The entry holds the bit count at byte 6, the image's byte size at byte 8 and its offset
        // from the file's start at byte 12.
        EXPECT_EQ (32, littleEndian16 (entry + 6));
        EXPECT_EQ (bytes[i], littleEndian32 (entry + 8));

        const auto offset = littleEndian32 (entry + 12);
        // Bounding the image before it is read keeps every header read below inside the data.
        ASSERT_LE (offset + bytes[i], (uint32_t) total);

        // A BITMAPINFOHEADER (a PNG entry would start with its signature), at
        // twice the height for the mask, uncompressed.
        auto* dib = p + offset;
        // The header size of 40 marks a BITMAPINFOHEADER, with width at 4, height at 8, bit count
        // at 14 and compression at 16.
        EXPECT_EQ (40u, littleEndian32 (dib));
        EXPECT_EQ ((uint32_t) sizes[i], littleEndian32 (dib + 4));
        EXPECT_EQ ((uint32_t) sizes[i] * 2, littleEndian32 (dib + 8));
        EXPECT_EQ (32, littleEndian16 (dib + 14));
        EXPECT_EQ (0u, littleEndian32 (dib + 16));
    }
}

TEST (Resources, IcnsElementsComeInOrderWithJpeg2000AtTheTwoLargestSizes)
{
    auto* p = reinterpret_cast<const uint8_t*> (BinaryData::Orvo_icns);
    const auto total = (uint32_t) BinaryData::Orvo_icnsSize;
    ASSERT_GT (total, 8u);
    EXPECT_EQ (0, std::memcmp (p, "icns", 4));
    // The file's own length field must cover the whole resource.
    EXPECT_EQ (total, bigEndian32 (p + 4));

    juce::StringArray types;
    uint32_t pos = 8;

    // Each element is a 4-byte type and a big-endian length that counts those 8 header bytes.
    while (pos + 8 <= total)
    {
        const auto length = bigEndian32 (p + pos + 4);
        // A length under 8 would keep the walk from advancing, and one past the end would read
        // outside the data, so either ends the test.
        ASSERT_GE (length, 8u);
        ASSERT_LE (pos + length, total);
        const juce::String type (reinterpret_cast<const char*> (p + pos), 4);
        types.add (type);

        if (type == "ic08" || type == "ic09")
        {
            // The JP2 file signature box.
            static const uint8_t jp2[] = { 0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a };
            ASSERT_GE (length, 8u + sizeof (jp2));
            EXPECT_EQ (0, std::memcmp (p + pos + 8, jp2, sizeof (jp2))) << type;
        }

        // Masks hold one byte per pixel plus the 8-byte header: 16 × 16 gives 264.
        const std::map<juce::String, uint32_t> maskBytes { { "s8mk", 16 * 16 }, { "l8mk", 32 * 32 },
                                                           { "h8mk", 48 * 48 }, { "t8mk", 128 * 128 } };
        if (auto it = maskBytes.find (type); it != maskBytes.end())
            EXPECT_EQ (it->second + 8, length) << type;

        // Colour elements: three PackBits channels, the largest after four zero bytes.
        const std::map<juce::String, long> rgbPixels { { "is32", 16 * 16 }, { "il32", 32 * 32 },
                                                       { "ih32", 48 * 48 }, { "it32", 128 * 128 } };
        if (auto it = rgbPixels.find (type); it != rgbPixels.end())
        {
            // The three channels must unpack to 3 × pixels, for example 768 bytes for is32. A -1
            // from an overreaching run never matches.
            const uint32_t skip = type == "it32" ? 4 : 0;
            EXPECT_EQ (3 * it->second, unpackedLength (p + pos + 8 + skip, length - 8 - skip)) << type;
        }

        pos += length;
    }

    // Ending exactly on total means no bytes were left after the last element.
    EXPECT_EQ (total, pos);
    // Checks the order of the elements as well as their presence.
    EXPECT_EQ (juce::String ("is32 s8mk il32 l8mk ih32 h8mk it32 t8mk ic08 ic09"), types.joinIntoString (" "));
}

TEST (Resources, NamedResourceListHoldsTheElevenNamesInOrderThenTheDoubleSizePictures)
{
    const juce::StringArray expected { "Orvo_Icon_png", "Orvo_About_png", "Orvo_Background_png",
                                       "Orvo_ConvertButton_Hover_png", "Orvo_ConvertButton_Off_png",
                                       "Orvo_ConvertButton_Pressed_png", "Orvo_ConvertedFilesBackground_png",
                                       "Orvo_DropSampleBackground_png", "Orvo_Xbutton_png", "Orvo_icns", "Orvo_ico",
                                       "Orvo_About_2x_png", "Orvo_Background_2x_png",
                                       "Orvo_ConvertButton_Hover_2x_png", "Orvo_ConvertButton_Off_2x_png",
                                       "Orvo_ConvertButton_Pressed_2x_png", "Orvo_ConvertedFilesBackground_2x_png",
                                       "Orvo_DropSampleBackground_2x_png", "Orvo_Xbutton_2x_png" };

    // A list of another length fails on its own line; the comparison of the arrays then checks the
    // names and their order together.
    ASSERT_EQ (expected.size(), BinaryData::namedResourceListSize);
    juce::StringArray names;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        names.add (BinaryData::namedResourceList[i]);

    EXPECT_EQ (expected, names);
}
