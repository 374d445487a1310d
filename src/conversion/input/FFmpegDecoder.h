#pragma once

#include "conversion/input/AudioBlockDecoder.h"
#include "conversion/input/WavChannelOrder.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
class FFmpegLibraries;

/** Decodes the first audio stream of a file with FFmpeg's libraries, from
    its start, one decoded frame at a time, into planar floats in WAV channel
    order.

    It reads the audio containers (WAV, RIFX, Wave64, AIFF-C, CAF, MP4, Ogg,
    FLAC, MPEG audio, ADTS, ASF) and every codec in them, except what the
    other input formats own: plain PCM in RIFF and AIFF files and FLAC files
    with their metadata (the framework's readers, whose refusal of a damaged
    header stands), and Vorbis (libvorbisfile).

    Lengths are exact where the file tells them: the libraries remove an MP3's
    encoder delay and padding, Opus's pre-skip and the priming of an MP4's
    edit list, and the frame count that a WAV, AIFF-C, CAF or MP4 header states
    cuts off the padding of a codec's last block (the libraries pass over a
    WAV's count for codecs without a fixed sample size, such as MP3, which
    then keeps its encoder's delay and padding). Packets that fail to decode
    are skipped; a change of rate or channel count, a read error or the end of
    the stream ends the audio. The stream is not owned and is read from its
    current position.
*/
class FFmpegDecoder : public AudioBlockDecoder
{
public:
    /** Returns nullptr unless the stream holds one of those containers with a decodable audio stream. */
    static std::unique_ptr<FFmpegDecoder> open (juce::InputStream& stream);

    ~FFmpegDecoder() override;

    double getSampleRate() const noexcept override { return sampleRate; }
    int getNumChannels() const noexcept override { return numChannels; }

    /** Decodes the next frame into the block; false once the audio has ended. */
    bool decodeNextBlock() override;

    const juce::AudioBuffer<float>& getBlock() const noexcept override { return block; }
    int getBlockLength() const noexcept override { return blockLength; }
    juce::int64 getStatedLength() const noexcept override { return statedLength; }

private:
    FFmpegDecoder (const FFmpegLibraries& libraries, juce::InputStream& stream);

    bool openContainer();
    bool openCodec (const char (&magic)[4]);
    void startAudio();
    bool receiveFrame();
    bool copyFrame();

    static int readPacket (void* opaque, uint8_t* buffer, int size);
    static int64_t seek (void* opaque, int64_t offset, int whence);

    const FFmpegLibraries& libraries;
    juce::InputStream& input;
    const juce::int64 startPosition;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int converterFormat = -1;
    int streamIndex = -1;
    bool flushing = false, finished = false;

    double sampleRate = 0.0;
    int numChannels = 0;
    WavChannelOrder::Order order, fileOrder;
    bool useFileOrder = false, lengthStated = false;
    juce::int64 framesLeft = -1, statedLength = -1, mp3Padding = -1;
    juce::AudioBuffer<float> block;       // refers to the frame's planes or to converted
    juce::AudioBuffer<float> converted;
    std::vector<float*> channels;
    int blockLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFmpegDecoder)
};
