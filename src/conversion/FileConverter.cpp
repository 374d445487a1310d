#include "conversion/FileConverter.h"

#include <sys/stat.h>

#include "conversion/input/LengthCheckedReader.h"
#include "conversion/MemoryBudget.h"
#include "conversion/output/OutputFile.h"
#include "conversion/output/Pcm16Encoder.h"
#include "conversion/output/WavFileHeader.h"
#include "conversion/parallel/ParallelResampler.h"
#include "conversion/quality/HighQualityResampler.h"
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

    // A shaped signal up to this size (about 24 s of stereo) is kept from the
    // first pass for the second, instead of being decoded and resampled again.
    constexpr juce::uint64 keptSignalBytes = 8 << 20;

    // The high-quality quantiser's largest value that is not an over.
    constexpr double highQualityFullScale = 32767.0 / 32768.0;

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

void FileConverter::setProgress (double fraction)
{
    progress = progressStart + progressSpan * fraction;
    notifyListeners();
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
        checkInputWhole (input);

        stream = std::make_unique<juce::MemoryInputStream> (std::move (contents));
    }
    else
    {
        stream = std::make_unique<juce::BufferedInputStream> (file.release(), inputBufferSize, true);
    }

    juce::AudioFormatManager manager;
    InputFormats::registerFormats (manager, length);

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        throw InputFileInvalid (InputFormats::explainRefusal (*input.createStream()));

    if (! InputFormats::isPlausible (*reader))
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
        checkInputWhole (*file);
        return convertFile (*file, output, InputFormats::Length::counted);
    }
}

