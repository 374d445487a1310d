#pragma once

#include <exception>
#include <juce_core/juce_core.h>

/** No input format can read the input file. The reason, where it is known
    before any format is tried ("empty file"), is said after the report. */
class InputFileInvalid : public std::exception
{
public:
    InputFileInvalid() = default;
    explicit InputFileInvalid (const juce::String& knownReason) : reason (knownReason) {}

    const char* what() const noexcept override { return "Invalid input file"; }

    const juce::String& getReason() const noexcept { return reason; }

private:
    juce::String reason;
};
