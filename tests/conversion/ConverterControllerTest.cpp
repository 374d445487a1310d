#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <sys/mount.h>
#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "mainscreen/CustomLook.h"
#include "support/DropHold.h"
#include "support/ModalDriver.h"
#include "support/WorkerGate.h"
#include "support/TemporaryFolder.h"
#include "app/MessageType.h"
#include "conversion/batch/ConverterController.h"

namespace juce
{
// Readable failures for the dialog titles and buttons.
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "[" << strings.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace
{
// The worker writes the progress value while the message thread polls it.
double readProgress (double& value)
{
    double result;
    __atomic_load (&value, &result, __ATOMIC_RELAXED);
    return result;
}

void writeWav (const juce::File& file, int frames, double rate = 44100.0, int channels = 1)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                          16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();

    juce::AudioBuffer<float> block (channels, 16384);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));

    for (int done = 0; done < frames; done += block.getNumSamples())
        writer->writeFromAudioSampleBuffer (block, 0, juce::jmin (block.getNumSamples(), frames - done));
}

struct WavInfo
{
    double rate = 0;
    unsigned int bits = 0;
    juce::int64 frames = -1;
};

WavInfo readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    return { reader->sampleRate, reader->bitsPerSample, reader->lengthInSamples };
}

/** Counts "Conversion Complete" on the bus. */
struct CompletionCounter : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == getMessageString (MessageType::conversionComplete))
            ++count;
    }

    int count = 0;
};

/** What a dialog showed, as the user saw it. */
struct Shown
{
    juce::String title, label, description, list;
    juce::StringArray buttons;
    bool toggleOn = false;
    bool labelShownWhole = true;
    double progress = -1.0;
};

/** The answer to one "File Exists" dialog: clicks on the toggle, then a button. */
struct Reply
{
    juce::String button;
    int toggleClicks = 0;
};

class ConverterControllerTest : public testing::Test
{
protected:
    ConverterControllerTest()
    {
        list.setMultiLine (true);   // as the converted-files list is
        makeController();
    }

    /** A fresh controller; by default its folder choice gives chosenFolder. */
    void makeController (bool withRealFolderChooser = false)
    {
        controller.reset();   // its destructor empties the bus
        controller = std::make_unique<ConverterController> (queue, list, progress, broadcaster);

        if (! withRealFolderChooser)
        {
            controller->setFolderChoice ([this]
            {
                ++folderRequests;
                return chosenFolder;
            });
        }

        // The main window component does this in the application.
        broadcaster.addActionListener (controller.get());
        broadcaster.addActionListener (&completions);
    }

    ~ConverterControllerTest() override
    {
        controller.reset();
    }

    juce::File addInput (const juce::String& relativePath, int frames = 1000, double rate = 44100.0)
    {
        const auto file = inputs.getFile().getChildFile (relativePath);
        writeWav (file, frames, rate);
        queue.addFile (file);
        return file;
    }

    juce::File output (const juce::String& name) const { return outputs.getFile().getChildFile (name + ".wav"); }

    juce::File makeExistingOutput (const juce::String& name)
    {
        return outputs.createFile (name + ".wav", juce::MemoryBlock ("old bytes", 9));
    }

    static juce::String pathsOf (const juce::Array<FileQueueEntry>& entries)
    {
        juce::StringArray names;

        for (auto& e : entries)
            names.add (juce::File (e.inputPath).getFileName() + ">" + e.outputName);

        return names.joinIntoString (" ");
    }

    /** True if the label has the lines its wrapped text needs, as the look
        draws it, and lies above the dialog's buttons. */
    static bool isShownWhole (const juce::Label& label, juce::AlertWindow& alert)
    {
        auto& lf = label.getLookAndFeel();
        const auto font = lf.getLabelFont (const_cast<juce::Label&> (label));
        const auto area = lf.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds());

        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, label.getText(), 0.0f, 0.0f, (float) area.getWidth(), juce::Justification::left);

        std::set<float> baselines;
        for (auto& glyph : glyphs)
            baselines.insert (glyph.getBaselineY());

        const auto linesDrawn = (size_t) juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        auto* button = ModalDriver::findChild<juce::TextButton> (alert);

        return baselines.size() <= linesDrawn && button != nullptr && label.getBottom() <= button->getY();
    }

    /** Answers every dialog like a user would and records what it showed. */
    void answer (juce::Component& modal, const ModalDriver::Seen& seen)
    {
        Shown s;
        s.title = seen.title;
        s.buttons = seen.buttons;
        s.description = seen.description;
        s.progress = readProgress (progress);
        s.list = list.getText();

        // the dialog's own label, its first custom component
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (&modal))
            if (auto* label = dynamic_cast<juce::Label*> (alert->getCustomComponent (0)))
            {
                s.label = label->getText();
                s.labelShownWhole = isShownWhole (*label, *alert);
            }

        auto* toggle = ModalDriver::findChild<juce::ToggleButton> (modal);
        s.toggleOn = toggle != nullptr && toggle->getToggleState();
        shown.push_back (s);

        if (onShown != nullptr && onShown (modal, s))
            return;

        if (s.title == "File Exists")
        {
            auto reply = replies.empty() ? Reply { "Skip" } : replies.front();

            if (! replies.empty())
                replies.pop_front();

            for (int i = 0; i < reply.toggleClicks && toggle != nullptr; ++i)
                toggle->triggerClick();

            ModalDriver::clickButton (modal, reply.button);
        }
        else if (s.title == "Error Writing File")
        {
            ModalDriver::clickButton (modal, "Continue");
        }
        else if (s.title == "Conversion Complete")
        {
            ModalDriver::clickButton (modal, "OK");
        }
        else
        {
            ModalDriver::clickButton (modal, "Cancel");
        }
    }

    /** Sends "Convert" and runs the message loop until the batch has ended. */
    void runBatch()
    {
        const auto before = completions.count;
        ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });

        broadcaster.sendActionMessage (getMessageString (MessageType::convert));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return completions.count > before && ! controller->isConverting; },
                                            60000));
        settle();

        // exactly one end of the batch, however the worker and the timer met
        EXPECT_EQ (completions.count, before + 1);
    }

    /** Runs the message loop until nothing more can come of a batch: the
        worker has ended, the controller's timer is stopped (or the controller
        gone) and the messages posted meanwhile are handled. */
    void settle()
    {
        ASSERT_TRUE (MessageLoop::runUntil ([&]
        {
            return controller == nullptr || (! controller->isThreadRunning() && ! controller->isTimerRunning());
        }));
        ASSERT_TRUE (MessageLoop::runPostedMessages());
    }

    juce::StringArray titles() const
    {
        juce::StringArray result;

        for (auto& s : shown)
            result.add (s.title);

        return result;
    }

    TemporaryFolder inputs { "orvo-batch-in" }, outputs { "orvo-batch-out" };
    FileQueue queue;
    juce::TextEditor list;
    double progress = 0.5;
    juce::ActionBroadcaster broadcaster;
    CompletionCounter completions;

    juce::File chosenFolder = outputs.getFile();
    int folderRequests = 0;
    std::deque<Reply> replies;
    std::vector<Shown> shown;
    std::function<bool (juce::Component&, const Shown&)> onShown;   // true: handled

    std::unique_ptr<ConverterController> controller;
};

