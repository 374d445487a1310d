#include "ConvertCommand.h"

#include <iostream>
#include <unistd.h>

namespace
{
    constexpr int barWidth = 30;

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    void printError (const juce::String& text)
    {
        std::cerr << text << std::endl;
    }
}

ConvertCommand::ConvertCommand()
{
    converter.addListener (this);
}

ConvertCommand::~ConvertCommand() = default;

juce::String ConvertCommand::getUsage()
{
    const auto extensions = FileQueue::getAcceptedExtensions().joinIntoString (" ");

    return "Usage: orvo-convert [--output-dir DIR | -o DIR] [--overwrite | --skip-existing] [--dry-run]\n"
           "                    [--names-map FILE] PATH...\n"
           "\n"
           "Converts audio files into the sample player's format: 44100 Hz, 16-bit WAV, with the\n"
           "input's channels. Folders are searched recursively for the files it reads:\n"
           + juce::StringArray::fromTokens (extensions, false).joinIntoString (" ") + "\n"
           "Each file is written to DIR/NAME.wav, NAME being its output name (at most 8 characters,\n"
           "unique within the batch).\n"
           "\n"
           "  -o, --output-dir DIR  the folder to write into (it must exist)\n"
           "      --overwrite       replace existing output files\n"
           "      --skip-existing   keep existing output files and skip their inputs\n"
           "                        (with neither, ask on a terminal; skip without one)\n"
           "      --dry-run         list input, output file and whether it exists; convert nothing\n"
           "      --names-map FILE  write a CSV line per input as the batch goes: input path,\n"
           "                        output file name, outcome (converted, skipped, failed), reason\n"
           "  -h, --help            show this help\n"
           "\n"
           "An output is never written over an input of the batch, nor twice in one batch.\n"
           "Exit status: 0 all converted or skipped, 1 some failed, 2 usage error, 130 interrupted.\n";
}

bool ConvertCommand::parseArguments (const juce::StringArray& arguments)
{
    bool optionsEnded = false;
    juce::String folder;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            paths.add (arg);
        }
        else if (arg == "--")
        {
            optionsEnded = true;
        }
        else if (arg == "-h" || arg == "--help")
        {
            showHelp = true;
        }
        else if (arg == "-o" || arg == "--output-dir")
        {
            if (i + 1 >= arguments.size())
            {
                usageProblem = "option " + arg + " needs a folder";
                return false;
            }

            folder = arguments[++i];
        }
        else if (arg.startsWith ("--output-dir="))
        {
            folder = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (arg == "--overwrite" || arg == "--skip-existing")
        {
            const auto wanted = arg == "--overwrite" ? ExistingPolicy::overwrite : ExistingPolicy::skip;

            if (policy != ExistingPolicy::ask && policy != wanted)
            {
                usageProblem = "--overwrite and --skip-existing cannot be combined";
                return false;
            }

            policy = wanted;
        }
        else if (arg == "--dry-run")
        {
            dryRunOnly = true;
        }
        else if (arg == "--names-map")
        {
            if (i + 1 >= arguments.size())
            {
                usageProblem = "option " + arg + " needs a file";
                return false;
            }

            namesMap = resolve (arguments[++i]);
        }
        else if (arg.startsWith ("--names-map="))
        {
            namesMap = resolve (arg.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            usageProblem = "unknown option " + arg;
            return false;
        }
    }

    if (showHelp)
        return true;

    if (folder.isEmpty())
        usageProblem = "no output folder (--output-dir DIR)";
    else if (! resolve (folder).isDirectory())
        usageProblem = "output folder " + folder + (resolve (folder).exists() ? " is not a folder" : " does not exist");
    else if (paths.isEmpty())
        usageProblem = "no PATH to convert";

    outputFolder = resolve (folder);
    return usageProblem.isEmpty();
}

int ConvertCommand::run (const juce::StringArray& arguments)
{
    if (! parseArguments (arguments))
    {
        printError ("orvo-convert: " + usageProblem + " (see orvo-convert --help)");
        return usageError;
    }

    if (showHelp)
    {
        std::cout << getUsage();
        return success;
    }

    // Exactly as a drop: the queue applies the extensions, the folder search,
    // the duplicates and the output names.
    juce::StringArray absolutePaths;

    for (auto& path : paths)
    {
        if (! resolve (path).exists())
            printError ("orvo-convert: " + path + " does not exist");

        absolutePaths.add (resolve (path).getFullPathName());
    }

    queue.addFiles (absolutePaths);

    if (queue.getNumEntries() == 0)
    {
        printError ("orvo-convert: no audio files to convert");
        return success;
    }

    return dryRunOnly ? dryRun() : convertAll();
}

int ConvertCommand::dryRun()
{
    for (auto& entry : queue.getEntries())
    {
        const auto output = BatchStep::getOutputFile (outputFolder, entry);
        std::cout << entry.inputPath << "\t" << output.getFileName() << "\t"
                  << (output.exists() ? "exists" : "new") << std::endl;
    }

    return success;
}

