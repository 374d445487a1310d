#include "conversion/input/FFmpegDecoder.h"

#include "conversion/input/ChunkWalker.h"

#include "conversion/input/FFmpegLibraries.h"

#include <optional>

namespace
{
    constexpr int ioBufferSize = 1 << 16;

    bool isNamed (const AVInputFormat* f, const char* name)
    {
        return f != nullptr && f->name != nullptr && juce::String (f->name) == name;
    }

    const char* const mp4Family = "mov,mp4,m4a,3gp,3g2,mj2";

    /** The audio containers that the accepted extensions name, besides MPEG
        audio and ASF. Nothing that can refer to other files or addresses. */
    bool isAcceptedContainer (const AVInputFormat* f)
    {
        for (auto* name : { "mp3", "asf", "asf_o", "wav", "w64", "aiff", "caf", "flac", "ogg", "aac", mp4Family })
            if (isNamed (f, name))
                return true;

        return false;
    }

    /** Containers whose header states the exact number of frames (a WAV or
        Wave64 "fact" chunk, AIFF's "COMM", a CAF packet table, an MP4 edit
        list), while codecs pad their last block. Others only estimate it. */
    bool statesExactLength (const AVInputFormat* f)
    {
        for (auto* name : { "wav", "w64", "aiff", "caf", mp4Family })
            if (isNamed (f, name))
                return true;

        return false;
    }

    /** Whether the framework's readers own this stream: their refusal of a
        damaged file of theirs stands, rather than a second guess here. */
    bool belongsToFrameworkReaders (const char (&magic)[4], const AVInputFormat* container, AVCodecID codec)
    {
        if (isNamed (container, "wav") && (ChunkWalker::isId (magic, "RIFF") || ChunkWalker::isId (magic, "RF64")))
            return codec == AV_CODEC_ID_PCM_U8 || codec == AV_CODEC_ID_PCM_S16LE || codec == AV_CODEC_ID_PCM_S24LE
                || codec == AV_CODEC_ID_PCM_S32LE || codec == AV_CODEC_ID_PCM_F32LE;

        if (isNamed (container, "aiff"))
            return codec == AV_CODEC_ID_PCM_S8 || codec == AV_CODEC_ID_PCM_S16BE || codec == AV_CODEC_ID_PCM_S24BE
                || codec == AV_CODEC_ID_PCM_S32BE || codec == AV_CODEC_ID_PCM_F32BE || codec == AV_CODEC_ID_PCM_S16LE
                || codec == AV_CODEC_ID_PCM_S24LE || codec == AV_CODEC_ID_PCM_S32LE;

        return isNamed (container, "flac") && ChunkWalker::isId (magic, "fLaC");
    }

    /** This version of the libraries labels the samples of a big-endian RIFX
        file little-endian and decodes them byte-swapped. */
    AVCodecID bigEndianTwin (AVCodecID codec)
    {
        switch (codec)
        {
            case AV_CODEC_ID_PCM_S16LE: return AV_CODEC_ID_PCM_S16BE;
            case AV_CODEC_ID_PCM_S24LE: return AV_CODEC_ID_PCM_S24BE;
            case AV_CODEC_ID_PCM_S32LE: return AV_CODEC_ID_PCM_S32BE;
            case AV_CODEC_ID_PCM_S64LE: return AV_CODEC_ID_PCM_S64BE;
            case AV_CODEC_ID_PCM_F32LE: return AV_CODEC_ID_PCM_F32BE;
            case AV_CODEC_ID_PCM_F64LE: return AV_CODEC_ID_PCM_F64BE;
            default:                    return codec;
        }
    }

    /** PCM and ADPCM codecs carry no channel layout of their own: their
        channels are in the file's order, which a layout chunk may give. */
    bool isPlainSampleCodec (AVCodecID codec)
    {
        return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_AMR_NB;
    }

