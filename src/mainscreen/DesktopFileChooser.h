#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The file choosers of the program: the desktop's own dialog where one is
    installed (zenity or kdialog), else the framework's browser in a
    FileBrowserDialog. Each runs modally and returns what was chosen. */
class DesktopFileChooser
{
public:
    /** One folder; with the framework's browser a new one can be made there.
        juce::File() when cancelled. */
    static juce::File chooseFolder (const juce::String& title, const juce::File& startFolder);

    /** Files and folders, several at once (the desktop's dialog offers files
        only); empty when cancelled. */
    static juce::Array<juce::File> chooseFilesAndFolders (const juce::String& title, const juce::File& startFolder);

    /** True when the desktop's own dialog is used. */
    static bool usesDesktopDialog();

private:
    static juce::Array<juce::File> choose (const juce::String& title, const juce::File& startFolder, int browserFlags);

    DesktopFileChooser() = delete;
};