TEST_F (ConverterControllerTest, EmptyQueueCompletesAtOnceWithoutAnyDialog)
{
    runBatch();

    EXPECT_EQ (folderRequests, 0);
    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (completions.count, 1);
    EXPECT_EQ (readProgress (progress), 0.0);
}

TEST_F (ConverterControllerTest, CancelledFolderChoiceConvertsNothingAndLeavesTheQueue)
{
    addInput ("a.wav");
    addInput ("b.wav");
    const auto before = pathsOf (queue.getEntries());
    chosenFolder = juce::File();

    runBatch();

    EXPECT_EQ (folderRequests, 1);
    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (pathsOf (queue.getEntries()), before);
    EXPECT_EQ (outputs.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ConverterControllerTest, NewFilesAreConvertedListedAndTakenFromTheQueue)
{
    addInput ("Kick Drum.wav", 1000, 44100.0);
    addInput ("snare.wav", 2000, 22050.0);
    addInput ("hat.wav", 20000, 48000.0);

    runBatch();

    EXPECT_EQ (list.getText(), "KickDrum.wav\nsnare.wav\nhat.wav\n");
    EXPECT_EQ (queue.getNumEntries(), 0);
    ASSERT_EQ (titles(), juce::StringArray ("Conversion Complete"));
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("OK"));
    EXPECT_EQ (shown[0].description, "Conversion Complete. File conversion Complete");
    EXPECT_EQ (shown[0].progress, 1.0);
    // the whole batch is listed while the completion message is up
    EXPECT_EQ (shown[0].list, "KickDrum.wav\nsnare.wav\nhat.wav\n");
    EXPECT_EQ (readProgress (progress), 0.0);

    for (auto [name, frames] : { std::pair { "KickDrum", 1000 }, { "snare", 4000 }, { "hat", 18375 } })
    {
        const auto info = readWav (output (name));
        EXPECT_EQ (info.rate, 44100.0) << name;
        EXPECT_EQ (info.bits, 16u) << name;
        EXPECT_EQ (info.frames, frames) << name;
    }
}

struct SkipCase
{
    const char* name;
    std::vector<Reply> replies;
    int fileExistsDialogs;
};

void PrintTo (const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipTest : public ConverterControllerTest, public testing::WithParamInterface<SkipCase> {};

TEST_P (SkipTest, SkippedEntriesGoBackInOrderAndNewOutputsAreStillConverted)
{
    addInput ("a.wav");
    addInput ("b.wav");
    addInput ("c.wav");
    addInput ("d.wav");
    const auto oldA = makeExistingOutput ("a");
    makeExistingOutput ("c");
    makeExistingOutput ("d");

    for (auto& r : GetParam().replies)
        replies.push_back (r);

    runBatch();

    juce::StringArray expected;

    for (int i = 0; i < GetParam().fileExistsDialogs; ++i)
        expected.add ("File Exists");

    expected.add ("Conversion Complete");
    ASSERT_EQ (titles(), expected);

    EXPECT_EQ (shown[0].label, outputs.getFile().getFullPathName() + "/a.wav");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("Overwrite", "Skip"));
    EXPECT_FALSE (shown[0].toggleOn);

    EXPECT_EQ (list.getText(), "b.wav\n");
    EXPECT_EQ (pathsOf (queue.getEntries()), "a.wav>a c.wav>c d.wav>d");
    EXPECT_EQ (oldA.loadFileAsString(), "old bytes");
    EXPECT_EQ (output ("d").loadFileAsString(), "old bytes");
}

INSTANTIATE_TEST_SUITE_P (Answers, SkipTest, testing::Values (
    // each existing output asks again; the new one between them does not ask
    SkipCase { "SkipEach", { { "Skip" }, { "Skip" }, { "Skip" } }, 3 },
    // "Apply to All" skips the later existing outputs without asking
    SkipCase { "SkipAll", { { "Skip", 1 } }, 1 },
    // ticked and unticked again: only this file is skipped
    SkipCase { "TickedAndUnticked", { { "Skip", 2 }, { "Skip" }, { "Skip" } }, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ConverterControllerTest, OverwriteWithApplyToAllAsksOnceAndTheNextBatchAsksAgain)
{
    const auto a = addInput ("a.wav");
    const auto b = addInput ("b.wav");
    makeExistingOutput ("a");
    makeExistingOutput ("b");
    replies = { { "Overwrite", 1 } };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
    EXPECT_EQ (list.getText(), "a.wav\nb.wav\n");
    EXPECT_EQ (queue.getNumEntries(), 0);
    EXPECT_EQ (readWav (output ("a")).frames, 1000);
    EXPECT_EQ (readWav (output ("b")).frames, 1000);

    // the toggle is off again and every existing output asks
    shown.clear();
    queue.addFile (a);
    queue.addFile (b);
    replies = { { "Overwrite" }, { "Skip" } };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "File Exists", "Conversion Complete"));
    EXPECT_FALSE (shown[0].toggleOn);
    EXPECT_EQ (shown[1].label, outputs.getFile().getFullPathName() + "/b.wav");
    EXPECT_EQ (list.getText(), "a.wav\n");
    EXPECT_EQ (pathsOf (queue.getEntries()), "b.wav>b");
}

