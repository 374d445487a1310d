/*
 * Implements the orvo-convert command line. CLI11 options write into member fields, and
 * parseArguments turns those fields into paths, an output folder, an existing-output policy, a
 * quality setting and signal options. run fills the FileQueue through prepareBatch, then either
 * lists the plan in dryRun or hands it to convertAll. convertAll builds one Task per queue entry,
 * checks that the outputs fit, asks every overwrite question, and passes the tasks to runJobs. In
 * runJobs, worker threads convert while the calling thread reports in queue order and redraws a
 * progress line on stderr. interrupt sets interruptRequested and stops the BatchStep that
 * batchStep points to, which is set only while convertAll runs.
 */
#include "ConvertCommand.h"
#include "HelpFormatter.h"
#include "TerminalText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
    // The number of cells between the brackets of the progress bar: a fraction of 0.5 fills 15
    // with # and leaves 15 as -.
    constexpr int barWidth = 30;

    // A relative path is taken against the current working directory; an absolute path stands as
    // given.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    void printError (const juce::String& text)
    {
        std::cerr << text << std::endl;
    }

    // Rounds up to whole seconds and clamps negative values to zero, so 61.2 seconds shows as
    // 1:02.
    juce::String minutesAndSeconds (double seconds)
    {
        const auto s = juce::jmax (0, (int) std::ceil (seconds));
        return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
    }

    /** A converter of one job, with its progress where the reporter reads it. */
    struct Job : private FileConverter::ProgressListener
    {
        // Each Job listens to its own converter, so progress goes to whatever task pointer the
        // worker has set.
        Job()  { converter.addListener (this); }

        // The pointer is null between tasks, so a report that arrives outside a conversion is
        // dropped instead of landing on another task's progress.
        void progressChanged (const double& p) override
        {
            if (task != nullptr)
                *task = p;
        }

        FileConverter converter;
        std::atomic<double>* task = nullptr;
    };
}

ConvertCommand::ConvertCommand() = default;
ConvertCommand::~ConvertCommand() = default;

// Binds every option to a member field on the given app; both getUsage and parseArguments call it
// on a fresh CLI::App.
void ConvertCommand::describeOptions (CLI::App& app)
{
    app.description ("Converts audio files into the sample player's format: 44100 Hz, 16-bit WAV, with the\n"
                     "input's channels. Folders are searched recursively for the files it reads:\n"
                     + FileQueue::getAcceptedExtensions().joinIntoString (" ").toStdString() + "\n"
                     "Each file is written to DIR/NAME.wav, NAME being its output name (at most 8 characters,\n"
                     "unique within the batch), or with --keep-folders into the mirror of its folder.");
    app.footer ("An output is never written over an input of the batch, nor twice in one batch. A batch\n"
                "that would not fit in DIR's free space stops before it starts.\n"
                "Exit status: 0 all converted or skipped, 1 some failed, 2 usage error, 130 interrupted.");
    app.formatter (std::make_shared<HelpFormatter>());
    app.set_help_flag ("-h,--help", "show this help");
    app.set_version_flag ("--version", std::string ("orvo-convert " ORVO_VERSION), "show the version");

    app.add_option ("-o,--output-dir", folderText, "the folder to write into (it must exist)")
        ->option_text ("DIR")->required();

    // The flag is kept so that --skip-existing can exclude it, which makes CLI11 refuse the two
    // flags together.
    auto* overwriteFlag = app.add_flag ("--overwrite", overwriteExisting, "replace existing output files");
    app.add_flag ("--skip-existing", skipExisting,
                  "keep existing output files and skip their inputs (with neither, ask on a terminal; skip without one)")
        ->excludes (overwriteFlag);

    app.add_flag ("--dry-run", dryRunOnly, "list input, output path below DIR and whether it exists (or, with --update, is up to date); "
                  "convert nothing");
    app.add_flag ("--keep-folders", keepFolders,
                  "mirror each folder PATH's tree in DIR (the folder itself on top), folder names made like "
                  "file names; files given on their own go to DIR itself");
    app.add_option ("--names-map", namesMapText,
                    "keep the outputs that FILE gives, if it exists, and write it again after the batch, whole: "
                    "a CSV line per input with its path, output file name, outcome (converted, skipped, failed, "
                    "up to date), reason and output path below DIR")
        ->option_text ("FILE");
    app.add_flag ("--update", update,
                  "convert only inputs whose output is missing, older than the input, or (by the names map) "
                  "converted from another input, replacing such outputs without asking (unless --skip-existing); "
                  "the others are reported up to date");
    app.add_option ("-j,--jobs", jobs,
                    "convert N files at once (default: one per processor core); the outputs and the report "
                    "are the same for any N")
        ->option_text ("N")->check (CLI::Range (1, 256).description ("1 to 256"));
    app.add_option ("--quality", qualityText,
                    "device: the player's own conversion, the same as the window's (default); "
                    "high: very high quality resampling (libsoxr) and TPDF dither to 16 bits; 44.1 kHz 16-bit "
                    "input passes through unchanged, other 44.1 kHz input is only dithered; overs between "
                    "samples are clipped and their count is reported")
        ->option_text ("device|high")->check (CLI::IsMember ({ "device", "high" }));
    app.add_flag ("--ascii-names", asciiNames,
                  "spell every output name in plain ASCII before it is chosen: other scripts in Latin letters, "
                  "accents left off (for players that show a card's short names)");
    app.add_flag ("-q,--quiet", quiet,
                  "no progress line and no line per converted or skipped file; failures are still reported");
    describeSignalOptions (app);
    app.add_option ("PATH", pathTexts, "audio files and folders to convert")->option_text ("...")->required();
}

