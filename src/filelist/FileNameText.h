#pragma once

#include <juce_core/juce_core.h>

/** File names as text, the same on every machine whatever its locale.

    On Linux a file name is a string of bytes. The framework keeps those bytes
    unchanged in a path's String, so the path still opens the file, but it
    decodes them as UTF-8 whenever it reads characters: a Latin-1 name from an
    old sample CD comes out with control characters in place of its accented
    letters. Worse, cutting such a path with String::substring (int), as
    File::getFileName does, or letting the framework's directory iterator
    build it, overruns the heap for some invalid sequences. So the name of a
    queued file is read here from the path's bytes, and never through the
    framework's file-name functions.
*/
class FileNameText
{
public:
    /** The last component of a path, read as UTF-8 when its bytes are valid
        UTF-8 and as Latin-1 otherwise, so that an é stays an é either way. */
    static juce::String getReadableFileName (const juce::String& path);

    /** The names of a folder's children, their bytes as the file system
        gives them ("." and ".." left out); error is the system's error number
        when the folder cannot be listed, else 0. Not File::findChildFiles: its
        iterator overruns the heap when it decodes some names that are not UTF-8. */
    static juce::StringArray listFolder (const juce::File& folder, int& error);

    /** The path of the file on the disk that a file chooser meant: the path
        itself where it exists; else, where the chooser gave the name back as
        text (a name that is not UTF-8 read as Latin-1, or as the framework
        misreads it), the one file in its folder whose name reads as that
        text, with its bytes. Unchanged where none or several do. */
    static juce::String findOnDisk (const juce::String& path);

    /** The same reading of a name that is given as bytes. */
    static juce::String decode (const char* bytes, size_t numBytes);

    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
    static bool isValidUtf8 (const char* bytes, size_t numBytes) noexcept;

    /** The name without its extension, as File::getFileNameWithoutExtension
        cuts it: at the last dot, unless that dot is the name's first character. */
    static juce::String removeExtension (const juce::String& fileName);

    /** Upper case as a FAT card compares names, independent of the process's
        locale (in the "C" locale the C library leaves é as it is). */
    static juce::juce_wchar foldCase (juce::juce_wchar c) noexcept;
    static juce::String foldCase (const juce::String& text);

    /** Natural order: runs of digits compare by their value ("Kick 2" before
        "Kick 10"), other characters ignoring case; names equal so far are
        ordered by fewer leading zeros, then by their bytes, so that two
        different names never compare equal. Negative, zero or positive. */
    static int compareNaturally (const juce::String& a, const juce::String& b) noexcept;

private:
    FileNameText() = delete;

    JUCE_DECLARE_NON_COPYABLE (FileNameText)
};