TEST_F (ConverterControllerTest, KeysInFileExistsNeverOverwriteAndTheFocusIsShown)
{
    for (int key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (key);
        shown.clear();
        queue.clear();
        addInput ("a.wav");
        const auto old = makeExistingOutput ("a");
        bool focusOnSkip = false, ringShown = false;

        onShown = [&] (juce::Component& modal, const Shown& s)
        {
            if (s.title != "File Exists")
                return false;

            // The focus starts on Skip, marked by a ring that Overwrite lacks.
            const auto button = [&] (const juce::String& text) -> juce::Component*
            {
                for (auto* child : modal.getChildren())
                    if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                        return b;
                return nullptr;
            };
            auto* skip = button ("Skip");
            auto* overwrite = button ("Overwrite");
            focusOnSkip = skip->hasKeyboardFocus (false);
            const auto ringAt = [] (juce::Component& button)
            {
                const auto image = button.createComponentSnapshot (button.getLocalBounds());
                return image.getPixelAt (button.getWidth() / 2, 2) == CustomLook::focusRing;
            };
            ringShown = ringAt (*skip) && ! ringAt (*overwrite);

            // The key goes where the window system would send it.
            modal.getPeer()->handleKeyPress (juce::KeyPress (key));
            return true;
        };

        runBatch();

        EXPECT_TRUE (focusOnSkip);
        EXPECT_TRUE (ringShown);
        ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
        EXPECT_EQ (old.loadFileAsString(), "old bytes");
        EXPECT_EQ (pathsOf (queue.getEntries()), "a.wav>a");   // skipped, so still queued
    }
}

TEST_F (ConverterControllerTest, TheReportAndTheCompletionCloseOnReturnEscapeOrSpace)
{
    for (int key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (key);
        shown.clear();
        queue.addFile (inputs.createFile ("bad.wav", juce::MemoryBlock ("no audio", 8)));
        addInput ("good.wav");

        onShown = [key] (juce::Component& modal, const Shown&)
        {
            modal.getPeer()->handleKeyPress (juce::KeyPress (key));
            return true;
        };

        runBatch();

        ASSERT_EQ (titles(), juce::StringArray ({ "Error Writing File", "Conversion Complete" }));
        EXPECT_TRUE (output ("good").existsAsFile());
        output ("good").deleteFile();
    }
}

TEST_F (ConverterControllerTest, OutputsIntoTheInputsOwnFolderNeverReplaceAnInput)
{
    // Into the folder the inputs are in: "kick.wav" would become itself.
    const auto kick = addInput ("kick.wav");
    const auto snare = addInput ("snare 2.wav");
    juce::MemoryBlock before, after;
    kick.loadFileAsData (before);
    chosenFolder = inputs.getFile();

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Conversion Complete"));
    EXPECT_EQ (shown[0].label, "Error: " + kick.getFullPathName() + "\nis an input of this batch and would be overwritten");
    kick.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (list.getText(), "snare2.wav\n");
    EXPECT_EQ (queue.getNumEntries(), 0);
}

TEST_F (ConverterControllerTest, UnreadableInputIsReportedOnTwoLinesAndTheBatchGoesOn)
{
    const auto bad = inputs.createFile ("bad.wav", juce::MemoryBlock ("this is no audio", 16));
    queue.addFile (bad);
    addInput ("good.wav");

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Conversion Complete"));
    EXPECT_EQ (shown[0].label, "Error: " + bad.getFullPathName() + "\ncan not be opened");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("Continue"));
    EXPECT_EQ (list.getText(), "good.wav\n");
    EXPECT_EQ (queue.getNumEntries(), 0);
    EXPECT_FALSE (output ("bad").exists());
}

TEST_F (ConverterControllerTest, AReportOfALongPathIsShownWhole)
{
    const auto bad = inputs.getFile().getChildFile ("a long folder name for samples/another level of folders/kits/"
                                                    + juce::String::repeatedString ("b", 120) + ".flac");
    bad.getParentDirectory().createDirectory();
    bad.replaceWithText ("this is no audio");
    queue.addFile (bad);
    queue.addFile (inputs.createFile ("short.wav", juce::MemoryBlock ("no audio", 8)));

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Error Writing File", "Conversion Complete"));
    EXPECT_EQ (shown[0].label, "Error: " + bad.getFullPathName() + "\ncan not be opened");
    EXPECT_TRUE (shown[0].labelShownWhole);
    EXPECT_TRUE (shown[1].labelShownWhole);
}

TEST_F (ConverterControllerTest, DialogsOfAPathOfThousandsOfCharactersStayOnTheScreen)
{
    // Folders nested as deep sample libraries nest them: about 2,800 characters.
    juce::String deep;
    for (int level = 0; level < 14; ++level)
        deep << "level " << level << " " << juce::String::repeatedString ("samples ", 24).trimEnd() << "/";

    const auto bad = inputs.getFile().getChildFile (deep + "bad.wav");
    bad.getParentDirectory().createDirectory();
    bad.replaceWithText ("this is no audio");
    queue.addFile (bad);
    addInput (deep + "kick.wav");
    chosenFolder = outputs.getFile().getChildFile (deep);
    ASSERT_TRUE (chosenFolder.createDirectory());
    const auto existing = chosenFolder.getChildFile ("kick.wav");
    existing.replaceWithText ("old bytes");
    ASSERT_GT (existing.getFullPathName().length(), 2500);

    struct Layout
    {
        bool dialogOnScreen = false, controlsOnScreen = true, labelAboveButtons = true;
        juce::String displayed, tooltip;
    };
    std::vector<Layout> layouts;

    onShown = [&] (juce::Component& modal, const Shown&)
    {
        Layout l;
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        auto* label = alert != nullptr ? dynamic_cast<PathLabel*> (alert->getCustomComponent (0)) : nullptr;
        auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (modal.getScreenBounds());

        if (label != nullptr && display != nullptr)
        {
            l.dialogOnScreen = display->userArea.contains (modal.getScreenBounds());
            l.displayed = label->getDisplayedText();
            l.tooltip = label->getTooltip();

            for (auto* child : modal.getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*> (child))
                {
                    // Every button and the toggle on the screen, full size, under the label.
                    l.controlsOnScreen = l.controlsOnScreen && display->userArea.contains (button->getScreenBounds())
                                         && button->getHeight() >= 15 && button->isShowing();
                    l.labelAboveButtons = l.labelAboveButtons && label->getBottom() <= button->getY();
                }
            }
        }

        layouts.push_back (l);
        return false;   // answered as usual: Continue, then Skip
    };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ({ "Error Writing File", "File Exists", "Conversion Complete" }));
    EXPECT_EQ (shown[0].label, "Error: " + bad.getFullPathName() + "\ncan not be opened");
    EXPECT_EQ (shown[1].label, existing.getFullPathName());
    EXPECT_EQ (shown[1].buttons, juce::StringArray ({ "Overwrite", "Skip" }));

    for (int i : { 0, 1 })
    {
        SCOPED_TRACE (shown[(size_t) i].title);
        const auto& l = layouts[(size_t) i];
        EXPECT_TRUE (l.dialogOnScreen);
        EXPECT_TRUE (l.controlsOnScreen);
        EXPECT_TRUE (l.labelAboveButtons);

        // Drawn: the start of the message, the end of the path, the middle elided;
        // the whole text as the tooltip.
        EXPECT_TRUE (l.displayed.containsChar (0x2026));
        EXPECT_TRUE (l.displayed.startsWith (shown[(size_t) i].label.substring (0, 15)));
        EXPECT_EQ (l.tooltip, shown[(size_t) i].label);
    }

    EXPECT_TRUE (layouts[0].displayed.endsWith ("/bad.wav\ncan not be opened"));
    EXPECT_TRUE (layouts[1].displayed.endsWith ("/kick.wav"));
    EXPECT_EQ (existing.loadFileAsString(), "old bytes");
}

