#pragma once

#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "conversion/shaping/SignalOptions.h"

/** Shapes a converted signal (at the output rate, floats or doubles as the
    resampler gives them, before the one rounding to 16 bits) as
    SignalOptions ask: mono, trimmed, normalised.

    What needs the whole signal (whether its channels are one, its peak,
    where its sound starts and ends) is found in a first pass through
    analyse(), which keeps a few figures, never the signal; decide() then
    fixes the shaping, and shape() applies it in a second pass over the same
    signal. Options that need no analysis (a mix or one channel alone) shape
    in one pass. Frames go in order in blocks of any size; the blocks'
    sizes change nothing.

    The rules:
    - auto mono: channels whose samples are identical are one; otherwise
      they are one when the largest difference between a channel and the
      channels' mean is at least the threshold under the mean's peak. The
      mono signal is the mean (the first channel when they are identical).
    - trim: a frame is sound when any channel reaches the level; the frames
      before the first sound and after the last are removed but for
      trimMarginBefore and trimMarginAfter frames. The level is that of the
      signal as converted, before normalising. With no sound at all the file
      is kept whole and marked silent.
    - normalise: the gain that brings the peak of the shaped signal (after
      mono) to the level, capped at the highest level the caller's 16-bit
      step represents. Silence stays silence; a gain within 0.001 dB of 1
      is not applied.
*/
class SignalShaper
{
public:
    /** What was done to a file, for its report. */
    struct Outcome
    {
        bool madeMono = false;
        double gainDb = 0.0;            // 0 when no gain was applied
        juce::int64 trimmedStart = 0, trimmedEnd = 0;   // output frames removed
        bool silent = false;            // nothing reached the trim level (or, normalising, nothing but zeros)
    };

    /** The margins that trimming keeps before the first sound and after the
        last, so that an attack's start and a tail's fade stay whole; in
        frames at 44.1 kHz, rounded up. */
    static constexpr int trimMarginBeforeMs = 5, trimMarginAfterMs = 20;
    static constexpr int trimMarginBefore = (44100 * trimMarginBeforeMs + 999) / 1000;
    static constexpr int trimMarginAfter = (44100 * trimMarginAfterMs + 999) / 1000;

    /** numChannels: the signal's; length: its frames; fullScale: the
        largest sample value that the caller's quantiser takes without
        clipping it as an over. */
    SignalShaper (const SignalOptions& options, int numChannels, juce::int64 length, double fullScale = 1.0);

    /** Whether shape() changes anything at all. */
    bool isActive() const noexcept      { return active; }

    /** Whether the signal must go through analyse() and decide() first. */
    bool needsAnalysis() const noexcept { return analysing; }

    template <typename Sample>
    void analyse (const Sample* const* channels, int numFrames);

    void decide();

    int getNumOutputChannels() const noexcept   { return outputChannels; }
    juce::int64 getOutputLength() const noexcept { return end - start; }

    /** Whether each shaped sample is one of the input's samples unchanged
        (no gain, no mean of differing channels), so that 16-bit values
        stay 16-bit values. */
    bool keepsSampleValues() const noexcept;

    const Outcome& getOutcome() const noexcept  { return outcome; }

    /** Shapes the next numFrames frames of the signal into out (one array
        of at least numFrames per output channel); returns the frames
        written, fewer than numFrames where the block is trimmed. */
    template <typename Sample>
    int shape (const Sample* const* channels, int numFrames, Sample* const* out);

private:
    /** How the output channels are made from the input's. */
    enum class Source { all, channel, mean };

    template <typename Sample>
    Sample mean (const Sample* const* channels, int frame) const noexcept;

    const SignalOptions options;
    const int numChannels;
    const juce::int64 length;
    const double fullScale;
    bool active = false, analysing = false;

    Source source = Source::all;
    int sourceChannel = 0, outputChannels = 0;
    double gain = 1.0;
    juce::int64 start = 0, end = 0, position = 0;

    // What the first pass found.
    std::vector<double> channelPeaks;
    double meanPeak = 0.0, differencePeak = 0.0;
    bool identical = true;
    double trimLevel = 0.0;
    juce::int64 firstSound = -1, lastSound = -1, analysed = 0;

    Outcome outcome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalShaper)
};
