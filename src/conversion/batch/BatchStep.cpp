/*
 * Checks and carries out the conversion of one batch entry into one output folder. The constructor
 * records the device and inode of each input that exists and clears stale files from the folder.
 * getRefusal and convert then test each output against those inputs, against outputs this batch
 * has claimed or written, and against existing names that differ only in case. convert makes the
 * check and the claim in one locked step, creates missing sub-folders, runs the converter with the
 * step's stop flag attached, and turns each caught exception into a failed Outcome. The claimed,
 * written, cleanedFolders and listings sets are guarded by lock, so several threads can convert
 * through one step.
 */
#include "conversion/batch/BatchStep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "conversion/output/OutputFile.h"
#include "filelist/FileNameText.h"

namespace
{
    // The case-folded name as raw UTF-8 bytes, used as the key of each folder's listing.
    std::string foldedBytes (const juce::String& name)  { return FileNameText::foldCase (name).toRawUTF8(); }

    /** The path with its links resolved, as far as it exists. */
    juce::String resolvedPath (const juce::File& file)
    {
        // realpath with a null buffer allocates its result, which is copied and freed. It fails
        // when the path cannot be resolved, and the unresolved full path is returned then.
        if (auto* resolved = realpath (file.getFullPathName().toRawUTF8(), nullptr))
        {
            const juce::String path (juce::CharPointer_UTF8 (resolved), juce::CharPointer_UTF8 (resolved + std::strlen (resolved)));
            std::free (resolved);
            return path;
        }

        return file.getFullPathName();
    }

    bool isInside (const juce::String& path, const juce::String& folder)
    {
        // The trailing slash keeps "/a/bc" from counting as inside "/a/b". Equal paths are not
        // inside, so callers test equality first. The comparison is byte for byte and so
        // case-sensitive.
        const auto base = folder.endsWithChar ('/') ? folder : folder + "/";
        return std::strncmp (path.toRawUTF8(), base.toRawUTF8(), std::strlen (base.toRawUTF8())) == 0;
    }

    // Seconds decide first and nanoseconds only on a tie. Equal times are not newer, so an output
    // stamped the same as its input counts as up to date.
    bool isNewer (const struct stat& a, const struct stat& b)
    {
        return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                     : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
    }
}

BatchStep::BatchStep (const juce::File& outputFolder, const juce::Array<FileQueueEntry>& batchEntries,
                      const SignalOptions& options)
    : folder (outputFolder), signalOptions (options)
{
    for (auto& entry : batchEntries)
    {
        Identity identity;

        // Inputs that cannot be stat'd are left out; any later path that reaches a recorded file
        // matches it by device and inode.
        if (identify (juce::File (entry.inputPath), identity))
            inputs.insert (identity);
    }

    // What a killed run left behind is no use to anyone.
    OutputFile::removeStaleFiles (folder);
}

