#pragma once

#include <atomic>
#include <juce_core/juce_core.h>

/** Answers zenity's file dialog, which the program runs as a process of its
    own, from a thread of its own while the program's message loop waits for
    the dialog: once a window of the given title shows on the screen, it is
    activated and the path typed into its location field (Ctrl+L), then
    Return, as a user types it. Keys that a window still changing hands lost
    are sent again while the dialog stays up; each attempt first waits a long
    while for the dialog to go. Whatever happens, the driver ends with no
    zenity of this process left running: the program's wait for the dialog
    always ends, and a failure fails instead of hanging. */
class ZenityDriver : private juce::Thread
{
public:
    /** True where the program's desktop dialog is zenity's. */
    static bool isInstalled();

    /** Starts watching for the dialog at once. The title is matched whole. */
    ZenityDriver (const juce::String& title, const juce::File& answer);
    ~ZenityDriver() override;

    /** True once the dialog showed, took the path and its process ended. */
    bool hasAnswered() const noexcept { return answered; }

    /** True once the driver gave up: the dialog never showed, or stayed
        whatever was typed (its process is then ended, so that the program
        goes on). */
    bool hasGivenUp() const noexcept { return gaveUp; }

    /** What was done, for a failure's message. */
    juce::String getLog() const;

private:
    void run() override;
    juce::String visibleWindow() const;
    bool send (const juce::StringArray& command);
    void log (const juce::String& line);
    void giveUp (const juce::String& why);
    bool waitForNoDialogProcess (juce::uint32 boundMs);

    /** The zenity processes that this process started and that still run. */
    static juce::Array<int> dialogProcesses();

    // Bounds of a failure only, together well inside the test's own.
    static constexpr int attempts = 3;
    static constexpr juce::uint32 appearBoundMs = 90000, attemptWaitMs = 20000, endBoundMs = 20000;

    const juce::uint32 started = juce::Time::getMillisecondCounter();
    const juce::String title;
    const juce::File answer;
    std::atomic<bool> answered { false }, gaveUp { false };
    juce::CriticalSection logLock;
    juce::StringArray lines;
};
