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
}

RunningApplication::RunningApplication()
{
    oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", homeFolder.getFile().getFullPathName().toRawUTF8(), 1);

    app = std::make_unique<OrvoFileConversionUtilityApplication>();
    app->initialise ({});
}

RunningApplication::~RunningApplication()
{
    shutdown();
    app.reset();
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

void RunningApplication::shutdown()
{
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
    // Shown by the program, framed by the window manager (which knows the
    // frame's size once it has placed the window), mapped on the X server.
    const bool shown = MessageLoop::runUntil ([this]
    {
        auto* w = window();
        return w != nullptr && w->isShowing() && w->getPeer() != nullptr && w->getPeer()->getFrameSizeIfPresent()
               && DesktopDriver::isViewable (*w);
    });

    if (! shown)
    {
        auto* w = window();
        std::cerr << "the main window did not show: "
                  << (w == nullptr ? "none made"
                                   : juce::String ("showing ") + (w->isShowing() ? "yes" : "no")
                                       + ", peer " + (w->getPeer() != nullptr ? "yes" : "no")
                                       + ", framed " + (w->getPeer() != nullptr && w->getPeer()->getFrameSizeIfPresent() ? "yes" : "no")
                                       + ", viewable " + (DesktopDriver::isViewable (*w) ? "yes" : "no"))
                  << std::endl;

        if (w != nullptr && w->getPeer() != nullptr)
        {
            // What the X server and the window manager say of it.
            const auto id = juce::String ((juce::uint64) (juce::pointer_sized_uint) w->getWindowHandle());
            juce::ChildProcess xprop, tree;

            if (xprop.start (juce::StringArray { "xprop", "-id", id, "_NET_FRAME_EXTENTS", "_NET_WM_STATE", "WM_STATE" }))
                std::cerr << xprop.readAllProcessOutput() << std::endl;

            if (tree.start (juce::StringArray { "xwininfo", "-id", id, "-tree" }))
                std::cerr << tree.readAllProcessOutput().upToFirstOccurrenceOf ("child", false, false) << std::endl;
        }
        return false;
    }

    // Then painted on the mapped window.
    auto& painted = content();
    auto* counter = new PaintCounter (painted);
    painted.setCachedComponentImage (counter);   // owned by the component
    painted.repaint();
    const bool paintedOnce = MessageLoop::runUntil ([&] { return counter->paints > 0; });
    painted.setCachedComponentImage (nullptr);
    return paintedOnce && MessageLoop::runPostedMessages();
}

juce::File RunningApplication::makeAudioFile (const juce::File& file, double seconds, double sampleRate, int channels)
{
    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension ("aiff;aif"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.getParentDirectory().createDirectory();
    file.deleteFile();

    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / sampleRate));

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 16, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release();   // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

juce::File RunningApplication::artefactFolder()
{
    const auto data = juce::SystemStats::getEnvironmentVariable ("ORVO_TEST_DATA", {});
    auto folder = data.isNotEmpty() ? juce::File (data).getChildFile ("screenshots")
                                    : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-screenshots");
    folder.createDirectory();
    return folder;
}
