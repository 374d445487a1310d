#include "conversion/input/WavChannelOrder.h"

#include "conversion/input/ChunkWalker.h"
#include "conversion/input/InputFormats.h"

#include <algorithm>
#include <numeric>

namespace
{
    // Bit indices of a WAV channel mask.
    enum Speaker { fl = 0, fr, fc, lfe, bl, br, flc, frc, bc, sl, sr };

    /** The layouts that a layout chunk names by its tag (index << 16 | channel
        count), as the chunk's channel labels in file order. */
    struct TaggedLayout
    {
        juce::uint32 index;
        std::vector<juce::uint32> labels;
    };

    // Labels: 1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs, 7 Lc, 8 Rc, 9 Cs, 10 Lsd, 11 Rsd,
    // 33 Rls, 34 Rrs, 38 Lt, 39 Rt.
    const TaggedLayout taggedLayouts[] = {
        { 108, { 1, 2, 5, 6 } },                    // quadraphonic
        { 109, { 1, 2, 5, 6, 3 } },                 // pentagonal
        { 110, { 1, 2, 5, 6, 3, 9 } },              // hexagonal
        { 111, { 1, 2, 5, 6, 3, 9, 10, 11 } },      // octagonal
        { 113, { 1, 2, 3 } },                       // MPEG 3.0 A
        { 114, { 3, 1, 2 } },                       // MPEG 3.0 B
        { 115, { 1, 2, 3, 9 } },                    // MPEG 4.0 A
        { 116, { 3, 1, 2, 9 } },                    // MPEG 4.0 B
        { 117, { 1, 2, 3, 5, 6 } },                 // MPEG 5.0 A
        { 118, { 1, 2, 5, 6, 3 } },                 // MPEG 5.0 B
        { 119, { 1, 3, 2, 5, 6 } },                 // MPEG 5.0 C
        { 120, { 3, 1, 2, 5, 6 } },                 // MPEG 5.0 D
        { 121, { 1, 2, 3, 4, 5, 6 } },              // MPEG 5.1 A
        { 122, { 1, 2, 5, 6, 3, 4 } },              // MPEG 5.1 B
        { 123, { 1, 3, 2, 5, 6, 4 } },              // MPEG 5.1 C
        { 124, { 3, 1, 2, 5, 6, 4 } },              // MPEG 5.1 D
        { 125, { 1, 2, 3, 4, 5, 6, 9 } },           // MPEG 6.1 A
        { 126, { 1, 2, 3, 4, 5, 6, 7, 8 } },        // MPEG 7.1 A
        { 127, { 3, 7, 8, 1, 2, 5, 6, 4 } },        // MPEG 7.1 B
        { 128, { 1, 2, 3, 4, 5, 6, 33, 34 } },      // MPEG 7.1 C
        { 129, { 1, 2, 5, 6, 3, 4, 7, 8 } },        // Emagic 7.1
        { 130, { 1, 2, 3, 4, 5, 6, 38, 39 } },      // SMPTE DTV
        { 131, { 1, 2, 9 } },                       // ITU 2.1
        { 132, { 1, 2, 5, 6 } },                    // ITU 2.2
        { 133, { 1, 2, 4 } },                       // DVD 4
        { 134, { 1, 2, 4, 9 } },                    // DVD 5
        { 135, { 1, 2, 4, 5, 6 } },                 // DVD 6
        { 136, { 1, 2, 3, 4 } },                    // DVD 10
        { 137, { 1, 2, 3, 4, 9 } },                 // DVD 11
        { 138, { 1, 2, 5, 6, 4 } },                 // DVD 18
        { 139, { 1, 2, 5, 6, 3, 9 } },              // AudioUnit 6.0
        { 140, { 1, 2, 5, 6, 3, 33, 34 } },         // AudioUnit 7.0
        { 141, { 3, 1, 2, 5, 6, 9 } },              // AAC 6.0
        { 142, { 3, 1, 2, 5, 6, 9, 4 } },           // AAC 6.1
        { 143, { 3, 1, 2, 5, 6, 33, 34 } },         // AAC 7.0
        { 144, { 3, 1, 2, 5, 6, 33, 34, 9 } },      // AAC octagonal
    };

    constexpr juce::uint32 useChannelDescriptions = 0;
    constexpr juce::uint32 useChannelBitmap = 1 << 16;

    std::vector<int> speakersOfLabels (const std::vector<juce::uint32>& labels)
    {
        // Where rear surrounds are given, the plain surrounds are the side pair.
        const auto hasRear = std::find (labels.begin(), labels.end(), 33u) != labels.end()
                          || std::find (labels.begin(), labels.end(), 34u) != labels.end();
        std::vector<int> speakers;

        for (auto label : labels)
        {
            if (hasRear && (label == 5 || label == 6))
                speakers.push_back (label == 5 ? sl : sr);
            else if (label == 33 || label == 34)
                speakers.push_back (label == 33 ? bl : br);
            else if (label >= 1 && label <= 18)   // labels 1 to 18 follow the mask's bits
                speakers.push_back ((int) label - 1);
            else
                speakers.push_back (WavChannelOrder::unknownSpeaker);
        }

        return speakers;
    }

