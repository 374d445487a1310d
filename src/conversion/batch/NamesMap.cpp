/*
 * Reads, keeps and writes the names map as raw CSV bytes. parseCsv splits the file into rows of
 * fields, and read matches the columns by their headings, checks each row and stores it as a
 * record indexed by its input's exact bytes in byInput. getGivenNames turns the kept earlier
 * records into queue entries, marks the rest dropped and fills lastInputs, which getInputOf
 * answers from. set adds or replaces this run's records, and toText and write give back the
 * records that are neither dropped nor stale, in the order first listed. open is expected to run
 * first, getGivenNames before getInputOf, and write after the batch.
 */
#include "conversion/batch/NamesMap.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "conversion/batch/BatchStep.h"
#include "conversion/output/OutputFile.h"
#include "filelist/FileNameText.h"
#include "filelist/OutputNameAllocator.h"

#include <sys/stat.h>

// The order in which toText writes the fields; read needs only input, output and outcome and finds
// columns by heading, not by position.
const juce::StringArray NamesMap::columns { "input", "output", "outcome", "reason", "path" };
const juce::StringArray NamesMap::shapingColumns { "mono", "gain_db", "trimmed_start", "trimmed_end" };

namespace
{
    // Every output file name must end with this; toEntry and read drop its length to get the bare
    // name.
    const juce::String extension (".wav");

