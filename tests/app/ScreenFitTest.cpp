#include <gtest/gtest.h>

#include "support/FileDialogChoice.h"

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "app/DesktopScale.h"
#include "mainscreen/DesktopFileChooser.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <cstdlib>

// The scale at which the window with its frame fits a work area: the one
// asked for where it fits, else the largest twentieth that does.
TEST (ScreenFit, TheLargestScaleAtWhichTheWindowFits)
{
    struct Case { double asked; int width, height; double scale; };
    const Case cases[] = {
        { 2.0, 2560, 1600, 2.0 },
        { 2.0, 1600, 1200, 1.55 },    // 1200 / 760
        { 1.5, 1600, 1200, 1.5 },
        { 1.0, 1280, 1024, 1.0 },
        { 1.0, 1366, 738, 0.95 },     // a laptop's screen under a panel: smaller than drawn
        { 1.0, 1000, 760, 1.0 },      // exactly
        { 2.0, 856, 2000, 2.0 },      // exactly, the other way
        { 3.0, 800, 300, 0.5 },       // never below a half
    };

    for (auto& c : cases)
        EXPECT_NEAR (DesktopScale::fitToWorkArea (c.asked, { 0.0, 0.0, (double) c.width, (double) c.height }), c.scale, 1.0e-9)
            << c.asked << " on " << c.width << "x" << c.height;
}

// At 192 dpi on a 1600x1200 screen the window is drawn at the largest scale
// that fits it, title bar and all; the desktop's folder chooser starts at
// the same scale, and the program's environment is as it was afterwards.
TEST (ScreenFit, At192DpiOnASmallScreenTheWindowFitsAndTheChooserFollows)
{
    TemporaryFolder folder ("orvo-xrdb");
    const auto resources = folder.getFile().getChildFile ("resources");
    resources.replaceWithText ("Xft.dpi:\t192\n");
    ASSERT_EQ (0, DesktopDriver::run ({ "xrdb", "-merge", resources.getFullPathName() }));

    {
        RunningApplication running;
        ASSERT_TRUE (running.waitForWindow());
        auto* window = running.window();
        auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_NEAR (display->totalArea.getHeight() * display->scale, 1200.0, 2.0) << "the test's screen";

        EXPECT_NEAR (display->scale, 1.55, 1.0e-6);
        const auto frame = window->getPeer()->getFrameSizeIfPresent();
        ASSERT_TRUE ((bool) frame);
        const auto framed = frame->addedTo (window->getScreenBounds());
        EXPECT_TRUE (display->userArea.contains (framed)) << framed.toString() << " in " << display->userArea.toString();
        DesktopDriver::screenshot (RunningApplication::artefactFolder().getChildFile ("window-fitted-1600x1200.png"));

        // A chooser that says what it was started with, and chooses a folder.
        const auto bin = folder.getFile().getChildFile ("bin");
        const auto record = folder.getFile().getChildFile ("environment");
        bin.createDirectory();
        bin.getChildFile ("zenity").replaceWithText ("#!/bin/sh\nprintf '%s %s\\n' \"$GDK_SCALE\" \"$GDK_DPI_SCALE\" > '"
                                                     + record.getFullPathName() + "'\nprintf '%s\\n' '"
                                                     + folder.getFile().getFullPathName() + "'\n", false, false, "\n");
        bin.getChildFile ("zenity").setExecutePermission (true);
        const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        unsetenv ("GDK_SCALE");
        unsetenv ("GDK_DPI_SCALE");

        FileDialogChoice desktop (FileDialogChoice::Dialog::desktop);
        ASSERT_TRUE (DesktopFileChooser::usesDesktopDialog());
        EXPECT_EQ (DesktopFileChooser::chooseFolder ("Choose", folder.getFile()), folder.getFile());
        EXPECT_EQ (record.loadFileAsString(), "1 1.550\n");
        EXPECT_EQ (std::getenv ("GDK_SCALE"), nullptr);
        EXPECT_EQ (std::getenv ("GDK_DPI_SCALE"), nullptr);
        setenv ("PATH", oldPath.toRawUTF8(), 1);
    }

    DesktopDriver::run ({ "xrdb", "-remove" });
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}
