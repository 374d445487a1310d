#include "conversion/input/InputFormats.h"

#include "conversion/input/DecodedAudioFormat.h"
#include "conversion/input/FFmpegDecoder.h"
#include "conversion/input/GuardedAudioFormat.h"
#include "conversion/input/VorbisDecoder.h"

void InputFormats::registerFormats (juce::AudioFormatManager& manager, Length length)
{
    const auto trustStated = length == Length::stated;

    // The framework's readers, exact and fast for what they read, each behind
    // the checks that it lacks.
    manager.registerFormat (new GuardedAudioFormat (GuardedAudioFormat::Kind::wav), false);
    manager.registerFormat (new GuardedAudioFormat (GuardedAudioFormat::Kind::aiff), false);
    manager.registerFormat (new GuardedAudioFormat (GuardedAudioFormat::Kind::flac, trustStated), false);

    manager.registerFormat (new DecodedAudioFormat ("Ogg Vorbis",
                                                    [] (juce::InputStream& s) -> std::unique_ptr<AudioBlockDecoder> { return VorbisDecoder::open (s); },
                                                    true, trustStated), false);

    // Whatever the others do not read; FFmpegDecoder leaves their files to them.
    manager.registerFormat (new DecodedAudioFormat ("FFmpeg",
                                                    [] (juce::InputStream& s) -> std::unique_ptr<AudioBlockDecoder> { return FFmpegDecoder::open (s); },
                                                    false, trustStated), false);
}

juce::String InputFormats::explainRefusal (juce::InputStream& stream)
{
    return VorbisDecoder::findLayoutChange (stream);
}