/** The first pass's signal, kept for the second when it is short. */
template <typename Sample>
class FileConverter::KeptSignal
{
public:
    KeptSignal (int numChannels, juce::int64 length)
    {
        if ((juce::uint64) length * (juce::uint64) numChannels * sizeof (Sample) > keptSignalBytes)
            return;

        try
        {
            buffer.setSize (numChannels, (int) length);
            kept = true;
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    bool isKept() const noexcept { return kept; }

    void add (const Sample* const* channels, int numFrames)
    {
        const auto count = (int) juce::jmin ((juce::int64) numFrames, (juce::int64) buffer.getNumSamples() - filled);

        if (! kept || count <= 0)
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, (int) filled, channels[c], count);

        filled += count;
    }

    void replay (const Frames<Sample>& frames)
    {
        std::vector<const Sample*> channels ((size_t) buffer.getNumChannels());

        for (int start = 0; start < (int) filled; start += blockSize)
        {
            for (size_t c = 0; c < channels.size(); ++c)
                channels[c] = buffer.getReadPointer ((int) c, start);

            frames (channels.data(), juce::jmin (blockSize, (int) filled - start));
        }
    }

private:
    juce::AudioBuffer<Sample> buffer;
    juce::int64 filled = 0;
    bool kept = false;
};

void FileConverter::writeHeader (OutputFile& file, int numChannels, juce::int64 numFrames)
{
    const auto dataSize = (juce::uint64) numFrames * (juce::uint64) numChannels * bitsPerSample / 8;
    const auto header = WavFileHeader::create (numChannels, outputRate, bitsPerSample, dataSize);
    file.write (header.getData(), header.getSize());
}

bool FileConverter::finishOutput (OutputFile& file, const InputFile& input, const SignalShaper& shaper)
{
    checkInputWhole (input);
    file.commit();
    shaping = shaper.getOutcome();

    progress = 1.0;
    notifyListeners();
    return true;
}

void FileConverter::checkInputWhole (const InputFile& input)
{
    if (input.wasShortened())
        throw InputFileInvalid (shortenedReason);
}

bool FileConverter::convertFile (InputFile& input, const juce::File& output, InputFormats::Length length)
{
    progress = 0.0;
    progressStart = 0.0;
    progressSpan = 1.0;
    shouldAbort = false;
    clippedSamples = 0;
    shaping = {};

    auto reader = openReader (input, length);

    if (quality == Quality::high)
        return convertHighQuality (std::move (reader), input, output, length);

    const auto plan = makePlan (*reader);
    const auto numChannels = plan.numChannels;
    const auto largestCall = plan.largestCall;

    // Blocks stay small except for very low input rates, where one input
    // block becomes a huge output block: that must fail in order, never by
    // the kernel ending the process.
    const auto blockBytes = (juce::uint64) largestCall * (juce::uint64) numChannels * (sizeof (float) + sizeof (juce::int16));

    if (! MemoryBudget::fits (blockBytes))
        throw NewSampleTooLarge();

    SignalShaper shaper (signalOptions, numChannels, plan.outputLength);
    std::unique_ptr<KeptSignal<float>> kept;

    if (shaper.needsAnalysis())
    {
        kept = std::make_unique<KeptSignal<float>> (numChannels, plan.outputLength);
        progressSpan = 0.5;

        const FloatFrames look = [&] (const float* const* channels, int numFrames)
        {
            shaper.analyse (channels, numFrames);
            kept->add (channels, numFrames);
        };

        if (! runDevice (*reader, plan, look, {}))
            return false;

        if (! kept->isKept())
            reader = openReader (input, length);

        progressStart = 0.5;
    }

    shaper.decide();

    const auto outputChannels = shaper.getNumOutputChannels();
    OutputFile file (output);
    writeHeader (file, outputChannels, shaper.getOutputLength());

    const PcmFrames write = [&] (const juce::int16* frames, int numFrames)
    {
        file.write (frames, (size_t) numFrames * (size_t) outputChannels * sizeof (juce::int16));
    };

    if (! shaper.isActive())
    {
        if (! runDevice (*reader, plan, {}, write))
            return false;
    }
    else
    {
        juce::AudioBuffer<float> shaped;
        juce::HeapBlock<juce::int16> pcm;

        try
        {
            shaped.setSize (outputChannels, juce::jmax (largestCall, blockSize));
            pcm.malloc ((size_t) shaped.getNumSamples() * (size_t) outputChannels);
        }
        catch (const std::bad_alloc&)
        {
            throw NewSampleTooLarge();
        }

        const FloatFrames shape = [&] (const float* const* channels, int numFrames)
        {
            const auto count = shaper.shape (channels, numFrames, shaped.getArrayOfWritePointers());
            Pcm16Encoder::encode (shaped.getArrayOfReadPointers(), outputChannels, count, pcm.get());
            write (pcm.get(), count);
        };

        if (kept != nullptr && kept->isKept())
            kept->replay (shape);
        else if (! runDevice (*reader, plan, shape, {}))
            return false;
    }

    return finishOutput (file, input, shaper);
}

bool FileConverter::runDevice (juce::AudioFormatReader& reader, const Plan& plan, const FloatFrames& floats, const PcmFrames& pcmFrames)
{
    const auto numChannels = plan.numChannels;
    const auto newLength = plan.outputLength;
    const auto largestCall = plan.largestCall;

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

    if (! parallel)
    {
        source = std::make_unique<juce::AudioFormatReaderSource> (&reader, false);
        source->setLooping (false);
        source->setNextReadPosition (0);
        resampler = makeResampler (*source, numChannels, plan);

        try
        {
            block = std::make_unique<juce::AudioSampleBuffer> (numChannels, largestCall);

            if (floats == nullptr)
                pcm.malloc ((size_t) largestCall * (size_t) numChannels);
        }
        catch (const std::bad_alloc&)
        {
            throw NewSampleTooLarge();
        }
    }

    // Started once the output is open; stopped and joined before it goes.
    std::unique_ptr<ParallelResampler> threads;

    if (parallel)
        threads = std::make_unique<ParallelResampler> (reader, numResamplingThreads, plan.getNumCalls(),
                                                       [plan] (juce::int64 call) { return plan.getFramesOfCall (call); },
                                                       largestCall,
                                                       [plan] (juce::AudioSource& in, int channels) { return makeResampler (in, channels, plan); },
                                                       [this] { return stopRequested(); });

    // One call's frames: resampled, checked against the reader, then handed
    // on; false once the threads stopped.
    const auto convertCall = [&] (juce::int64 call)
    {
        const auto count = plan.getFramesOfCall (call);

        if (count == 0)
            return true;

        const float* const* channels = nullptr;
        const juce::int16* frames = nullptr;

        if (threads != nullptr)
        {
            if (floats != nullptr)
                channels = threads->nextFloats();
            else
                frames = threads->next();

            if (channels == nullptr && frames == nullptr)
                return false;
        }
        else
        {
            resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (block.get(), 0, count));
            channels = block->getArrayOfReadPointers();

            if (floats == nullptr)
            {
                Pcm16Encoder::encode (channels, numChannels, count, pcm.get());
                frames = pcm.get();
            }
        }

        if (LengthCheckedReader::hasEndedEarly (reader))
            throw StatedLengthWrong();

        if (floats != nullptr)
            floats (channels, count);
        else
            pcmFrames (frames, count);

        return true;
    };

