#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "conversion/batch/BatchStep.h"
#include "conversion/batch/ExistingOutputPolicy.h"
#include "conversion/batch/NamesMap.h"
#include "conversion/FileConverter.h"
#include "filelist/FileQueue.h"

/** The orvo-convert command: queues its paths as a drop does and converts
    them through the batch step, on as many threads as asked, reporting on
    the terminal in queue order.

    Exit statuses: 0 when every file was converted or skipped, 1 when any
    failed, 2 for a usage error, 130 when interrupted.
*/
class ConvertCommand
{
public:
    enum ExitStatus { success = 0, failure = 1, usageError = 2, interrupted = 130 };

    ConvertCommand();
    ~ConvertCommand();

    int run (const juce::StringArray& arguments);

    /** Asks the conversions in progress to stop; safe to call from a signal handler. */
    void interrupt() noexcept;

    /** The help, made from the options themselves. */
    static juce::String getUsage();

private:

    /** One queue entry's way through the batch, decided in queue order. */
    struct Task
    {
        enum class Kind { convert, skip, refuse, upToDate };

        FileQueueEntry entry;
        Kind kind = Kind::convert;
        BatchStep::Outcome outcome;
        std::atomic<double> progress { 0.0 };
        std::atomic<bool> started { false }, done { false };
    };

    /** Declares every option on the parser, bound to this command's settings. */
    void describeOptions (CLI::App& app);

    /** The options that shape the signal (mono, normalise, trim), and their
        names-map columns, empty unless one was given. */
    void describeSignalOptions (CLI::App& app);
    NamesMap::Record::Shaping getSignalColumns (const SignalShaper::Outcome* shaping) const;
    bool parseArguments (const juce::StringArray& arguments);
    int prepareBatch (const juce::StringArray& absolutePaths);
    int dryRun();
    int convertAll();
    bool shouldWrite (const juce::File& output);
    void runJobs (BatchStep& step, std::vector<std::unique_ptr<Task>>& tasks);
    void failed (const FileQueueEntry& entry, const BatchStep::Outcome& outcome);
    void recordName (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason = {},
                     const SignalShaper::Outcome* shaping = nullptr);

    void report (const juce::String& line);
    void drawProgressLine (const std::vector<std::unique_ptr<Task>>& tasks, int reported);
    void clearProgressLine();

    juce::File outputFolder, namesMap;
    NamesMap names;
    juce::StringArray paths;
    ExistingOutputPolicy policy;
    bool dryRunOnly = false, quiet = false, overwriteExisting = false, skipExisting = false, asciiNames = false;
    bool keepFolders = false, update = false;
    int jobs = 0;
    FileConverter::Quality quality = FileConverter::Quality::device;
    SignalOptions signalOptions;
    juce::String usageProblem, helpText;

    // What the parser fills in, before it becomes the settings above.
    std::string folderText, namesMapText, qualityText, monoText;
    std::vector<std::string> pathTexts;

    FileQueue queue;
    std::vector<std::pair<juce::File, juce::String>> searchProblems;   // inputs that could not be searched, and why
    std::atomic<bool> interruptRequested { false };
    std::atomic<juce::uint32> interruptTime { 0 };
    static constexpr juce::uint32 interruptGraceMs = 3000;
    std::atomic<BatchStep*> batchStep { nullptr };

    // The workers tell the reporting thread that a task is done.
    std::mutex doneMutex;
    std::condition_variable doneChanged;

    bool progressOnTerminal = false, lineShown = false;
    juce::int64 startTime = 0, lastDrawTime = 0;

    JUCE_DECLARE_NON_COPYABLE (ConvertCommand)
};
