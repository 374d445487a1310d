#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "conversion/parallel/DecodedInput.h"

/** The device conversion's decoding, resampling and encoding, on several
    threads at once.

    One thread decodes the input ahead into blocks that every other thread
    shares. The channels are split into groups, each resampled by a thread of
    its own with its own resampler, called with the same counts as a
    resampler of all the channels would be: a resampler's filter state and
    positions belong to each channel alone, so the samples are exactly those
    of one resampler for all channels. The caller takes the calls in order,
    encoded to 16 bits, while the threads work a few calls ahead.
*/
class ParallelResampler
{
public:
    /** A resampler of numChannels channels reading the given source, prepared for the conversion. */
    using MakeResampler = std::function<std::unique_ptr<juce::ResamplingAudioSource> (juce::AudioSource& source, int numChannels)>;

    /** The output frames of each call, 0 for a call that is not made. */
    using FramesOfCall = std::function<int (juce::int64 call)>;

    /** Starts the threads: the channels in numGroups groups (at most one per
        channel), and a reading thread. They call shouldStop after every call
        and all end once it returns true. */
    ParallelResampler (juce::AudioFormatReader& reader, int numGroups, juce::int64 numCalls, FramesOfCall framesOfCall,
                       int largestCall, const MakeResampler& makeResampler, std::function<bool()> shouldStop);

    /** Stops the threads at once and waits for them. */
    ~ParallelResampler();

    /** The frames of the next call made (framesOfCall's count, interleaved
        little-endian 16-bit), valid until the next call of next; nullptr once
        stopped. Throws what a thread threw, a reader's exception. */
    const juce::int16* next();

    /** The same call's frames before the encoding: numChannels float arrays
        of framesOfCall's count, valid until the next call of nextFloats;
        nullptr once stopped. */
    const float* const* nextFloats();

    /** The memory that the blocks of a conversion take, to check before starting one. */
    static juce::uint64 getMemoryNeeded (int numChannels, int largestCall);

private:
    struct Group
    {
        std::vector<int> channels;
        std::unique_ptr<DecodedInput::ChannelSource> source;
        std::unique_ptr<juce::ResamplingAudioSource> resampler;
    };

    void resample (Group& group, size_t index);
    void readAhead();
    void fail();
    void cancel();
    void releaseSlot();

    // Enough calls in flight that no thread waits on another's small delays,
    // few enough that memory stays small.
    static constexpr int numSlots = 4;

    const int numChannels, largestCall;
    const juce::int64 numCalls;
    const FramesOfCall framesOfCall;
    const std::function<bool()> shouldStop;

    DecodedInput input;
    std::vector<Group> groups;

    // Each call's resampled channels, in the slot of its number; plain
    // memory, which threads write side by side, channel by channel.
    struct Slot
    {
        juce::HeapBlock<float> samples;
        std::vector<float*> channels;
    };

    std::vector<Slot> slots;
    juce::int64 callHeld = -1;              // the slot that nextFloats handed out last
    juce::HeapBlock<juce::int16> frames;

    std::mutex lock;
    std::condition_variable slotFreed, callDone;
    std::vector<juce::int64> callsDone;     // per group: the calls finished; guarded by lock
    juce::int64 callsTaken = 0;             // calls passed on by next(); guarded by lock
    bool cancelled = false;                 // guarded by lock
    std::exception_ptr error;               // guarded by lock

    std::vector<std::thread> threads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParallelResampler)
};
