#pragma once

#include <atomic>
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "conversion/output/FileWriteException.h"
#include "conversion/input/InputFile.h"
#include "conversion/input/InputFileInvalid.h"
#include "conversion/input/InputFormats.h"
#include "conversion/NewSampleTooLarge.h"
#include "conversion/shaping/SignalShaper.h"

/** Converts one input audio file into the player's format: a 44100 Hz,
    16-bit PCM WAV file with the input's channel count (or mono, trimmed or
    normalised, as SignalOptions ask: see SignalShaper; a shaping that needs
    the whole signal first decodes and resamples it once to look at it, and
    keeps it for the second pass only when it is short).

    convertFile runs on the caller's thread (the conversion worker), with
    threads of its own for a long file when setMaxThreads allows them; the
    message "Abort" on the application's broadcaster stops it, threads and
    all, after the current block. The conversion streams block by block into a temporary
    file that replaces the output only once it is complete, so its memory
    does not grow with the file's length and an existing output survives an
    abort or a failure intact.
*/
class OutputFile;

class FileConverter : public juce::ActionListener
{
public:
    class ProgressListener
    {
    public:
        virtual ~ProgressListener() = 0;

        /** The converter's progress, 0.0 to 1.0, after it changed. */
        virtual void progressChanged (const double& progress) = 0;
    };

    FileConverter() = default;
    ~FileConverter() override = default;

    void actionListenerCallback (const juce::String& message) override;

    /** Converts input into output; throws InputFileInvalid, NewSampleTooLarge
        or FileWriteException. Returns false, with the output untouched, when
        aborted. */
    bool convertFile (const juce::File& input, const juce::File& output);

    void addListener (ProgressListener* listener);
    void removeListener (ProgressListener* listener);

    /** The listeners, for converters that work beside this one and report alike. */
    const juce::Array<ProgressListener*>& getListeners() const noexcept { return listeners; }

    /** "Abort" for the conversion in progress; each conversion starts clear. */
    std::atomic<bool> shouldAbort { false };

    /** device: the player's own conversion, the same bytes as ever.
        high: libsoxr at very high quality and TPDF dither to 16 bits; a
        44.1 kHz 16-bit input passes through unchanged, other 44.1 kHz inputs
        are only dithered. */
    enum class Quality { device, high };
    void setQuality (Quality newQuality) noexcept   { quality = newQuality; }
    Quality getQuality() const noexcept             { return quality; }

    /** Samples clipped as overs by the last high-quality conversion (the
        device's conversion clips too, but has always done so silently). */
    juce::int64 getNumClippedSamples() const noexcept { return clippedSamples; }

    /** What conversions do to the signal besides its rate and format; nothing by default. */
    void setSignalOptions (const SignalOptions& newOptions) noexcept   { signalOptions = newOptions; }
    const SignalOptions& getSignalOptions() const noexcept              { return signalOptions; }

    /** What the last conversion did to the signal. */
    const SignalShaper::Outcome& getShaping() const noexcept            { return shaping; }

    /** The threads a device conversion may use, for when nothing else is
        converted at once: with more than one, a long file is read, resampled
        and written side by side (the same bytes). 1 by default. */
    void setMaxThreads (int numThreads) noexcept    { maxThreads = juce::jmax (1, numThreads); }
    int getMaxThreads() const noexcept              { return maxThreads; }

    /** The input frames below which a file converts on the caller's thread
        alone, whatever the threads allowed: starting threads would cost more
        than they save. Four input blocks. */
    static constexpr juce::int64 minParallelLength = 4 * 16384;

    /** A flag of the owner's that stops this and every later conversion,
        however early it is raised (a batch being stopped). Not owned. */
    void setStopFlag (const std::atomic<bool>* flag) noexcept { stopFlag = flag; }

    /** The checks and the length arithmetic of a conversion, before any output. */
    struct Plan
    {
        int inputRate = 0, numChannels = 0;
        juce::int64 inputLength = 0, outputLength = 0;

        // The resampler's calls: one per whole input block, of the block's
        // share of the output (cut at the end of the file, so possibly none),
        // then one of the rest.
        int outputBlock = 0, largestCall = 0;
        juce::int64 wholeBlocks = 0, remainder = 0;

        juce::int64 getNumCalls() const noexcept   { return wholeBlocks + 1; }
        int getFramesOfCall (juce::int64 call) const noexcept;
    };

    /** Opens a reader for the input, or throws InputFileInvalid. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& input,
                                                                InputFormats::Length length = InputFormats::Length::counted);
    static std::unique_ptr<juce::AudioFormatReader> openReader (InputFile& input, InputFormats::Length length);

    /** The output length for a reader; throws NewSampleTooLarge. */
    static Plan makePlan (const juce::AudioFormatReader& reader);

    /** The bytes the player's format stores for a sample, as the framework's
        WAV writer makes them: clipped, scaled to 32 bits, rounded, the top
        16 bits kept. */
    static juce::int16 toPcm16 (float sample) noexcept
    {
        const double s = sample;
        const int full = s <= -1.0 ? std::numeric_limits<int>::min()
                       : s >= 1.0  ? std::numeric_limits<int>::max()
                                   : juce::roundToInt (std::numeric_limits<int>::max() * s);
        return (juce::int16) (full >> 16);
    }

private:
    /** Thrown before the commit when the audio disagreed with the stated length. */
    struct StatedLengthWrong {};

    /** Receives the signal at the output rate, a block at a time, before its rounding to 16 bits. */
    template <typename Sample>
    using Frames = std::function<void (const Sample* const* channels, int numFrames)>;
    using FloatFrames = Frames<float>;

    /** Receives the device's 16-bit frames, interleaved little-endian. */
    using PcmFrames = std::function<void (const juce::int16* frames, int numFrames)>;

    template <typename Sample>
    class KeptSignal;

    bool convertFile (InputFile& input, const juce::File& output, InputFormats::Length length);
    bool convertHighQuality (std::unique_ptr<juce::AudioFormatReader> reader, InputFile& input,
                             const juce::File& output, InputFormats::Length length);

    /** Throws InputFileInvalid if the input became shorter while it was read:
        its missing part would otherwise be written as silence. */
    static void checkInputWhole (const InputFile& input);

    /** Commits a complete output, once the input is known to have been read
        whole, and keeps what the shaping did; returns true. */
    bool finishOutput (OutputFile& file, const InputFile& input, const SignalShaper& shaper);

    /** The player's header for that many frames, the first bytes of the output. */
    static void writeHeader (OutputFile& file, int numChannels, juce::int64 numFrames);
    static constexpr const char* shortenedReason = "the file became shorter while it was read";

    /** The device's resampling of a whole reader, to exactly one of the
        receivers; false when stopped. */
    bool runDevice (juce::AudioFormatReader& reader, const Plan& plan, const FloatFrames& floats, const PcmFrames& pcm);

    /** The reads of a high-quality conversion, each block to process, then finish; false when stopped. */
    bool runHighQuality (juce::AudioFormatReader& reader, const std::function<void (const float* const*, int)>& process,
                         const std::function<void()>& finish);

    bool stopRequested() const noexcept;
    void setProgress (double fraction);
    void notifyListeners();

    double progress = 0.0;
    double progressStart = 0.0, progressSpan = 1.0;   // of the pass running
    SignalOptions signalOptions;
    SignalShaper::Outcome shaping;
    Quality quality = Quality::device;
    int maxThreads = 1;
    juce::int64 clippedSamples = 0;
    const std::atomic<bool>* stopFlag = nullptr;
    juce::Array<ProgressListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileConverter)
};