void ConvertCommand::describeSignalOptions (CLI::App& app)
{
    // Builds the "(low to high)" text that follows an option's description, taking the bounds from
    // SignalOptions.
    const auto range = [] (double low, double high)
    {
        return "(" + juce::String (low, 0).toStdString() + " to " + juce::String (high, 0).toStdString() + ")";
    };

    app.add_option ("--mono", monoText,
                    "auto: a file whose channels carry one signal becomes mono (identical channels, or every "
                    "channel's largest difference from their mean at least --mono-threshold under the mean's "
                    "peak); mix: every file becomes the mean of its channels; left, right: the first or second "
                    "channel alone")
        ->option_text ("auto|mix|left|right")->check (CLI::IsMember ({ "auto", "mix", "left", "right" }));
    // The default shown in the help comes from a default-constructed SignalOptions, so the text
    // follows the real default.
    app.add_option ("--mono-threshold", signalOptions.monoThresholdDb,
                    "for --mono auto: how far under the signal the channels' difference must lie (default "
                    + juce::String (SignalOptions().monoThresholdDb).toStdString() + ")")
        ->option_text ("DB");
    // Parsing writes only the value here; whether normalising is on at all is read from app.count
    // after parsing.
    app.add_option ("--normalize", signalOptions.normaliseDb,
                    "bring each file's peak to DB dBFS " + range (SignalOptions::minNormaliseDb, SignalOptions::maxNormaliseDb)
                    + ", measured on the 44.1 kHz signal before its rounding to 16 bits; silence stays silence")
        ->option_text ("DB");
    app.add_option ("--trim", signalOptions.trimDb,
                    "remove leading and trailing audio under DB dBFS " + range (SignalOptions::minTrimDb, SignalOptions::maxTrimDb)
                    + " on every channel, keeping "
                    + std::to_string (SignalShaper::trimMarginBeforeMs) + " ms before the first sound and "
                    + std::to_string (SignalShaper::trimMarginAfterMs) + " ms after the last; a file silent "
                    "throughout is kept whole")
        ->option_text ("DB");
}

// Renders the help text from a throwaway command and app, without parsing anything.
juce::String ConvertCommand::getUsage()
{
    ConvertCommand command;
    CLI::App app { "", "orvo-convert" };
    command.describeOptions (app);
    return app.help();
}

