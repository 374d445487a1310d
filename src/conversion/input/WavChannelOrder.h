#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** How a container's channel order maps onto WAV's, where the speakers come
    in the order of their bits in a WAV channel mask (front left, front right,
    centre, LFE, back left, back right, ...). The converter writes every file
    in that order.

    An order lists, for each channel in WAV order, the file's channel that
    goes there; an empty order means the file is in WAV order already.
*/
class WavChannelOrder
{
public:
    using Order = std::vector<int>;

    /** Each channel's speaker as the bit index of a WAV channel mask, or
        unknownSpeaker; the known speakers are put in mask order and the others
        follow in the file's order. */
    static Order fromSpeakers (const std::vector<int>& speakers);

    /** The Vorbis I channel mapping, which Opus shares: centre before right,
        LFE last (for example L C R Ls Rs LFE for 5.1). */
    static Order forVorbis (int numChannels);

    /** The channel layout chunk of an AIFF ("CHAN") or CAF ("chan") file, read
        from the stream's current position, which is left where it was. Files
        without one, or with one that does not describe numChannels channels,
        are taken to be in WAV order. */
    static Order fromLayoutChunk (juce::InputStream& file, int numChannels);

    static constexpr int unknownSpeaker = -1;

private:
    WavChannelOrder() = delete;
};
