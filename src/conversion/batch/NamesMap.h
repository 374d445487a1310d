#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/shaping/SignalShaper.h"
#include "filelist/FileQueueEntry.h"

/** The names map: which output each input was given, kept between runs so
    that the names stay (a player's kits refer to samples by file name).

    A CSV file (RFC 4180, UTF-8, "\n" line ends) with a heading line and one
    line per input:

        input    the input's full path
        output   the output's file name, "KICK.wav"
        outcome  converted, skipped, failed or up to date
        reason   a failure's report, the count of clipped samples, or empty
        path     the output's path below the output folder, "Drums/Kits/KICK.wav"
        mono, gain_db, trimmed_start, trimmed_end
                 what shaping did to the file: "yes" or "no" where mono was
                 asked for, the gain applied in dB where it was normalised,
                 the frames trimmed from its start and end; empty otherwise.
                 Only in a map where some file was shaped.

    A field that a spreadsheet would take for a formula (it starts with "=",
    "+", "-" or "@") or that starts with "'" is written quoted after an extra
    "'", which a spreadsheet shows as text; reading takes one "'" off every
    field that starts with it, quoted or not (a spreadsheet may save the
    field again without its quotes). A map
    without the path column (written before it existed) reads as outputs at
    the top of the output folder; other columns are ignored.

    A map is read whole before a batch and written whole after it, through a
    temporary file that replaces it only when complete: an interrupted run
    leaves the old map as it was.
*/
class NamesMap
{
public:
    struct Record
    {
        juce::String input;        // full path
        juce::String outputPath;   // below the output folder: folder names, "/", file name with ".wav"; empty if none
        juce::String outcome, reason;
        int line = 0;              // where it was read; 0 for a record of this run

        /** The shaping columns, as written. */
        struct Shaping
        {
            juce::String mono, gainDb, trimmedStart, trimmedEnd;
        } shaping;

        /** The entry with the output's folder and name. */
        FileQueueEntry toEntry() const;
    };

    NamesMap() = default;

    /** Reads a map; a file that does not exist is an empty map. Returns false,
        with the reason ("line 3: ..."), for a map that is not ours or is damaged. */
    bool read (const juce::File& file, juce::String& problem);

    /** The outputs that listed inputs keep: every record whose input still
        exists, except the later of two that claim one output (ignoring case),
        which gets a new name and is told of in notes. */
    juce::Array<FileQueueEntry> getGivenNames (juce::StringArray& notes);

    /** The input that the map says an output (its path below the output
        folder, any case) was last converted from; empty if none. Known once
        getGivenNames has looked at the inputs. */
    juce::String getInputOf (const juce::String& outputPath) const;

    /** Puts this run's record of an input in place of its earlier one; an
        entry without an output name (an input that could not be searched)
        is listed with empty output fields. */
    void set (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason = {},
              const Record::Shaping& shaping = {});

    /** The whole map as text: the records of this run and the earlier ones
        that getGivenNames kept (their inputs exist, their outputs are their
        own), in the order first listed. */
    juce::String toText() const;

    /** Writes toText through a temporary file beside the map; false with the
        system's reason if it could not. */
    bool write (const juce::File& file, juce::String& problem) const;

    /** Why a file cannot be the map of a batch: a folder, or a file the batch
        reads (a path given, a queued input) or writes. Empty when it can. */
    static juce::String getRefusal (const juce::File& file, const juce::StringArray& givenPaths,
                                    const juce::Array<FileQueueEntry>& entries, const juce::File& outputFolder);

    /** The shaping columns of a converted file: filled for the options given. */
    static Record::Shaping describeShaping (const SignalOptions& options, const SignalShaper::Outcome& shaping);

    /** Checks that a file can be the map of a batch (getRefusal), reads it
        and checks that it can be written again: the one way a batch takes its
        map. Empty when it can, else why not ("is refused, line 3: ..."). */
    juce::String open (const juce::File& file, const juce::StringArray& givenPaths,
                       const juce::Array<FileQueueEntry>& entries, const juce::File& outputFolder);

    /** One field as the map writes it. */
    static juce::String toField (const juce::String& text);

    /** The heading line's columns, in order; the shaping columns follow them
        in a map where some file was shaped. */
    static const juce::StringArray columns, shapingColumns;

private:
    struct Stored
    {
        Record record;
        bool ofThisRun = false, dropped = false;
    };

    std::vector<Stored> records;
    std::unordered_map<std::string, size_t> byInput;
    std::unordered_map<std::string, juce::String> lastInputs;   // by output path, folded

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamesMap)
};
