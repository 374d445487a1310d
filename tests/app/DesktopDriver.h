#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drives the X desktop from a test the way a user does: drops files with the
    XDND client, clicks and types with xdotool and takes screenshots. Each tool
    runs as a child process while the message loop keeps running, so the
    application under test answers it as it would answer a person. */
class DesktopDriver
{
public:
    /** Runs the command while dispatching messages; its exit code, or -1 if it
        did not end in time (it is then killed). */
    static int run (const juce::StringArray& command, int timeoutMs = 20000);

    /** Drops the files at a screen position through the XDND client: 0 if the
        target accepted and finished the drop (see XdndDropClient.cpp). */
    static int dropFiles (juce::Point<int> screenPosition, const juce::StringArray& paths, int timeoutMs = 20000);

    /** A left click at a screen position; true once this process has
        handled it (false if no window of it got the press). */
    static bool click (juce::Point<int> screenPosition);

    /** Key presses in xdotool's names, e.g. "ctrl+a", "Return", and typed
        text. The X server hands them to the window in the order sent; the
        caller waits for the state they lead to. */
    static void key (const juce::String& keys);
    static void type (const juce::String& text);

    /** A click, or keys, sent until the state they lead to is reached: a busy
        desktop may hand the pointer or the keyboard to the window late, and
        an event sent before that is lost. Each attempt waits for the state a
        long while first (an event that merely comes late is never sent
        twice); before the next one the window is activated again and what
        the window saw is printed. False if no attempt reached the state. */
    static bool clickUntil (juce::Component& window, const std::function<juce::Point<int>()>& screenPosition,
                            const std::function<bool()>& reached);
    static bool keyUntil (juce::Component& window, const juce::String& keys, const std::function<bool()>& reached,
                          int firstWaitMs = attemptWaitMs);

    /** Gives the top-level window the keyboard focus through the window manager. */
    static void activate (juce::Component& window);

    /** Moves the pointer out of the way, so that nothing shows a hover
        state; returns once no component of this process is under it. */
    static void parkPointer();

    /** True once the X server shows the top-level window (mapped, with its
        parents), as xwininfo reports it. */
    static bool isViewable (const juce::Component& window);

    /** The whole screen as an image (empty on failure). */
    static juce::Image screenshot (const juce::File& saveAs);

    /** Share of the points (every 4th in each direction) where the screen
        shows the component as it paints itself. */
    static double shareShownAsPainted (const juce::Image& screen, juce::Component& component);

    /** Screenshots until the screen shows the component as it paints itself
        (a share of its points), or the bound of a failure passes; the last one. */
    static juce::Image screenshotShowing (juce::Component& component, const juce::File& saveAs, double share = 0.95);

    /** The X window id of a component's top-level window, as xdotool and
        xprop take it. */
    static juce::String windowId (const juce::Component& window);

    /** The centre of a component in screen coordinates. */
    static juce::Point<int> centreOf (const juce::Component& component);

private:
    static constexpr int attemptWaitMs = 30000;
    static constexpr int attempts = 3;

    static bool sendUntil (juce::Component& window, const std::function<void()>& send,
                           const std::function<bool()>& reached, int firstWaitMs, const juce::String& what);

    DesktopDriver() = delete;
};