    /** The order of a layout that names each channel's speaker. */
    WavChannelOrder::Order orderOf (const AVChannelLayout& layout)
    {
        if (layout.order != AV_CHANNEL_ORDER_CUSTOM || layout.u.map == nullptr)
            return {};   // native order is WAV's; an unspecified one is taken as it comes

        std::vector<int> speakers;

        for (int c = 0; c < layout.nb_channels; ++c)
        {
            const auto id = layout.u.map[c].id;
            speakers.push_back (id >= AV_CHAN_FRONT_LEFT && id <= AV_CHAN_TOP_BACK_RIGHT ? (int) id
                                                                                      : WavChannelOrder::unknownSpeaker);
        }

        return WavChannelOrder::fromSpeakers (speakers);
    }

    /** The frames that an MP3 file's first frame says its encoder added in
        front and at the end (the "Xing" or "Info" tag with a frame count,
        followed by the encoder's tag), which the libraries remove: without
        them its stated duration is no exact length. */
    std::optional<juce::int64> mp3EncoderPadding (juce::InputStream& in, juce::int64 start)
    {
        juce::uint8 head[10] = {};

        if (! in.setPosition (start) || in.read (head, 10) != 10)
            return {};

        auto frameStart = start;

        if (memcmp (head, "ID3", 3) == 0)
            frameStart += 10 + (head[9] | (head[8] << 7) | (head[7] << 14) | ((juce::int64) head[6] << 21))
                        + ((head[5] & 0x10) != 0 ? 10 : 0);

        juce::uint8 frame[200] = {};

        if (! in.setPosition (frameStart) || in.read (frame, (int) sizeof (frame)) != (int) sizeof (frame)
            || frame[0] != 0xff || (frame[1] & 0xe0) != 0xe0)
            return {};

        for (size_t at = 4; at + 4 <= 48; ++at)
        {
            if (memcmp (frame + at, "Xing", 4) != 0 && memcmp (frame + at, "Info", 4) != 0)
                continue;

            const auto flags = juce::ByteOrder::bigEndianInt (frame + at + 4);

            if ((flags & 1) == 0)
                return {};   // no frame count: the duration is only an estimate

            auto tag = at + 8 + 4 + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

            if (tag + 24 > sizeof (frame)
                || (memcmp (frame + tag, "LAME", 4) != 0 && memcmp (frame + tag, "Lavf", 4) != 0 && memcmp (frame + tag, "Lavc", 4) != 0))
                return {};

            const auto delays = (frame[tag + 21] << 16) | (frame[tag + 22] << 8) | frame[tag + 23];
            return (juce::int64) (delays >> 12) + (delays & 4095);
        }

        return {};
    }

    int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }
}

std::unique_ptr<FFmpegDecoder> FFmpegDecoder::open (juce::InputStream& stream)
{
    const auto* libraries = FFmpegLibraries::get();

    if (libraries == nullptr)
        return {};

    std::unique_ptr<FFmpegDecoder> decoder (new FFmpegDecoder (*libraries, stream));

    if (! decoder->openContainer())
        return {};

    return decoder;
}

FFmpegDecoder::FFmpegDecoder (const FFmpegLibraries& l, juce::InputStream& stream)
    : libraries (l), input (stream), startPosition (stream.getPosition())
{
}

FFmpegDecoder::~FFmpegDecoder()
{
    libraries.swr_free (&converter);
    libraries.av_frame_free (&frame);
    libraries.av_packet_free (&packet);
    libraries.avcodec_free_context (&codec);

    if (format != nullptr)
        libraries.avformat_close_input (&format);

    if (io != nullptr)
    {
        libraries.av_freep (&io->buffer);
        libraries.avio_context_free (&io);
    }
}

int FFmpegDecoder::readPacket (void* opaque, uint8_t* buffer, int size)
{
    auto& self = *static_cast<FFmpegDecoder*> (opaque);
    const auto bytesRead = self.input.read (buffer, size);
    return bytesRead > 0 ? bytesRead : AVERROR_EOF;
}

int64_t FFmpegDecoder::seek (void* opaque, int64_t offset, int whence)
{
    auto& self = *static_cast<FFmpegDecoder*> (opaque);
    const auto total = self.input.getTotalLength();
    const auto length = total >= 0 ? total - self.startPosition : (juce::int64) -1;

    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE: return length;
        case SEEK_SET:    break;
        case SEEK_CUR:    offset += self.input.getPosition() - self.startPosition; break;
        case SEEK_END:    if (length < 0) return -1; offset += length; break;
        default:          return -1;
    }

    if (offset < 0 || ! self.input.setPosition (self.startPosition + offset))
        return -1;

    return offset;
}

