/*
 * Decodes a FLAC stream through libFLAC's stream decoder, frame by frame and only forward, and
 * serves readSamples from the current frame. restart() rewinds the stream and makes a fresh
 * decoder; decodeNextFrame() drives it until writeCallback has stored one frame, either in
 * frameSamples or straight into the read's destination described by direct. frameStart,
 * frameLength and frameHeld describe that frame and decide whether a read can use it, needs the
 * next one or must restart. endedEarly records an end before the stated length, which
 * lengthWasWrong() reports.
 */
#include "conversion/input/SinglePassFlacReader.h"

SinglePassFlacReader::SinglePassFlacReader (juce::InputStream* stream, juce::int64 start, const juce::AudioFormatReader& described)
    : juce::AudioFormatReader (stream, described.getFormatName()), streamStart (start)
{
    sampleRate = described.sampleRate;
    numChannels = described.numChannels;
    bitsPerSample = described.bitsPerSample;
    usesFloatingPointData = false;
    lengthInSamples = described.lengthInSamples;
}

SinglePassFlacReader::~SinglePassFlacReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

// Feeds libFLAC from the owned stream, capping each request at an int; a read that returns nothing
// ends the stream, so a truncated file simply ends.
FLAC__StreamDecoderReadStatus SinglePassFlacReader::readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto* in = static_cast<SinglePassFlacReader*> (data)->input;
    const auto wanted = (int) juce::jmin (*bytes, (size_t) std::numeric_limits<int>::max());
    const auto got = wanted > 0 ? in->read (buffer, wanted) : 0;
    *bytes = (size_t) juce::jmax (0, got);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus SinglePassFlacReader::writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                                    const FLAC__int32* const buffer[], void* data)
{
    auto& self = *static_cast<SinglePassFlacReader*> (data);
    const auto& header = frame->header;

    // A frame of another layout is beyond what the stated length describes.
    if (header.channels != self.numChannels || header.bits_per_sample != self.bitsPerSample
        || header.sample_rate != (unsigned int) self.sampleRate)
    {
        self.endedEarly = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    const auto length = (int) header.blocksize;
    const auto& direct = self.direct;
    // A frame goes to the caller only when a destination was given and it has room for the whole
    // block; otherwise it is kept in frameSamples, which only grows, so frameCapacity can exceed
    // the frame's length.
    self.frameHeld = direct.channels == nullptr || length > direct.capacity;

    if (self.frameHeld && length > self.frameCapacity)
    {
        self.frameCapacity = length;
        self.frameSamples.malloc ((size_t) length * self.numChannels);
    }

    // As the framework's reader scales them.
    const auto shift = 32 - (int) self.bitsPerSample;

    // For 16-bit audio the shift is 16: a sample of -1 becomes 0xFFFF0000, that is -65536.
    // Channels of a direct read beyond the destination's count or with a null pointer are decoded
    // but dropped.
    for (unsigned int c = 0; c < self.numChannels; ++c)
    {
        auto* dest = self.frameHeld ? self.frameSamples.get() + (size_t) c * (size_t) self.frameCapacity
                                    : ((int) c < direct.numChannels && direct.channels[c] != nullptr ? direct.channels[c] + direct.offset
                                                                                                      : nullptr);
        if (dest != nullptr)
            for (int i = 0; i < length; ++i)
                dest[i] = (int) ((juce::uint32) buffer[c][i] << shift);
    }

    self.frameLength = length;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Every read before the current frame comes through here. MD5 checking is off and the empty error
// callback ignores decoding errors, so only the read and write callbacks shape what is seen.
bool SinglePassFlacReader::restart()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);

    decoder = nullptr;
    frameStart = 0;
    frameLength = 0;
    frameHeld = false;
    ended = false;

    if (! input->setPosition (streamStart) || (decoder = FLAC__stream_decoder_new()) == nullptr)
        return false;

    FLAC__stream_decoder_set_md5_checking (decoder, false);

    return FLAC__stream_decoder_init_stream (decoder, readCallback, nullptr, nullptr, nullptr, nullptr, writeCallback, nullptr,
                                             [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {},
                                             this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

// frameStart moves past the frame just used, so frames are counted in order from the start.
// process_single can return true without writing a frame (for metadata), so the loop goes on until
// a frame is written or the decoder ends; direct is cleared afterwards so no later callback writes
// into a finished read's buffers.
bool SinglePassFlacReader::decodeNextFrame (Direct target)
{
    frameStart += frameLength;
    frameLength = 0;
    frameHeld = false;
    direct = target;

    while (! ended && frameLength == 0)
    {
        if (FLAC__stream_decoder_get_state (decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM
            || ! FLAC__stream_decoder_process_single (decoder))
            ended = true;
    }

    direct = {};
    return frameLength > 0;
}

// clearSamplesBeyondAvailableLength zeroes what lies past the stated length and shortens
// numSamples to match, so the loop never asks for frames beyond it.
bool SinglePassFlacReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    while (numSamples > 0)
    {
        // A frame that went straight to an earlier read's destination is
        // decoded again, as any read before the current frame is.
        if (decoder == nullptr || startSampleInFile < frameStart
            || (! frameHeld && startSampleInFile < frameStart + frameLength))
        {
            if (! restart())
            {
                endedEarly = true;
                break;
            }
        }

        if (startSampleInFile >= frameStart + frameLength)
        {
            // A read that starts where the next frame starts takes it without
            // a copy, when it asks for the whole frame.
            Direct target;

            // Example: a 4096-sample read at the next frame's start takes a 4096-sample frame
            // directly; a 4608-sample frame exceeds that capacity, is held, and is copied by the
            // branch below on the next pass.
            if (startSampleInFile == frameStart + frameLength)
                target = { destSamples, numDestChannels, startOffsetInDestBuffer, numSamples };

            if (! decodeNextFrame (target))
            {
                // Before the stated length: the rest stays silent, and the
                // file is converted again on what it holds.
                endedEarly = true;
                break;
            }

            // A direct frame is already in place, so only extra destination channels need zeroing
            // before the read moves past it; a held frame loops back to be copied.
            if (! frameHeld)
            {
                for (int c = (int) numChannels; c < numDestChannels; ++c)
                    if (destSamples[c] != nullptr)
                        juce::zeromem (destSamples[c] + startOffsetInDestBuffer, (size_t) frameLength * sizeof (int));

                startSampleInFile += frameLength;
                startOffsetInDestBuffer += frameLength;
                numSamples -= frameLength;
            }

            continue;
        }

        // Example: frameStart 8192 and a 4096-sample frame, read from 9000 for 2000 samples:
        // offset 808, count min(2000, 3288) = 2000.
        const auto offset = (int) (startSampleInFile - frameStart);
        const auto count = juce::jmin (numSamples, frameLength - offset);

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destSamples[c] == nullptr)
                continue;

            auto* dest = destSamples[c] + startOffsetInDestBuffer;

            if (c < (int) numChannels)
                memcpy (dest, frameSamples.get() + (size_t) c * (size_t) frameCapacity + offset, (size_t) count * sizeof (int));
            else
                juce::zeromem (dest, (size_t) count * sizeof (int));
        }

        startSampleInFile += count;
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    // What an early end leaves unread becomes silence; the failure is reported through endedEarly,
    // not the return value.
    if (numSamples > 0)
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                juce::zeromem (destSamples[c] + startOffsetInDestBuffer, (size_t) numSamples * sizeof (int));

    return true;
}

// Decodes on without a destination until the frames reach the stated length, so a file read only
// partly is still checked to its end.
bool SinglePassFlacReader::lengthWasWrong()
{
    if (endedEarly)
        return true;

    if (decoder == nullptr && ! restart())
        return true;

    // On from the last frame read: the audio must reach the stated length.
    while (frameStart + frameLength < lengthInSamples)
        if (! decodeNextFrame (Direct()))
            return true;

    return endedEarly;
}