// Returns false with usageProblem set on any problem; returns true with helpText set for --help or
// --version, so run checks helpText after a successful parse.
bool ConvertCommand::parseArguments (const juce::StringArray& arguments)
{
    CLI::App app { "", "orvo-convert" };
    describeOptions (app);

    // CLI11 takes a list of arguments from its end.
    std::vector<std::string> reversed;

    // For example, -o out a.wav is handed over as a.wav out -o.
    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        app.parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        helpText = app.help();
        return true;
    }
    catch (const CLI::CallForVersion& e)
    {
        helpText = juce::String (e.what()) + "\n";
        return true;
    }
    catch (const CLI::ParseError& e)
    {
        usageProblem = juce::String::fromUTF8 (e.what());
        return false;
    }

    // Paths stay as typed; run resolves them against the working directory.
    for (auto& path : pathTexts)
        paths.add (juce::String::fromUTF8 (path.c_str()));

    const auto folder = juce::String::fromUTF8 (folderText.c_str());
    outputFolder = resolve (folder);

    // A bad output folder does not stop the parse, so the remaining fields are still filled; the
    // first problem found is the one reported.
    if (! outputFolder.isDirectory())
        usageProblem = "output folder " + folder + (outputFolder.exists() ? " is not a folder" : " does not exist");

    if (! namesMapText.empty())
        namesMap = resolve (juce::String::fromUTF8 (namesMapText.c_str()));

    // With neither flag given the policy asks. Both flags together never get here, because of the
    // excludes rule.
    policy = ExistingOutputPolicy (overwriteExisting ? ExistingOutputPolicy::Mode::overwrite
                                 : skipExisting      ? ExistingOutputPolicy::Mode::skip
                                                     : ExistingOutputPolicy::Mode::ask);
    // IsMember limits the text to device or high, so anything other than high, including an absent
    // option, means device.
    quality = qualityText == "high" ? FileConverter::Quality::high : FileConverter::Quality::device;

    SignalOptions::parseMono (juce::String (monoText), signalOptions.mono);
    signalOptions.normalise = app.count ("--normalize") > 0;
    signalOptions.trim = app.count ("--trim") > 0;

    if (const auto problem = signalOptions.getProblem(); problem.isNotEmpty() && usageProblem.isEmpty())
        usageProblem = problem;

    // -j cannot give 0, because of its 1 to 256 check, so 0 here means the option was absent; it
    // then uses the core count.
    if (jobs == 0)
        jobs = BatchStep::getNumCores();

    return usageProblem.isEmpty();
}

int ConvertCommand::run (const juce::StringArray& arguments)
{
    if (! parseArguments (arguments))
    {
        printError ("orvo-convert: " + usageProblem + " (see orvo-convert --help)");
        return usageError;
    }

    // --help and --version print to stdout and end before any file is touched.
    if (helpText.isNotEmpty())
    {
        std::cout << helpText;
        return success;
    }

    // Exactly as a drop: the queue applies the extensions, the folder search,
    // the duplicates and the output names. What cannot be searched at all is
    // reported by name and counted as failed.
    juce::StringArray absolutePaths;

    for (auto& path : paths)
    {
        const auto file = resolve (path);

        // A dangling symbolic link does not exist, yet it is still passed on, so the queue decides
        // what to do with it.
        if (! file.exists() && ! file.isSymbolicLink())
            searchProblems.push_back ({ file, "does not exist" });
        else
            absolutePaths.add (file.getFullPathName());
    }

    // prepareBatch may add search problems of its own, and returns usageError when it refuses the
    // batch.
    const auto status = prepareBatch (absolutePaths);

    if (status != success)
        return status;

    // The problems are printed only after the queue search, so the missing paths and the
    // unsearchable ones appear together.
    for (auto& problem : searchProblems)
        printError ("orvo-convert: " + TerminalText::escape (problem.first.getFullPathName()) + " " + problem.second);

    // With problems but no entries the run goes on; dryRun or convertAll then returns failure
    // because of those problems.
    if (queue.getNumEntries() == 0 && searchProblems.empty())
    {
        printError ("orvo-convert: no audio files to convert");
        return success;
    }

    return dryRunOnly ? dryRun() : convertAll();
}

int ConvertCommand::prepareBatch (const juce::StringArray& absolutePaths)
{
    // Set before addFiles, which makes the entries and their output names.
    queue.setAsciiNames (asciiNames);
    queue.setKeepFolders (keepFolders);
    queue.addFiles (absolutePaths, [this] (const juce::File& file, const juce::String& reason)
    {
        searchProblems.push_back ({ file, "cannot be searched (" + reason + ")" });
    });

    // Whatever would read the batch's own outputs, or write over what it
    // reads, is refused before anything is converted.
    juce::StringArray folders;

    // Only the folders given are checked for overlap with the output folder.
    for (auto& path : absolutePaths)
        if (juce::File (path).isDirectory())
            folders.add (path);

    auto refusal = BatchStep::getDroppedFolderRefusal (outputFolder, folders);

    if (refusal.isNotEmpty())
    {
        // Line breaks in the refusal are flattened so that it prints as one error line.
        printError (TerminalText::escape (refusal.replace ("\n", " ")) + "; nothing converted");
        return usageError;
    }

    // Without --names-map there is nothing more to prepare.
    if (namesMap == juce::File())
        return success;

    const auto mapName = "orvo-convert: the names map " + TerminalText::escape (namesMap.getFullPathName()) + " ";
    // A non-empty refusal means the map cannot be used with this batch, and nothing is converted.
    refusal = names.open (namesMap, absolutePaths, queue.getEntries(), outputFolder);

    if (refusal.isNotEmpty())
    {
        printError (mapName + TerminalText::escape (refusal) + "; nothing converted");
        return usageError;
    }

    juce::StringArray notes;
    // The map's names are given to the queue; its notes are only printed as warnings and are not
    // counted as failures.
    queue.setGivenNames (names.getGivenNames (notes));

    for (auto& note : notes)
        printError ("orvo-convert: " + TerminalText::escape (note));

    return success;
}

