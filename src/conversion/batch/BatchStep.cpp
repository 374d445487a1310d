#include "conversion/batch/BatchStep.h"

#include <sys/stat.h>

#include "conversion/output/OutputFile.h"
#include "filelist/FileNameText.h"

BatchStep::BatchStep (const juce::File& outputFolder, const juce::Array<FileQueueEntry>& batchEntries,
                      const SignalOptions& options)
    : folder (outputFolder), signalOptions (options)
{
    for (auto& entry : batchEntries)
    {
        Identity identity;

        if (identify (juce::File (entry.inputPath), identity))
            inputs.insert (identity);
    }

    // What a killed run left behind is no use to anyone.
    OutputFile::removeStaleFiles (folder);
}

int BatchStep::getNumCores()
{
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

juce::String BatchStep::getClaimKey (const juce::File& output)
{
    return FileNameText::foldCase (output.getFullPathName());
}

bool BatchStep::identify (const juce::File& file, Identity& identity)
{
    struct stat info {};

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
    const juce::ScopedLock sl (lock);
    return getRefusalLocked (entry);
}

juce::String BatchStep::getRefusalLocked (const FileQueueEntry& entry) const
{
    const auto output = getOutputFile (entry);

    if (claimed.count (getClaimKey (output)) != 0)
        return "Error: " + output.getFullPathName() + "\nwas already written by this batch";

    Identity identity;

    if (! identify (output, identity))
        return {};

    if (inputs.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nis an input of this batch and would be overwritten";

    if (written.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nwas already written by this batch";

    return {};
}

BatchStep::Outcome BatchStep::convert (const FileQueueEntry& entry, FileConverter& converter)
{
    Outcome outcome;
    outcome.input = juce::File (entry.inputPath);
    outcome.output = getOutputFile (entry);

    if (stopped)
    {
        outcome.result = Outcome::Result::stopped;
        return outcome;
    }

    {
        // The check and the claim are one step, so that two threads never
        // write one output.
        const juce::ScopedLock sl (lock);
        outcome.report = getRefusalLocked (entry);

        if (outcome.report.isNotEmpty())
            return outcome;

        claimed.insert (getClaimKey (outcome.output));
    }

    // A file that was not written leaves its name free for a later entry.
    struct Claim
    {
        ~Claim()
        {
            if (! kept)
            {
                const juce::ScopedLock sl (step.lock);
                step.claimed.erase (key);
            }
        }
        BatchStep& step;
        juce::String key;
        bool kept = false;
    } claim { *this, getClaimKey (outcome.output) };

    const auto& input = outcome.input;
    const auto& output = outcome.output;

    // The step's stop reaches this conversion however early it was asked for.
    struct StopFlag
    {
        StopFlag (FileConverter& c, const std::atomic<bool>& flag) : converter (c)  { converter.setStopFlag (&flag); }
        ~StopFlag()                                                                 { converter.setStopFlag (nullptr); }
        FileConverter& converter;
    } stopFlag (converter, stopped);

    converter.setSignalOptions (signalOptions);

    try
    {
        if (! converter.convertFile (input, output))
        {
            outcome.result = Outcome::Result::stopped;
            return outcome;
        }

        Identity identity;

        if (identify (output, identity))
        {
            const juce::ScopedLock sl (lock);
            written.insert (identity);
        }

        claim.kept = true;
        outcome.clippedSamples = converter.getNumClippedSamples();
        outcome.shaping = converter.getShaping();
        outcome.result = Outcome::Result::converted;
        return outcome;
    }
    catch (const InputFileInvalid& e)
    {
        outcome.report = "Error: " + input.getFullPathName() + "\ncan not be opened";
        outcome.systemReason = e.getReason();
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

juce::String BatchStep::Outcome::describeShaping() const
{
    juce::StringArray parts;

    if (shaping.silent)
        parts.add ("silent throughout");

    if (shaping.madeMono)
        parts.add ("made mono");

    if (shaping.gainDb != 0.0)
        parts.add ((shaping.gainDb > 0.0 ? "+" : "") + juce::String (shaping.gainDb, 2) + " dB");

    if (shaping.trimmedStart > 0 || shaping.trimmedEnd > 0)
        parts.add ("trimmed " + juce::String (shaping.trimmedStart) + " + " + juce::String (shaping.trimmedEnd) + " frames");

    return parts.joinIntoString (", ");
}
