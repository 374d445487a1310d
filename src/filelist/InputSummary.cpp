/*
 * Builds the text that describes one input file: its length, sample rate, channel count and
 * format, each shown as "unknown" when it cannot be read. describe opens the file with the readers
 * that InputFormats registers and uses formatLength for the duration.
 */
#include "InputSummary.h"

#include "conversion/input/InputFormats.h"
#include "filelist/FileNameText.h"

const juce::String InputSummary::unknown ("unknown");

juce::String InputSummary::formatLength (double seconds)
{
    // The negated test also turns NaN into "unknown", which a plain negative test would let
    // through.
    if (! (seconds >= 0.0))
        return unknown;

    // The value is rounded to whole milliseconds first, so the parts cannot disagree; e.g. 3725.5
    // s gives 3725500 ms, hours 1, minutes 2 and seconds 5, shown as "1:02:05.500", and 65.25 s is
    // shown as "1:05.250".
    const auto millis = (juce::int64) std::llround (seconds * 1000.0);
    const auto hours = millis / 3600000, minutes = millis / 60000 % 60, wholeSeconds = millis / 1000 % 60;
    juce::String text;

    if (hours > 0)
        text << hours << ":" << juce::String (minutes).paddedLeft ('0', 2);
    else
        text << minutes;

    return text << ":" << juce::String (wholeSeconds).paddedLeft ('0', 2) << "." << juce::String (millis % 1000).paddedLeft ('0', 3);
}

juce::String InputSummary::describe (const juce::File& file)
{
    // A manager per call: the caller's thread owns its readers.
    juce::AudioFormatManager formats;
    InputFormats::registerFormats (formats, InputFormats::Length::stated);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    auto length = unknown, rate = unknown, channels = unknown, format = unknown;

    if (reader != nullptr && InputFormats::isPlausible (*reader))
    {
        // Whole rates print without decimals ("44100 Hz"), others with two ("22050.50 Hz").
        rate = juce::String (reader->sampleRate, reader->sampleRate == std::floor (reader->sampleRate) ? 0 : 2) + " Hz";
        channels = juce::String ((int) reader->numChannels);

        // A length of zero or fewer samples leaves the length "unknown".
        if (reader->lengthInSamples > 0)
            length = formatLength ((double) reader->lengthInSamples / reader->sampleRate);

        // The framework's own readers say the sample size; the decoders read
        // every encoding to floats, so the file's extension names the kind.
        const auto name = reader->getFormatName();

        // e.g. a reader named "WAV file" with 24-bit samples gives "WAV, 24-bit".
        if (name.endsWith (" file"))
        {
            format = name.upToLastOccurrenceOf (" file", false, false);

            if (reader->bitsPerSample > 0)
                format << ", " << (int) reader->bitsPerSample << "-bit" << (reader->usesFloatingPointData ? " float" : "");
        }
        else
        {
            const auto fileName = FileNameText::getReadableFileName (file.getFullPathName());
            const auto extension = fileName.fromLastOccurrenceOf (".", false, false).toUpperCase();
            // e.g. "kick.flac" gives "FLAC"; a name with no dot, or one ending in a dot, gives
            // "unknown".
            format = name == "Ogg Vorbis" ? name : (fileName.containsChar ('.') && extension.isNotEmpty() ? extension : unknown);
        }
    }

    return "Length: " + length + "\nRate: " + rate + "\nChannels: " + channels + "\nFormat: " + format;
}