TEST_F (ConverterControllerTest, UnwritableFolderReportsEachFile)
{
    // A file where the folder should be cannot be written into, even by root.
    chosenFolder = outputs.createFile ("not a folder");
    addInput ("a.wav");
    addInput ("b.wav");

    runBatch();

    // The dialog's text, then the system's reason, as the command line says it.
    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Error Writing File", "Conversion Complete"));
    for (auto [index, name] : { std::pair { 0, "/a.wav" }, std::pair { 1, "/b.wav" } })
    {
        const auto& label = shown[(size_t) index].label;
        const auto text = "Error writing to: " + chosenFolder.getFullPathName() + name;
        EXPECT_TRUE (label.startsWith (text + " (") && label.endsWith (")") && label.length() > text.length() + 3) << label;
    }
    EXPECT_EQ (list.getText(), "");
    EXPECT_EQ (shown[2].progress, 1.0);
}

// The queue gives the two kicks names of their own, so the question comes
// from an output that was there before the batch.
TEST_F (ConverterControllerTest, AnExistingOutputAsksAndASecondConvertChangesNothing)
{
    addInput ("one/kick.wav");
    const auto second = addInput ("two/kick.wav");
    makeExistingOutput (queue.getOutputName (1));

    onShown = [this] (juce::Component&, const Shown& s)
    {
        // the menu command's "Convert" while the batch waits for an answer
        if (s.title == "File Exists")
            broadcaster.sendActionMessage (getMessageString (MessageType::convert));

        return false;
    };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
    EXPECT_EQ (shown[0].label, outputs.getFile().getFullPathName() + "/kick~2.wav");
    EXPECT_EQ (folderRequests, 1);
    EXPECT_EQ (completions.count, 1);
    EXPECT_EQ (list.getText(), "kick~1.wav\n");
    ASSERT_EQ (queue.getNumEntries(), 1);
    EXPECT_EQ (queue.getEntries()[0].inputPath, second.getFullPathName());
}

/** Samples the progress value on the message thread, also inside the dialogs' loops. */
struct ProgressSampler : private juce::Timer
{
    explicit ProgressSampler (double& v) : value (v) { startTimer (1); }
    ~ProgressSampler() override { stopTimer(); }
    void timerCallback() override { samples.push_back (readProgress (value)); }

    double& value;
    std::vector<double> samples;
};

/** Records, on the worker, the progress at the moment each entry is taken. */
struct TakeRecorder : public FileQueue::FileQueueListener
{
    explicit TakeRecorder (double& v) : value (v) {}

    void fileQueueChanged (FileQueue*) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        auto* thread = juce::Thread::getCurrentThread();
        const juce::ScopedLock sl (lock);
        atTake.push_back (readProgress (value));
        workerName = thread != nullptr ? thread->getThreadName() : juce::String();
    }

    double& value;
    juce::CriticalSection lock;
    std::vector<double> atTake;
    juce::String workerName;
};

TEST_F (ConverterControllerTest, EachFileSweepsItsShareAndASkippedFileJumps)
{
    // One file at a time, each taken when the one before is done.
    controller->setNumJobs (1);
    addInput ("long.wav", 48000 * 60, 48000.0);   // long enough to be seen part-way, even under a sanitizer
    addInput ("skipped.wav");
    addInput ("last.wav");
    makeExistingOutput ("skipped");
    replies = { { "Skip" } };

    TakeRecorder recorder (progress);
    queue.addListener (&recorder);
    std::vector<double> samples;

    {
        // the main screen's bar follows the value on its own, as here
        juce::ProgressBar bar (progress);
        bar.setSize (389, 25);
        bar.setVisible (true);
        ProgressSampler sampler (progress);
        runBatch();
        samples = sampler.samples;
    }

    queue.removeAllListeners();

    {
        const juce::ScopedLock sl (recorder.lock);
        EXPECT_EQ (recorder.workerName, "File Convert Thread");

        // take (0), take when the first is done (1/3), put back (still 1/3),
        // take the last once the skip jumped (2/3)
        ASSERT_EQ (recorder.atTake.size(), 4u);
        EXPECT_NEAR (recorder.atTake[0], 0.0, 1e-9);
        EXPECT_NEAR (recorder.atTake[1], 1.0 / 3.0, 1e-9);
        EXPECT_NEAR (recorder.atTake[2], 1.0 / 3.0, 1e-9);
        EXPECT_NEAR (recorder.atTake[3], 2.0 / 3.0, 1e-9);
    }

    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
    EXPECT_NEAR (shown[0].progress, 1.0 / 3.0, 1e-9);
    EXPECT_EQ (shown[1].progress, 1.0);
    EXPECT_EQ (readProgress (progress), 0.0);

    // Up to the completion the value only grows, and the long first file was
    // seen part-way through its own third.
    auto end = std::find (samples.begin(), samples.end(), 1.0);
    ASSERT_NE (end, samples.end());
    EXPECT_TRUE (std::is_sorted (samples.begin(), end));
    EXPECT_TRUE (std::any_of (samples.begin(), end, [] (double v) { return v > 0.01 && v < 1.0 / 3.0 - 0.01; }));
    EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (double v) { return v >= 0.0 && v <= 1.0; }));
}

