#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens a document with the desktop's associated viewer.

    The viewer is started as a detached child process that receives the path
    as one argument: no shell sees the path, so characters such as $ or a
    backquote in folder names are never executed.
*/
class DocumentLauncher
{
public:
    /** The program that opens documents; "xdg-open", looked up on PATH. */
    static const char* const launcherProgram;

    /** Starts the viewer for the document and returns at once. When the
        launcher could not be started or ended with a failure (no program
        for the document's type), whenFailed is called on the message thread. */
    static void openDocument (const juce::File& document, std::function<void()> whenFailed);

    /** Launches whose end has not yet been handled on the message thread. */
    static int getNumUnsettled() noexcept;

private:
    DocumentLauncher() = delete;
};