    /** The speakers that the body of a channel layout chunk describes (big-endian),
        or nothing when it does not describe numChannels channels. */
    std::vector<int> speakersOfLayout (const juce::MemoryBlock& body, int numChannels)
    {
        if (body.getSize() < 12)
            return {};

        const auto* bytes = static_cast<const char*> (body.getData());
        const auto tag = juce::ByteOrder::bigEndianInt (bytes);
        const auto numDescriptions = juce::ByteOrder::bigEndianInt (bytes + 8);
        std::vector<juce::uint32> labels;

        if (tag == useChannelDescriptions)
        {
            if (numDescriptions != (juce::uint32) numChannels || body.getSize() < 12 + 20 * (size_t) numChannels)
                return {};

            for (int c = 0; c < numChannels; ++c)
                labels.push_back (juce::ByteOrder::bigEndianInt (bytes + 12 + 20 * c));
        }
        else if (tag != useChannelBitmap && (int) (tag & 0xffff) == numChannels)
        {
            for (auto& layout : taggedLayouts)
                if (layout.index == (tag >> 16))
                    labels = layout.labels;
        }

        if (labels.size() != (size_t) numChannels)
            return {};

        return speakersOfLabels (labels);
    }

    /** The body of the first chunk of that id in an IFF (AIFF) file, at most maxSize bytes. */
    juce::MemoryBlock findIffChunk (juce::InputStream& in, const char* id, int maxSize)
    {
        ChunkWalker chunks (in, ChunkWalker::Endian::big);
        char form[12];

        if (! chunks.readFormHeader (form))
            return {};

        while (chunks.next())
        {
            if (chunks.is (id))
            {
                juce::MemoryBlock body ((size_t) juce::jlimit ((juce::int64) 0, (juce::int64) maxSize, chunks.getSize()));
                return chunks.read (body.getData(), (int) body.getSize()) ? body : juce::MemoryBlock();
            }
        }

        return {};
    }

    /** The same for a CAF file, whose chunk sizes have 64 bits. */
    juce::MemoryBlock findCafChunk (juce::InputStream& in, const char* id, int maxSize)
    {
        const auto base = in.getPosition();
        const auto fileSize = in.getTotalLength() - base;
        juce::int64 next = 8;   // after "caff", the version and the flags

        for (int count = 0; count < 4096 && next + 12 <= fileSize; ++count)
        {
            char type[4];
            juce::uint8 sizeBytes[8];

            if (! in.setPosition (base + next) || in.read (type, 4) != 4 || in.read (sizeBytes, 8) != 8)
                break;

            const auto size = (juce::int64) juce::ByteOrder::bigEndianInt64 (sizeBytes);

            if (ChunkWalker::isId (type, id))
            {
                juce::MemoryBlock body ((size_t) juce::jlimit ((juce::int64) 0, (juce::int64) maxSize, size));
                return in.read (body.getData(), (int) body.getSize()) == (int) body.getSize() ? body : juce::MemoryBlock();
            }

            // A negative size (the audio data's "until the end") ends the walk.
            if (size < 0 || size > fileSize)
                break;

            next += 12 + size;
        }

        return {};
    }
}

WavChannelOrder::Order WavChannelOrder::fromSpeakers (const std::vector<int>& speakers)
{
    Order order (speakers.size());
    std::iota (order.begin(), order.end(), 0);

    const auto rank = [&] (int channel)
    {
        const auto s = speakers[(size_t) channel];
        return s == unknownSpeaker ? std::numeric_limits<int>::max() : s;
    };

    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return rank (a) < rank (b); });

    if (std::is_sorted (order.begin(), order.end()))
        return {};

    return order;
}

WavChannelOrder::Order WavChannelOrder::forVorbis (int numChannels)
{
    switch (numChannels)
    {
        case 3:  return fromSpeakers ({ fl, fc, fr });
        case 5:  return fromSpeakers ({ fl, fc, fr, bl, br });
        case 6:  return fromSpeakers ({ fl, fc, fr, bl, br, lfe });
        case 7:  return fromSpeakers ({ fl, fc, fr, sl, sr, bc, lfe });
        case 8:  return fromSpeakers ({ fl, fc, fr, sl, sr, bl, br, lfe });
        default: return {};   // mono, stereo and quad are WAV's order; beyond 8 there is none
    }
}

WavChannelOrder::Order WavChannelOrder::fromLayoutChunk (juce::InputStream& in, int numChannels)
{
    if (numChannels < 3 || numChannels > InputFormats::maxChannels)
        return {};

    const auto start = in.getPosition();
    const auto maxSize = 12 + 20 * numChannels;
    char magic[4] = {};
    juce::MemoryBlock body;

    if (in.read (magic, 4) == 4 && in.setPosition (start))
    {
        if (ChunkWalker::isId (magic, "FORM"))
            body = findIffChunk (in, "CHAN", maxSize);
        else if (ChunkWalker::isId (magic, "caff"))
            body = findCafChunk (in, "chan", maxSize);
    }

    in.setPosition (start);
    const auto speakers = speakersOfLayout (body, numChannels);
    return speakers.empty() ? Order() : fromSpeakers (speakers);
}