bool FFmpegDecoder::openContainer()
{
    char magic[4] = {};

    if (input.read (magic, 4) != 4 || ! input.setPosition (startPosition))
        return false;

    auto* ioBuffer = static_cast<uint8_t*> (libraries.av_malloc (ioBufferSize));

    if (ioBuffer == nullptr)
        return false;

    io = libraries.avio_alloc_context (ioBuffer, ioBufferSize, 0, this, &FFmpegDecoder::readPacket, nullptr, &FFmpegDecoder::seek);

    if (io == nullptr)
    {
        libraries.av_free (ioBuffer);
        return false;
    }

    // A weak guess on arbitrary bytes is no input; FLAC frames without the
    // stream's header are the one container that never scores higher.
    const AVInputFormat* container = nullptr;
    const auto score = libraries.av_probe_input_buffer2 (io, &container, "", nullptr, 0, 0);

    if (! isAcceptedContainer (container) || score <= 0
        || (score < AVPROBE_SCORE_RETRY && ! isNamed (container, "flac")))
        return false;

    format = libraries.avformat_alloc_context();

    if (format == nullptr)
        return false;

    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseNestedOpen;

    if (libraries.avformat_open_input (&format, "", container, nullptr) < 0)
    {
        format = nullptr;   // freed by the failed open
        return false;
    }

    for (unsigned int i = 0; i < format->nb_streams; ++i)
    {
        if (streamIndex < 0 && format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streamIndex = (int) i;
        else
            format->streams[i]->discard = AVDISCARD_ALL;
    }

    return streamIndex >= 0 && openCodec (magic);
}

bool FFmpegDecoder::openCodec (const char (&magic)[4])
{
    auto* parameters = format->streams[streamIndex]->codecpar;

    if (ChunkWalker::isId (magic, "RIFX"))
        parameters->codec_id = bigEndianTwin (parameters->codec_id);

    if (parameters->codec_id == AV_CODEC_ID_VORBIS
        || belongsToFrameworkReaders (magic, format->iformat, parameters->codec_id))
        return false;

    const auto* codecDescription = libraries.avcodec_find_decoder (parameters->codec_id);

    if (codecDescription == nullptr)
        return false;

    codec = libraries.avcodec_alloc_context3 (codecDescription);
    packet = libraries.av_packet_alloc();
    frame = libraries.av_frame_alloc();

    if (codec == nullptr || packet == nullptr || frame == nullptr
        || libraries.avcodec_parameters_to_context (codec, parameters) < 0)
        return false;

    codec->thread_count = 1;
    codec->request_sample_fmt = AV_SAMPLE_FMT_FLTP;

    lengthStated = statesExactLength (format->iformat) && format->streams[streamIndex]->duration > 0;

    if (isNamed (format->iformat, "mp3") && format->streams[streamIndex]->duration > 0)
    {
        // The libraries' reading goes on from where they left the stream.
        const auto position = input.getPosition();
        mp3Padding = mp3EncoderPadding (input, startPosition).value_or (-1);

        if (! input.setPosition (position))
            return false;
    }

    // The libraries of this version read an AIFF-C or CAF layout chunk as a
    // set of speakers, not as their order.
    if ((isNamed (format->iformat, "aiff") || isNamed (format->iformat, "caf")) && isPlainSampleCodec (parameters->codec_id))
    {
        // The libraries' reading goes on from where they left the stream.
        const auto position = input.getPosition();
        useFileOrder = true;

        if (input.setPosition (startPosition))
            fileOrder = WavChannelOrder::fromLayoutChunk (input, parameters->ch_layout.nb_channels);

        if (! input.setPosition (position))
            return false;
    }

    // The rate and channel count are those of the first decoded frame.
    return libraries.avcodec_open2 (codec, codecDescription, nullptr) >= 0;
}

void FFmpegDecoder::startAudio()
{
    numChannels = frame->ch_layout.nb_channels;
    sampleRate = frame->sample_rate;
    order = useFileOrder ? fileOrder : orderOf (frame->ch_layout);

    if (order.size() != (size_t) numChannels)
        order.clear();

    if (lengthStated)
    {
        const auto* stream = format->streams[streamIndex];
        framesLeft = libraries.av_rescale_q (stream->duration, stream->time_base, AVRational { 1, frame->sample_rate });
        statedLength = framesLeft;
    }
    else if (mp3Padding >= 0)
    {
        const auto* stream = format->streams[streamIndex];
        const auto frames = libraries.av_rescale_q (stream->duration, stream->time_base, AVRational { 1, frame->sample_rate });
        statedLength = frames > mp3Padding ? frames - mp3Padding : -1;
    }
}

bool FFmpegDecoder::decodeNextBlock()
{
    blockLength = 0;

    while (! finished)
    {
        if (receiveFrame())
        {
            if (copyFrame())
                return true;

            continue;
        }

        if (finished)
            break;

        if (flushing)
        {
            finished = true;
            break;
        }

        // Feed the decoder; a read error counts as the end of the stream.
        const auto readResult = libraries.av_read_frame (format, packet);

        if (readResult < 0)
        {
            flushing = true;
            libraries.avcodec_send_packet (codec, nullptr);
            continue;
        }

        if (packet->stream_index == streamIndex)
            libraries.avcodec_send_packet (codec, packet);   // a damaged packet is skipped

        libraries.av_packet_unref (packet);
    }

    return false;
}

bool FFmpegDecoder::receiveFrame()
{
    const auto result = libraries.avcodec_receive_frame (codec, frame);

    if (result == AVERROR_EOF)
        finished = true;

    return result >= 0;
}

bool FFmpegDecoder::copyFrame()
{
    // Kept until the next frame is received when the block refers to its
    // samples; let go at once otherwise.
    struct Unref { const FFmpegLibraries& l; AVFrame* f; bool keep = false; ~Unref() { if (! keep) l.av_frame_unref (f); } }
        unref { libraries, frame };

    if (frame->nb_samples <= 0 || frame->sample_rate <= 0)
        return false;

    if (numChannels == 0)
        startAudio();

    // The reader has promised one rate and one channel count: a change ends the audio.
    if (frame->ch_layout.nb_channels != numChannels || frame->sample_rate != (int) sampleRate)
    {
        finished = true;
        return false;
    }

    // What the header states ends the audio; the codec's padding goes.
    auto count = frame->nb_samples;

    if (framesLeft >= 0)
    {
        count = (int) juce::jmin ((juce::int64) count, framesLeft);
        framesLeft -= count;

        if (count == 0)
        {
            finished = true;
            return false;
        }
    }

    channels.resize ((size_t) numChannels);

    if (frame->format == AV_SAMPLE_FMT_FLTP)
    {
        // The codec's own planes, in WAV order: no copy.
        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = reinterpret_cast<float*> (frame->extended_data[order.empty() ? c : order[(size_t) c]]);

        unref.keep = true;
    }
    else
    {
        if (converted.getNumSamples() < count || converted.getNumChannels() != numChannels)
            converted.setSize (numChannels, count, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = converted.getWritePointer (c);

        // Only the sample layout changes here, never the rate.
        if (converter == nullptr || converterFormat != frame->format)
        {
            libraries.swr_free (&converter);
            converterFormat = frame->format;

            if (libraries.swr_alloc_set_opts2 (&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                               &frame->ch_layout, (AVSampleFormat) frame->format, frame->sample_rate, 0, nullptr) < 0
                || libraries.swr_init (converter) < 0)
            {
                finished = true;
                return false;
            }
        }

        std::vector<uint8_t*> outputs ((size_t) numChannels);

        // The converter keeps the frame's order: its output planes are permuted instead.
        for (int c = 0; c < numChannels; ++c)
            outputs[(size_t) (order.empty() ? c : order[(size_t) c])] = reinterpret_cast<uint8_t*> (channels[(size_t) c]);

        if (libraries.swr_convert (converter, outputs.data(), count,
                                   const_cast<const uint8_t**> (frame->extended_data), count) != count)
        {
            finished = true;
            return false;
        }
    }

    block.setDataToReferTo (channels.data(), numChannels, count);
    blockLength = count;
    return true;
}
