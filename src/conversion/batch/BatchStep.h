#pragma once

#include <atomic>
#include <map>
#include <set>
#include <unordered_map>

#include "conversion/FileConverter.h"
#include "conversion/batch/RoomCheck.h"
#include "filelist/FileQueueEntry.h"

/** One file of a batch, done the same way for the window and the command
    line: the output path, the conversion, and the outcome with the text of
    its report. It decides nothing that needs the user: whether to replace an
    existing output is asked by the caller before convert.

    One step serves one batch into one folder. It never writes over a file
    that is an input of the batch (compared by device and inode, links
    resolved) nor over a file that the batch itself has written or is
    writing, nor beside a file or folder whose name differs only in case (the
    player's FAT card would hold one of them). An output in a sub-folder
    (kept folders) makes its folder when it is written. Several threads may
    convert through one step at once, each with a converter of its own.
*/
class BatchStep
{
public:
    struct Outcome
    {
        enum class Result { converted, failed, stopped };

        Result result = Result::failed;
        juce::File input, output;
        juce::String report;        // what the window's error dialog says
        juce::String systemReason;  // why, where known: the system's words for a failed write, or what the input is
        juce::int64 clippedSamples = 0;  // overs clipped by a high-quality conversion
        SignalShaper::Outcome shaping;   // made mono, gain, trimmed frames, silent

        /** The report followed by the system's reason, where there is one. */
        juce::String getFullReport() const
        {
            return systemReason.isEmpty() ? report : report + " (" + systemReason + ")";
        }

        /** What the shaping did, for a report line: "made mono, +3.20 dB,
            trimmed 1200 + 300 frames", or "silent throughout"; empty when
            it did nothing. */
        juce::String describeShaping() const;
    };

    /** The processor cores that a batch may use: one job per core by default. */
    static int getNumCores();

    /** signalOptions: what every conversion of the batch does to the signal. */
    BatchStep (const juce::File& outputFolder, const juce::Array<FileQueueEntry>& batchEntries,
               const SignalOptions& signalOptions = {});
    ~BatchStep() = default;

    juce::File getOutputFile (const FileQueueEntry& entry) const   { return getOutputFile (folder, entry); }
    static juce::File getOutputFile (const juce::File& outputFolder, const FileQueueEntry& entry);

    /** The report for an entry whose output must not be written at all, else
        empty: asked before the user is asked about an existing file. */
    juce::String getRefusal (const FileQueueEntry& entry) const;

    /** True when the entry's output exists and is not older than its input,
        and was last converted from this input: lastInput is the input that a
        names map records for the output, empty when none is known. */
    bool isUpToDate (const FileQueueEntry& entry, const juce::String& lastInput = {}) const;

    /** Why the outputs of these entries cannot be written at all (a read-only
        file system, too little room, a file too large for FAT), else empty:
        asked once before the first file is written. */
    juce::String checkRoom (const juce::Array<FileQueueEntry>& toWrite) const;

    /** The file system query of checkRoom; a test gives a fake one. */
    void setFileSystemProbe (RoomCheck::Probe probe)    { fileSystemProbe = std::move (probe); }

    /** The report for dropped folders that a batch into outputFolder must
        not take, else empty: the output folder itself, a folder inside it,
        or a folder that holds it would have the batch read its own outputs. */
    static juce::String getDroppedFolderRefusal (const juce::File& outputFolder, const juce::StringArray& droppedFolders);

    /** Converts an entry with the given converter, replacing an existing output. */
    Outcome convert (const FileQueueEntry& entry, FileConverter& converter);

    /** Stops the conversion in progress after its block, and every later
        one; safe from any thread and from a signal handler. */
    void stop() noexcept      { stopped = true; }
    bool isStopped() const noexcept { return stopped; }

private:
    struct Identity
    {
        juce::uint64 device = 0, inode = 0;
        bool operator< (const Identity& other) const noexcept
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };

    static bool identify (const juce::File& file, Identity& identity);
    static juce::String getClaimKey (const juce::File& output);
    juce::String getRefusalLocked (const FileQueueEntry& entry) const;
    juce::String findNameInOtherCase (const FileQueueEntry& entry) const;
    bool makeFolder (const juce::File& output, juce::String& reason);

    const juce::File folder;
    const SignalOptions signalOptions;
    std::set<Identity> inputs, written;
    std::set<juce::String> claimed;   // outputs taken by this batch, case folded (a FAT card ignores case)

    // The names in each folder read so far (folded case to the names), for
    // the names that differ only in case; and the sub-folders cleaned of
    // what a killed run left.
    mutable std::map<juce::String, std::unordered_map<std::string, juce::StringArray>> listings;
    std::set<juce::String> cleanedFolders;
    RoomCheck::Probe fileSystemProbe { RoomCheck::probeFileSystem };
    juce::CriticalSection lock;
    std::atomic<bool> stopped { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchStep)
};
