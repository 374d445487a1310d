/*
 * Converts the entries of one batch, one at a time, into an output folder, refusing any output
 * that would overwrite an input of the batch or a file the batch already wrote. Files are compared
 * by device and inode number, so a different path, a symbolic link or a hard link to the same file
 * is still caught. The converter's exceptions become a written report in the Outcome, and the
 * step's stop flag is handed to the converter for the step's lifetime.
 */
#include "BatchStep.h"

#include <sys/stat.h>

#include "OutputFile.h"

BatchStep::BatchStep (FileConverter& c, const juce::File& outputFolder, const juce::Array<FileQueueEntry>& batchEntries)
    : converter (c), folder (outputFolder)
{
    for (auto& entry : batchEntries)
    {
        Identity identity;

        // Inputs that cannot be stat'ed are left out; they cannot be overwritten through an
        // existing file.
        if (identify (juce::File (entry.inputPath), identity))
            inputs.insert (identity);
    }

    // What a killed run left behind is no use to anyone.
    OutputFile::removeStaleFiles (folder);
    // The converter holds a pointer to this object's flag, so the destructor must clear it before
    // the flag goes; the converter must outlive the step.
    converter.setStopFlag (&stopped);
}

BatchStep::~BatchStep()
{
    converter.setStopFlag (nullptr);
}

bool BatchStep::identify (const juce::File& file, Identity& identity)
{
    struct stat info {};

    // stat follows symbolic links, so a link is identified by the file it points to.
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    identity = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    return true;
}

juce::File BatchStep::getOutputFile (const juce::File& outputFolder, const FileQueueEntry& entry)
{
    return juce::File (outputFolder.getFullPathName() + "/" + entry.outputName + ".wav");
}

juce::String BatchStep::getRefusal (const FileQueueEntry& entry) const
{
    const auto output = getOutputFile (entry);
    Identity identity;

    // An output that does not exist yet cannot clash with anything, so it is never refused.
    if (! identify (output, identity))
        return {};

    if (inputs.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nis an input of this batch and would be overwritten";

    if (written.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nwas already written by this batch";

    return {};
}

BatchStep::Outcome BatchStep::convert (const FileQueueEntry& entry)
{
    Outcome outcome;
    outcome.input = juce::File (entry.inputPath);
    outcome.output = getOutputFile (entry);

    // A stop is reported before any refusal is checked, so once stopped every remaining entry
    // comes back as stopped.
    if (stopped)
    {
        outcome.result = Outcome::Result::stopped;
        return outcome;
    }

    outcome.report = getRefusal (entry);

    if (outcome.report.isNotEmpty())
        return outcome;

    const auto& input = outcome.input;
    const auto& output = outcome.output;

    try
    {
        // convertFile returns false only when a stop was requested during the conversion.
        if (! converter.convertFile (input, output))
        {
            outcome.result = Outcome::Result::stopped;
            return outcome;
        }

        Identity identity;

        // Recorded after writing, so a later entry whose output name is the same is refused
        // instead of replacing this output.
        if (identify (output, identity))
            written.insert (identity);

        outcome.result = Outcome::Result::converted;
        return outcome;
    }
    catch (const InputFileInvalid&)
    {
        outcome.report = "Error: " + input.getFullPathName() + "\ncan not be opened";
    }
    catch (const FileWriteException& e)
    {
        outcome.report = "Error writing to: " + output.getFullPathName();
        outcome.systemReason = e.getReason();
    }
    catch (const NewSampleTooLarge& e)
    {
        outcome.report = e.what();
    }
    catch (const std::bad_alloc&)
    {
        // A sample whose blocks do not fit in memory.
        outcome.report = NewSampleTooLarge().what();
    }
    catch (...)
    {
        outcome.report = "Error: " + input.getFullPathName() + "\ncould not be converted";
    }

    outcome.result = Outcome::Result::failed;
    return outcome;
}
