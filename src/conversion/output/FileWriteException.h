#pragma once

#include <cerrno>
#include <cstring>
#include <exception>
#include <juce_core/juce_core.h>

/** The output file cannot be written. The reason, when the system gave one,
    is its own words ("No space left on device"). */
class FileWriteException : public std::exception
{
public:
    FileWriteException() = default;
    explicit FileWriteException (const juce::String& systemReason) : reason (systemReason) {}

    /** For an error number of the system's, in its words. */
    explicit FileWriteException (int systemError) : reason (std::strerror (systemError)), error (systemError) {}

    const char* what() const noexcept override { return "Error writing file"; }

    const juce::String& getReason() const noexcept { return reason; }

    /** True when the output's file system is full (or the user's quota used up):
        every later file into that folder would fail alike. */
    bool isOutOfSpace() const noexcept { return error == ENOSPC || error == EDQUOT; }

private:
    juce::String reason;
    int error = 0;
};
