/*
 * Runs the application inside the test process with HOME pointed at a temporary folder, and
 * restores HOME once it is gone. The constructor initialises the app, shutdown runs the app's
 * shutdown at most once, and the destructor calls it before destroying the app. waitForWindow
 * drives the message loop until the main window is shown, mapped on the X server, framed by the
 * window manager and painted once. The static helpers write sine-tone audio files and give a
 * folder for screenshots.
 */
#include "RunningApplication.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "filelist/DragDropArea.h"
#include "filelist/FileQueue.h"
#include "mainscreen/MainWindowComponent.h"
#include "DesktopDriver.h"
#include "support/MessageLoop.h"

#include <cstdlib>
#include <iostream>

namespace
{
    /** Counts the paints of the component it is installed on, which paints
        as it would without it. */
    struct PaintCounter : public juce::CachedComponentImage
    {
        explicit PaintCounter (juce::Component& c) : component (c) {}

        // Each paint is counted, then the component paints itself, so the screen looks as it would
        // without the counter.
        void paint (juce::Graphics& g) override
        {
            ++paints;
            component.paintEntireComponent (g, false);
        }

        bool invalidateAll() override                      { return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override                   {}

        juce::Component& component;
        int paints = 0;
    };

    // The window's state as the program and the X server see it, for a
    // failure's message.
    void describeWindow (const juce::String& what, juce::Component* w)
    {
        // A null window is reported as never made; otherwise each state is printed as yes or no on
        // one line.
        std::cerr << what << ": "
                  << (w == nullptr ? juce::String ("no window made")
                                   : juce::String ("showing ") + (w->isShowing() ? "yes" : "no")
                                       + ", peer " + (w->getPeer() != nullptr ? "yes" : "no")
                                       + ", framed " + (w->getPeer() != nullptr && w->getPeer()->getFrameSizeIfPresent() ? "yes" : "no")
                                       + ", viewable " + (DesktopDriver::isViewable (*w) ? "yes" : "no"))
                  << std::endl;

        // Without a peer there is no X window id to ask the tools about.
        if (w == nullptr || w->getPeer() == nullptr)
            return;

        const auto id = DesktopDriver::windowId (*w);
        juce::ChildProcess xprop, tree;

        if (xprop.start (juce::StringArray { "xprop", "-id", id, "_NET_FRAME_EXTENTS", "_NET_WM_STATE", "WM_STATE" }))
            std::cerr << xprop.readAllProcessOutput() << std::endl;

        if (tree.start (juce::StringArray { "xwininfo", "-id", id, "-tree" }))
            std::cerr << tree.readAllProcessOutput().upToFirstOccurrenceOf ("child", false, false) << std::endl;
    }
}

RunningApplication::RunningApplication()
{
    // HOME is switched before the app is made, so the files it reads and writes under the home
    // folder land in the temporary one.
    oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", homeFolder.getFile().getFullPathName().toRawUTF8(), 1);

    app = std::make_unique<OrvoFileConversionUtilityApplication>();
    app->initialise ({});
}

RunningApplication::~RunningApplication()
{
    // The app is shut down before it is destroyed, and HOME is restored only after both.
    shutdown();
    app.reset();
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

void RunningApplication::shutdown()
{
    // The flag lets a test shut down early, and the destructor's later call then does nothing.
    if (! isShutDown)
        app->shutdown();

    isShutDown = true;
}

MainWindow* RunningApplication::window()          { return app->getMainWindow(); }
MainWindowComponent& RunningApplication::content() { return *window()->getContent(); }
DragDrop& RunningApplication::table()              { return content().getDropArea().getTable(); }
FileQueue& RunningApplication::queue()             { return *app->getFileQueue(); }

bool RunningApplication::waitForWindow()
{
    // Shown by the program, mapped on the X server, framed by the window
    // manager (the framework knows the frame's size once it has been placed).
    auto mapped = [this]
    {
        auto* w = window();
        return w != nullptr && w->isShowing() && w->getPeer() != nullptr && DesktopDriver::isViewable (*w);
    };
    // The ternary turns the optional frame size into a plain bool.
    auto framed = [&] { return mapped() && window()->getPeer()->getFrameSizeIfPresent() ? true : false; };

    // The first wait allows 60 seconds; the retry after re-placing the window uses the default
    // wait.
    bool shown = MessageLoop::runUntil (framed, 60000);

    if (! shown && mapped())
    {
        // The framework reads the frame's size when the manager's notices
        // come, and a loaded desktop can leave it without one: placing the
        // window again makes it read the size afresh.
        describeWindow ("the frame was not seen at first", window());
        auto* peer = window()->getPeer();
        peer->setBounds (peer->getBounds(), false);
        shown = MessageLoop::runUntil (framed);
    }

    if (! shown)
    {
        describeWindow ("the main window did not show", window());
        return false;
    }

    // Then painted on the mapped window.
    auto& painted = content();
    // Clearing the cached image afterwards removes the counter, so the counter is read only while
    // it is installed.
    auto* counter = new PaintCounter (painted);
    painted.setCachedComponentImage (counter);   // owned by the component
    painted.repaint();
    const bool paintedOnce = MessageLoop::runUntil ([&] { return counter->paints > 0; });
    painted.setCachedComponentImage (nullptr);
    // Messages posted during the paint are run too, so callers start from a settled window.
    return paintedOnce && MessageLoop::runPostedMessages();
}

juce::File RunningApplication::makeAudioFile (const juce::File& file, double seconds, double sampleRate, int channels)
{
    std::unique_ptr<juce::AudioFormat> format;

    // Only .aiff and .aif give AIFF; any other extension gives WAV.
    if (file.hasFileExtension ("aiff;aif"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.getParentDirectory().createDirectory();
    // An existing file is deleted first, since the output stream would otherwise write after its
    // old content.
    file.deleteFile();

    // The count is truncated: 0.5 s at 22050 Hz gives 11025 samples.
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / sampleRate));

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 16, {}, 0));

    // If no writer is made, an empty File is returned and the stream is deleted with its
    // unique_ptr.
    if (writer == nullptr)
        return {};

    // The stream is released only once the writer exists to take it, so it is never deleted twice.
    stream.release();   // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

juce::File RunningApplication::artefactFolder()
{
    const auto data = juce::SystemStats::getEnvironmentVariable ("ORVO_TEST_DATA", {});
    // With ORVO_TEST_DATA set, screenshots go to its "screenshots" subfolder; otherwise they go to
    // "orvo-screenshots" in the temporary directory.
    auto folder = data.isNotEmpty() ? juce::File (data).getChildFile ("screenshots")
                                    : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-screenshots");
    folder.createDirectory();
    return folder;
}
