#pragma once

#include <juce_core/juce_core.h>

/** What a conversion does to the signal besides changing its rate and
    format, for a player with little memory: channels that carry one signal
    made mono, the peak normalised, silence trimmed at both ends. With every
    field at its default a conversion is the plain one, byte for byte. */
struct SignalOptions
{
    enum class Mono
    {
        keep,       // the input's channels
        automatic,  // mono when the channels carry the same signal (see monoThresholdDb)
        mix,        // the mean of the channels
        left,       // the first channel
        right       // the second channel (the only one of a mono input)
    };

    Mono mono = Mono::keep;

    /** Mono::automatic makes a file mono when its channels are identical, or
        when the largest difference between a channel and the channels' mean
        lies at least this far under the mean's peak. dB, below 0. */
    double monoThresholdDb = -60.0;

    /** The peak that each file is brought to, in dBFS (0 at most). */
    bool normalise = false;
    double normaliseDb = 0.0;

    /** Leading and trailing frames under this level on every channel are
        removed, but for a margin (SignalShaper); dBFS, 0 at most. */
    bool trim = false;
    double trimDb = -60.0;

    /** The ranges of the levels, for the command and the window alike. */
    static constexpr double minNormaliseDb = -60.0, maxNormaliseDb = 0.0;
    static constexpr double minTrimDb = -120.0, maxTrimDb = 0.0;
    static constexpr double minMonoThresholdDb = -120.0;   // up to, not including, 0

    bool changesSignal() const noexcept { return mono != Mono::keep || normalise || trim; }

    /** Why a value is out of range, or empty when every value is usable. */
    juce::String getProblem() const;

    /** The mode of a name as the command line spells it (auto, mix, left, right); false for another name. */
    static bool parseMono (const juce::String& name, Mono& mode);
};
