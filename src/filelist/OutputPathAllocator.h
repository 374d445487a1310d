#pragma once

#include "filelist/OutputNameAllocator.h"

#include <juce_core/juce_core.h>
#include <vector>

/** Where each queued file's output goes: its sub-folder below the output
    folder and its name there.

    Without kept folders every output goes to the top of the output folder
    and the names are OutputNameAllocator's over the whole queue, exactly.
    With kept folders, each dropped folder's tree is mirrored: the dropped
    folder becomes a folder at the top, its sub-folders follow, and a file's
    output goes into the mirror of the folder it was found in. Folder names
    follow the rule of file names (at most 8 characters, FAT-safe, unique
    ignoring case among their siblings), and file names need to be unique
    only within their own folder. Files dropped on their own go to the top.

    An output that must stay where it is (a name that a names map gave, an
    entry that a batch put back) is fixed with its folder: the folder it
    stands in keeps its name too, and the rule names the others around it.
    Outputs that other inputs keep (listed in a names map, not queued) are
    reserved: no new folder or file takes their names.

    Pure, like OutputNameAllocator: the same requests give the same paths.
*/
class OutputPathAllocator
{
public:
    struct Request
    {
        juce::String inputPath;       // full path of the input
        juce::String droppedFolder;   // full path of the dropped folder it was found in; empty if dropped itself
        juce::String sourceName;      // the input's readable file name without extension

        juce::String fixedName;       // kept as it is when not empty
        bool folderIsFixed = false;   // fixedFolder is kept as it is (empty: the top)
        juce::String fixedFolder;
    };

    struct Path
    {
        juce::String folder;   // "/" between its names; empty for the top
        juce::String name;
    };

    /** options: those of the names, folder names included. */
    static std::vector<Path> allocate (const std::vector<Request>& requests, bool keepFolders,
                                       const std::vector<Path>& reserved = {},
                                       const OutputNameAllocator::Options& options = {});

    /** A folder path as compared on a FAT card: upper case, no "/" at its ends. */
    static juce::String foldFolder (const juce::String& folder);

private:
    OutputPathAllocator() = delete;

    JUCE_DECLARE_NON_COPYABLE (OutputPathAllocator)
};