bool ConvertCommand::shouldWrite (const juce::File& output)
{
    if (! output.exists() || policy == ExistingPolicy::overwrite)
        return true;

    if (policy == ExistingPolicy::skip)
        return false;

    if (! isatty (STDIN_FILENO))
        return false;

    clearProgressBar();

    for (;;)
    {
        std::cerr << output.getFullPathName() << " exists. [o]verwrite, [s]kip, overwrite [a]ll, s[k]ip all? " << std::flush;
        std::string answer;

        if (! std::getline (std::cin, answer) || interruptRequested)
        {
            std::cerr << std::endl;
            policy = ExistingPolicy::skip;
            return false;
        }

        const auto choice = juce::String (answer).trim().toLowerCase();

        if (choice == "o" || choice == "overwrite")       return true;
        if (choice == "s" || choice == "skip")            return false;
        if (choice == "a" || choice == "overwrite all")   { policy = ExistingPolicy::overwrite; return true; }
        if (choice == "k" || choice == "skip all")        { policy = ExistingPolicy::skip; return false; }
    }
}

namespace
{
    juce::String csvField (const juce::String& text)
    {
        if (! text.containsAnyOf (",\"\r\n"))
            return text;

        return "\"" + text.replace ("\"", "\"\"") + "\"";
    }
}

void ConvertCommand::recordName (const juce::File& input, const juce::File& output, const juce::String& outcome,
                                 const juce::String& reason)
{
    if (namesMapStream == nullptr)
        return;

    *namesMapStream << csvField (input.getFullPathName()) << "," << csvField (output.getFileName()) << ","
                    << outcome << "," << csvField (reason) << "\n";
    namesMapStream->flush();   // the map holds every file done so far, even after an interrupt
}

void ConvertCommand::failed (const BatchStep::Outcome& outcome)
{
    clearProgressBar();

    // The window's report, then what the system said about a failed write.
    auto text = outcome.report;

    if (outcome.systemReason.isNotEmpty())
        text << " (" << outcome.systemReason << ")";

    printError (text);
    recordName (outcome.input, outcome.output, "failed", text.replace ("\n", " "));
}

int ConvertCommand::convertAll()
{
    progressOnTerminal = isatty (STDERR_FILENO) != 0;
    numFiles = queue.getNumEntries();
    int converted = 0, skipped = 0, failures = 0;

    if (namesMap != juce::File())
    {
        namesMap.deleteFile();
        namesMapStream = std::make_unique<juce::FileOutputStream> (namesMap);

        if (namesMapStream->failedToOpen())
        {
            printError ("orvo-convert: cannot write the names map " + namesMap.getFullPathName());
            return failure;
        }

        *namesMapStream << "input,output,outcome,reason\n";
    }

    BatchStep step (converter, outputFolder, queue.getEntries());
    batchStep = &step;

    for (fileIndex = 0; fileIndex < numFiles && ! interruptRequested; ++fileIndex)
    {
        const auto entry = queue.takeFirst();
        const juce::File input (entry.inputPath);
        const auto output = step.getOutputFile (entry);
        const auto refusal = step.getRefusal (entry);

        if (refusal.isEmpty() && ! shouldWrite (output))
        {
            ++skipped;
            report ("Skipped " + input.getFullPathName() + " (" + output.getFullPathName() + " exists)");
            recordName (input, output, "skipped", "exists");
            continue;
        }

        currentName = output.getFileName();
        fileProgress = 0.0;
        drawProgressBar();

        const auto outcome = step.convert (entry);

        if (outcome.result == BatchStep::Outcome::Result::stopped)
            break;

        if (outcome.result == BatchStep::Outcome::Result::failed)
        {
            ++failures;
            failed (outcome);
            continue;
        }

        ++converted;
        report ("Converted " + input.getFullPathName() + " -> " + output.getFullPathName());
        recordName (input, output, "converted");
    }

    batchStep = nullptr;
    clearProgressBar();

    if (interruptRequested)
    {
        printError ("orvo-convert: interrupted; " + juce::String (converted) + " converted");
        return interrupted;
    }

    printError (juce::String (converted) + " converted, " + juce::String (skipped) + " skipped, "
                + juce::String (failures) + " failed");
    return failures > 0 ? failure : success;
}

void ConvertCommand::interrupt() noexcept
{
    interruptRequested = true;

    if (auto* step = batchStep.load())
        step->stop();
}

void ConvertCommand::progressChanged (const double& progress)
{
    fileProgress = progress;
    drawProgressBar();
}

void ConvertCommand::report (const juce::String& line)
{
    clearProgressBar();
    std::cout << line << std::endl;
}

void ConvertCommand::drawProgressBar()
{
    if (! progressOnTerminal || numFiles == 0)
        return;

    const auto batch = juce::jlimit (0.0, 1.0, (fileIndex + fileProgress) / numFiles);
    const auto permille = (int) (batch * 1000.0);

    if (barShown && permille == lastPermille)
        return;

    lastPermille = permille;
    const auto filled = (int) (batch * barWidth);
    std::cerr << "\r\033[K[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", barWidth - filled)
              << "] " << juce::String (batch * 100.0, 1) << "%  " << (fileIndex + 1) << "/" << numFiles << "  "
              << juce::String ((int) (fileProgress * 100.0)) << "% " << currentName << std::flush;
    barShown = true;
}

void ConvertCommand::clearProgressBar()
{
    if (barShown)
    {
        std::cerr << "\r\033[K" << std::flush;
        barShown = false;
        lastPermille = -1;
    }
}