TEST_F (ConverterControllerTest, TheDefaultFolderChooserStartsAtHomeAndChoosesOneFolder)
{
    makeController (true);
    addInput ("a.wav");

    juce::File root, aFile = inputs.getFile().getChildFile ("a.wav");
    bool filesSuitable = true, foldersSuitable = false;

    onShown = [&] (juce::Component& modal, const Shown&)
    {
        if (auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (modal))
        {
            root = browser->getRoot();
            filesSuitable = browser->isFileSuitable (aFile);
            foldersSuitable = browser->isDirectorySuitable (inputs.getFile());
        }

        return false;   // answered with "Cancel"
    };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Choose Output Folder "));
    EXPECT_EQ (root, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_FALSE (filesSuitable);
    EXPECT_TRUE (foldersSuitable);
    EXPECT_EQ (queue.getNumEntries(), 1);
}

class ShutdownTest : public ConverterControllerTest
{
protected:
    static void SetUpTestSuite()
    {
        // Many blocks long, so that the worker can be held part-way.
        longInput = std::make_unique<TemporaryFolder> ("orvo-batch-long");
        writeWav (longInput->getFile().getChildFile ("long.wav"), 48000 * 20, 48000.0, 2);
    }

    static void TearDownTestSuite() { longInput.reset(); }

    void shutDown()
    {
        controller->prepareForShutdown();
        controller.reset();
    }

    static std::unique_ptr<TemporaryFolder> longInput;
};

std::unique_ptr<TemporaryFolder> ShutdownTest::longInput;

TEST_F (ShutdownTest, DuringAConversionStopsAfterTheCurrentBlockAndLeavesNoFile)
{
    // while resampling (below 0.5), then while writing (above it)
    for (double reached : { 0.05, 0.6 })
    {
        SCOPED_TRACE (reached);

        if (controller == nullptr)
            makeController();

        queue.addFile (longInput->getFile().getChildFile ("long.wav"));
        ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });

        // The worker is held there until the shutdown tells it to exit.
        WorkerGate gate (reached);
        controller->getFileConverter().addListener (&gate);
        broadcaster.sendActionMessage (getMessageString (MessageType::convert));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return gate.hasReached(); }));
        ASSERT_LT (readProgress (progress), 1.0);

        shutDown();
        settle();

        EXPECT_FALSE (output ("long").exists());
        EXPECT_TRUE (shown.empty());
        EXPECT_EQ (completions.count, 0);
        EXPECT_EQ (queue.getNumEntries(), 0);   // the entry taken is not put back
        EXPECT_EQ (list.getText(), "");
    }
}

/** The names of the threads that reported a conversion's progress. */
struct HelperNames : public FileConverter::ProgressListener
{
    void progressChanged (const double&) override
    {
        if (auto* thread = juce::Thread::getCurrentThread())
        {
            const juce::ScopedLock sl (lock);
            names.addIfNotAlreadyThere (thread->getThreadName());
        }
    }

    int size() const
    {
        const juce::ScopedLock sl (lock);
        return names.size();
    }

    juce::CriticalSection lock;
    juce::StringArray names;
};

// With helpers converting side by side: every one of them stops after its
// block and is joined before the controller goes; no file, whole or partial.
TEST_F (ShutdownTest, DuringAParallelBatchStopsEveryHelperAndLeavesNoFile)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto copy = inputs.getFile().getChildFile ("long " + juce::String (i) + ".wav");
        ASSERT_TRUE (longInput->getFile().getChildFile ("long.wav").copyFileTo (copy));
        queue.addFile (copy);
    }

    controller->setNumJobs (2);
    ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });

    // Both helpers are held inside their files until the shutdown.
    HelperNames count;

    WorkerGate gate (0.05);
    controller->getFileConverter().addListener (&gate);
    controller->getFileConverter().addListener (&count);
    broadcaster.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return count.size() == 2 && gate.hasReached(); }));
    ASSERT_LT (readProgress (progress), 1.0);

    shutDown();
    ASSERT_TRUE (MessageLoop::runPostedMessages());

    {
        const juce::ScopedLock sl (count.lock);
        count.names.sort (false);
        EXPECT_EQ (count.names, juce::StringArray ("File Convert Helper 1", "File Convert Helper 2"));
    }

    EXPECT_EQ (outputs.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0);
    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (completions.count, 0);
    EXPECT_EQ (list.getText(), "");
}

// "Abort" stops the files that the helpers are converting at that moment;
// the batch goes on with the next ones.
TEST_F (ShutdownTest, AbortStopsTheHelpersCurrentFilesOnly)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto copy = inputs.getFile().getChildFile ("long" + juce::String (i) + ".wav");
        ASSERT_TRUE (longInput->getFile().getChildFile ("long.wav").copyFileTo (copy));
        queue.addFile (copy);
    }

    controller->setNumJobs (2);
    HelperNames count;
    WorkerGate gate (0.05);
    controller->getFileConverter().addListener (&gate);
    controller->getFileConverter().addListener (&count);

    ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });
    broadcaster.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return count.size() == 2 && gate.hasReached(); }));

    broadcaster.sendActionMessage (getMessageString (MessageType::abort));
    ASSERT_TRUE (MessageLoop::runPostedMessages());
    gate.release();
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return completions.count == 1 && ! controller->isThreadRunning(); }));

    EXPECT_EQ (list.getText(), "long2.wav\nlong3.wav\n");
    EXPECT_FALSE (output ("long0").exists());
    EXPECT_FALSE (output ("long1").exists());
    EXPECT_EQ (titles(), juce::StringArray ("Conversion Complete"));
}

