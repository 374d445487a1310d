#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "app/AboutWindow.h"
#include "app/CommandIDs.h"
#include "mainscreen/DesktopFileChooser.h"
#include "support/ModalDriver.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

namespace
{
    /** Windows of the program on the screen other than these two (a menu). */
    int otherWindowsShown (juce::Component* main, juce::Component* about)
    {
        int n = 0;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        {
            auto* c = juce::Desktop::getInstance().getComponent (i);

            if (c != main && c != about && c->isVisible() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
                ++n;
        }

        return n;
    }
}

// The words beside the small X are part of the button: a click on them
// empties the list as a click on the X does.
TEST (WindowDetails, TheWordsClearAllPressTheButton)
{
    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());
    TemporaryFolder inputs;
    running.queue().addFiles ({ RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("a.wav"), 0.1, 44100.0, 1).getFullPathName(),
                                RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("b.wav"), 0.1, 44100.0, 1).getFullPathName() });
    ASSERT_EQ (running.queue().getNumEntries(), 2);

    auto& content = running.content();
    const auto words = content.getClearAllWordsBounds();
    EXPECT_GT (words.getWidth(), 30);
    DesktopDriver::activate (*running.window());   // as a user's window is, before a click on it

    EXPECT_TRUE (DesktopDriver::clickUntil (*running.window(),
                                            [&] { return content.localPointToGlobal (words.getCentre()); },
                                            [&] { return running.queue().getNumEntries() == 0; }));

    // During a batch the words do nothing, as the disabled X does.
    running.queue().addFiles ({ inputs.getFile().getChildFile ("a.wav").getFullPathName() });
    content.getClearAllButton().setEnabled (false);
    DesktopDriver::click (content.localPointToGlobal (words.getCentre()));
    MessageLoop::runPostedMessages();
    EXPECT_EQ (running.queue().getNumEntries(), 1);
    DesktopDriver::parkPointer();
}

// Help > About chosen with the keyboard: the About window shows and no menu
// stays on the screen over it.
TEST (WindowDetails, AboutFromTheKeyboardLeavesNoMenuOnTheScreen)
{
    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());
    auto* window = running.window();
    DesktopDriver::activate (*window);

    ASSERT_TRUE (DesktopDriver::keyUntil (*window, "alt+h", [&] { return otherWindowsShown (window, nullptr) > 0; }));
    DesktopDriver::key ("Down");
    DesktopDriver::key ("Down");
    DesktopDriver::key ("Return");

    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.get().getAboutWindow() != nullptr
                                                     && running.get().getAboutWindow()->isShowing(); }));
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return otherWindowsShown (window, running.get().getAboutWindow()) == 0; }));
    ASSERT_TRUE (MessageLoop::runPostedMessages());   // the repaint of what the menu covered
    DesktopDriver::screenshot (RunningApplication::artefactFolder().getChildFile ("about-from-keyboard.png"));
}

// "Add Files…" with the program's own browser: a file whose name is not
// UTF-8, chosen in the list, is queued as a drop of it would be.
TEST (WindowDetails, AddFilesQueuesANameThatIsNotUtf8)
{
    if (DesktopFileChooser::usesDesktopDialog())
        GTEST_SKIP() << "the desktop's own dialog would need a person";

    TemporaryFolder inputs;
    const auto base = inputs.getFile().getFullPathName() + "/";
    const char* latin1Name = "Caf\xe9 Kick.wav";
    const auto latin1 = base + juce::String (juce::CharPointer_UTF8 (latin1Name), juce::CharPointer_UTF8 (latin1Name + std::strlen (latin1Name)));
    RunningApplication::makeAudioFile (juce::File::createFileWithoutCheckingPath (latin1), 0.1, 44100.0, 1);
    ASSERT_TRUE (juce::File::createFileWithoutCheckingPath (latin1).existsAsFile());

    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());

    bool selected = false;
    ModalDriver driver ([&] (juce::Component& modal, const ModalDriver::Seen&)
    {
        auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (modal);
        ASSERT_NE (browser, nullptr);
        browser->setRoot (inputs.getFile());
        auto* list = dynamic_cast<juce::FileListComponent*> (browser->getDisplayComponent());
        ASSERT_NE (list, nullptr);
        selected = MessageLoop::runUntil ([&] { list->updateContent(); return list->getModel()->getNumRows() == 1; }, 60000);
        list->selectRow (0);
        MessageLoop::runPostedMessages();
        ModalDriver::clickButton (modal, "Open");
    });

    EXPECT_TRUE (running.get().getCommandManager()->invokeDirectly (addFilesCommand, false));
    EXPECT_TRUE (selected);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.queue().getNumEntries() == 1 && ! running.queue().isAddingFiles(); }, 60000));
    EXPECT_STREQ (running.queue().getEntries()[0].inputPath.toRawUTF8(), latin1.toRawUTF8());
    EXPECT_EQ (running.queue().getInputFileName (0), juce::CharPointer_UTF8 ("Caf\xc3\xa9 Kick.wav"));
}
