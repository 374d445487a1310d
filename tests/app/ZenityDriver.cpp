#include "ZenityDriver.h"

namespace
{
    // A command's output, or an empty String when it failed or outlived the bound.
    juce::String outputOf (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return {};

        auto output = process.readAllProcessOutput();
        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0 ? output.trim() : juce::String();
    }

    juce::String quoteForRegex (const juce::String& text)
    {
        juce::String quoted;

        for (auto c : text)
        {
            if (juce::String ("\\^$.|?*+()[]{}").containsChar (c))
                quoted << '\\';

            quoted << juce::String::charToString (c);
        }

        return quoted;
    }
}

bool ZenityDriver::isInstalled()
{
    // The framework takes kdialog in a KDE session, or where zenity is missing.
    const bool kdeSession = juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    return outputOf ({ "sh", "-c", "command -v zenity" }).isNotEmpty()
           && ! (kdeSession && outputOf ({ "sh", "-c", "command -v kdialog" }).isNotEmpty());
}

ZenityDriver::ZenityDriver (const juce::String& titleToAnswer, const juce::File& answerToType)
    : juce::Thread ("Zenity Driver"), title (titleToAnswer), answer (answerToType)
{
    startThread();
}

ZenityDriver::~ZenityDriver()
{
    stopThread (60000);
}

juce::String ZenityDriver::getLog() const
{
    const juce::ScopedLock sl (logLock);
    return lines.joinIntoString ("; ");
}

void ZenityDriver::log (const juce::String& line)
{
    const juce::ScopedLock sl (logLock);
    lines.add (juce::String (juce::Time::getMillisecondCounter() - started) + " ms: " + line);
}

juce::String ZenityDriver::visibleWindow() const
{
    return juce::StringArray::fromLines (outputOf ({ "xdotool", "search", "--onlyvisible", "--name",
                                                     "^" + quoteForRegex (title) + "$" }))[0];
}

bool ZenityDriver::send (const juce::StringArray& command)
{
    juce::ChildProcess process;
    const bool ok = process.start (command, 0) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;

    if (! ok)
        log (command.joinIntoString (" ") + " failed");

    return ok;
}

void ZenityDriver::giveUp (const juce::String& why)
{
    log (why);
    gaveUp = true;
}

void ZenityDriver::run()
{
    // The bound of a failure only: the dialog never showed.
    const auto start = juce::Time::getMillisecondCounter();
    juce::String window;

    while ((window = visibleWindow()).isEmpty())
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounter() - start > appearBoundMs)
        {
            giveUp ("no window titled '" + title + "' showed");
            return;
        }

        wait (50);
    }

    log ("window " + window + " showed");

    for (int attempt = 1; attempt <= attempts && ! threadShouldExit(); ++attempt)
    {
        send ({ "xdotool", "windowactivate", "--sync", window });
        send ({ "xdotool", "key", "--clearmodifiers", "ctrl+l" });
        send ({ "xdotool", "key", "--clearmodifiers", "ctrl+a" });
        send ({ "xdotool", "type", "--delay", "30", answer.getFullPathName() });
        send ({ "xdotool", "key", "--clearmodifiers", "Return" });
        log ("attempt " + juce::String (attempt) + " typed");

        const auto sent = juce::Time::getMillisecondCounter();

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() - sent < attemptWaitMs)
        {
            if (visibleWindow() != window)
            {
                log ("the dialog went");
                answered = true;
                return;
            }

            wait (50);
        }
    }

    send ({ "xdotool", "windowkill", window });
    giveUp ("the dialog stayed, and was closed");
}
