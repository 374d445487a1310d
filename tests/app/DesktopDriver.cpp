#include "DesktopDriver.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <typeinfo>

int DesktopDriver::run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return -1;

    if (! MessageLoop::runUntil ([&] { return ! process.isRunning(); }, timeoutMs))
    {
        process.kill();
        return -1;
    }

    return (int) process.getExitCode();
}

int DesktopDriver::dropFiles (juce::Point<int> screenPosition, const juce::StringArray& paths, int timeoutMs)
{
    const auto client = juce::SystemStats::getEnvironmentVariable ("ORVO_XDND_DROP", {});
    EXPECT_TRUE (juce::File (client).existsAsFile()) << "ORVO_XDND_DROP names no client";

    juce::StringArray command { client, "--timeout", juce::String (timeoutMs),
                                juce::String (screenPosition.x), juce::String (screenPosition.y) };
    command.addArray (paths);
    return run (command, timeoutMs + 5000);
}

bool DesktopDriver::click (juce::Point<int> p)
{
    // The server sends the motion before the press: no pause between them.
    auto& desktop = juce::Desktop::getInstance();
    const auto pressesBefore = desktop.getMouseButtonClickCounter();
    // The pointer comes from beside the point, as a user's does: xdotool's
    // --sync waits many seconds for a motion when the pointer is there
    // already, and a press where the pointer never moved can go astray on a
    // window mapped under it since.
    if (juce::Desktop::getMousePosition() == p)
        EXPECT_EQ (run ({ "xdotool", "mousemove", "--sync", juce::String (p.x + 1), juce::String (p.y) }), 0);

    EXPECT_EQ (run ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }), 0);

    EXPECT_EQ (run ({ "xdotool", "click", "1" }), 0);

    // Handled once the press was counted (the release came with it), with
    // what it posted; a bound for a click that went to another program's
    // window. (A window that the press closed never hears of the release.)
    return MessageLoop::runUntil ([&] { return desktop.getMouseButtonClickCounter() != pressesBefore; }, attemptWaitMs)
           && MessageLoop::runPostedMessages();
}

void DesktopDriver::key (const juce::String& keys)
{
    EXPECT_EQ (run ({ "xdotool", "key", "--clearmodifiers", keys }), 0);
}

void DesktopDriver::type (const juce::String& text)
{
    EXPECT_EQ (run ({ "xdotool", "type", "--delay", "30", text }), 0);
}

bool DesktopDriver::clickUntil (juce::Component& window, const std::function<juce::Point<int>()>& screenPosition,
                                const std::function<bool()>& reached)
{
    return sendUntil (window, [&] { click (screenPosition()); }, reached, attemptWaitMs, "a click");
}

bool DesktopDriver::keyUntil (juce::Component& window, const juce::String& keys, const std::function<bool()>& reached,
                              int firstWaitMs)
{
    return sendUntil (window, [&] { key (keys); }, reached, firstWaitMs, "the keys " + keys);
}

bool DesktopDriver::sendUntil (juce::Component& window, const std::function<void()>& send,
                               const std::function<bool()>& reached, int firstWaitMs, const juce::String& what)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        send();

        if (MessageLoop::runUntil (reached, attempt == 0 ? firstWaitMs : attemptWaitMs))
            return true;

        const auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (&window);
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const auto pointer = juce::Desktop::getMousePosition();
        const auto* underPointer = juce::Desktop::getInstance().findComponentAt (pointer);
        std::cerr << what << " changed nothing: window active "
                  << (topLevel != nullptr && topLevel->isActiveWindow() ? "yes" : "no")
                  << ", focus on " << (focused != nullptr ? typeid (*focused).name() : "nothing")
                  << ", pointer at " << pointer.toString() << " over "
                  << (underPointer != nullptr ? typeid (*underPointer).name() : "nothing")
                  << ", modal " << juce::Component::getCurrentlyModalComponent() << std::endl;

        activate (window);
    }

    return false;
}

void DesktopDriver::activate (juce::Component& window)
{
    EXPECT_EQ (run ({ "xdotool", "windowactivate", "--sync", windowId (window) }), 0);
    // Keys go to the active window: a busy machine may take a while to make
    // it so. The window manager has already activated it (--sync); the
    // framework's own view of it can lag or, under a sanitizer, not follow at
    // all, so this waits a while but does not insist.
    if (auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (&window))
        MessageLoop::runUntil ([&] { return topLevel->isActiveWindow(); }, 20000);
}

void DesktopDriver::parkPointer()
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // The framework passes over a leave while it believes a button is
        // down (a release it missed): a move inside its window first makes
        // it read the buttons again.
        if (auto* under = mouse.getComponentUnderMouse(); attempt > 0 && under != nullptr)
        {
            const auto inside = under->getTopLevelComponent()->getScreenBounds().getCentre();
            EXPECT_EQ (run ({ "xdotool", "mousemove", "--sync", juce::String (inside.x), juce::String (inside.y) }), 0);
        }

        // Always a real move (xdotool's --sync waits long for a motion that a
        // pointer already in place never makes), so that the window sees it leave.
        const auto corner = juce::Desktop::getMousePosition() != juce::Point<int> (1, 1) ? "1" : "2";
        EXPECT_EQ (run ({ "xdotool", "mousemove", "--sync", corner, corner }), 0);

        if (MessageLoop::runUntil ([&] { return mouse.getComponentUnderMouse() == nullptr; }, attemptWaitMs / 3))
            return;
    }

    ADD_FAILURE() << "the pointer is still over a window of this program";
}

bool DesktopDriver::isViewable (const juce::Component& window)
{
    juce::ChildProcess process;
    if (window.getPeer() == nullptr || ! process.start (juce::StringArray { "xwininfo", "-id", windowId (window) }))
        return false;

    return process.readAllProcessOutput().contains ("Map State: IsViewable");
}

juce::Image DesktopDriver::screenshot (const juce::File& saveAs)
{
    saveAs.deleteFile();
    saveAs.getParentDirectory().createDirectory();

    if (run ({ "import", "-window", "root", saveAs.getFullPathName() }) != 0)
        return {};

    return juce::ImageFileFormat::loadFrom (saveAs);
}

double DesktopDriver::shareShownAsPainted (const juce::Image& screen, juce::Component& component)
{
    if (! screen.isValid())
        return 0.0;

    const auto own = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto at = component.getScreenPosition();
    int same = 0, compared = 0;

    for (int y = 0; y < own.getHeight(); y += 4)
        for (int x = 0; x < own.getWidth(); x += 4, ++compared)
            if (std::abs (own.getPixelAt (x, y).getBrightness() - screen.getPixelAt (at.x + x, at.y + y).getBrightness()) < 0.05f)
                ++same;

    return compared == 0 ? 0.0 : (double) same / compared;
}

juce::Image DesktopDriver::screenshotShowing (juce::Component& component, const juce::File& saveAs, double share)
{
    juce::Image shot;
    MessageLoop::runUntil ([&]
    {
        shot = screenshot (saveAs);
        return shareShownAsPainted (shot, component) >= share;
    }, 60000);
    return shot;
}

juce::String DesktopDriver::windowId (const juce::Component& window)
{
    return juce::String ((juce::uint64) (juce::pointer_sized_uint) window.getWindowHandle());
}

juce::Point<int> DesktopDriver::centreOf (const juce::Component& component)
{
    return component.getScreenBounds().getCentre();
}