    // The map is read and written as bytes: an input path that is not UTF-8
    // must come back byte for byte to name the same file.
    juce::String fromBytes (const std::string& bytes)
    {
        // Takes exactly the field's bytes, bounded by its size rather than by a terminating zero.
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    // Exact bytes: the key for inputs in byInput and for comparing paths.
    std::string bytesOf (const juce::String& s)  { return s.toRawUTF8(); }
    // Case-folded bytes, so two output paths that differ only in case give the same key and claim
    // one output.
    std::string foldedBytes (const juce::String& s)  { return bytesOf (FileNameText::foldCase (s)); }

    // quoted tells a blank line apart from a line holding only "", which is kept as one empty
    // field.
    struct Field
    {
        std::string text;
        bool quoted = false;
    };

    struct Row
    {
        // The line where the row starts; a quoted field that spans lines makes the row end later.
        int line = 0;
        std::vector<Field> fields;
    };

    juce::String atLine (int line, const juce::String& what)
    {
        return "line " + juce::String (line) + ": " + what;
    }

    // Splits text into rows at unquoted commas and line ends. In a quoted field a doubled quote
    // stands for one quote, and commas and line ends are kept. Returns false at the first
    // malformed field, with its line in problem. Example: a,"b""c" gives the fields a and b"c.
    bool parseCsv (const std::string& text, std::vector<Row>& rows, juce::String& problem)
    {
        const auto n = text.size();
        size_t i = 0;
        int line = 1;

        // The end of the text also ends a field, so a last line without "\n" still reads; a lone
        // "\r" ends it as well.
        const auto isEnd = [&] (size_t at) { return at >= n || text[at] == ',' || text[at] == '\n' || text[at] == '\r'; };

        while (i < n)
        {
            Row row;
            row.line = line;

            for (;;)
            {
                Field field;

                // After a trailing comma i can equal n; std::string's [n] is the null character,
                // so no quote is seen and an empty last field is added.
                if (text[i] == '"')
                {
                    field.quoted = true;
                    // An unclosed quote is reported at the line it opened on, not at the end of
                    // the text.
                    const auto opened = line;

                    for (++i;; ++i)
                    {
                        if (i >= n)
                        {
                            problem = atLine (opened, "a quoted field is not closed");
                            return false;
                        }

                        if (text[i] == '"')
                        {
                            // A doubled quote skips the first quote here, and the second is
                            // appended below: "a""b" becomes a"b.
                            if (i + 1 < n && text[i + 1] == '"')
                                ++i;
                            else
                                break;
                        }
                        else if (text[i] == '\n')
                        {
                            // Line ends inside a quoted field still count, so later rows report
                            // their real line.
                            ++line;
                        }

                        field.text += text[i];
                    }

                    // Steps past the closing quote; only a comma, a line end or the end of the
                    // text may follow it.
                    if (! isEnd (++i))
                    {
                        problem = atLine (line, "text after a quoted field");
                        return false;
                    }
                }
                else
                {
                    for (; ! isEnd (i); ++i)
                    {
                        // An unquoted field may not hold a quote at all.
                        if (text[i] == '"')
                        {
                            problem = atLine (line, "a quote inside a field that is not quoted");
                            return false;
                        }

                        field.text += text[i];
                    }
                }

                row.fields.push_back (field);

                // A comma starts the next field of the same row, so a trailing comma gives an
                // empty last field.
                if (i < n && text[i] == ',')
                {
                    ++i;
                    continue;
                }

                // "\r\n" counts as one line end.
                if (i < n && text[i] == '\r')
                    ++i;

                if (i < n && text[i] == '\n')
                    ++i;

                ++line;
                break;
            }

            // An empty line parses as one empty unquoted field; skipping it keeps blank lines from
            // failing read's field count check.
            const bool blank = row.fields.size() == 1 && row.fields[0].text.empty() && ! row.fields[0].quoted;

            if (! blank)
                rows.push_back (std::move (row));
        }

        return true;
    }

    // One "'" is removed: toField("-3") writes "'-3", which reads back as -3, and a value that
    // itself starts with "'" was written with a second one.
    juce::String valueOf (const Field& field)
    {
        // The mark that toField puts before every field that starts with
        // one, whether or not a spreadsheet kept the quotes around it.
        if (! field.text.empty() && field.text[0] == '\'')
            return fromBytes (field.text.substr (1));

        return fromBytes (field.text);
    }

    /** Without juce::File, which misreads a path that is not UTF-8. */
    bool isFile (const juce::String& path)
    {
        // stat follows links; S_ISREG makes a folder or a missing path count as no input.
        struct stat info {};
        return stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    // Applied to the output's stem and to every folder name in a path: a name must be non-empty,
    // unchanged by makeLegalName and not reserved.
    bool isOutputName (const juce::String& name)
    {
        return name.isNotEmpty() && OutputNameAllocator::makeLegalName (name) == name
                && ! OutputNameAllocator::isReservedName (name);
    }
}

// Splits outputPath at its last "/": "Drums/Kits/KICK.wav" gives folder "Drums/Kits" and name
// "KICK".
FileQueueEntry NamesMap::Record::toEntry() const
{
    FileQueueEntry entry;
    entry.inputPath = input;
    entry.outputFolder = outputPath.upToLastOccurrenceOf ("/", false, false);
    entry.outputName = outputPath.fromLastOccurrenceOf ("/", false, false).dropLastCharacters (extension.length());

    // With no "/", upToLastOccurrenceOf gives back the whole string, which would make "KICK.wav" a
    // folder; the output belongs at the top of the output folder.
    if (! outputPath.containsChar ('/'))
        entry.outputFolder = {};

    return entry;
}

bool NamesMap::read (const juce::File& file, juce::String& problem)
{
    // Clearing first makes each read replace what an earlier read loaded.
    records.clear();
    byInput.clear();

    // A missing map is an empty one, so the first run of a batch can create it.
    if (! file.exists())
        return true;

    juce::MemoryBlock bytes;

    if (file.isDirectory() || ! file.loadFileAsData (bytes))
    {
        problem = "cannot be read";
        return false;
    }

    std::vector<Row> rows;

    if (! parseCsv (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), rows, problem))
        return false;

    // An empty file, or one with only blank lines, reads as an empty map.
    if (rows.empty())
        return true;

    // The columns by their headings, so that a map written before a column
    // existed, or after one was added, still reads.
    std::unordered_map<std::string, size_t> column;

    // Headings are matched by their raw text; for a repeated heading emplace keeps the first
    // column.
    for (size_t c = 0; c < rows[0].fields.size(); ++c)
        column.emplace (rows[0].fields[c].text, c);

    for (auto* required : { "input", "output", "outcome" })
    {
        if (column.count (required) == 0)
        {
            problem = atLine (rows[0].line, "not a names map (its heading is not " + columns.joinIntoString (",") + ")");
            return false;
        }
    }

    // A column the heading lacks reads as empty, so optional columns need no checks.
    const auto field = [&column] (const Row& row, const char* name)
    {
        const auto found = column.find (name);
        return found != column.end() ? valueOf (row.fields[found->second]) : juce::String();
    };

    // Without a path column, outputPath is the output name alone, meaning the top of the output
    // folder.
    const bool hasPath = column.count ("path") != 0;

    for (size_t r = 1; r < rows.size(); ++r)
    {
        const auto& row = rows[r];

        // Every row must have as many fields as the heading.
        if (row.fields.size() != rows[0].fields.size())
        {
            problem = atLine (row.line, juce::String ((int) row.fields.size()) + " fields where the heading has "
                                        + juce::String ((int) rows[0].fields.size()));
            return false;
        }

        Record record;
        record.line = row.line;
        record.input = field (row, "input");
        record.outcome = field (row, "outcome");
        record.reason = field (row, "reason");
        record.shaping = { field (row, "mono"), field (row, "gain_db"), field (row, "trimmed_start"), field (row, "trimmed_end") };
        const auto output = field (row, "output");
        record.outputPath = hasPath ? field (row, "path") : output;

        // A relative input could not name one file between runs.
        if (! record.input.startsWithChar ('/'))
        {
            problem = atLine (row.line, "the input \"" + record.input + "\" is not a full path");
            return false;
        }

        // An input that could not be searched at all got no output.
        const bool noOutput = output.isEmpty() && record.outputPath.isEmpty();

        // Example: "KICK.wav" passes when "KICK" is an output name; "KICK.mp3" fails.
        if (! noOutput && (! output.endsWith (extension) || ! isOutputName (output.dropLastCharacters (extension.length()))))
        {
            problem = atLine (row.line, "\"" + output + "\" is not an output file name");
            return false;
        }

        // "Drums/Kits/KICK.wav" gives Drums, Kits and KICK.wav; the last must equal the output
        // column, and each folder name must be an output name.
        auto names = juce::StringArray::fromTokens (record.outputPath, "/", "");
        bool pathIsGood = noOutput || names[names.size() - 1] == output;

        for (int k = 0; k < names.size() - 1; ++k)
            pathIsGood = pathIsGood && isOutputName (names[k]);

        if (! pathIsGood)
        {
            problem = atLine (row.line, "\"" + record.outputPath + "\" is not the path of " + output + " below the output folder");
            return false;
        }

        // Inputs are keyed by exact bytes; a second row for one input is an error that points at
        // the first.
        const auto listed = byInput.emplace (bytesOf (record.input), records.size());

        if (! listed.second)
        {
            problem = atLine (row.line, record.input + " is listed already, on line "
                                        + juce::String (records[listed.first->second].record.line));
            return false;
        }

        // Records keep the file's order, which toText keeps as well.
        records.push_back ({ record });
    }

    return true;
}

// Two passes: the first keeps the earlier records whose input is still a regular file and that
// have an output, and the first to claim an output path (ignoring case) wins. Losers and gone
// inputs are marked dropped, so toText leaves them out. The second pass adds the owners of the
// outputs that were skipped, then copies every owner into lastInputs.
juce::Array<FileQueueEntry> NamesMap::getGivenNames (juce::StringArray& notes)
{
    juce::Array<FileQueueEntry> given;
    std::unordered_map<std::string, const Record*> owners;
    // getInputOf answers from the latest call only.
    lastInputs.clear();

    for (auto& stored : records)
    {
        // This run's records come from set and are not names to keep.
        if (stored.ofThisRun)
            continue;

        if (stored.record.outputPath.isEmpty() || ! isFile (stored.record.input))
        {
            stored.dropped = true;
            continue;
        }

        const auto& record = stored.record;
        const auto owner = owners.emplace (foldedBytes (record.outputPath), &record);

        if (! owner.second)
        {
            // The later record loses its name; the note names both lines and both inputs.
            notes.add ("line " + juce::String (record.line) + " of the names map gives " + record.outputPath + " to "
                       + record.input + ", which line " + juce::String (owner.first->second->line) + " gives to "
                       + owner.first->second->input + ": " + record.input + " gets a new name");
            stored.dropped = true;
            continue;
        }

        given.add (record.toEntry());
    }

    // An output whose input is gone was still converted from that input.
    for (auto& stored : records)
        if (! stored.ofThisRun && stored.record.outputPath.isNotEmpty())
            owners.emplace (foldedBytes (stored.record.outputPath), &stored.record);

    // Includes outputs whose input is gone, because emplace in the loop above does not replace an
    // owner kept by the first pass.
    for (auto& owner : owners)
        lastInputs.emplace (owner.first, owner.second->input);

    return given;
}

juce::String NamesMap::getInputOf (const juce::String& outputPath) const
{
    // Folded, so "drums/kick.wav" finds "Drums/KICK.wav".
    const auto found = lastInputs.find (foldedBytes (outputPath));
    return found != lastInputs.end() ? found->second : juce::String();
}

void NamesMap::set (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason,
                    const Record::Shaping& shaping)
{
    // An entry with no output name gets an empty outputPath, so its output and path fields are
    // written empty.
    Record record { entry.inputPath, entry.outputName.isEmpty() ? juce::String() : entry.getRelativeOutputPath(),
                    outcome, reason, 0, shaping };
    // An input already listed is replaced in its place, keeping its position; a new input goes at
    // the end. Both are marked ofThisRun with dropped reset.
    const auto listed = byInput.emplace (bytesOf (entry.inputPath), records.size());

    if (listed.second)
        records.push_back ({ record, true });
    else
        records[listed.first->second] = { record, true };
}

NamesMap::Record::Shaping NamesMap::describeShaping (const SignalOptions& options, const SignalShaper::Outcome& shaping)
{
    Record::Shaping columns;

    if (options.mono != SignalOptions::Mono::keep)
        columns.mono = shaping.madeMono ? "yes" : "no";

    if (options.normalise)
        columns.gainDb = juce::String (shaping.gainDb, 2);

    if (options.trim)
    {
        columns.trimmedStart = juce::String (shaping.trimmedStart);
        columns.trimmedEnd = juce::String (shaping.trimmedEnd);
    }

    return columns;
}

juce::String NamesMap::toText() const
{
    // The shaping columns only in a map where some file was shaped.
    bool shaped = false;

    for (auto& stored : records)
    {
        const auto& shaping = stored.record.shaping;

        // The same records that the writing loop below keeps, so the shaping columns appear only
        // if a written row fills one.
        if ((stored.ofThisRun || ! stored.dropped)
            && (shaping.mono.isNotEmpty() || shaping.gainDb.isNotEmpty() || shaping.trimmedStart.isNotEmpty() || shaping.trimmedEnd.isNotEmpty()))
            shaped = true;
    }

    juce::String text;
    text << columns.joinIntoString (",") << (shaped ? "," + shapingColumns.joinIntoString (",") : juce::String()) << "\n";

    for (auto& stored : records)
    {
        if (! stored.ofThisRun && stored.dropped)
            continue;

        const auto& r = stored.record;
        // The output column comes from the path's last part: "Drums/KICK.wav" gives "KICK.wav",
        // and an empty path gives an empty field.
        text << toField (r.input) << "," << toField (r.outputPath.fromLastOccurrenceOf ("/", false, false)) << ","
             << toField (r.outcome) << "," << toField (r.reason) << "," << toField (r.outputPath);

        if (shaped)
            text << "," << toField (r.shaping.mono) << "," << toField (r.shaping.gainDb) << ","
                 << toField (r.shaping.trimmedStart) << "," << toField (r.shaping.trimmedEnd);

        text << "\n";
    }

    return text;
}

bool NamesMap::write (const juce::File& file, juce::String& problem) const
{
    // Only commit makes the written text take the map's place; an exception from write or commit
    // skips it and returns its reason.
    try
    {
        const auto text = toText();
        OutputFile out (file);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.commit();
        return true;
    }
    catch (const FileWriteException& e)
    {
        problem = e.getReason();
        return false;
    }
}

// The order sets the reason given: a folder, then a given path, then an input, then an output.
juce::String NamesMap::getRefusal (const juce::File& file, const juce::StringArray& givenPaths,
                                   const juce::Array<FileQueueEntry>& entries, const juce::File& outputFolder)
{
    if (file.isDirectory())
        return "is a folder";

    // If the map does not exist, isMap falls back to comparing the path bytes.
    struct stat map {};
    const bool exists = stat (file.getFullPathName().toRawUTF8(), &map) == 0;

    const auto isMap = [&] (const juce::String& path)
    {
        struct stat other {};

        // Matching device and inode catches another path to the same file, through a link or "..".
        if (exists && stat (path.toRawUTF8(), &other) == 0)
            return other.st_dev == map.st_dev && other.st_ino == map.st_ino;

        return bytesOf (path) == bytesOf (file.getFullPathName());
    };

    for (auto& path : givenPaths)
        if (isMap (path))
            return "is a path given to convert";

    const auto mapKey = foldedBytes (file.getFullPathName());

    for (auto& entry : entries)
    {
        if (isMap (entry.inputPath))
            return "is an input of the batch";

        // Outputs may not exist yet, so they are compared by folded full path, as outputs are
        // compared everywhere else.
        if (foldedBytes (BatchStep::getOutputFile (outputFolder, entry).getFullPathName()) == mapKey)
            return "is an output of the batch";
    }

    return {};
}

juce::String NamesMap::open (const juce::File& file, const juce::StringArray& givenPaths,
                             const juce::Array<FileQueueEntry>& entries, const juce::File& outputFolder)
{
    auto refusal = getRefusal (file, givenPaths, entries, outputFolder);

    if (refusal.isEmpty() && ! read (file, refusal))
        refusal = "is refused, " + refusal;

    // The parent folder must be writable because the map is replaced through a file beside it;
    // errno is read right after access fails.
    if (refusal.isEmpty() && access (file.getParentDirectory().getFullPathName().toRawUTF8(), W_OK) != 0)
        refusal = "cannot be written (" + juce::String (std::strerror (errno)) + ")";

    return refusal;
}

juce::String NamesMap::toField (const juce::String& text)
{
    // Only the first byte decides whether the field needs the "'" mark.
    const auto first = text.toRawUTF8()[0];
    const bool looksLikeFormula = first == '=' || first == '+' || first == '-' || first == '@' || first == '\'';

    if (! looksLikeFormula && ! text.containsAnyOf (",\"\r\n"))
        return text;

    // "-3 dB" becomes "'-3 dB" in quotes; say "hi" becomes "say ""hi""" in quotes; a,b becomes
    // "a,b" in quotes.
    return "\"" + juce::String (looksLikeFormula ? "'" : "") + text.replace ("\"", "\"\"") + "\"";
}
