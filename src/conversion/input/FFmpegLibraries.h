#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

/** FFmpeg's libraries, loaded when a file first needs them rather than when
    the program starts: they bring a hundred further libraries, whose loading
    would cost every run, and every file of a batch run on several threads
    waits for it, though WAV, AIFF, FLAC and Vorbis files never use them.

    The functions that FFmpegDecoder calls, under the libraries' own names,
    with the declarations of the headers it was built with.
*/
class FFmpegLibraries
{
public:
    /** The functions, the libraries loaded on the first call from any
        thread; nullptr when they cannot be loaded. */
    static const FFmpegLibraries* get();

    decltype (&::av_malloc) av_malloc = nullptr;
    decltype (&::av_free) av_free = nullptr;
    decltype (&::av_freep) av_freep = nullptr;
    decltype (&::av_log_set_level) av_log_set_level = nullptr;
    decltype (&::av_rescale_q) av_rescale_q = nullptr;
    decltype (&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype (&::av_frame_free) av_frame_free = nullptr;
    decltype (&::av_frame_unref) av_frame_unref = nullptr;

    decltype (&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype (&::av_packet_free) av_packet_free = nullptr;
    decltype (&::av_packet_unref) av_packet_unref = nullptr;
    decltype (&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype (&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype (&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype (&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype (&::avcodec_open2) avcodec_open2 = nullptr;
    decltype (&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype (&::avcodec_receive_frame) avcodec_receive_frame = nullptr;

    decltype (&::avio_alloc_context) avio_alloc_context = nullptr;
    decltype (&::avio_context_free) avio_context_free = nullptr;
    decltype (&::av_probe_input_buffer2) av_probe_input_buffer2 = nullptr;
    decltype (&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype (&::avformat_open_input) avformat_open_input = nullptr;
    decltype (&::avformat_close_input) avformat_close_input = nullptr;
    decltype (&::av_read_frame) av_read_frame = nullptr;

    decltype (&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype (&::swr_init) swr_init = nullptr;
    decltype (&::swr_convert) swr_convert = nullptr;
    decltype (&::swr_free) swr_free = nullptr;

private:
    FFmpegLibraries() = default;

    bool load();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFmpegLibraries)
};
