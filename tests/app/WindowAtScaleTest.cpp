#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropArea.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileNameEditor.h"
#include "filelist/FileQueue.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/DropHold.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"

#include <atomic>

// The real window with drops and batches of thousands of files: it answers
// while a drop is queued, and what the screen shows during a batch is what
// the window paints, each row's names side by side.
namespace
{
    // A failure bound for a window that no longer answers at all, generous for
    // a busy machine; how long the message thread stalls is bench/window.sh's
    // figure, not a test's.
    constexpr int answerBoundMs = 60000;

    /** Holds the conversion worker at the end of a file, once the files
        before it are converted (a short file reports its end only). */
    struct HoldAfterFiles : public FileConverter::ProgressListener
    {
        explicit HoldAfterFiles (int files) : filesBeforeHold (files) {}

        void progressChanged (const double& progress) override
        {
            if (progress < 1.0 || ++done <= filesBeforeHold || released)
                return;

            holding = true;

            while (! released && ! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);

            holding = false;
        }

        const int filesBeforeHold;
        std::atomic<int> done { 0 };
        std::atomic<bool> holding { false }, released { false };
    };

    /** The longest a message posted to the message thread waited, sampled
        from a thread of its own. */
    struct LongestWait : private juce::Thread
    {
        LongestWait() : juce::Thread ("Longest Wait")  { startThread(); }
        ~LongestWait() override  { stopThread (10000); }

        void run() override
        {
            while (! threadShouldExit())
            {
                auto handled = std::make_shared<std::atomic<bool>> (false);
                const auto posted = juce::Time::getMillisecondCounter();
                juce::MessageManager::callAsync ([handled] { *handled = true; });

                while (! *handled && ! threadShouldExit())
                    sleep (1);

                longestMs = juce::jmax (longestMs.load(), (int) (juce::Time::getMillisecondCounter() - posted));
                sleep (5);
            }
        }

        std::atomic<int> longestMs { 0 };
    };

    struct KeyRecorder : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            if (key.getKeyCode() == juce::KeyPress::F5Key)
                pressed = true;

            return false;
        }

        bool pressed = false;
    };

    struct WindowAtScale : public ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (running.waitForWindow());
        }

        DragDropTableModel& model()  { return *running.table().getTableModel(); }

        /** Copies of one short file under the given relative paths. */
        juce::File makeFolder (const juce::String& name, double seconds, const juce::StringArray& paths)
        {
            const auto original = RunningApplication::makeAudioFile (input.getFile().getChildFile ("original.wav"), seconds, 48000.0, 2);
            const auto folder = input.getFile().getChildFile (name);

            for (auto& path : paths)
            {
                folder.getChildFile (path).getParentDirectory().createDirectory();
                EXPECT_TRUE (original.copyFileTo (folder.getChildFile (path)));
            }

            return folder;
        }

        juce::Point<int> tableCentre()  { return running.table().getScreenBounds().getCentre(); }

        bool tableShowsTheQueue()
        {
            const auto entries = running.queue().getEntries();

            if (model().getNumRows() != entries.size())
                return false;

            for (int row = 0; row < entries.size(); ++row)
                if (model().getOutputName (row) != entries[row].outputName)
                    return false;

            return true;
        }

        RunningApplication running;
        TemporaryFolder input { "orvo-scale-in" }, output { "orvo-scale-out" };
    };
}

// The search of a dropped library runs beside the window: held in the middle
// of the drop, the table already shows what came so far and a key reaches
// the window; the whole drop then queues as a drop queued at once would.
TEST_F (WindowAtScale, TheWindowAnswersWhileALargeDropIsQueued)
{
    juce::StringArray paths;

    for (int i = 0; i < 3000; ++i)
        paths.add (juce::String::formatted ("Kit %d/Hihat Closed %d.wav", i / 1000 + 1, i % 1000 + 1));

    const auto library = makeFolder ("library", 0.01, paths);

    // The table hears of each slice first, then the hold keeps the search.
    auto& queue = running.queue();
    DropHold hold;
    queue.removeAllListeners();
    queue.addListener (&hold);
    queue.addListener (&running.content().getDropArea());

    KeyRecorder keys;
    running.window()->addKeyListener (&keys);
    DesktopDriver::activate (*running.window());

    LongestWait longestWait;
    ASSERT_EQ (DesktopDriver::dropFiles (tableCentre(), { library.getFullPathName() }), 0);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return hold.holding.load(); }));
    EXPECT_TRUE (queue.isAddingFiles());

    // A repaint: the rows so far, while the drop is being queued.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return model().getNumRows() > 0 && tableShowsTheQueue(); }, answerBoundMs));
    EXPECT_LT (model().getNumRows(), 3000);

    // A key.
    // The stall itself is bounded by the probe below; a key the desktop gave
    // to no window is sent again.
    EXPECT_TRUE (DesktopDriver::keyUntil (*running.window(), "F5", [&] { return keys.pressed; }, answerBoundMs));
    EXPECT_TRUE (hold.holding);

    hold.released = true;
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! queue.isAddingFiles() && tableShowsTheQueue(); }));
    EXPECT_LT (longestWait.longestMs.load(), answerBoundMs);
    ::testing::Test::RecordProperty ("longestStallMs", longestWait.longestMs.load());
    running.window()->removeKeyListener (&keys);
    queue.removeAllListeners();
    queue.addListener (&running.content().getDropArea());

    FileQueue atOnce;
    atOnce.addFiles ({ library.getFullPathName() });
    ASSERT_EQ (queue.getNumEntries(), 3000);

    for (int row : { 0, 1, 999, 1000, 2999 })
    {
        EXPECT_EQ (queue.getEntries()[row].inputPath, atOnce.getEntries()[row].inputPath) << row;
        EXPECT_EQ (model().getOutputName (row), atOnce.getOutputName (row)) << row;
    }
}

