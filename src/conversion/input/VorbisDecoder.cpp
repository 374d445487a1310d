#include "conversion/input/VorbisDecoder.h"

#include "conversion/input/InputFormats.h"

namespace
{
    constexpr int maxBlockLength = 4096;
}

// Positions seen by the library are relative to where the stream stood when the decoder was made.
size_t VorbisDecoder::readCallback (void* dest, size_t size, size_t count, void* source)
{
    auto& in = static_cast<VorbisDecoder*> (source)->input;
    const auto wanted = (int) juce::jmin (size * count, (size_t) std::numeric_limits<int>::max());
    return size == 0 ? 0 : (size_t) juce::jmax (0, in.read (dest, wanted)) / size;
}

int VorbisDecoder::seekCallback (void* source, ogg_int64_t offset, int whence)
{
    auto& self = *static_cast<VorbisDecoder*> (source);

    if (whence == SEEK_CUR)      offset += self.input.getPosition() - self.startPosition;
    else if (whence == SEEK_END) offset += self.input.getTotalLength() - self.startPosition;

    return offset >= 0 && self.input.setPosition (self.startPosition + offset) ? 0 : -1;
}

long VorbisDecoder::tellCallback (void* source)
{
    auto& self = *static_cast<VorbisDecoder*> (source);
    return (long) (self.input.getPosition() - self.startPosition);
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::open (juce::InputStream& stream)
{
    std::unique_ptr<VorbisDecoder> decoder (new VorbisDecoder (stream));

    if (! decoder->openFile())
        return {};

    return decoder;
}

VorbisDecoder::VorbisDecoder (juce::InputStream& stream)
    : input (stream), startPosition (stream.getPosition())
{
}

VorbisDecoder::~VorbisDecoder()
{
    if (isOpen)
        ov_clear (&file);
}

juce::String VorbisDecoder::findLayoutChange (juce::InputStream& stream)
{
    VorbisDecoder decoder (stream);
    decoder.openFile();
    return decoder.layoutChange;
}

namespace
{
    juce::String describeLayout (const vorbis_info& info)
    {
        return juce::String (info.channels) + (info.channels == 1 ? " channel" : " channels") + " at "
             + juce::String (info.rate) + " Hz";
    }
}

bool VorbisDecoder::openFile()
{
    static const ov_callbacks callbacks { readCallback, seekCallback, nullptr, tellCallback };

    // A failed open clears the file itself.
    if (ov_open_callbacks (this, &file, nullptr, 0, callbacks) != 0)
        return false;

    isOpen = true;

    const auto* first = ov_info (&file, 0);

    if (first == nullptr)
        return false;

    // The converter promises one layout for the whole file.
    for (long link = 1; link < ov_streams (&file); ++link)
    {
        const auto* info = ov_info (&file, (int) link);

        if (info == nullptr || info->channels != first->channels || info->rate != first->rate)
        {
            if (info != nullptr)
                layoutChange = "its chained streams change from " + describeLayout (*first) + " to " + describeLayout (*info);

            return false;
        }
    }

    numChannels = first->channels;
    sampleRate = (double) first->rate;

    if (! InputFormats::isPlausible (sampleRate, numChannels, 0))
        return false;

    if (ov_seekable (&file) != 0)
    {
        const auto total = ov_pcm_total (&file, -1);
        statedLength = total >= 0 ? (juce::int64) total : -1;
    }

    if (ov_streams (&file) > 1)
    {
        // Opened for seeking, the library can start a chained stream's audio
        // at its second link and lose the first (it does when the first
        // link's audio fits in one page). Read on as a stream, it plays every
        // link in order; the seeking open above has told the length.
        static const ov_callbacks streaming { readCallback, nullptr, nullptr, tellCallback };

        ov_clear (&file);
        isOpen = false;

        if (! input.setPosition (startPosition) || ov_open_callbacks (this, &file, nullptr, 0, streaming) != 0)
            return false;

        isOpen = true;
    }

    order = WavChannelOrder::forVorbis (numChannels);
    block.setSize (numChannels, maxBlockLength);
    return true;
}

bool VorbisDecoder::decodeNextBlock()
{
    blockLength = 0;

    while (! finished)
    {
        float** pcm = nullptr;
        int link = 0;
        const auto frames = ov_read_float (&file, &pcm, maxBlockLength, &link);

        // A hole: the pages that follow are decoded as if it were not there.
        if (frames == OV_HOLE)
            continue;

        const auto* info = frames > 0 ? ov_info (&file, link) : nullptr;

        // The end, an error, or a link that the opening did not see changing the layout.
        if (info == nullptr || info->channels != numChannels || info->rate != (long) sampleRate)
        {
            finished = true;
            break;
        }

        blockLength = (int) juce::jmin ((long) maxBlockLength, frames);

        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, pcm[order.empty() ? c : order[(size_t) c]], blockLength);

        return true;
    }

    return false;
}