    for (juce::int64 i = 0; i < plan.wholeBlocks; ++i)
    {
        if (! convertCall (i) || stopRequested())
            return false;

        setProgress ((double) (i * plan.outputBlock) / (double) newLength);
    }

    if (! convertCall (plan.wholeBlocks) || stopRequested())
        return false;

    // The threads are ended before the reader that they shared is asked.
    threads.reset();

    if (LengthCheckedReader::lengthWasWrong (reader))
        throw StatedLengthWrong();

    return true;
}

bool FileConverter::runHighQuality (juce::AudioFormatReader& reader, const std::function<void (const float* const*, int)>& process,
                                    const std::function<void()>& finish)
{
    const auto numChannels = (int) reader.numChannels;
    const auto inputLength = reader.lengthInSamples;
    juce::AudioSampleBuffer block (numChannels, blockSize);

    for (juce::int64 start = 0; start < inputLength; start += blockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) blockSize, inputLength - start);
        reader.read (&block, 0, count, start, true, true);

        if (LengthCheckedReader::hasEndedEarly (reader))
            throw StatedLengthWrong();

        process (block.getArrayOfReadPointers(), count);

        if (stopRequested())
            return false;

        setProgress ((double) start / (double) inputLength);
    }

    finish();

    if (stopRequested())
        return false;

    if (LengthCheckedReader::lengthWasWrong (reader))
        throw StatedLengthWrong();

    return true;
}

