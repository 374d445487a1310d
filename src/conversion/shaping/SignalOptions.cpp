#include "conversion/shaping/SignalOptions.h"

#include <cmath>

juce::String SignalOptions::getProblem() const
{
    // Levels far under the 16-bit floor mean nothing, and NaN compares false with everything.
    constexpr double lowest = -200.0;

    if (! (monoThresholdDb < 0.0 && monoThresholdDb >= lowest))
        return "the mono threshold is a level in dB below 0 (for example -60)";

    if (normalise && ! (normaliseDb <= 0.0 && normaliseDb >= lowest))
        return "the normalisation peak is a level in dBFS of 0 or below (for example -0.3)";

    if (trim && ! (trimDb <= 0.0 && trimDb >= lowest))
        return "the trim level is a level in dBFS of 0 or below (for example -60)";

    return {};
}

bool SignalOptions::parseMono (const juce::String& name, Mono& mode)
{
    if (name == "auto")       mode = Mono::automatic;
    else if (name == "mix")   mode = Mono::mix;
    else if (name == "left")  mode = Mono::left;
    else if (name == "right") mode = Mono::right;
    else                      return false;

    return true;
}
