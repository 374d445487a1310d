#pragma once

#include <exception>
#include <juce_core/juce_core.h>

/** The output file cannot be written. The reason, when the system gave one,
    is its own words ("No space left on device"). */
class FileWriteException : public std::exception
{
public:
    FileWriteException() = default;
    explicit FileWriteException (const juce::String& systemReason) : reason (systemReason) {}

    const char* what() const noexcept override { return "Error writing file"; }

    const juce::String& getReason() const noexcept { return reason; }

private:
    juce::String reason;
};