TEST_F (ShutdownTest, WhileADialogIsUpWakesTheWorkerAndEndsTheBatch)
{
    for (auto* title : { "File Exists", "Error Writing File", "Conversion Complete" })
    {
        SCOPED_TRACE (title);

        if (controller == nullptr)
            makeController();

        // One file at a time: with helpers, the second file may be converted
        // while the first one's report is up.
        controller->setNumJobs (1);
        queue.clear();
        shown.clear();
        outputs.getFile().deleteRecursively();
        outputs.getFile().createDirectory();
        const juce::String wanted (title);

        if (wanted == "File Exists")
            makeExistingOutput ("first");

        if (wanted == "Error Writing File")
            queue.addFile (inputs.createFile ("first.wav", juce::MemoryBlock ("no audio", 8)));
        else
            addInput ("first.wav");

        if (wanted != "Conversion Complete")
            addInput ("second.wav");

        bool wasShutDown = false;
        onShown = [&] (juce::Component&, const Shown& s)
        {
            if (s.title != wanted)
                return false;

            // The main window goes away from inside the dialog's own modal loop.
            shutDown();
            wasShutDown = true;
            return true;
        };

        ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });
        broadcaster.sendActionMessage (getMessageString (MessageType::convert));
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return wasShutDown; }));
        settle();

        EXPECT_EQ (titles(), juce::StringArray (title));
        EXPECT_EQ (completions.count, 0);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_FALSE (output ("second").exists());
        EXPECT_EQ (pathsOf (queue.getEntries()), wanted == "Conversion Complete" ? "" : "second.wav>second");
    }
}
TEST_F (ShutdownTest, WhileTheFolderChooserIsUpEndsItAndStartsNothing)
{
    makeController (true);
    addInput ("a.wav");
    bool wasShutDown = false;

    onShown = [&] (juce::Component&, const Shown&)
    {
        shutDown();   // the main window closed from its title bar meanwhile
        wasShutDown = true;
        return true;
    };

    ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });
    broadcaster.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return wasShutDown; }));
    ASSERT_TRUE (MessageLoop::runUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    settle();

    EXPECT_EQ (titles(), juce::StringArray ("Choose Output Folder "));
    EXPECT_EQ (completions.count, 0);
    EXPECT_EQ (queue.getNumEntries(), 1);
}
} // namespace

// "Convert" while a drop is still being searched: the batch starts once the
// drop is wholly queued, converts all of it, and lists every name in queue
// order however fast the files go.
TEST_F (ConverterControllerTest, ConvertDuringADropWaitsForItsLastFiles)
{
    constexpr int files = 600;

    for (int i = 0; i < files; ++i)
        writeWav (inputs.getFile().getChildFile ("kit/s" + juce::String (i) + ".wav"), 100);

    DropHold hold;
    queue.addListener (&hold);
    queue.addFilesInBackground ({ inputs.getFile().getChildFile ("kit").getFullPathName() });
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return hold.holding.load(); }));

    juce::StringArray expected;
    bool wholeDropQueued = false;
    controller->setFolderChoice ([&]
    {
        ++folderRequests;
        wholeDropQueued = ! queue.isAddingFiles() && queue.getNumEntries() == files;

        for (auto& entry : queue.getEntries())
            expected.add (entry.outputName + ".wav");

        return chosenFolder;
    });

    ModalDriver driver ([this] (juce::Component& modal, const ModalDriver::Seen& seen) { answer (modal, seen); });
    broadcaster.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return controller->isConverting; }));
    ASSERT_TRUE (MessageLoop::runPostedMessages());
    EXPECT_EQ (folderRequests, 0);   // still waiting for the drop

    hold.released = true;
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return completions.count == 1 && ! controller->isThreadRunning(); }));
    queue.removeAllListeners();

    EXPECT_EQ (folderRequests, 1);
    EXPECT_TRUE (wholeDropQueued);
    ASSERT_EQ (titles(), juce::StringArray ("Conversion Complete"));
    EXPECT_EQ (queue.getNumEntries(), 0);
    EXPECT_EQ (outputs.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), files);

    juce::StringArray listed;
    listed.addLines (list.getText().trimEnd());
    EXPECT_EQ (listed, expected);
}

// The path stands right under the title, as in the error dialog: no empty
// message lines and no centring above it in the label's height.
TEST_F (ConverterControllerTest, FileExistsShowsThePathRightUnderItsTitle)
{
    addInput ("a.wav");
    makeExistingOutput ("a");
    int gap = -1;

    onShown = [&] (juce::Component& modal, const Shown& s)
    {
        if (s.title != "File Exists")
            return false;

        // Rows of the dialog's own picture with dark ink in its middle part.
        const auto picture = modal.createComponentSnapshot (modal.getLocalBounds(), true, 1.0f);
        std::vector<bool> ink ((size_t) picture.getHeight(), false);

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 20; x < picture.getWidth() - 20; ++x)
                ink[(size_t) y] = ink[(size_t) y] || picture.getPixelAt (x, y).getPerceivedBrightness() < 0.4f;

        // The title's ink, then the blank rows down to the path's.
        auto y = (size_t) std::distance (ink.begin(), std::find (ink.begin(), ink.end(), true));
        y = (size_t) std::distance (ink.begin(), std::find (ink.begin() + (long) y, ink.end(), false));
        const auto next = (size_t) std::distance (ink.begin(), std::find (ink.begin() + (long) y, ink.end(), true));
        gap = (int) (next - y);
        return false;   // answered "Skip"
    };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
    EXPECT_EQ (shown[0].label, output ("a").getFullPathName());
    // 36 rows here, the room the dialog keeps under any title; the empty
    // message made it 87, and centring the path in its label 57.
    EXPECT_GT (gap, 0);
    EXPECT_LT (gap, 45) << "blank rows between the title and the path";
}

