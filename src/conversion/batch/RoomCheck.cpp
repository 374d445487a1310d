/*
 * Checks before a batch writes whether the output folder's file system can take the outputs. A
 * probe fills FileSystem with free bytes, block size, read-only and FAT status. check adds up each
 * entry's estimated WAV size, rounded to whole blocks, less the blocks of the existing file it
 * replaces, plus one block for each folder still to be created. It reports a read-only system,
 * files too large for FAT and a lack of room as one error text. An empty result means nothing was
 * found, which includes a failed probe or nothing to write.
 */
#include "conversion/batch/RoomCheck.h"

#include "conversion/FileConverter.h"
#include "conversion/batch/BatchStep.h"
#include "conversion/output/WavFileHeader.h"

#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace
{
    constexpr long fatMagic = 0x4d44;   // MSDOS_SUPER_MAGIC: FAT12, FAT16 and FAT32 alike

    // Rounds up to whole blocks: 5000 bytes with 4096-byte blocks take 8192; a zero block size
    // leaves the bytes as they are.
    juce::uint64 inBlocks (juce::uint64 bytes, juce::uint64 blockSize)
    {
        return blockSize == 0 ? bytes : (bytes + blockSize - 1) / blockSize * blockSize;
    }

    juce::int64 sizeOfFile (const juce::File& file)
    {
        struct stat info {};
        // A missing or non-regular output counts as 0, so it frees nothing.
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) ? (juce::int64) info.st_size : 0;
    }
}

bool RoomCheck::probeFileSystem (const juce::File& folder, FileSystem& fileSystem)
{
    struct statvfs info {};
    struct statfs type {};
    const auto path = folder.getFullPathName().toRawUTF8();

    if (statvfs (path, &info) != 0 || statfs (path, &type) != 0)
        return false;

    // f_bavail counts the blocks that unprivileged users may take, in units of f_frsize.
    fileSystem.freeBytes = (juce::uint64) info.f_bavail * (juce::uint64) info.f_frsize;
    fileSystem.blockSize = (juce::uint64) info.f_frsize;
    fileSystem.readOnly = (info.f_flag & ST_RDONLY) != 0;
    fileSystem.limitedTo4GiB = (long) type.f_type == fatMagic;
    return true;
}

juce::int64 RoomCheck::estimateOutputBytes (const juce::File& input)
{
    try
    {
        const auto reader = FileConverter::openReader (input, InputFormats::Length::stated);
        const auto plan = FileConverter::makePlan (*reader);
        // Two bytes for each sample of each channel: 44100 stereo frames give 176400 data bytes,
        // plus the header.
        const auto dataSize = (juce::uint64) plan.outputLength * (juce::uint64) plan.numChannels * 2;
        return (juce::int64) (WavFileHeader::getSize (plan.numChannels, dataSize) + dataSize);
    }
    catch (...)
    {
        // Unreadable, or too large to convert at all: its own error says so.
        return -1;
    }
}

juce::String RoomCheck::check (const juce::File& outputFolder, const juce::Array<FileQueueEntry>& toWrite, const Probe& probe)
{
    FileSystem fileSystem;

    // A failed probe reports nothing rather than stopping the batch.
    if (toWrite.isEmpty() || ! probe (outputFolder, fileSystem))
        return {};

    if (fileSystem.readOnly)
        return "Error: " + outputFolder.getFullPathName() + "\nis on a read-only file system";

    juce::StringArray problems;
    juce::uint64 needed = 0;
    std::set<juce::String> newFolders;

    for (auto& entry : toWrite)
    {
        const auto output = BatchStep::getOutputFile (outputFolder, entry);
        const auto bytes = estimateOutputBytes (juce::File (entry.inputPath));

        // An input that cannot be estimated is left out of the sum.
        if (bytes < 0)
            continue;

        if (fileSystem.limitedTo4GiB && (juce::uint64) bytes >= fatFileLimit)
            problems.add ("Error: " + output.getFullPathName() + "\nwould be " + describeBytes ((juce::uint64) bytes)
                          + ", and the FAT file system of " + outputFolder.getFullPathName()
                          + " holds no file of 4 GiB or more");

        const auto adds = inBlocks ((juce::uint64) bytes, fileSystem.blockSize);
        const auto frees = inBlocks ((juce::uint64) sizeOfFile (output), fileSystem.blockSize);
        // Replacing an existing output needs only the growth, and never less than zero.
        needed += adds > frees ? adds - frees : 0;

        // Walks up from the output's folder until it reaches the output folder; the set counts a
        // new folder shared by several outputs only once.
        for (auto folder = output.getParentDirectory(); folder != outputFolder && folder.isAChildOf (outputFolder);
             folder = folder.getParentDirectory())
            if (! folder.isDirectory())
                newFolders.insert (folder.getFullPathName());
    }

    // Each new folder is counted as one block.
    needed += (juce::uint64) newFolders.size() * fileSystem.blockSize;

    if (needed > fileSystem.freeBytes)
        problems.add ("Error: not enough room in " + outputFolder.getFullPathName() + "\n"
                      + describeBytes (needed) + " needed, " + describeBytes (fileSystem.freeBytes) + " free");

    return problems.joinIntoString ("\n\n");
}

juce::String RoomCheck::describeBytes (juce::uint64 bytes)
{
    const char* units[] = { "KiB", "MiB", "GiB", "TiB" };

    // Sizes below 1024 stay in bytes, with "byte" for exactly one.
    if (bytes < 1024)
        return juce::String ((juce::int64) bytes) + (bytes == 1 ? " byte" : " bytes");

    double value = (double) bytes / 1024.0;
    int unit = 0;

    // Divides until below 1024 or at TiB: 1536 gives "1.5 KiB".
    while (value >= 1024.0 && unit < 3)
    {
        value /= 1024.0;
        ++unit;
    }

    return juce::String (value, 1) + " " + units[unit];
}
