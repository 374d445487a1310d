/*
 * Checks the signal options' levels and returns a message for the first one out of range, or an
 * empty string when all are valid; it also turns a mono mode's name into its value.
 */
#include "conversion/shaping/SignalOptions.h"


juce::String SignalOptions::getProblem() const
{
    // Written so that NaN, which compares false with everything, is refused too.
    const auto range = [] (double low, double high) { return juce::String (low, 0) + " to " + juce::String (high, 0); };

    // Always checked; 0 dB itself is refused.
    if (! (monoThresholdDb >= minMonoThresholdDb && monoThresholdDb < 0.0))
        return "the mono threshold is a level in dB from " + juce::String (minMonoThresholdDb, 0) + " to below 0 (for example -60)";

    // Checked only while normalisation is on, so an unused level may be anything.
    if (normalise && ! (normaliseDb >= minNormaliseDb && normaliseDb <= maxNormaliseDb))
        return "the normalisation peak is a level from " + range (minNormaliseDb, maxNormaliseDb) + " dBFS (for example -0.3)";

    // Likewise checked only while trimming is on.
    if (trim && ! (trimDb >= minTrimDb && trimDb <= maxTrimDb))
        return "the trim level is a level from " + range (minTrimDb, maxTrimDb) + " dBFS (for example -60)";

    return {};
}

bool SignalOptions::parseMono (const juce::String& name, Mono& mode)
{
    // Names match exactly, case included; for an unknown name mode is left unchanged and false is
    // returned.
    if (name == "auto")       mode = Mono::automatic;
    else if (name == "mix")   mode = Mono::mix;
    else if (name == "left")  mode = Mono::left;
    else if (name == "right") mode = Mono::right;
    else                      return false;

    return true;
}
