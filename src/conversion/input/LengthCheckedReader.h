#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A reader opened on the length that its file states, without decoding the
    whole file first to count its frames. The audio may disagree with that
    length (a truncated file ends early, a wrong header states too few
    frames); whoever relies on the length asks after the last read, and on a
    disagreement reads the file again through a reader of the counted length.
*/
class LengthCheckedReader
{
public:
    virtual ~LengthCheckedReader() = default;

    /** Whether the audio ended before the stated length or goes on past it.
        Decodes on to the stated end if the reads stopped short of it. */
    virtual bool lengthWasWrong() = 0;

    /** Whether the audio has already ended before the stated length: a few
        bytes may state hours, which are not worth converting as silence
        before the disagreement is seen. Safe from any thread. */
    virtual bool hasEndedEarly() const noexcept = 0;

    /** False for readers that counted their length. */
    static bool lengthWasWrong (juce::AudioFormatReader& reader)
    {
        auto* checked = dynamic_cast<LengthCheckedReader*> (&reader);
        return checked != nullptr && checked->lengthWasWrong();
    }

    static bool hasEndedEarly (juce::AudioFormatReader& reader) noexcept
    {
        auto* checked = dynamic_cast<LengthCheckedReader*> (&reader);
        return checked != nullptr && checked->hasEndedEarly();
    }
};
