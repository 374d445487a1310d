#include "conversion/parallel/DecodedInput.h"

DecodedInput::DecodedInput (juce::AudioFormatReader& r, int frames)
    : reader (r), blockFrames (frames), fixedPoint (! r.usesFloatingPointData), channelBlocks ((size_t) r.numChannels, 0)
{
}

DecodedInput::~DecodedInput() = default;

void DecodedInput::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
    }

    changed.notify_all();
}

juce::int64 DecodedInput::getSlowestBlock() const
{
    return *std::min_element (channelBlocks.begin(), channelBlocks.end());
}

bool DecodedInput::read (int channel, float* dest, juce::int64 start, int numFrames)
{
    while (numFrames > 0)
    {
        const auto index = start / blockFrames;
        const auto offset = (int) (start % blockFrames);
        const auto count = juce::jmin (numFrames, blockFrames - offset);
        const auto* block = getBlock (channel, index);

        if (block == nullptr)
            return false;

        // Kept until this channel reads a later block, so read outside the lock.
        const auto* samples = block->getReadPointer (channel, offset);

        if (fixedPoint)
            juce::FloatVectorOperations::convertFixedToFloat (dest, reinterpret_cast<const int*> (samples), fixedPointScale, count);
        else
            std::copy_n (samples, count, dest);

        dest += count;
        start += count;
        numFrames -= count;
    }

    return true;
}

const DecodedInput::Block* DecodedInput::getBlock (int channel, juce::int64 index)
{
    std::unique_lock<std::mutex> guard (lock);

    if (channelBlocks[(size_t) channel] != index)
    {
        // This channel is done with the blocks before this one.
        channelBlocks[(size_t) channel] = index;
        const auto slowest = getSlowestBlock();
        bool dropped = false;

        while (! blocks.empty() && blocks.begin()->first < slowest)
        {
            spare.push_back (std::move (blocks.begin()->second));
            blocks.erase (blocks.begin());
            dropped = true;
        }

        if (dropped)
            changed.notify_all();
    }

    for (;;)
    {
        if (cancelled)
            return nullptr;

        const auto found = blocks.find (index);

        if (found != blocks.end())
            return found->second.get();

        // Blocks are decoded in order, one at a time: the reader reads on
        // from where it stopped, never seeking back.
        jassert (index >= nextToDecode);

        if (decoding)
            changed.wait (guard);
        else
            decodeNext (guard);
    }
}

void DecodedInput::readAhead (int numBlocks)
{
    // Up to the block past the end, which the resampler's look-ahead reaches.
    const auto lastBlock = reader.lengthInSamples / blockFrames + 1;
    std::unique_lock<std::mutex> guard (lock);

    while (! cancelled && nextToDecode <= lastBlock)
    {
        if (decoding || nextToDecode >= getSlowestBlock() + numBlocks)
            changed.wait (guard);
        else
            decodeNext (guard);
    }
}

void DecodedInput::decodeNext (std::unique_lock<std::mutex>& guard)
{
    decoding = true;
    const auto index = nextToDecode;
    std::unique_ptr<Block> block;

    if (! spare.empty())
    {
        block = std::move (spare.back());
        spare.pop_back();
    }

    guard.unlock();

    try
    {
        if (block == nullptr)
            block = std::make_unique<Block> ((int) reader.numChannels, blockFrames);

        if (fixedPoint)
        {
            // The reader's integers, which the threads reading the block turn
            // into floats as they copy them, as the reader's own read would:
            // that work is taken off the thread that decodes.
            std::vector<int*> channels ((size_t) block->getNumChannels());

            for (size_t c = 0; c < channels.size(); ++c)
                channels[c] = reinterpret_cast<int*> (block->getWritePointer ((int) c));

            reader.read (channels.data(), (int) channels.size(), index * blockFrames, blockFrames, false);
        }
        else
        {
            // The call that a reader source makes, so the same floats come out.
            reader.read (block.get(), 0, blockFrames, index * blockFrames, true, true);
        }
    }
    catch (...)
    {
        guard.lock();
        decoding = false;
        cancelled = true;
        changed.notify_all();
        throw;
    }

    guard.lock();
    blocks[index] = std::move (block);
    nextToDecode = index + 1;
    decoding = false;
    changed.notify_all();
}

void DecodedInput::ChannelSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;

    for (size_t i = 0; i < channels.size(); ++i)
    {
        auto* dest = info.buffer->getWritePointer ((int) i, info.startSample);

        // Cancelled: the samples are never used.
        if (! input.read (channels[i], dest, position, info.numSamples))
            juce::FloatVectorOperations::clear (dest, info.numSamples);
    }

    position += info.numSamples;
}
