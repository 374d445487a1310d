#include "DocumentLauncher.h"

#include <juce_events/juce_events.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <unistd.h>

const char* const DocumentLauncher::launcherProgram = "xdg-open";

namespace
{
    std::atomic<int> unsettled { 0 };
}

int DocumentLauncher::getNumUnsettled() noexcept
{
    return unsettled;
}

void DocumentLauncher::openDocument (const juce::File& document, std::function<void()> whenFailed)
{
    const auto path = document.getFullPathName().toStdString();
    ++unsettled;
    const auto child = fork();

    if (child == 0)
    {
        setsid();
        const char* const args[] = { launcherProgram, path.c_str(), nullptr };
        execvp (launcherProgram, const_cast<char* const*> (args));
        _exit (127);
    }

    // The launcher tells by its status whether a program took the document;
    // it may take its time (or stay while the viewer runs), so it is waited
    // for beside the message thread, which also reaps it.
    std::thread ([child, whenFailed = std::move (whenFailed)]
    {
        int status = 0;

        if (child > 0)
            while (waitpid (child, &status, 0) < 0 && errno == EINTR)
                ;

        const bool failed = child < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0;

        juce::MessageManager::callAsync ([failed, whenFailed]
        {
            if (failed && whenFailed != nullptr)
                whenFailed();

            --unsettled;
        });
    }).detach();
}
