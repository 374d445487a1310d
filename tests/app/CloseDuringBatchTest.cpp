#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDrop.h"
#include "filelist/FileQueue.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"
#include "support/WorkerGate.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Ending the application while a batch runs. Each road ends the message loop
// of the process, so each runs in a process of its own (see CMakeLists.txt).
namespace
{
    constexpr double inputSeconds = 20.0;

    struct CloseDuringBatch : public ::testing::Test
    {
        // Queues four files and starts the batch; returns once the worker is
        // held inside the second file, the first converted, so the batch is
        // certainly running and has an output written and one being written.
        void startLongBatch()
        {
            ASSERT_TRUE (running.waitForWindow());

            const auto first = RunningApplication::makeAudioFile (input.getFile().getChildFile ("long 1.wav"), inputSeconds, 48000.0, 2);
            juce::StringArray inputs { first.getFullPathName() };
            for (auto name : { "long 2.wav", "long 3.wav", "long 4.wav" })
            {
                ASSERT_TRUE (first.copyFileTo (input.getFile().getChildFile (name)));
                inputs.add (input.getFile().getChildFile (name).getFullPathName());
            }

            ASSERT_EQ (DesktopDriver::dropFiles (running.table().getScreenBounds().getCentre(), inputs), 0);
            ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.queue().getNumEntries() == 4; }));
            for (auto& entry : running.queue().getEntries())
                outputNames.add (entry.outputName);

            // One file at a time, so that the file held is the second.
            running.window()->getController()->setNumJobs (1);
            running.window()->getController()->getFileConverter().addListener (&gate);
            DesktopDriver::click (DesktopDriver::centreOf (running.content().getConvertButton()));
            ASSERT_TRUE (MessageLoop::runUntil ([&] { return gate.hasReached(); }));
            DesktopDriver::activate (*running.window());
            ASSERT_TRUE (running.window()->getController()->isConverting);
        }

        // Every output left behind is whole: the first file's, converted
        // before the stop; the second's, being written then, is gone (no
        // part of it, nor its temporary file, is left).
        void expectOnlyWholeOutputs()
        {
            juce::StringArray left;
            for (auto& file : output.getFile().findChildFiles (juce::File::findFiles, false))
            {
                left.add (file.getFileName());
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
                ASSERT_NE (reader, nullptr) << file.getFileName();
                EXPECT_NEAR ((double) reader->lengthInSamples, inputSeconds * 44100.0, 2.0) << file.getFileName();
            }
            EXPECT_EQ (left, juce::StringArray (outputNames[0] + ".wav"));
        }

        ModalDriver::Answer answer (const juce::String& promptButton)
        {
            return [this, promptButton] (juce::Component& modal, const ModalDriver::Seen& seen)
            {
                if (auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (modal))
                {
                    browser->setRoot (output.getFile());
                    ModalDriver::clickButton (modal, "Open");
                    return;
                }

                titles.add (seen.title);
                if (seen.title == "Conversion in Process")
                    ModalDriver::clickButton (modal, promptButton);
                else
                    modal.exitModalState (0);
            };
        }

        // Declared first, so that it outlives the worker it holds.
        WorkerGate gate { 0.1, {}, 1 };
        RunningApplication running;
        TemporaryFolder input { "orvo-close-in" }, output { "orvo-close-out" };
        juce::StringArray titles, outputNames;
    };
}

TEST_F (CloseDuringBatch, CloseWindowStopsTheWorkerAndQuits)
{
    ModalDriver driver (answer ("Close Window"));
    startLongBatch();

    // The window manager's close reaches only the active window: sent again
    // if the desktop gave it to no window.
    ASSERT_TRUE (DesktopDriver::keyUntil (*running.window(), "alt+F4",
                                          [&] { return ! titles.isEmpty() || running.window() == nullptr; }));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.window() == nullptr; })) << titles.joinIntoString (", ");

    // The window's deletion stopped the worker before the loop ended.
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_EQ (titles, juce::StringArray ("Conversion in Process"));
    expectOnlyWholeOutputs();
}

TEST_F (CloseDuringBatch, QuitKeyEndsWithoutAsking)
{
    ModalDriver driver (answer ("Finish Conversion"));
    startLongBatch();

    ASSERT_TRUE (DesktopDriver::keyUntil (*running.window(), "ctrl+q",
                                          [] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }));
    EXPECT_TRUE (titles.isEmpty());

    // What the framework does once the loop has ended: shutdown stops the worker.
    running.shutdown();
    EXPECT_EQ (running.window(), nullptr);
    expectOnlyWholeOutputs();
}
