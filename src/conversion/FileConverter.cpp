#include "conversion/FileConverter.h"

#include <sys/stat.h>

#include "conversion/input/LengthCheckedReader.h"
#include "conversion/MemoryBudget.h"
#include "conversion/output/OutputFile.h"
#include "conversion/output/Pcm16Encoder.h"
#include "conversion/output/WavFileHeader.h"
#include "conversion/parallel/ParallelResampler.h"
#include "quality/HighQualityResampler.h"
#include "app/MessageType.h"

namespace
{
    constexpr int blockSize = 16384;
    constexpr int outputRate = 44100;
    constexpr int bitsPerSample = 16;
    constexpr juce::int64 maxConvertedLength = (juce::int64) 1 << 32;

    // Reads of a few kilobytes each are gathered into fewer system calls.
    constexpr int inputBufferSize = 1 << 18;

    // Files up to this size are read whole, at once.
    constexpr juce::int64 wholeFileSize = 1 << 20;

    static_assert (FileConverter::minParallelLength % blockSize == 0, "whole input blocks");

    /** The device's resampler, prepared as it always has been: for the block
        size at the input's rate, then given the ratio. */
    std::unique_ptr<juce::ResamplingAudioSource> makeResampler (juce::AudioSource& source, int numChannels,
                                                                const FileConverter::Plan& plan)
    {
        auto resampler = std::make_unique<juce::ResamplingAudioSource> (&source, false, numChannels);
        resampler->prepareToPlay (blockSize, plan.inputRate);
        resampler->setResamplingRatio ((double) plan.inputRate / (double) outputRate);
        return resampler;
    }
}

FileConverter::ProgressListener::~ProgressListener() {}

void FileConverter::actionListenerCallback (const juce::String& message)
{
    if (message == getMessageString (MessageType::abort))
        shouldAbort = true;
}

void FileConverter::addListener (ProgressListener* listener)
{
    listeners.add (listener);
}

void FileConverter::removeListener (ProgressListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void FileConverter::notifyListeners()
{
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->progressChanged (progress);
}

bool FileConverter::stopRequested() const noexcept
{
    return shouldAbort || (stopFlag != nullptr && stopFlag->load());
}

std::unique_ptr<juce::AudioFormatReader> FileConverter::openReader (const juce::File& input, InputFormats::Length length)
{
    return openReader (*InputFile::open (input), length);
}

std::unique_ptr<juce::AudioFormatReader> FileConverter::openReader (InputFile& input, InputFormats::Length length)
{
    auto file = input.createStream();
    std::unique_ptr<juce::InputStream> stream;
    const auto fileSize = file->getTotalLength();

    if (fileSize >= 0 && fileSize <= wholeFileSize)
    {
        // One read for a short file: a buffer refilled past a file's end
        // clears itself first, which would cost such a file more than its
        // reading.
        juce::MemoryBlock contents ((size_t) fileSize);
        size_t got = 0;

        while (got < contents.getSize())
        {
            const auto n = file->read (static_cast<char*> (contents.getData()) + got, (int) (contents.getSize() - got));

            if (n <= 0)
                break;

            got += (size_t) n;
        }

        contents.setSize (got);

        if (input.wasShortened())
            throw InputFileInvalid (shortenedReason);

        stream = std::make_unique<juce::MemoryInputStream> (std::move (contents));
    }
    else
    {
        stream = std::make_unique<juce::BufferedInputStream> (file.release(), inputBufferSize, true);
    }

    juce::AudioFormatManager manager;
    InputFormats::registerFormats (manager, length);

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::move (stream)));

    if (reader == nullptr || ! InputFormats::isPlausible (*reader))
        throw InputFileInvalid();

    return reader;
}

