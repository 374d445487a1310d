#pragma once

#include <functional>
#include <juce_core/juce_core.h>

#include "filelist/FileQueueEntry.h"

/** Whether a batch's outputs fit where they go, found out before the first
    file is written: a batch that does not fit would otherwise fail part-way,
    file after file, and a FAT card takes no file of 4 GiB or more, which
    would be found out only at that file.

    The bytes of each output are estimated from its input's stated length,
    rate and channels as the converter writes them (44.1 kHz, 16 bits,
    header included), in whole blocks of the output's file system, less what
    the output it replaces holds now.
*/
class RoomCheck
{
public:
    /** What the output folder's file system says of itself. */
    struct FileSystem
    {
        juce::uint64 freeBytes = 0;    // free for a writer without privileges
        juce::uint64 blockSize = 4096;
        bool readOnly = false;
        bool limitedTo4GiB = false;    // FAT12/16/32
    };

    /** Fills in what the file system of a folder says; false if it cannot be asked. */
    using Probe = std::function<bool (const juce::File& folder, FileSystem& fileSystem)>;

    /** The system's answer (statvfs, and statfs for the file system's type). */
    static bool probeFileSystem (const juce::File& folder, FileSystem& fileSystem);

    /** The bytes of the output that an input gives, or -1 when the input
        does not say (it fails later, when it is converted). */
    static juce::int64 estimateOutputBytes (const juce::File& input);

    /** The reasons the outputs cannot be written into the folder (one
        paragraph each: a read-only file system, each output too large for
        the file system by name, too little room), or empty when they can. */
    static juce::String check (const juce::File& outputFolder, const juce::Array<FileQueueEntry>& toWrite,
                               const Probe& probe = probeFileSystem);

    /** "12.3 MiB": bytes as a person reads them. */
    static juce::String describeBytes (juce::uint64 bytes);

    /** The first file size that a FAT file system cannot hold. */
    static constexpr juce::uint64 fatFileLimit = (juce::uint64) 1 << 32;

private:
    RoomCheck() = delete;

    JUCE_DECLARE_NON_COPYABLE (RoomCheck)
};