// Builds a BatchStep with no entries, used only for output paths and up-to-date checks, and writes
// nothing. Each line holds the input, the output path below the folder and a state, separated by
// tabs; "up to date" appears only with --update.
int ConvertCommand::dryRun()
{
    const BatchStep step (outputFolder, {});

    for (auto& entry : queue.getEntries())
    {
        const auto output = step.getOutputFile (entry);
        const auto state = ! output.exists() ? "new"
                         : update && step.isUpToDate (entry, names.getInputOf (entry.getRelativeOutputPath())) ? "up to date"
                                                                                                                 : "exists";
        std::cout << TerminalText::escape (entry.inputPath) << "\t" << TerminalText::escape (entry.getRelativeOutputPath())
                  << "\t" << state << std::endl;
    }

    // Any search problem makes even a dry run exit with failure.
    return searchProblems.empty() ? success : failure;
}

// The policy decides from whether the output exists; only its ask decision reaches the prompt.
// Without a terminal on stdin the file is skipped. The prompt repeats until an answer is
// recognised.
bool ConvertCommand::shouldWrite (const juce::File& output)
{
    switch (policy.decide (output.exists()))
    {
        case ExistingOutputPolicy::Decision::write:  return true;
        case ExistingOutputPolicy::Decision::skip:   return false;
        case ExistingOutputPolicy::Decision::ask:    break;
    }

    if (! isatty (STDIN_FILENO))
        return false;

    for (;;)
    {
        std::cerr << TerminalText::escape (output.getFullPathName())
                  << " exists. [o]verwrite, [s]kip, overwrite [a]ll, s[k]ip all? " << std::flush;
        std::string answer;

        // End of input, or an interrupt, is taken as "skip all", so no further question is asked.
        if (! std::getline (std::cin, answer) || interruptRequested)
        {
            std::cerr << std::endl;
            return policy.answer (false, true);
        }

        const auto choice = juce::String (answer).trim().toLowerCase();

        if (choice == "o" || choice == "overwrite")       return policy.answer (true, false);
        if (choice == "s" || choice == "skip")            return policy.answer (false, false);
        if (choice == "a" || choice == "overwrite all")   return policy.answer (true, true);
        if (choice == "k" || choice == "skip all")        return policy.answer (false, true);
    }
}

// Does nothing without a names map; the shaping columns are filled only when an outcome is passed.
void ConvertCommand::recordName (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason,
                                 const SignalShaper::Outcome* shaping)
{
    if (namesMap != juce::File())
        names.set (entry, outcome, reason,
                   shaping != nullptr ? NamesMap::describeShaping (signalOptions, *shaping) : NamesMap::Record::Shaping());
}

// The progress line is cleared first so that the error does not share a line with it. Only the
// exact input and output paths are escaped in the printed text; the map records the unescaped text
// with its line breaks turned into spaces.
void ConvertCommand::failed (const FileQueueEntry& entry, const BatchStep::Outcome& outcome)
{
    clearProgressLine();

    // The window's report, then what the system said; its paths escaped, its own line break kept.
    const auto text = outcome.getFullReport();
    auto shown = text;

    for (auto& path : { outcome.input.getFullPathName(), outcome.output.getFullPathName() })
        shown = shown.replace (path, TerminalText::escape (path));

    printError (shown);
    recordName (entry, "failed", text.replace ("\n", " "));
}

