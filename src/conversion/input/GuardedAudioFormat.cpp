#include "conversion/input/GuardedAudioFormat.h"

#include "conversion/input/AiffInputValidator.h"
#include "conversion/input/InputFormats.h"
#include "conversion/input/ReorderedAudioReader.h"
#include "conversion/input/WavInputValidator.h"

#include <FLAC/stream_decoder.h>

namespace
{
    std::unique_ptr<juce::AudioFormat> makeFormat (GuardedAudioFormat::Kind kind)
    {
        switch (kind)
        {
            case GuardedAudioFormat::Kind::wav:       return std::make_unique<juce::WavAudioFormat>();
            case GuardedAudioFormat::Kind::aiff:      return std::make_unique<juce::AiffAudioFormat>();
            case GuardedAudioFormat::Kind::flac:      return std::make_unique<juce::FlacAudioFormat>();
        }

        return {};
    }

    /** The number of frames that a FLAC stream really decodes to. The framework's
        reader trusts the length in the stream's header and fills whatever a
        truncated or damaged file cannot deliver with silence; counting the
        frames first lets the conversion end where the audio ends. */
    juce::int64 countDecodableFlacFrames (juce::InputStream& stream)
    {
        struct Scan
        {
            juce::InputStream* in;
            juce::int64 frames = 0;
        } scan { &stream };

        auto* decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr)
            return -1;

        FLAC__stream_decoder_set_md5_checking (decoder, false);

        const auto status = FLAC__stream_decoder_init_stream (decoder,
            [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
            {
                auto* in = static_cast<Scan*> (data)->in;
                const auto wanted = (int) juce::jmin (*bytes, (size_t) std::numeric_limits<int>::max());
                const auto got = wanted > 0 ? in->read (buffer, wanted) : 0;
                *bytes = (size_t) juce::jmax (0, got);
                return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                               : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            },
            nullptr, nullptr, nullptr, nullptr,   // no seeking: one pass from the start
            [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
            {
                static_cast<Scan*> (data)->frames += frame->header.blocksize;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            },
            nullptr,
            [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {},
            &scan);

        juce::int64 frames = -1;

        if (status == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            frames = scan.frames;
        }

        FLAC__stream_decoder_delete (decoder);
        return frames;
    }

    /** Deletes a reader without the stream it was given, which stays the caller's. */
    void discardKeepingStream (std::unique_ptr<juce::AudioFormatReader>& reader)
    {
        if (reader != nullptr)
            reader->input = nullptr;

        reader.reset();
    }
}

GuardedAudioFormat::GuardedAudioFormat (Kind k)
    : GuardedAudioFormat (k, makeFormat (k))
{
}

GuardedAudioFormat::GuardedAudioFormat (Kind k, std::unique_ptr<juce::AudioFormat> f)
    : juce::AudioFormat (f->getFormatName(), f->getFileExtensions()), kind (k), format (std::move (f))
{
}

juce::AudioFormatReader* GuardedAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = (kind == Kind::wav || kind == Kind::aiff) ? openChecked (*sourceStream)
                                                            : openCompressed (*sourceStream);
    if (reader != nullptr)
        return reader.release();

    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> GuardedAudioFormat::openChecked (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto layout = kind == Kind::wav ? WavInputValidator::inspect (stream) : AiffInputValidator::inspect (stream);
    stream.setPosition (start);

    if (! layout.has_value())
        return {};

    // The reader owns the spliced stream, which owns the file's stream.
    auto spliced = std::make_unique<SplicedInputStream> (&stream, layout->header, start + layout->dataStart, layout->dataLength);
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (spliced.get(), false));

    if (reader == nullptr)
    {
        spliced->releaseSource();
        stream.setPosition (start);
        return {};
    }

    spliced.release();

    // AIFF has no fixed order for more than two channels: a layout chunk gives it.
    if (kind == Kind::aiff && stream.setPosition (start))
    {
        auto order = WavChannelOrder::fromLayoutChunk (stream, (int) reader->numChannels);

        if (! order.empty())
            return std::make_unique<ReorderedAudioReader> (std::move (reader), std::move (order));
    }

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> GuardedAudioFormat::openCompressed (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto numBytes = stream.getTotalLength() - start;
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (&stream, false));

    if (reader == nullptr)
        return {};

    if (! InputFormats::isPlausible (*reader) || reader->lengthInSamples > InputFormats::maxCompressedFrames (numBytes))
    {
        discardKeepingStream (reader);
        return {};
    }

    if (kind == Kind::flac)
    {
        const auto position = stream.getPosition();
        stream.setPosition (start);
        char magic[4] = {};
        const auto isFlacFile = stream.read (magic, 4) == 4 && memcmp (magic, "fLaC", 4) == 0;
        stream.setPosition (start);
        const auto decodable = countDecodableFlacFrames (stream);
        stream.setPosition (position);

        // libFLAC finds a stream header inside other data too (FLAC in Ogg),
        // whose frames it then cannot decode: that is no file for this reader.
        // A FLAC file of no frames at all is an empty sound.
        const auto isEmptyFile = isFlacFile && decodable == 0 && reader->lengthInSamples == 0;

        if (decodable <= 0 && ! isEmptyFile)
        {
            discardKeepingStream (reader);
            return {};
        }

        // A length of 0 in the header is an unknown one (a streamed file's).
        reader->lengthInSamples = reader->lengthInSamples > 0 ? juce::jmin (reader->lengthInSamples, decodable)
                                                              : decodable;
    }

    return reader;
}
