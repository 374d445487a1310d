/*
 * Runs one decoding thread and one resampling thread per channel group, and hands finished calls
 * to the caller through a ring of numSlots slots chosen by call number. Each group thread waits
 * until its call's slot is free, resamples its own channels straight into that slot, then records
 * its progress in callsDone. nextFloats waits until every group has passed a call, lends out its
 * slot, and frees it on the following call; next also encodes the floats to 16 bits first. One
 * mutex guards the counters, the cancel flag and the first exception, and two condition variables
 * wake the writers and the reader.
 */
#include "conversion/parallel/ParallelResampler.h"

#include "conversion/output/Pcm16Encoder.h"

namespace
{
    // The input's decoded blocks, about one call's worth of input each.
    constexpr int decodedBlockFrames = 16384;

    // Decoded ahead of the slowest channel: enough that resampling never
    // waits for the reader while the reader keeps up.
    constexpr int blocksAhead = 4;
}

juce::uint64 ParallelResampler::getMemoryNeeded (int numChannels, int largestCall)
{
    // Widened to 64 bits before any product, so large channel counts and calls cannot overflow
    // int.
    const auto channels = (juce::uint64) numChannels;
    const auto call = (juce::uint64) largestCall;

    // The slots, the caller's frames, and the decoded blocks that the
    // channels, a few calls apart, still need or soon will.
    return numSlots * channels * call * sizeof (float)
         + channels * call * sizeof (juce::int16)
         + (numSlots + blocksAhead + 2) * channels * decodedBlockFrames * sizeof (float);
}

ParallelResampler::ParallelResampler (juce::AudioFormatReader& reader, int numGroups, juce::int64 calls,
                                      FramesOfCall framesOf, int largest, const MakeResampler& makeResampler,
                                      std::function<bool()> stop)
    : numChannels ((int) reader.numChannels),
      largestCall (largest),
      numCalls (calls),
      framesOfCall (std::move (framesOf)),
      shouldStop (std::move (stop)),
      input (reader, decodedBlockFrames)
{
    // Clamped so that no group is empty.
    groups.resize ((size_t) juce::jlimit (1, numChannels, numGroups));

    // Channels are dealt round-robin: 5 channels in 2 groups give group 0 channels 0, 2, 4 and
    // group 1 channels 1, 3.
    for (int c = 0; c < numChannels; ++c)
        groups[(size_t) c % groups.size()].channels.push_back (c);

    for (auto& group : groups)
    {
        // The source must exist before the resampler that reads it; both live in the group, which
        // is not resized afterwards.
        group.source = std::make_unique<DecodedInput::ChannelSource> (input, group.channels);
        group.resampler = makeResampler (*group.source, (int) group.channels.size());
    }

    slots.resize (numSlots);

    for (auto& slot : slots)
    {
        // Channel c starts at c * largestCall; groups write disjoint channels, so the samples need
        // no lock.
        slot.samples.malloc ((size_t) numChannels * (size_t) largestCall);

        for (int c = 0; c < numChannels; ++c)
            slot.channels.push_back (slot.samples + (size_t) c * (size_t) largestCall);
    }

    frames.malloc ((size_t) numChannels * (size_t) largestCall);
    callsDone.resize (groups.size(), 0);

    // Threads start last because they use every buffer at once. If one fails to start, the running
    // ones are stopped and joined here, since no destructor runs for a half-built object.
    try
    {
        threads.emplace_back ([this] { readAhead(); });

        for (size_t g = 0; g < groups.size(); ++g)
            threads.emplace_back ([this, g] { resample (groups[g], g); });
    }
    catch (...)
    {
        cancel();

        for (auto& thread : threads)
            thread.join();

        throw;
    }
}

ParallelResampler::~ParallelResampler()
{
    cancel();

    for (auto& thread : threads)
        thread.join();
}

// The flag is set under the lock so that waiting predicates see it; the input and both condition
// variables are then woken so no thread stays blocked.
void ParallelResampler::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
    }

    input.cancel();
    slotFreed.notify_all();
    callDone.notify_all();
}

void ParallelResampler::fail()
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Only the first exception is kept; later ones from other threads are dropped.
        if (error == nullptr)
            error = std::current_exception();
    }

    cancel();
}

void ParallelResampler::readAhead()
{
    try
    {
        input.readAhead (blocksAhead);
    }
    catch (...)
    {
        fail();
    }
}

void ParallelResampler::resample (Group& group, size_t index)
{
    try
    {
        std::vector<float*> outputs (group.channels.size());

        // Zero-frame calls still advance callsDone, so every group counts the same calls.
        for (juce::int64 call = 0; call < numCalls; ++call)
        {
            const auto count = framesOfCall (call);

            if (count > 0)
            {
                {
                    std::unique_lock<std::mutex> guard (lock);
                    // Call n uses slot n % numSlots: with 4 slots and callsTaken 2, calls up to 5
                    // may be written, while call 6 would overwrite call 2, not yet taken.
                    slotFreed.wait (guard, [&] { return cancelled || call < callsTaken + numSlots; });

                    if (cancelled)
                        return;
                }

                // Straight into the slot's channels of this group.
                auto& slot = slots[(size_t) (call % numSlots)];

                for (size_t i = 0; i < outputs.size(); ++i)
                    outputs[i] = slot.channels[(size_t) group.channels[i]];

                juce::AudioBuffer<float> output (outputs.data(), (int) outputs.size(), count);
                group.resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, 0, count));

                // Checked after each call actually made; it stops all threads.
                if (shouldStop())
                {
                    cancel();
                    return;
                }
            }

            {
                const std::lock_guard<std::mutex> guard (lock);
                callsDone[index] = call + 1;
            }

            callDone.notify_all();
        }
    }
    catch (...)
    {
        fail();
    }
}

const juce::int16* ParallelResampler::next()
{
    const auto* channels = nextFloats();

    if (channels == nullptr)
        return nullptr;

    // Uses callHeld's count, which releaseSlot clears, so encoding must come first.
    Pcm16Encoder::encode (channels, numChannels, framesOfCall (callHeld), frames.get());

    // Encoded: the threads may refill the slot at once.
    releaseSlot();
    return frames.get();
}

void ParallelResampler::releaseSlot()
{
    if (callHeld < 0)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Passing callHeld + 1 also passes any zero-frame calls skipped before it.
        callsTaken = callHeld + 1;
    }

    callHeld = -1;
    slotFreed.notify_all();
}

const float* const* ParallelResampler::nextFloats()
{
    // The slot handed out last is free again.
    releaseSlot();

    juce::int64 call = 0;

    {
        std::unique_lock<std::mutex> guard (lock);
        call = callsTaken;

        // Zero-frame calls are never handed out.
        while (call < numCalls && framesOfCall (call) == 0)
            ++call;

        if (call >= numCalls)
            return nullptr;

        callDone.wait (guard, [&]
        {
            // The slowest group decides: every group must have finished this call.
            return cancelled || *std::min_element (callsDone.begin(), callsDone.end()) > call;
        });

        // Checked before cancelled, since fail sets both, so the thread's exception reaches the
        // caller instead of a plain nullptr.
        if (error != nullptr)
            std::rethrow_exception (error);

        if (cancelled)
            return nullptr;
    }

    // The slot is the caller's until the next call.
    callHeld = call;
    return slots[(size_t) (call % numSlots)].channels.data();
}