// Workers take indices from the atomic next, so each task is taken once. Tasks are marked done
// under doneMutex, and the calling thread reports them strictly in index order.
void ConvertCommand::runJobs (BatchStep& step, std::vector<std::unique_ptr<Task>>& tasks)
{
    // Workers take the next task in queue order; each has a converter of its own.
    std::atomic<size_t> next { 0 };
    // There are never more workers than tasks: 4 jobs and 2 tasks give 2 workers.
    const auto numWorkers = (size_t) juce::jmin (jobs, (int) tasks.size());
    size_t running = numWorkers;   // guarded by doneMutex
    std::vector<std::thread> workers;

    // The cores that no other file's job takes help convert each file.
    const auto numConversions = (int) std::count_if (tasks.begin(), tasks.end(),
                                                     [] (const auto& t) { return t->kind == Task::Kind::convert; });
    const auto cores = BatchStep::getNumCores();
    // For example, 8 cores, 4 jobs and 10 conversions give 2 threads per file, and 8 cores with 3
    // conversions and 8 jobs also give 2. With no conversions the divisor is 1, and the result is
    // never below 1.
    const auto threadsPerFile = juce::jmax (1, cores / juce::jmax (1, juce::jmin (jobs, numConversions)));

    for (size_t w = 0; w < numWorkers; ++w)
    {
        // The lambda captures locals by reference; this holds only because every worker is joined
        // before runJobs returns.
        workers.emplace_back ([&]
        {
            Job job;
            job.converter.setQuality (quality);
            job.converter.setMaxThreads (threadsPerFile);

            for (;;)
            {
                const auto index = next++;

                // After a stop, no new task is taken; the tasks left over stay not done.
                if (index >= tasks.size() || step.isStopped())
                    break;

                auto& task = *tasks[index];
                task.started = true;

                // Skip, up-to-date and refused tasks are only marked done here, so their report
                // still comes in queue order.
                if (task.kind == Task::Kind::convert)
                {
                    job.task = &task.progress;
                    task.outcome = step.convert (task.entry, job.converter);
                    job.task = nullptr;
                }

                {
                    // Setting done under the mutex that the reporter waits on keeps a notification
                    // from falling between its check and its wait.
                    const std::lock_guard<std::mutex> lock (doneMutex);
                    task.done = true;
                }

                doneChanged.notify_all();
            }

            {
                const std::lock_guard<std::mutex> lock (doneMutex);
                // The running count tells the reporter when no task can finish any more.
                --running;
            }

            doneChanged.notify_all();
        });
    }

    // The report in queue order, whatever order the files finish in.
    for (size_t i = 0; i < tasks.size(); ++i)
    {
        auto& task = *tasks[i];

        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (doneMutex);

                // With every worker gone, a task not done was never begun: the batch was stopped.
                if (task.done || running == 0)
                    break;

                // The 100 ms bound lets the progress line and the interrupt deadline be checked
                // even when no task finishes.
                doneChanged.wait_for (lock, std::chrono::milliseconds (100));
            }

            // Stopped conversions end after their block; a read that the
            // system keeps waiting (a stalled network file system) must not
            // keep the command from ending. Nothing is committed meanwhile,
            // and what a worker had begun stays a temporary file that the
            // next batch into the folder removes.
            if (interruptRequested && juce::Time::getMillisecondCounter() - interruptTime.load() > interruptGraceMs)
            {
                clearProgressLine();
                printError ("orvo-convert: interrupted");
                // std::_Exit runs no destructors and joins no worker, so a thread stuck in a read
                // cannot keep the process alive.
                std::_Exit (interrupted);
            }

            // Passing i, the number of tasks reported so far, keeps the forced final redraw for
            // the end.
            drawProgressLine (tasks, (int) i);
        }

        // Reached only when every worker has gone before this task was done, that is when the
        // batch was stopped; the remaining tasks are not reported.
        if (! task.done)
            break;

        const auto& entry = task.entry;
        const juce::File input (entry.inputPath);
        const auto output = step.getOutputFile (entry);

        switch (task.kind)
        {
            case Task::Kind::skip:
                report ("Skipped " + TerminalText::escape (input.getFullPathName())
                        + " (" + TerminalText::escape (output.getFullPathName()) + " exists)");
                recordName (entry, "skipped", "exists");
                break;

            case Task::Kind::upToDate:
                report ("Up to date " + TerminalText::escape (input.getFullPathName())
                        + " (" + TerminalText::escape (output.getFullPathName()) + ")");
                recordName (entry, "up to date");
                break;

            case Task::Kind::refuse:
            case Task::Kind::convert:
                // Refused and converted tasks share this branch; a result other than converted or
                // failed is neither printed nor recorded.
                if (task.outcome.result == BatchStep::Outcome::Result::converted)
                {
                    const auto clipped = task.outcome.clippedSamples;
                    // A count of 1 gives "1 sample clipped", and 3 gives "3 samples clipped".
                    auto note = clipped > 0 ? juce::String (clipped) + (clipped == 1 ? " sample" : " samples") + " clipped"
                                            : juce::String();

                    // The silent file's warning goes to the map's reason too; the rest has columns there.
                    const auto& shaping = task.outcome.shaping;
                    const auto shaped = task.outcome.describeShaping();
                    // The terminal shows the shaping text and the clip note joined by ", ". The
                    // map's reason gets only the clip note and the silence warning, because the
                    // shaping has columns of its own there.
                    const auto shown = note.isEmpty() ? shaped : shaped.isEmpty() ? note : shaped + ", " + note;

                    if (shaping.silent)
                        note = note.isEmpty() ? "silent throughout" : "silent throughout, " + note;

                    report ("Converted " + TerminalText::escape (input.getFullPathName())
                            + " -> " + TerminalText::escape (output.getFullPathName())
                            + (shown.isNotEmpty() ? " (" + shown + ")" : juce::String()));
                    recordName (entry, "converted", note, &shaping);
                }
                else if (task.outcome.result == BatchStep::Outcome::Result::failed)
                {
                    failed (entry, task.outcome);
                }
                break;
        }

        // After the last task this passes tasks.size(), which forces a draw despite the throttle.
        drawProgressLine (tasks, (int) i + 1);
    }

    for (auto& worker : workers)
        worker.join();
}

