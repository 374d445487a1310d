/*
 * Sets the ORVO_FILE_DIALOG environment variable to framework or desktop; an object remembers the
 * earlier value and writes it back when destroyed.
 */
#include "FileDialogChoice.h"

#include <cstdlib>

namespace
{
    constexpr const char* variable = "ORVO_FILE_DIALOG";
}

FileDialogChoice::FileDialogChoice (Dialog dialog)
    : previous (juce::SystemStats::getEnvironmentVariable (variable, {}))
{
    choose (dialog);
}

FileDialogChoice::~FileDialogChoice()
{
    setenv (variable, previous.toRawUTF8(), 1);
}

void FileDialogChoice::choose (Dialog dialog)
{
    setenv (variable, dialog == Dialog::framework ? "framework" : "desktop", 1);
}