FileConverter::Plan FileConverter::makePlan (const juce::AudioFormatReader& reader)
{
    Plan plan;
    plan.inputRate = (int) reader.sampleRate;
    plan.numChannels = (int) reader.numChannels;
    plan.inputLength = reader.lengthInSamples;

    // Single precision on purpose: the converted length must come out as it
    // always has, including its rounding (16777217 frames give 16777216).
    const auto ratio = (float) outputRate / (float) plan.inputRate;
    const float scaledLength = (float) plan.inputLength * ratio;

    // Compared as a float first: casting a float beyond the 64-bit range is undefined.
    if (scaledLength > (float) maxConvertedLength)
        throw NewSampleTooLarge();

    plan.outputLength = (juce::int64) scaledLength;

    // Beyond a signed 32-bit count of frames the file would not fit the
    // player's card (4 GiB at most for one file) in any channel layout.
    if (plan.outputLength > maxConvertedLength || plan.outputLength > std::numeric_limits<int>::max())
        throw NewSampleTooLarge();

    // The call counts that the resampler has always had, so that the samples
    // come out the same as when the whole sample was held at once.
    plan.outputBlock = (int) (ratio * (float) blockSize);
    plan.wholeBlocks = plan.inputLength / blockSize;
    plan.remainder = plan.outputLength - plan.wholeBlocks * plan.outputBlock;
    plan.largestCall = (int) juce::jmax ((juce::int64) 1, juce::jmin ((juce::int64) plan.outputBlock, plan.outputLength),
                                         plan.remainder);
    return plan;
}

int FileConverter::Plan::getFramesOfCall (juce::int64 call) const noexcept
{
    // The single-precision length can fall a few frames short of the
    // blocks for odd rates; the file's end is never passed.
    if (call < wholeBlocks)
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) outputBlock, outputLength - call * outputBlock);

    return call == wholeBlocks ? (int) juce::jmax ((juce::int64) 0, remainder) : 0;
}

bool FileConverter::convertFile (const juce::File& input, const juce::File& output)
{
    // A healthy file is decoded once, on the length it states; one whose
    // audio disagrees is converted again on what really decodes.
    // Both tries read the file opened here, whatever happens to its path.
    const auto file = InputFile::open (input);

    try
    {
        return convertFile (*file, output, InputFormats::Length::stated);
    }
    catch (const StatedLengthWrong&)
    {
        if (file->wasShortened())
            throw InputFileInvalid (shortenedReason);

        return convertFile (*file, output, InputFormats::Length::counted);
    }
}

void FileConverter::checkInputWhole (const InputFile& input)
{
    if (input.wasShortened())
        throw InputFileInvalid (shortenedReason);
}

bool FileConverter::convertFile (InputFile& input, const juce::File& output, InputFormats::Length length)
{
    progress = 0.0;
    shouldAbort = false;
    clippedSamples = 0;

    auto reader = openReader (input, length);

    if (quality == Quality::high)
        return convertHighQuality (*reader, input, output);

    const auto plan = makePlan (*reader);
    const auto numChannels = plan.numChannels;
    const auto newLength = plan.outputLength;
    const auto largestCall = plan.largestCall;

    // Blocks stay small except for very low input rates, where one input
    // block becomes a huge output block: that must fail in order, never by
    // the kernel ending the process.
    const auto blockBytes = (juce::uint64) largestCall * (juce::uint64) numChannels * (sizeof (float) + sizeof (juce::int16));

    if (! MemoryBudget::fits (blockBytes))
        throw NewSampleTooLarge();

    // A long file converted alone is read, resampled and written by threads
    // side by side. Resampling is half of the work and the rest the other
    // half, so two threads split it well; a further thread resamples another
    // group of channels (a group of its own for each channel would cost more:
    // each repeats the resampler's stepping through the input).
    const auto numResamplingThreads = maxThreads - 1;
    const bool parallel = maxThreads > 1 && plan.inputLength >= minParallelLength
                       && MemoryBudget::fits (ParallelResampler::getMemoryNeeded (numChannels, largestCall));

    std::unique_ptr<juce::AudioFormatReaderSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    std::unique_ptr<juce::AudioSampleBuffer> block;
    juce::HeapBlock<juce::int16> pcm;

    auto& decoding = *reader;

    if (! parallel)
    {
        source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
        source->setLooping (false);
        source->setNextReadPosition (0);
        resampler = makeResampler (*source, numChannels, plan);

        try
        {
            block = std::make_unique<juce::AudioSampleBuffer> (numChannels, largestCall);
            pcm.malloc ((size_t) largestCall * (size_t) numChannels);
        }
        catch (const std::bad_alloc&)
        {
            throw NewSampleTooLarge();
        }
    }

    const auto dataSize = (juce::uint64) newLength * (juce::uint64) numChannels * bitsPerSample / 8;
    OutputFile file (output);
    const auto header = WavFileHeader::create (numChannels, outputRate, bitsPerSample, dataSize);
    file.write (header.getData(), header.getSize());

    // Started once the output is open; stopped and joined before it goes.
    std::unique_ptr<ParallelResampler> threads;

    if (parallel)
        threads = std::make_unique<ParallelResampler> (*reader, numResamplingThreads, plan.getNumCalls(),
                                                       [plan] (juce::int64 call) { return plan.getFramesOfCall (call); },
                                                       largestCall,
                                                       [plan] (juce::AudioSource& in, int channels) { return makeResampler (in, channels, plan); },
                                                       [this] { return stopRequested(); });

    // One call's frames, or nullptr once the threads stopped.
    const auto resample = [&] (int count) -> const juce::int16*
    {
        if (threads != nullptr)
            return threads->next();

        resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (block.get(), 0, count));
        Pcm16Encoder::encode (block->getArrayOfReadPointers(), numChannels, count, pcm.get());
        return pcm.get();
    };

    const auto convertCall = [&] (juce::int64 call)
    {
        const auto count = plan.getFramesOfCall (call);

        if (count == 0)
            return true;

        const auto* frames = resample (count);

        if (LengthCheckedReader::hasEndedEarly (decoding))
            throw StatedLengthWrong();

        if (frames != nullptr)
            file.write (frames, (size_t) count * (size_t) numChannels * sizeof (juce::int16));

        return frames != nullptr;
    };

    for (juce::int64 i = 0; i < plan.wholeBlocks; ++i)
    {
        if (! convertCall (i) || stopRequested())
            return false;

        progress = (double) (i * plan.outputBlock) / (double) newLength;
        notifyListeners();
    }

    if (! convertCall (plan.wholeBlocks) || stopRequested())
        return false;

    // The threads are ended before the reader that they shared is asked.
    threads.reset();

    if (LengthCheckedReader::lengthWasWrong (source != nullptr ? *source->getAudioFormatReader() : *reader))
        throw StatedLengthWrong();

    checkInputWhole (input);
    file.commit();

    progress = 1.0;
    notifyListeners();
    return true;
}

