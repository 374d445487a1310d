#pragma once

#include <juce_core/juce_core.h>

/** The file dialog that the program shows, as DesktopFileChooser reads it
    from the environment at each choice. The test main chooses the
    framework's browser, which the tests drive inside the process, so that
    they pass whether or not the desktop has a dialog of its own; a test of
    the desktop's dialog chooses that one while it runs. */
class FileDialogChoice
{
public:
    enum class Dialog { framework, desktop };

    /** Chooses the dialog for the lifetime of the object; the choice before
        it comes back afterwards. */
    explicit FileDialogChoice (Dialog dialog);
    ~FileDialogChoice();

    static void choose (Dialog dialog);

private:
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (FileDialogChoice)
};
