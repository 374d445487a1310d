#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>

/** A reader's samples decoded once, in fixed blocks, for several threads
    that each read some of its channels from the start onwards.

    A block is decoded by a thread reading ahead, or else by the first thread
    that needs it, always with the reader's own read into a buffer of all its
    channels: every sample is the float that the reader gives any other
    caller (an integer reader's integers are scaled by the thread that reads
    them). A block is dropped once every channel has read past it, so memory
    stays a few blocks whatever the file's length. cancel() releases every
    thread waiting.
*/
class DecodedInput
{
public:
    DecodedInput (juce::AudioFormatReader& reader, int blockFrames);
    ~DecodedInput();

    /** Copies frames [start, start + numFrames) of one channel; a channel's
        reads must follow each other without gaps or overlaps. Returns false,
        with dest untouched, once cancelled. Throws what the reader throws. */
    bool read (int channel, float* dest, juce::int64 start, int numFrames);

    /** Decodes the blocks of the file, up to numBlocks ahead of the channel
        furthest behind, until the end or until cancelled. Throws what the
        reader throws. */
    void readAhead (int numBlocks);

    void cancel();

    /** Some channels of the input as an audio source, read from the start on. */
    class ChannelSource : public juce::AudioSource
    {
    public:
        ChannelSource (DecodedInput& input, std::vector<int> channels) : input (input), channels (std::move (channels)) {}

        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    private:
        DecodedInput& input;
        const std::vector<int> channels;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSource)
    };

private:
    using Block = juce::AudioBuffer<float>;

    /** The block, decoded if no thread has done so yet; nullptr once cancelled. */
    const Block* getBlock (int channel, juce::int64 index);

    /** Decodes the next block; called and returns with the lock held. */
    void decodeNext (std::unique_lock<std::mutex>& guard);

    juce::int64 getSlowestBlock() const;

    juce::AudioFormatReader& reader;
    const int blockFrames;

    // An integer reader's blocks hold its integers; read() scales them as
    // the reader's float read does.
    const bool fixedPoint;
    static constexpr float fixedPointScale = 1.0f / (float) 0x7fffffff;

    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::int64, std::unique_ptr<Block>> blocks;   // guarded by lock
    std::vector<std::unique_ptr<Block>> spare;              // dropped blocks for reuse; guarded by lock
    std::vector<juce::int64> channelBlocks;                 // the block each channel reads now; guarded by lock
    juce::int64 nextToDecode = 0;                           // guarded by lock
    bool decoding = false, cancelled = false;               // guarded by lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedInput)
};
