/*
 * Serves reads first from an in-memory header and then from a window of the source stream that
 * starts at regionStart, as one stream of totalLength bytes. Positions below the header's size
 * come from the header; later ones map to regionStart plus the distance past the header.
 */
#include "conversion/input/SplicedInputStream.h"

SplicedInputStream::SplicedInputStream (juce::InputStream* s, juce::MemoryBlock h,
                                        juce::int64 start, juce::int64 length)
    : source (s), header (std::move (h)), regionStart (start),
      totalLength ((juce::int64) header.getSize() + length)
{
}

SplicedInputStream::~SplicedInputStream() = default;

juce::InputStream* SplicedInputStream::releaseSource() noexcept
{
    return source.release();
}

bool SplicedInputStream::setPosition (juce::int64 newPosition)
{
    // Out-of-range positions are clamped rather than refused, so seeking returns true for any
    // value.
    position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);
    return true;
}

int SplicedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    const auto headerSize = (juce::int64) header.getSize();

    while (done < maxBytesToRead && position < totalLength)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) (maxBytesToRead - done), totalLength - position);

        if (position < headerSize)
        {
            const auto n = (int) juce::jmin ((juce::int64) wanted, headerSize - position);
            memcpy (dest + done, static_cast<const char*> (header.getData()) + position, (size_t) n);
            done += n;
            position += n;
            continue;
        }

        // The source is repositioned before each read: with a 44-byte header and regionStart 1000,
        // position 50 reads source byte 1006. A failed seek or an empty read ends the read short.
        if (source == nullptr || ! source->setPosition (regionStart + position - headerSize))
            break;

        const auto n = source->read (dest + done, wanted);

        if (n <= 0)
            break;

        done += n;
        position += n;
    }

    return done;
}
