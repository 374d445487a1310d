#pragma once

#include <juce_core/juce_core.h>

#include "conversion/output/FileWriteException.h"

/** A converted file on its way to its place in the output folder.

    The bytes go to a hidden temporary file beside the target, and only a
    complete file is renamed over the target, in one step: an abort, a full
    disk, a failed write or a killed process leave the target as it was. A
    temporary file that a killed process left behind carries that process's
    number, so that the next batch can tell it from one being written now.
*/
class OutputFile
{
public:
    /** Creates the temporary file; throws FileWriteException. */
    explicit OutputFile (const juce::File& target);

    /** Removes the temporary file unless it was committed. */
    ~OutputFile();

    /** Buffered; a failure is remembered and reported by commit. */
    void write (const void* data, size_t numBytes);

    /** Writes out what is buffered and renames the file over the target;
        throws FileWriteException, leaving the target untouched. */
    void commit();

    juce::int64 getBytesWritten() const noexcept { return written + (juce::int64) used; }

    /** Removes the temporary files in a folder whose writers are gone. */
    static void removeStaleFiles (const juce::File& folder);

    /** True for the name of one of our temporary files. */
    static bool isTemporaryName (const juce::String& fileName);

private:
    void flushBuffer();
    void fail (int error);

    juce::File target, temporary;
    int fd = -1;
    int error = 0;
    bool committed = false;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    juce::int64 written = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputFile)
};
