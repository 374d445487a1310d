/*
 * Checks the tooltip text that InputSummary::describe builds from an audio file's header and how
 * formatLength spells a duration, then checks that InputSummaryCache answers at once, fills in
 * from its own thread and keeps what it read. writeAudio writes silent files with a chosen rate,
 * channel count, bit depth and length through JUCE's formats, so each case knows exactly what its
 * header holds.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "filelist/InputSummary.h"
#include "filelist/InputSummaryCache.h"
#include "support/TemporaryFolder.h"

namespace
{
    juce::File writeAudio (const juce::File& file, juce::AudioFormat& format, double rate, int channels, int bits, int frames)
    {
        // A FileOutputStream appends to an existing file, so the old file is removed first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer == nullptr)
            return file;

        // Once the writer exists it owns the stream; if creation failed, the unique_ptr still
        // deletes it.
        stream.release();
        juce::AudioBuffer<float> buffer (channels, frames);
        // A new AudioBuffer's samples are not initialised, so they are cleared to silence.
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        // The writer is destroyed on return, which finishes the header, so callers read the file
        // only after this returns.
        return file;
    }
}

// What the tooltip says, from each kind of header and from none.
TEST (InputSummary, LengthRateChannelsAndFormatFromTheHeader)
{
    TemporaryFolder folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    struct Case { juce::File file; const char* expected; };
    // 48000 * 64 + 24 frames at 48000 Hz is 64.0005 s, which rounds to "1:04.001"; 9600 frames at
    // 96000 Hz is exactly 0.1 s.
    const Case cases[] = {
        { writeAudio (folder.getFile().getChildFile ("long.wav"), wav, 48000.0, 2, 24, 48000 * 64 + 24),
          "Length: 1:04.001\nRate: 48000 Hz\nChannels: 2\nFormat: WAV, 24-bit" },
        { writeAudio (folder.getFile().getChildFile ("float.wav"), wav, 96000.0, 1, 32, 9600),
          "Length: 0:00.100\nRate: 96000 Hz\nChannels: 1\nFormat: WAV, 32-bit float" },
        { writeAudio (folder.getFile().getChildFile ("mono.aiff"), aiff, 22050.0, 1, 16, 22050 * 4),
          "Length: 0:04.000\nRate: 22050 Hz\nChannels: 1\nFormat: AIFF, 16-bit" },
        { writeAudio (folder.getFile().getChildFile ("six.flac"), flac, 44100.0, 6, 16, 441),
          "Length: 0:00.010\nRate: 44100 Hz\nChannels: 6\nFormat: FLAC, 16-bit" },
        // A header with no frames after it: the length is not known to be anything.
        { writeAudio (folder.getFile().getChildFile ("empty.wav"), wav, 44100.0, 2, 16, 0),
          "Length: unknown\nRate: 44100 Hz\nChannels: 2\nFormat: WAV, 16-bit" },
        { folder.createFile ("text.wav", juce::MemoryBlock ("not audio at all, only words", 28)),
          "Length: unknown\nRate: unknown\nChannels: unknown\nFormat: unknown" },
        { folder.createFile ("nothing.wav"), "Length: unknown\nRate: unknown\nChannels: unknown\nFormat: unknown" },
        { folder.getFile().getChildFile ("gone.wav"), "Length: unknown\nRate: unknown\nChannels: unknown\nFormat: unknown" },
    };

    for (auto& c : cases)
        EXPECT_EQ (InputSummary::describe (c.file), juce::String (c.expected)) << c.file.getFileName();
}

TEST (InputSummary, LengthText)
{
    EXPECT_EQ (InputSummary::formatLength (0.0), "0:00.000");
    // 59.9996 s rounds up to a whole minute, giving "1:00.000" rather than "0:60.000".
    EXPECT_EQ (InputSummary::formatLength (59.9996), "1:00.000");
    // 3723.5 s is 1 h 2 min 3.5 s; the hours field appears only when it is not zero.
    EXPECT_EQ (InputSummary::formatLength (3723.5), "1:02:03.500");
    EXPECT_EQ (InputSummary::formatLength (-1.0), "unknown");
}

// The cache answers at once, empty until its thread has read the file, and
// then with the summary, from then on without reading again.
TEST (InputSummaryCache, ReadsOnItsThreadAndKeeps)
{
    TemporaryFolder folder;
    juce::WavAudioFormat wav;
    const auto file = writeAudio (folder.getFile().getChildFile ("a.wav"), wav, 44100.0, 1, 16, 44100);
    InputSummaryCache cache;

    juce::String summary = cache.get (file.getFullPathName());

    // Polls every 10 ms for up to 18000 tries, about three minutes, and stops as soon as the
    // summary is not empty.
    for (int i = 0; summary.isEmpty() && i < 180000 / 10; ++i)
    {
        juce::Thread::sleep (10);
        summary = cache.get (file.getFullPathName());
    }

    EXPECT_EQ (summary, InputSummary::describe (file));
    // With the file gone, an equal answer can only come from what the cache kept.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (cache.get (file.getFullPathName()), summary);
}