// Several files at once: the questions come in queue order, each before its
// output is touched, while the helpers convert the later files that need no
// question; the outputs, the list and the queue are those of one job.
TEST_F (ConverterControllerTest, HelpersConvertAheadOfTheQuestionsAndWriteWhatOneJobWrites)
{
    constexpr int files = 12;
    const double rates[] = { 44100.0, 48000.0, 22050.0 };
    const std::set<int> existing { 0, 4, 9 };

    for (int i = 0; i < files; ++i)
        addInput ("f" + juce::String (i) + ".wav", 3000 + 7919 * i, rates[i % 3]);

    const auto entries = queue.getEntries();

    struct Run
    {
        juce::StringArray asked, titles;
        juce::String list, queued;
        std::map<juce::String, juce::MemoryBlock> outputs;
        bool convertedAhead = false, untouchedWhenAsked = true, progressOnlyGrows = false;
    };

    const auto runWith = [&] (int jobs, const juce::File& folder)
    {
        Run run;
        queue.clear();
        shown.clear();

        for (auto& entry : entries)
            queue.addFile (juce::File (entry.inputPath));

        folder.createDirectory();

        for (int i : existing)
            folder.getChildFile ("f" + juce::String (i) + ".wav").replaceWithText ("old bytes");

        chosenFolder = folder;
        controller->setNumJobs (jobs);
        replies = { { "Overwrite" }, { "Skip" }, { "Overwrite" } };

        onShown = [&] (juce::Component&, const Shown& s)
        {
            if (s.title == "File Exists")
            {
                const juce::File asked (s.label);
                run.asked.add (asked.getFileName());
                run.untouchedWhenAsked = run.untouchedWhenAsked && asked.loadFileAsString() == "old bytes";

                // The first question is about the first file; the next ones need
                // none and were handed to the helpers before it was asked.
                if (jobs != 1 && run.asked.size() == 1)
                    run.convertedAhead = MessageLoop::runUntil ([&] { return folder.getChildFile ("f1.wav").existsAsFile()
                                                                             && folder.getChildFile ("f2.wav").existsAsFile(); });
            }

            return false;
        };

        {
            ProgressSampler sampler (progress);
            runBatch();
            auto end = std::find (sampler.samples.begin(), sampler.samples.end(), 1.0);
            run.progressOnlyGrows = end != sampler.samples.end() && std::is_sorted (sampler.samples.begin(), end);
        }

        run.titles = titles();
        run.list = list.getText();
        run.queued = pathsOf (queue.getEntries());

        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            file.loadFileAsData (run.outputs[file.getFileName()]);

        return run;
    };

    const auto parallel = runWith (0, outputs.getFile().getChildFile ("parallel"));
    const auto one = runWith (1, outputs.getFile().getChildFile ("one"));

    EXPECT_TRUE (parallel.convertedAhead);
    EXPECT_EQ (parallel.asked, juce::StringArray ("f0.wav", "f4.wav", "f9.wav"));
    EXPECT_TRUE (parallel.untouchedWhenAsked);
    EXPECT_TRUE (parallel.progressOnlyGrows);
    EXPECT_EQ (parallel.titles, one.titles);
    EXPECT_EQ (parallel.asked, one.asked);
    EXPECT_EQ (parallel.list, one.list);
    EXPECT_EQ (parallel.queued, "f4.wav>f4");
    EXPECT_EQ (parallel.queued, one.queued);
    ASSERT_EQ (parallel.outputs.size(), (size_t) files);   // no temporary file left
    EXPECT_TRUE (parallel.outputs == one.outputs);
    EXPECT_EQ (readWav (outputs.getFile().getChildFile ("parallel/f3.wav")).frames, 3000 + 7919 * 3);
}

// A library with many damaged files: one click on the first report turns the
// others off, and the completion message counts and lists them; the next
// batch reports again, and a clean batch's message is the usual one.
TEST_F (ConverterControllerTest, ManyFailuresAreAnsweredOnceAndListedAtTheEnd)
{
    juce::StringArray expectedFailures;

    for (int i = 0; i < 50; ++i)
    {
        const auto name = "s" + juce::String (i).paddedLeft ('0', 2) + ".wav";

        if (i % 5 < 3)   // 30 of them
        {
            const auto bad = inputs.createFile (name, juce::MemoryBlock ("this is no audio", 16));
            queue.addFile (bad);
            expectedFailures.add ("Error: " + bad.getFullPathName() + " can not be opened");
        }
        else
        {
            addInput (name);
        }
    }

    juce::String failureList;
    bool failureListReadOnly = false;
    int toggleClicks = 0;

    onShown = [&] (juce::Component& modal, const Shown& s)
    {
        if (s.title == "Error Writing File")
        {
            auto* toggle = ModalDriver::findChild<juce::ToggleButton> (modal);
            EXPECT_NE (toggle, nullptr);

            if (toggle != nullptr)
            {
                EXPECT_EQ (toggle->getButtonText(), "Don't Show Again for This Batch");
                EXPECT_FALSE (toggle->getToggleState());

                if (toggleClicks++ == 0)
                    toggle->triggerClick();
            }

            ModalDriver::clickButton (modal, "Continue");
            return true;
        }

        if (auto* editor = ModalDriver::findChild<juce::TextEditor> (modal))
        {
            failureList = editor->getText();
            failureListReadOnly = editor->isReadOnly();
        }

        return false;
    };

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Conversion Complete"));
    EXPECT_EQ (shown[1].description, "Conversion Complete. File conversion Complete\n\n20 converted, 0 skipped, 30 failed\n\nFailed:");
    EXPECT_EQ (shown[1].buttons, juce::StringArray ("OK"));
    EXPECT_TRUE (failureListReadOnly);

    // Each failure on its line, with what the readers found, in queue order.
    juce::StringArray lines;
    lines.addLines (failureList);
    ASSERT_EQ (lines.size(), 30);

    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith (expectedFailures[i])) << lines[i];

    juce::StringArray listed;
    listed.addLines (list.getText().trimEnd());
    EXPECT_EQ (listed.size(), 20);
    EXPECT_EQ (queue.getNumEntries(), 0);

    // The next batch reports each failure again; a skip alone is summed up too.
    shown.clear();
    toggleClicks = 1;
    failureList = {};
    queue.addFile (inputs.getFile().getChildFile ("s00.wav"));
    queue.addFile (inputs.getFile().getChildFile ("s01.wav"));
    runBatch();
    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Error Writing File", "Conversion Complete"));
    EXPECT_EQ (shown[2].description, "Conversion Complete. File conversion Complete\n\n0 converted, 0 skipped, 2 failed\n\nFailed:");

    shown.clear();
    failureList = {};
    addInput ("s03.wav");
    replies = { { "Skip" } };
    runBatch();
    ASSERT_EQ (titles(), juce::StringArray ("File Exists", "Conversion Complete"));
    EXPECT_EQ (shown[1].description, "Conversion Complete. File conversion Complete\n\n0 converted, 1 skipped, 0 failed");
    EXPECT_EQ (failureList, "");

    // Clean: the message as it always was, alone.
    shown.clear();
    queue.clear();
    addInput ("new.wav");
    runBatch();
    ASSERT_EQ (titles(), juce::StringArray ("Conversion Complete"));
    EXPECT_EQ (shown[0].description, "Conversion Complete. File conversion Complete");
    EXPECT_EQ (failureList, "");
}