int ConvertCommand::convertAll()
{
    // The progress line is drawn only when stderr is a terminal and --quiet is off.
    progressOnTerminal = ! quiet && isatty (STDERR_FILENO) != 0;

    // Search problems are recorded as failed before anything runs; they have no output name.
    for (auto& problem : searchProblems)
        recordName ({ problem.first.getFullPathName(), {} }, "failed", problem.second);

    const auto entries = queue.getEntries();
    BatchStep step (outputFolder, entries, signalOptions);
    // Publishing the step lets interrupt stop it. The pointer is cleared again before step goes
    // out of scope.
    batchStep = &step;

    std::vector<std::unique_ptr<Task>> tasks;
    juce::Array<FileQueueEntry> toWrite;

    for (auto& entry : entries)
    {
        auto task = std::make_unique<Task>();
        task->entry = entry;
        task->outcome.input = juce::File (entry.inputPath);
        task->outcome.output = step.getOutputFile (entry);
        task->outcome.report = step.getRefusal (entry);

        if (task->outcome.report.isNotEmpty())
            task->kind = Task::Kind::refuse;
        else if (update && step.isUpToDate (entry, names.getInputOf (entry.getRelativeOutputPath())))
            task->kind = Task::Kind::upToDate;
        else if (! skipExisting || ! task->outcome.output.exists())
            toWrite.add (entry);

        tasks.push_back (std::move (task));
    }

    // Before any question: a batch that cannot be written stops here.
    const auto noRoom = step.checkRoom (toWrite);

    if (noRoom.isNotEmpty())
    {
        juce::StringArray lines;

        // Each line is escaped on its own, so the line breaks between lines survive.
        for (auto& line : juce::StringArray::fromLines (noRoom))
            lines.add (TerminalText::escape (line));

        printError (lines.joinIntoString ("\n"));
        printError ("orvo-convert: nothing converted");
        return failure;
    }

    // Every question is asked first, in queue order; then the files convert.
    // An update replaces what is out of date without asking.
    for (auto& task : tasks)
    {
        if (interruptRequested)
            break;

        // --update without --skip-existing replaces outputs without asking; in every other case
        // the policy, and perhaps a prompt, decide. An interrupt here leaves the remaining tasks
        // unasked, and runJobs is then skipped.
        if (task->kind == Task::Kind::convert && ! (update && ! skipExisting) && ! shouldWrite (task->outcome.output))
            task->kind = Task::Kind::skip;
    }

    // The start of the rate and time-left figures in the progress line.
    startTime = juce::Time::currentTimeMillis();

    if (! interruptRequested)
        runJobs (step, tasks);

    batchStep = nullptr;
    clearProgressLine();

    // Failures start at the number of search problems, which never became tasks.
    int converted = 0, upToDate = 0, skipped = 0, failures = (int) searchProblems.size();

    for (auto& task : tasks)
    {
        // Tasks that never finished, because of a stop, are in no count.
        if (! task->done)
            continue;

        if (task->kind == Task::Kind::skip)
            ++skipped;
        else if (task->kind == Task::Kind::upToDate)
            ++upToDate;
        else if (task->outcome.result == BatchStep::Outcome::Result::converted)
            ++converted;
        else if (task->outcome.result == BatchStep::Outcome::Result::failed)
            ++failures;
    }

    // An interrupted batch neither writes the names map nor prints the summary.
    if (interruptRequested)
    {
        printError ("orvo-convert: interrupted; " + juce::String (converted) + " converted");
        return interrupted;
    }

    juce::String problem;

    // A names map that cannot be written counts as one more failure, so the exit status becomes
    // failure.
    if (namesMap != juce::File() && ! names.write (namesMap, problem))
    {
        printError ("orvo-convert: cannot write the names map " + TerminalText::escape (namesMap.getFullPathName())
                    + " (" + problem + ")");
        ++failures;
    }

    // The summary goes to stderr, and includes an up-to-date count only with --update.
    if (! quiet)
        printError (juce::String (converted) + " converted, "
                    + (update ? juce::String (upToDate) + " up to date, " : juce::String())
                    + juce::String (skipped) + " skipped, " + juce::String (failures) + " failed");

    return failures > 0 ? failure : success;
}