bool FileConverter::convertHighQuality (std::unique_ptr<juce::AudioFormatReader> reader, InputFile& input,
                                        const juce::File& output, InputFormats::Length length)
{
    const auto inputRate = (int) reader->sampleRate;
    const auto numChannels = (int) reader->numChannels;
    const auto newLength = HighQualityResampler::getOutputLength (reader->lengthInSamples, inputRate);

    // The same bounds as the device's conversion.
    if (newLength > maxConvertedLength || newLength > std::numeric_limits<int>::max())
        throw NewSampleTooLarge();

    // Integer samples of 16 bits are what passes through unchanged at 44.1 kHz.
    const bool sixteenBit = reader->bitsPerSample == 16 && ! reader->usesFloatingPointData;

    const auto makeResampler = [&]
    {
        try
        {
            return std::make_unique<HighQualityResampler> (inputRate, numChannels, sixteenBit);
        }
        catch (const std::invalid_argument&)
        {
            throw InputFileInvalid();
        }
    };

    auto resampler = makeResampler();
    SignalShaper shaper (signalOptions, numChannels, newLength, highQualityFullScale);
    std::unique_ptr<KeptSignal<double>> kept;

    // The resampler's frames, unquantised, as one array per channel.
    juce::AudioBuffer<double> planar;
    const auto unquantised = [&] (const Frames<double>& frames) -> HighQualityResampler::UnquantisedOutput
    {
        return [&planar, &frames, numChannels] (const double* interleaved, int numFrames)
        {
            planar.setSize (numChannels, numFrames, false, false, true);

            for (int c = 0; c < numChannels; ++c)
            {
                auto* to = planar.getWritePointer (c);

                for (int i = 0; i < numFrames; ++i)
                    to[i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) c];
            }

            frames (planar.getArrayOfReadPointers(), numFrames);
        };
    };

    // The resampler's way through a reader to the given frames.
    const auto resampleInto = [&] (juce::AudioFormatReader& from, HighQualityResampler& r, const Frames<double>& frames)
    {
        const auto out = unquantised (frames);
        return runHighQuality (from,
                               [&] (const float* const* block, int count) { r.processUnquantised (block, count, out); },
                               [&] { r.finishUnquantised (out); });
    };

    if (shaper.needsAnalysis())
    {
        kept = std::make_unique<KeptSignal<double>> (numChannels, newLength);
        progressSpan = 0.5;

        const Frames<double> look = [&] (const double* const* channels, int numFrames)
        {
            shaper.analyse (channels, numFrames);
            kept->add (channels, numFrames);
        };

        if (! resampleInto (*reader, *resampler, look))
            return false;

        if (! kept->isKept())
        {
            reader = openReader (input, length);
            resampler = makeResampler();
        }

        progressStart = 0.5;
    }

    shaper.decide();

    const auto outputChannels = shaper.getNumOutputChannels();
    OutputFile file (output);
    writeHeader (file, outputChannels, shaper.getOutputLength());

    std::vector<juce::int16> littleEndian;
    const HighQualityResampler::Output write = [&] (const juce::int16* frames, int numFrames)
    {
        const auto count = (size_t) numFrames * (size_t) outputChannels;
       #if JUCE_BIG_ENDIAN
        littleEndian.assign (frames, frames + count);
        for (auto& sample : littleEndian)
            sample = (juce::int16) juce::ByteOrder::swap ((juce::uint16) sample);
        frames = littleEndian.data();
       #endif
        file.write (frames, count * sizeof (juce::int16));
    };

    if (! shaper.isActive())
    {
        if (! runHighQuality (*reader,
                              [&] (const float* const* block, int count) { resampler->process (block, count, write); },
                              [&] { resampler->finish (write); }))
            return false;

        clippedSamples = resampler->getNumClippedSamples();
    }
    else
    {
        // Dithered as the plain conversion would be, and whenever the
        // shaping made values that are no longer the input's 16-bit ones.
        Pcm16Quantiser quantiser (inputRate != outputRate || ! sixteenBit || ! shaper.keepsSampleValues());
        juce::AudioBuffer<double> shaped;
        std::vector<juce::int16> frames;

        const Frames<double> shape = [&] (const double* const* channels, int numFrames)
        {
            shaped.setSize (outputChannels, numFrames, false, false, true);
            const auto count = shaper.shape (channels, numFrames, shaped.getArrayOfWritePointers());
            frames.resize ((size_t) count * (size_t) outputChannels);

            // Frame by frame: the dither's noise goes to the same samples however the blocks fall.
            auto* to = frames.data();

            for (int i = 0; i < count; ++i)
                for (int c = 0; c < outputChannels; ++c)
                    *to++ = quantiser.quantise (shaped.getSample (c, i));

            write (frames.data(), count);
        };

        if (kept != nullptr && kept->isKept())
            kept->replay (shape);
        else if (! resampleInto (*reader, *resampler, shape))
            return false;

        clippedSamples = quantiser.getNumClippedSamples();
    }

    if (stopRequested())
        return false;

    return finishOutput (file, input, shaper);
}