// Every dialog opens over the main window, wherever that is on the screen.
TEST_F (ConverterControllerTest, DialogsOpenOverTheMainWindow)
{
    juce::DocumentWindow window ("main", juce::Colours::white, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&list, false);
    window.setBounds (380, 260, 420, 360);
    window.setVisible (true);

    queue.addFile (inputs.createFile ("bad.wav", juce::MemoryBlock ("no audio", 8)));
    addInput ("a.wav");
    makeExistingOutput ("a");
    std::vector<bool> centred;

    onShown = [&] (juce::Component& modal, const Shown&)
    {
        const auto centre = modal.getScreenBounds().getCentre();
        centred.push_back (window.getScreenBounds().getCentre().getDistanceFrom (centre) < 20);
        return false;
    };

    runBatch();
    window.clearContentComponent();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "File Exists", "Conversion Complete"));
    EXPECT_EQ (centred, std::vector<bool> (3, true));
}

/** A small file system of its own, mounted where root may mount one. */
struct SmallFileSystem
{
    SmallFileSystem (const juce::File& where, const char* size) : folder (where)
    {
        folder.createDirectory();
        mounted = mount ("orvo-full", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, size) == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File folder;
    bool mounted = false;
};

// A batch that cannot fit is refused before anything is written, in one dialog.
TEST_F (ConverterControllerTest, ABatchThatDoesNotFitIsRefusedBeforeAnyFile)
{
    SmallFileSystem card (outputs.getFile().getChildFile ("card"), "size=300k");

    if (! card.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    chosenFolder = card.folder;
    constexpr int files = 10;

    for (int i = 0; i < files; ++i)
        addInput ("s" + juce::String (i) + ".wav", 44100);   // 88 kB each

    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Error Writing File"));
    EXPECT_TRUE (shown[0].label.startsWith ("Error: not enough room in " + card.folder.getFullPathName())) << shown[0].label;
    EXPECT_TRUE (card.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    EXPECT_EQ (queue.getNumEntries(), files);
}

// The output's file system fills up during the batch (another program wrote
// to it after the room was checked): one dialog says so, the files written
// stay whole, nothing partial is left, and the rest stays queued.
TEST_F (ConverterControllerTest, AFullDiskEndsTheBatchWithOneDialog)
{
    struct Filler : FileConverter::ProgressListener
    {
        void progressChanged (const double&) override
        {
            if (! filled.exchange (true))
                folder.getChildFile ("other program's file").replaceWithData (juce::HeapBlock<char> (120000, true), 120000);
        }

        juce::File folder;
        std::atomic<bool> filled { false };
    };

    for (int jobs : { 1, 0 })
    {
        SCOPED_TRACE (jobs);
        SmallFileSystem card (outputs.getFile().getChildFile ("card" + juce::String (jobs)), "size=300k");

        if (! card.mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here";

        queue.clear();
        shown.clear();
        chosenFolder = card.folder;
        controller->setNumJobs (jobs);
        constexpr int files = 3;   // fit the room check, but not beside the other program's file

        for (int i = 0; i < files; ++i)
            addInput ("s" + juce::String (i) + ".wav", 44100);   // 88 kB each

        Filler filler;
        filler.folder = card.folder.getChildFile ("elsewhere");
        ASSERT_TRUE (filler.folder.createDirectory());
        controller->getFileConverter().addListener (&filler);
        runBatch();
        controller->getFileConverter().removeListener (&filler);
        ASSERT_TRUE (filler.folder.deleteRecursively());

        ASSERT_EQ (titles(), juce::StringArray ("Error Writing File", "Conversion Complete"));
        EXPECT_TRUE (shown[0].label.contains ("(No space left on device)")) << shown[0].label;
        EXPECT_TRUE (shown[0].label.contains ("file system is full")) << shown[0].label;

        juce::StringArray listed;
        listed.addLines (list.getText().trimEnd());
        ASSERT_GT (listed.size(), 0);
        ASSERT_LT (listed.size(), files);

        // Only whole outputs, the ones listed.
        const auto left = card.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no);
        EXPECT_EQ (left.size(), listed.size());

        for (auto& name : listed)
            EXPECT_EQ (readWav (card.folder.getChildFile (name)).frames, 44100) << name;

        EXPECT_TRUE (shown[1].description.contains (juce::String (listed.size()) + " converted, 0 skipped, 1 failed"))
            << shown[1].description;
        EXPECT_EQ (queue.getNumEntries(), files - listed.size());
    }
}

// The window's options reach the next batch: stereo made mono, the names map
// kept in the output folder and read again, so that a name given once stays
// when another file would now take it; with the options at their defaults,
// nothing of that happens.
TEST_F (ConverterControllerTest, TheOptionsChangeTheNextBatch)
{
    const auto stereo = inputs.getFile().getChildFile ("Kit/Kick Hard.wav");
    writeWav (stereo, 4410, 44100.0, 2);
    queue.addFile (stereo);

    BatchOptions options;
    options.mono = BatchOptions::Mono::automatic;
    options.namesMapInOutputFolder = true;
    controller->setBatchOptions (options);
    runBatch();

    ASSERT_EQ (titles(), juce::StringArray ("Conversion Complete"));
    const auto kick = output ("KickHard");
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (kick.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);   // its channels were the same

    const auto map = outputs.getFile().getChildFile (BatchOptions::namesMapFileName);
    ASSERT_TRUE (map.existsAsFile());
    EXPECT_TRUE (map.loadFileAsString().contains (stereo.getFullPathName() + ",KickHard.wav,converted,,KickHard.wav,yes"))
        << map.loadFileAsString();

    // A second batch: a new file whose plain name is the same, and the first
    // one again. The first keeps its name; the new one gets another.
    const auto other = inputs.getFile().getChildFile ("Other/Kick Hard.wav");
    writeWav (other, 4410);
    queue.addFile (other);
    queue.addFile (stereo);
    shown.clear();
    replies = { { "Overwrite" } };
    runBatch();

    const auto text = map.loadFileAsString();
    EXPECT_TRUE (text.contains (stereo.getFullPathName() + ",KickHard.wav,converted")) << text;
    EXPECT_TRUE (text.contains (other.getFullPathName() + ",")) << text;
    EXPECT_FALSE (text.contains (other.getFullPathName() + ",KickHard.wav")) << text;

    // Back to the defaults: stereo stays stereo, and no map is kept.
    ASSERT_TRUE (map.deleteFile());
    controller->setBatchOptions ({});
    queue.clear();
    queue.addFile (stereo);
    shown.clear();
    replies = { { "Overwrite" } };
    runBatch();

    reader.reset (juce::WavAudioFormat().createReaderFor (kick.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_FALSE (map.exists());
}
