/*
 * Helpers that write WAV or AIFF test inputs with the framework's own writers, and read files back
 * as decoded floats, raw bytes or interleaved 16-bit samples. Generators such as ramp fill a
 * buffer sample by sample, and the writeFile overload that takes a generator builds that buffer
 * and passes it to the buffer-writing overload. expected16Bit predicts the 16-bit value the writer
 * makes of a float sample. bestLag finds the frame offset at which one 16-bit channel best lines
 * up with another.
 */
#include "TestAudio.h"

#include <cmath>
#include <gtest/gtest.h>

namespace TestAudio
{
    float ramp (int channel, int frame)
    {
        // The result stays within ±1000/1600 = ±0.625 for non-negative inputs. Neighbouring frames
        // differ by 7/1600, and channels are offset by 131 steps. For example, channel 1, frame 2
        // gives (14 + 131) % 2001 - 1000 = -855, which is -0.534.
        return (float) (((frame * 7 + channel * 131) % 2001) - 1000) / 1600.0f;
    }

    juce::AudioBuffer<float> makeBuffer (int numChannels, int numFrames, const Generator& generator)
    {
        juce::AudioBuffer<float> buffer (numChannels, numFrames);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, generator (c, i));

        return buffer;
    }

    void writeFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
    {
        std::unique_ptr<juce::AudioFormat> format;

        if (file.hasFileExtension ("aif;aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        // Deleting first makes the stream start on an empty file rather than after any old
        // content.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);

        // The writer is created with no metadata. The file is complete only once the writer is
        // destroyed at the end of this function.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                                  (unsigned int) buffer.getNumChannels(),
                                                                                  bitsPerSample, {}, 0));
        // On failure ASSERT_NE returns from the function while stream still owns the output
        // stream, so it is freed.
        ASSERT_NE (writer, nullptr);
        // Once the writer exists it owns the stream, so the unique_ptr must let go of it to avoid
        // a second delete.
        stream.release();

        // An empty buffer writes no samples, which leaves a file that holds only a header.
        if (buffer.getNumSamples() > 0)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    juce::File writeFile (const juce::File& file, int numChannels, int numFrames, double sampleRate, int bitsPerSample,
                          const Generator& generator)
    {
        writeFile (file, makeBuffer (numChannels, numFrames, generator), sampleRate, bitsPerSample);
        return file;
    }

    juce::AudioBuffer<float> readFloats (const juce::File& file)
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

        // A file that no registered format can open yields an empty buffer rather than a failure.
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::uint32 readUInt32 (const juce::MemoryBlock& bytes, size_t offset)
    {
        // No bounds check is made, so the caller must ensure that offset + 4 is at most the
        // block's size. readUInt16 needs offset + 2 in the same way.
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
    }

    juce::uint16 readUInt16 (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + offset);
    }

    juce::int16 expected16Bit (float x)
    {
        // Out-of-range values clamp to the 16-bit extremes before scaling, so the int32 cast below
        // never overflows.
        if (x <= -1.0f) return -32768;
        if (x >= 1.0f)  return 32767;

        // Nearest, ties to even, then the upper 16 bits.
        const auto scaled = (std::int32_t) std::nearbyint ((double) x * 2147483647.0);
        // Shifting keeps the upper 16 bits. For example, 0.5 scales to 1073741823.5, rounds to the
        // even 1073741824, and gives 16384.
        return (juce::int16) (scaled >> 16);
    }

    std::vector<std::vector<juce::int16>> readSamples (const juce::File& file, int numChannels, size_t dataOffset)
    {
        const auto bytes = readBytes (file);
        std::vector<std::vector<juce::int16>> channels ((size_t) numChannels);

        // A file shorter than its header gives numChannels empty channels.
        if (bytes.getSize() < dataOffset)
            return channels;

        // numChannels must be positive. Any trailing partial frame is dropped: with 2 channels and
        // 101 bytes after the header, that is 25 frames.
        const auto numFrames = (bytes.getSize() - dataOffset) / (2 * (size_t) numChannels);
        auto* data = static_cast<const char*> (bytes.getData()) + dataOffset;

        for (size_t i = 0; i < numFrames; ++i)
            for (size_t c = 0; c < (size_t) numChannels; ++c)
                channels[c].push_back ((juce::int16) juce::ByteOrder::littleEndianShort (data + 2 * (i * (size_t) numChannels + c)));

        return channels;
    }

    int bestLag (const std::vector<juce::int16>& signal, const std::vector<juce::int16>& reference, int maxLag)
    {
        int best = 0;
        double bestScore = -1.0e300;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double score = 0.0;

            // signal needs at least 2 * maxLag + 20000 samples and reference at least maxLag +
            // 20000. For maxLag 10, signal is read from index 2000 to 20019.
            for (int i = maxLag + 2000; i < maxLag + 20000; ++i)
                score += (double) signal[(size_t) (i + lag)] * reference[(size_t) i];

            // The comparison is strict, so on equal scores the most negative lag wins.
            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }

        return best;
    }
}