bool FileConverter::convertHighQuality (juce::AudioFormatReader& reader, InputFile& input, const juce::File& output)
{
    const auto inputRate = (int) reader.sampleRate;
    const auto numChannels = (int) reader.numChannels;
    const auto inputLength = reader.lengthInSamples;
    const auto newLength = HighQualityResampler::getOutputLength (inputLength, inputRate);

    // The same bounds as the device's conversion.
    if (newLength > maxConvertedLength || newLength > std::numeric_limits<int>::max())
        throw NewSampleTooLarge();

    // Integer samples of 16 bits are what passes through unchanged at 44.1 kHz.
    const bool sixteenBit = reader.bitsPerSample == 16 && ! reader.usesFloatingPointData;
    std::unique_ptr<HighQualityResampler> resampler;

    try
    {
        resampler = std::make_unique<HighQualityResampler> (inputRate, numChannels, sixteenBit);
    }
    catch (const std::invalid_argument&)
    {
        throw InputFileInvalid();
    }

    juce::AudioSampleBuffer block (numChannels, blockSize);
    const auto dataSize = (juce::uint64) newLength * (juce::uint64) numChannels * bitsPerSample / 8;
    OutputFile file (output);
    const auto header = WavFileHeader::create (numChannels, outputRate, bitsPerSample, dataSize);
    file.write (header.getData(), header.getSize());

    std::vector<juce::int16> littleEndian;
    const HighQualityResampler::Output write = [&] (const juce::int16* frames, int numFrames)
    {
        const auto count = (size_t) numFrames * (size_t) numChannels;
       #if JUCE_BIG_ENDIAN
        littleEndian.assign (frames, frames + count);
        for (auto& sample : littleEndian)
            sample = (juce::int16) juce::ByteOrder::swap ((juce::uint16) sample);
        frames = littleEndian.data();
       #endif
        file.write (frames, count * sizeof (juce::int16));
    };

    for (juce::int64 start = 0; start < inputLength; start += blockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) blockSize, inputLength - start);
        reader.read (&block, 0, count, start, true, true);

        if (LengthCheckedReader::hasEndedEarly (reader))
            throw StatedLengthWrong();

        resampler->process (block.getArrayOfReadPointers(), count, write);

        if (stopRequested())
            return false;

        progress = (double) start / (double) inputLength;
        notifyListeners();
    }

    resampler->finish (write);
    clippedSamples = resampler->getNumClippedSamples();

    if (stopRequested())
        return false;

    if (LengthCheckedReader::lengthWasWrong (reader))
        throw StatedLengthWrong();

    checkInputWhole (input);
    file.commit();

    progress = 1.0;
    notifyListeners();
    return true;
}
