#pragma once

#include <exception>
#include <juce_core/juce_core.h>

/** No input format can read the input file. */
class InputFileInvalid : public std::exception
{
public:
    InputFileInvalid() = default;

    /** reason: why, when it is known and can help the user (else empty). */
    explicit InputFileInvalid (const juce::String& why) : reason (why) {}

    const char* what() const noexcept override { return "Invalid input file"; }
    const juce::String& getReason() const noexcept { return reason; }

private:
    juce::String reason;
};