// The time is taken only at the first request, so the grace period runs from the first interrupt;
// later calls only stop the step again.
void ConvertCommand::interrupt() noexcept
{
    if (! interruptRequested)
        interruptTime = juce::Time::getMillisecondCounter();

    interruptRequested = true;

    if (auto* step = batchStep.load())
        step->stop();
}

// The progress line is cleared even with --quiet; the next drawProgressLine puts it back below the
// new line.
void ConvertCommand::report (const juce::String& line)
{
    clearProgressLine();

    if (! quiet)
        std::cout << line << std::endl;
}

// Finished tasks count as 1 and started ones as their progress. With 4 tasks, 1 done and 1 at 0.5,
// done is 1.5 and the fraction is 0.375, which fills 11 cells. After 10 s the time left is 10 ×
// 2.5 / 1.5 ≈ 16.7 s, shown as 0:17. Files per second counts only finished tasks.
void ConvertCommand::drawProgressLine (const std::vector<std::unique_ptr<Task>>& tasks, int reported)
{
    if (! progressOnTerminal || tasks.empty())
        return;

    const auto now = juce::Time::currentTimeMillis();

    // A few times a second is plenty, except for the last line.
    if (lineShown && now - lastDrawTime < 200 && reported < (int) tasks.size())
        return;

    lastDrawTime = now;

    double done = 0.0;
    int finished = 0;
    juce::String current;

    for (auto& task : tasks)
    {
        if (task->done)
        {
            done += 1.0;
            ++finished;
        }
        else if (task->started)
        {
            done += task->progress.load();

            // The name shown is that of the first started task that has not finished.
            if (current.isEmpty())
                current = BatchStep::getOutputFile (outputFolder, task->entry).getFileName();
        }
    }

    const auto total = (double) tasks.size();
    const auto fraction = juce::jlimit (0.0, 1.0, done / total);
    const auto elapsed = (double) (now - startTime) / 1000.0;
    const auto filled = (int) (fraction * barWidth);

    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", barWidth - filled) << "] "
         << juce::String (fraction * 100.0, 1) << "%  " << finished << "/" << tasks.size();

    if (current.isNotEmpty())
        line << "  " << current;

    if (elapsed >= 1.0 && done > 0.0)
    {
        line << "  " << juce::String (finished / elapsed, 1) << " files/s";

        if (fraction < 1.0)
            line << "  " << minutesAndSeconds (elapsed * (total - done) / done) << " left";
    }

    // \r returns to the start of the line and ESC[K erases to its end, so a shorter line leaves
    // nothing of the longer one behind.
    std::cerr << "\r\033[K" << line << std::flush;
    lineShown = true;
}

// Writes only if a line is shown, so calling it again prints nothing.
void ConvertCommand::clearProgressLine()
{
    if (lineShown)
    {
        std::cerr << "\r\033[K" << std::flush;
        lineShown = false;
    }
}
