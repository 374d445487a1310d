/*
 * Answers a zenity dialog for a test by running as a thread of its own: it waits for a visible
 * window with the given title, then types the given path into it with xdotool and presses Return.
 * The dialog counts as answered only once no zenity process started by this program remains;
 * otherwise giveUp ends those processes with SIGTERM, then SIGKILL, so that the program waiting on
 * the dialog can go on. The thread starts in the constructor, and the destructor waits for run to
 * finish. The answered and gaveUp flags report the outcome, and each step goes both to stderr at
 * once and to a log that is guarded by logLock.
 */
#include "ZenityDriver.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace
{
    // A command's output, or an empty String when it failed or outlived the bound.
    juce::String outputOf (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return {};

        // All output is read before the process is waited for; with a 20-second bound, a non-zero
        // exit code also gives an empty String.
        auto output = process.readAllProcessOutput();
        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0 ? output.trim() : juce::String();
    }

    // Puts a backslash before each regex special character so that xdotool matches the title
    // literally; "Save (1)" becomes "Save \(1\)".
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
    // The framework picks kdialog in a KDE session where kdialog is available, so zenity is only
    // the dialog in use when it is found and that is not the case.
    return outputOf ({ "sh", "-c", "command -v zenity" }).isNotEmpty()
           && ! (kdeSession && outputOf ({ "sh", "-c", "command -v kdialog" }).isNotEmpty());
}

ZenityDriver::ZenityDriver (const juce::String& titleToAnswer, const juce::File& answerToType)
    : juce::Thread ("Zenity Driver"), title (titleToAnswer), answer (answerToType)
{
    // Started here, so the driver has to be built before the dialog is opened; run then waits up
    // to appearBoundMs for the dialog to show.
    startThread();
}

ZenityDriver::~ZenityDriver()
{
    // Waits up to 60 seconds; run checks threadShouldExit in each of its loops and returns at the
    // next check.
    stopThread (60000);
}

juce::String ZenityDriver::getLog() const
{
    const juce::ScopedLock sl (logLock);
    return lines.joinIntoString ("; ");
}

void ZenityDriver::log (const juce::String& line)
{
    // Stamped with the milliseconds since `started`, so the log shows how far apart the steps
    // came.
    const auto stamped = juce::String (juce::Time::getMillisecondCounter() - started) + " ms: " + line;
    // Said at once as well: the trace of a test that a deadline ended.
    std::cerr << "zenity driver, " << stamped << std::endl;

    const juce::ScopedLock sl (logLock);
    lines.add (stamped);
}

juce::Array<int> ZenityDriver::dialogProcesses()
{
    juce::Array<int> found;
    const auto self = (int) getpid();

    // Entries that are not processes have no stat file, so an empty line is read and they are
    // skipped by the bracket check below.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        // (Read as a stream: files in /proc state no length.)
        std::ifstream in (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        std::getline (in, line);
        const juce::String stat (line);
        // The last ')' is used because the name itself may contain ')'.
        const auto open = stat.indexOfChar ('('), close = stat.lastIndexOfChar (')');

        if (open < 0 || close < open)
            continue;

        // For "1234 (zenity) S 567 …", rest[0] is the state "S" and rest[1] is the parent pid 567,
        // while stat.getIntValue() reads the leading 1234.
        auto rest = juce::StringArray::fromTokens (stat.substring (close + 1), " ", {});
        rest.removeEmptyStrings();

        // Only non-zombie zenity processes whose parent is this process count, so dialogs opened
        // by other programs are left alone.
        if (stat.substring (open + 1, close) == "zenity" && rest.size() > 1
            && rest[0] != "Z" && rest[1].getIntValue() == self)
            found.add (stat.getIntValue());
    }

    return found;
}

bool ZenityDriver::waitForNoDialogProcess (juce::uint32 boundMs)
{
    const auto from = juce::Time::getMillisecondCounter();

    // Polls every 50 ms and returns false once boundMs has passed with a dialog process still
    // present.
    while (! dialogProcesses().isEmpty())
    {
        if (juce::Time::getMillisecondCounter() - from > boundMs)
            return false;

        wait (50);
    }

    return true;
}

juce::String ZenityDriver::visibleWindow() const
{
    // The first line is the first matching window id; it is empty when no window matches or when
    // xdotool fails.
    return juce::StringArray::fromLines (outputOf ({ "xdotool", "search", "--onlyvisible", "--name",
                                                     "^" + quoteForRegex (title) + "$" }))[0];
}

bool ZenityDriver::send (const juce::StringArray& command)
{
    juce::ChildProcess process;
    // No output is captured; a failure is logged, and the caller decides what to do with the
    // result.
    const bool ok = process.start (command, 0) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;

    if (! ok)
        log (command.joinIntoString (" ") + " failed");

    return ok;
}

void ZenityDriver::giveUp (const juce::String& why)
{
    log (why);

    // The program waits for its dialog's process: it is ended, whatever the
    // dialog did, so that the program and the test go on.
    for (auto signal : { SIGTERM, SIGKILL })
    {
        const auto running = dialogProcesses();

        for (auto pid : running)
        {
            log ("ending process " + juce::String (pid));
            ::kill (pid, signal);
        }

        // SIGKILL is only sent when processes are still there 5 seconds after SIGTERM.
        if (waitForNoDialogProcess (5000))
            break;
    }

    // Set even when a process survived both signals.
    gaveUp = true;
}

void ZenityDriver::run()
{
    const auto start = juce::Time::getMillisecondCounter();
    juce::String window;

    // Gives up when no such window shows within appearBoundMs or when the thread is asked to stop.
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

    // Each attempt activates the window, moves focus to the path entry and selects its text so
    // that the typed path replaces whatever is there, then confirms with Return.
    for (int attempt = 1; attempt <= attempts && ! threadShouldExit(); ++attempt)
    {
        send ({ "xdotool", "windowactivate", "--sync", window });
        send ({ "xdotool", "key", "--clearmodifiers", "ctrl+l" });
        send ({ "xdotool", "key", "--clearmodifiers", "ctrl+a" });
        send ({ "xdotool", "type", "--delay", "30", answer.getFullPathName() });
        send ({ "xdotool", "key", "--clearmodifiers", "Return" });
        log ("attempt " + juce::String (attempt) + " typed");

        const auto sent = juce::Time::getMillisecondCounter();

        // Each attempt gets attemptWaitMs for the dialog to go before the keys are sent again.
        while (! threadShouldExit() && juce::Time::getMillisecondCounter() - sent < attemptWaitMs)
        {
            // Answered once the dialog's process has ended; a dialog gone
            // from the screen whose process stays would hold the program.
            if (visibleWindow().isEmpty() || dialogProcesses().isEmpty())
            {
                // The window may leave the screen before the process exits, so up to endBoundMs is
                // allowed for the process to end.
                if (! waitForNoDialogProcess (endBoundMs))
                {
                    giveUp ("the dialog went from the screen, but its process stayed");
                    return;
                }

                log ("the dialog ended");
                answered = true;
                return;
            }

            wait (50);
        }
    }

    // Reached when all attempts are used up or when the thread is asked to stop, and in either
    // case the dialog process is ended.
    giveUp ("the dialog stayed, and was ended");
}