int BatchStep::getNumCores()
{
    // At least one, even if the system reports no CPUs.
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

juce::String BatchStep::getClaimKey (const juce::File& output)
{
    // The full output path with its case folded, so "Kick.wav" and "kick.wav" share one claim.
    return FileNameText::foldCase (output.getFullPathName());
}

bool BatchStep::identify (const juce::File& file, Identity& identity)
{
    struct stat info {};

    // stat follows symbolic links, so a link and its target get one identity.
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    identity = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    return true;
}

juce::File BatchStep::getOutputFile (const juce::File& outputFolder, const FileQueueEntry& entry)
{
    return juce::File (outputFolder.getFullPathName() + "/" + entry.getRelativeOutputPath());
}

juce::String BatchStep::getDroppedFolderRefusal (const juce::File& outputFolder, const juce::StringArray& droppedFolders)
{
    // Both sides are resolved, so a link to the output folder, or into it, is caught as well.
    const auto output = resolvedPath (outputFolder);
    const auto why = juce::String (": the batch would read its own outputs");

    for (auto& dropped : droppedFolders)
    {
        const auto path = resolvedPath (juce::File (dropped));

        if (path == output)
            return "Error: " + dropped + "\nis the output folder" + why;

        if (isInside (path, output))
            return "Error: " + dropped + "\nis inside the output folder " + outputFolder.getFullPathName() + why;

        // The output lies inside this dropped folder.
        if (isInside (output, path))
            return "Error: " + dropped + "\nholds the output folder " + outputFolder.getFullPathName() + why;
    }

    return {};
}

bool BatchStep::isUpToDate (const FileQueueEntry& entry, const juce::String& lastInput) const
{
    // A recorded input other than this entry's means the output came from another source, whatever
    // its time.
    if (lastInput.isNotEmpty() && lastInput != entry.inputPath)
        return false;

    struct stat input {}, output {};

    // False when either file cannot be stat'd, when the output is not a regular file (for example
    // a folder of that name), or when the input is newer.
    return stat (entry.inputPath.toRawUTF8(), &input) == 0
            && stat (getOutputFile (entry).getFullPathName().toRawUTF8(), &output) == 0
            && S_ISREG (output.st_mode)
            && ! isNewer (input, output);
}

juce::String BatchStep::checkRoom (const juce::Array<FileQueueEntry>& toWrite) const
{
    return RoomCheck::check (folder, toWrite, fileSystemProbe);
}

juce::String BatchStep::findNameInOtherCase (const FileQueueEntry& entry) const
{
    // The output folder's components, with empty ones from doubled or leading slashes dropped,
    // then the file name. They are walked from the step's folder down.
    auto names = juce::StringArray::fromTokens (entry.outputFolder, "/", "");
    names.removeEmptyStrings();
    names.add (entry.outputName + ".wav");
    auto path = folder.getFullPathName();

    for (auto& name : names)
    {
        auto listing = listings.find (path);

        // Each folder is listed once per step and the result cached. The listing's error code is
        // not inspected.
        if (listing == listings.end())
        {
            listing = listings.emplace (path, std::unordered_map<std::string, juce::StringArray>()).first;
            int error = 0;

            for (auto& child : FileNameText::listFolder (juce::File (path), error))
                listing->second[foldedBytes (child)].add (child);
        }

        // Example: asking for "Kick.wav" where only "kick.wav" exists matches by folded key, but
        // the exact spelling is absent, so the existing path is returned.
        const auto found = listing->second.find (foldedBytes (name));

        // No name folds alike at this level, so nothing deeper can clash either.
        if (found == listing->second.end())
            return {};

        // Where names in both cases exist already, the one spelled as asked for is the one written.
        if (! found->second.contains (name))
            return path + "/" + found->second[0];

        // The asked-for spelling exists here, so the walk goes down through it.
        path += "/" + name;
    }

    return {};
}

bool BatchStep::makeFolder (const juce::File& output, juce::String& reason)
{
    const auto parent = output.getParentDirectory();

    // The output folder itself was cleaned by the constructor.
    if (parent == folder)
        return true;

    juce::Array<juce::File> missing;

    // Folders that do not exist yet are collected from the parent upward, stopping at the output
    // folder or outside it. Inserting at the front puts outer ones first. Example: /out/a/b/x.wav
    // with neither folder present gives [/out/a, /out/a/b].
    for (auto f = parent; f != folder && f.isAChildOf (folder) && ! f.isDirectory(); f = f.getParentDirectory())
        missing.insert (0, f);

    for (auto& f : missing)
    {
        // EEXIST is accepted, since the folder may have appeared after the isDirectory test, for
        // example by another thread converting through this step.
        if (mkdir (f.getFullPathName().toRawUTF8(), 0777) != 0 && errno != EEXIST)
        {
            reason = std::strerror (errno);
            return false;
        }
    }

    bool clean = false;

    {
        const juce::ScopedLock sl (lock);
        // insert succeeds only the first time, so each sub-folder is cleaned once per step across
        // threads. The cleaning runs outside the lock.
        clean = cleanedFolders.insert (parent.getFullPathName()).second;
    }

    if (clean)
        OutputFile::removeStaleFiles (parent);

    return true;
}

juce::String BatchStep::getRefusal (const FileQueueEntry& entry) const
{
    const juce::ScopedLock sl (lock);
    return getRefusalLocked (entry);
}

juce::String BatchStep::getRefusalLocked (const FileQueueEntry& entry) const
{
    const auto output = getOutputFile (entry);

    // Checked first: it catches outputs written or still being written by this batch, in any case.
    if (claimed.count (getClaimKey (output)) != 0)
        return "Error: " + output.getFullPathName() + "\nwas already written by this batch";

    const auto otherCase = findNameInOtherCase (entry);

    if (otherCase.isNotEmpty())
        return "Error: " + output.getFullPathName() + "\nwould be the same name on the card as " + otherCase
                + ", which differs only in case";

    Identity identity;

    // An output that does not exist cannot be an input or an earlier output.
    if (! identify (output, identity))
        return {};

    if (inputs.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nis an input of this batch and would be overwritten";

    // Catches an earlier output reached now through another path spelling.
    if (written.count (identity) != 0)
        return "Error: " + output.getFullPathName() + "\nwas already written by this batch";

    return {};
}

BatchStep::Outcome BatchStep::convert (const FileQueueEntry& entry, FileConverter& converter)
{
    Outcome outcome;
    outcome.input = juce::File (entry.inputPath);
    outcome.output = getOutputFile (entry);

    // Stopped before starting: no claim is taken and no folder is made.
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
        // Runs on every return below that does not set kept, including the stopped and
        // caught-exception paths, so a failed entry frees its name.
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
        // Attaches stopped to the converter for this call only, and detaches it on every exit.
        StopFlag (FileConverter& c, const std::atomic<bool>& flag) : converter (c)  { converter.setStopFlag (&flag); }
        ~StopFlag()                                                                 { converter.setStopFlag (nullptr); }
        FileConverter& converter;
    } stopFlag (converter, stopped);

    // systemReason holds the strerror text from the failed mkdir.
    if (! makeFolder (output, outcome.systemReason))
    {
        outcome.report = "Error writing to: " + output.getFullPathName();
        outcome.result = Outcome::Result::failed;
        return outcome;
    }

    converter.setSignalOptions (signalOptions);

    try
    {
        // A false result is counted as stopped, not failed.
        if (! converter.convertFile (input, output))
        {
            outcome.result = Outcome::Result::stopped;
            return outcome;
        }

        Identity identity;

        // Recorded so that a later entry reaching this file by another spelling is refused. If
        // stat fails, only the claim key guards it.
        if (identify (output, identity))
        {
            const juce::ScopedLock sl (lock);
            written.insert (identity);
        }

        // Set before returning, so the Claim destructor leaves the name claimed.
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
        // Only this exception reports a full file system; the controller stops the batch on it.
        outcome.outOfSpace = e.isOutOfSpace();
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

    // Every catch above falls through to here.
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

    // Two decimals, with an explicit plus for gains above zero: 3.2 gives "+3.20 dB". Negative
    // values carry their own minus.
    if (shaping.gainDb != 0.0)
        parts.add ((shaping.gainDb > 0.0 ? "+" : "") + juce::String (shaping.gainDb, 2) + " dB");

    // Both counts are shown once either is above zero, for example "trimmed 1200 + 0 frames".
    if (shaping.trimmedStart > 0 || shaping.trimmedEnd > 0)
        parts.add ("trimmed " + juce::String (shaping.trimmedStart) + " + " + juce::String (shaping.trimmedEnd) + " frames");

    return parts.joinIntoString (", ");
}
