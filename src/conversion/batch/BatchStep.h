#pragma once

#include <atomic>
#include <set>

#include "conversion/FileConverter.h"
#include "filelist/FileQueueEntry.h"

/** One file of a batch, done the same way for the window and the command
    line: the output path, the conversion, and the outcome with the text of
    its report. It decides nothing that needs the user: whether to replace an
    existing output is asked by the caller before convert.

    One step serves one batch into one folder. It never writes over a file
    that is an input of the batch (compared by device and inode, links
    resolved) nor over a file that the batch itself has written or is
    writing. Several threads may convert through one step at once, each with
    a converter of its own.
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

    const juce::File folder;
    const SignalOptions signalOptions;
    std::set<Identity> inputs, written;
    std::set<juce::String> claimed;   // outputs taken by this batch, case folded (a FAT card ignores case)
    juce::CriticalSection lock;
    std::atomic<bool> stopped { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchStep)
};
