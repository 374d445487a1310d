#include "conversion/input/FFmpegLibraries.h"

#include <dlfcn.h>
#include <juce_core/juce_core.h>

namespace
{
    // The major versions of the headers built against, whose interfaces
    // these are: the libraries' file names.
    const char* const libraryNames[] = {
        "libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR),
        "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR)
    };

    /** Held for the rest of the process: their functions are called until it ends. */
    struct Handles
    {
        std::vector<void*> libraries;

        template <typename Function>
        bool find (Function& function, const char* name) const
        {
            for (auto* library : libraries)
                if (auto* symbol = dlsym (library, name))
                {
                    function = reinterpret_cast<Function> (symbol);
                    return true;
                }

            return false;
        }
    };
}

const FFmpegLibraries* FFmpegLibraries::get()
{
    static const FFmpegLibraries* const loaded = []() -> const FFmpegLibraries*
    {
        static FFmpegLibraries libraries;
        return libraries.load() ? &libraries : nullptr;
    }();

    return loaded;
}

bool FFmpegLibraries::load()
{
    Handles handles;

    for (auto* name : libraryNames)
    {
        // Functions bound on their first call, as the loader binds those of
        // the libraries that a program names: binding every function of a
        // hundred libraries at once would cost milliseconds for the few called.
        auto* library = dlopen (name, RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return false;

        handles.libraries.push_back (library);
    }

   #define ORVO_FIND_FFMPEG_FUNCTION(name) && handles.find (name, #name)
    const auto found = true
        ORVO_FIND_FFMPEG_FUNCTION (av_malloc)
        ORVO_FIND_FFMPEG_FUNCTION (av_free)
        ORVO_FIND_FFMPEG_FUNCTION (av_freep)
        ORVO_FIND_FFMPEG_FUNCTION (av_log_set_level)
        ORVO_FIND_FFMPEG_FUNCTION (av_rescale_q)
        ORVO_FIND_FFMPEG_FUNCTION (av_frame_alloc)
        ORVO_FIND_FFMPEG_FUNCTION (av_frame_free)
        ORVO_FIND_FFMPEG_FUNCTION (av_frame_unref)
        ORVO_FIND_FFMPEG_FUNCTION (av_packet_alloc)
        ORVO_FIND_FFMPEG_FUNCTION (av_packet_free)
        ORVO_FIND_FFMPEG_FUNCTION (av_packet_unref)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_find_decoder)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_alloc_context3)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_free_context)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_parameters_to_context)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_open2)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_send_packet)
        ORVO_FIND_FFMPEG_FUNCTION (avcodec_receive_frame)
        ORVO_FIND_FFMPEG_FUNCTION (avio_alloc_context)
        ORVO_FIND_FFMPEG_FUNCTION (avio_context_free)
        ORVO_FIND_FFMPEG_FUNCTION (av_probe_input_buffer2)
        ORVO_FIND_FFMPEG_FUNCTION (avformat_alloc_context)
        ORVO_FIND_FFMPEG_FUNCTION (avformat_open_input)
        ORVO_FIND_FFMPEG_FUNCTION (avformat_close_input)
        ORVO_FIND_FFMPEG_FUNCTION (av_read_frame)
        ORVO_FIND_FFMPEG_FUNCTION (swr_alloc_set_opts2)
        ORVO_FIND_FFMPEG_FUNCTION (swr_init)
        ORVO_FIND_FFMPEG_FUNCTION (swr_convert)
        ORVO_FIND_FFMPEG_FUNCTION (swr_free);
   #undef ORVO_FIND_FFMPEG_FUNCTION

    if (! found)
        return false;

    // The converter reports through its exceptions; the libraries stay silent.
    av_log_set_level (AV_LOG_QUIET);
    return true;
}
