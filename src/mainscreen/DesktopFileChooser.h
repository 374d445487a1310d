#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The file choosers of the program: the desktop's own dialog where one is
    installed (zenity or kdialog), else the framework's browser in a
    FileBrowserDialog. Each runs modally and returns what was chosen.

    The environment variable ORVO_FILE_DIALOG chooses the dialog: "framework"
    keeps to the framework's browser even where the desktop has its own (the
    tests drive it so); "desktop", or no value, takes the desktop's dialog
    where one is installed. It is read at each choice. */
class DesktopFileChooser
{
public:
    /** One folder; with the framework's browser a new one can be made there.
        juce::File() when cancelled. */
    static juce::File chooseFolder (const juce::String& title, const juce::File& startFolder);

    /** Files and folders, several at once (the desktop's dialog offers files
        only); empty when cancelled. */
    static juce::Array<juce::File> chooseFilesAndFolders (const juce::String& title, const juce::File& startFolder);

    /** True when the desktop's own dialog is used for the next choice. */
    static bool usesDesktopDialog();

private:
    static juce::Array<juce::File> choose (const juce::String& title, const juce::File& startFolder, int browserFlags);

    DesktopFileChooser() = delete;
};