// After the folder chooser closes, the screen shows the window as it paints
// itself, not the chooser's picture; with the queue shrinking from the front
// each row shows its own entry's names.
TEST_F (WindowAtScale, DuringABatchTheScreenShowsTheWindowAndEachRowItsOwnNames)
{
    constexpr int files = 300, convertedBeforeHold = 40;
    juce::StringArray paths;

    for (int i = 0; i < files; ++i)
        paths.add (juce::String::formatted ("Sample %d.wav", i + 1));

    const auto folder = makeFolder ("batch", 0.25, paths);
    auto& queue = running.queue();

    ASSERT_EQ (DesktopDriver::dropFiles (tableCentre(), { folder.getFullPathName() }), 0);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! queue.isAddingFiles() && queue.getNumEntries() == files; }));

    juce::Rectangle<int> chooserArea;
    bool ended = false;

    ModalDriver driver ([&] (juce::Component& modal, const ModalDriver::Seen& seen)
    {
        if (auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (modal))
        {
            // On the screen over the main window before it is answered.
            chooserArea = modal.getScreenBounds();
            const auto shot = RunningApplication::artefactFolder().getChildFile ("batch-chooser.png");
            EXPECT_TRUE (MessageLoop::runUntil ([&] { return DesktopDriver::shareShownAsPainted (DesktopDriver::screenshot (shot), modal) > 0.9; }));
            browser->setRoot (output.getFile());
            EXPECT_TRUE (ModalDriver::clickButton (modal, "Open"));
        }
        else
        {
            EXPECT_EQ (seen.title, "Conversion Complete");
            ended = true;
            EXPECT_TRUE (ModalDriver::clickButton (modal, "OK"));
        }
    });

    auto* controller = running.window()->getController();
    // One file at a time, so that the queue left is known while the batch is held.
    controller->setNumJobs (1);
    HoldAfterFiles hold (convertedBeforeHold);
    controller->getFileConverter().addListener (&hold);
    DesktopDriver::click (DesktopDriver::centreOf (running.content().getConvertButton()));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return hold.holding.load(); }));

    EXPECT_TRUE (chooserArea.intersects (running.window()->getScreenBounds()));
    EXPECT_EQ (queue.getNumEntries(), files - convertedBeforeHold - 1);   // and one held at its end
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return tableShowsTheQueue(); }));

    // Each row on the screen: its input's name and its own output name.
    int rowsShown = 0;

    for (int row = 0; row < model().getNumRows(); ++row)
    {
        if (auto* cell = dynamic_cast<FileNameEditor*> (running.table().getCellComponent (3, row)))
        {
            ++rowsShown;
            EXPECT_EQ (model().getInputFileName (row), queue.getInputFileName (row));
            EXPECT_EQ (cell->getTextEditor().getText(), queue.getOutputName (row)) << queue.getInputFileName (row);
        }
    }

    EXPECT_GT (rowsShown, 5);
    EXPECT_EQ (model().getInputFileName (0), "Sample " + juce::String (convertedBeforeHold + 2) + ".wav");

    // The screen over the whole window, where the chooser was too.
    DesktopDriver::parkPointer();
    auto& content = running.content();
    const auto shot = RunningApplication::artefactFolder().getChildFile ("batch-after-chooser.png");
    double shown = 0.0;

    EXPECT_TRUE (MessageLoop::runUntil ([&]
    {
        shown = DesktopDriver::shareShownAsPainted (DesktopDriver::screenshot (shot), content);
        return shown > 0.98;
    })) << "share of the window shown as it paints itself: " << shown;

    hold.released = true;
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ended && ! controller->isConverting; }));
    controller->getFileConverter().removeListener (&hold);
    EXPECT_EQ (queue.getNumEntries(), 0);
    EXPECT_EQ (output.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), files);
}
