#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "app/CommandIDs.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDrop.h"
#include "filelist/FileNameEditor.h"
#include "filelist/FileQueue.h"
#include "mainscreen/CustomLook.h"
#include "mainscreen/FileBrowserDialog.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"

// The application in this process on a desktop with a window manager, used
// with the keyboard alone: every key goes through the X server (xdotool), no
// pointer event is made. The dialogs run their own modal loops, so the keys
// come from a script on a timer: each step waits for the state it needs
// (a window with the keyboard, a control with the focus), then types.
namespace
{
    /** Counts the presses, releases, drags and wheel turns of any mouse in this process. */
    struct PointerWatch : public juce::MouseListener
    {
        PointerWatch()            { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~PointerWatch() override  { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

        void mouseDown (const juce::MouseEvent&) override                                       { ++events; }
        void mouseUp (const juce::MouseEvent&) override                                         { ++events; }
        void mouseDrag (const juce::MouseEvent&) override                                       { ++events; }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++events; }

        int events = 0;
    };

    juce::Component* topModal()
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return modal != nullptr && modal->isShowing() ? modal : nullptr;
    }

    // The item that the menu on top shows highlighted, empty for none: a menu
    // hands the accessibility focus to the item it highlights.
    juce::String highlightedMenuItem()
    {
        auto* menu = topModal();

        if (menu == nullptr || menu->getName() != "menu")
            return {};

        for (auto* item : menu->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->hasFocus (false))
                return handler->getTitle();

        return {};
    }

    // Where the keyboard was, for a failure's message: the focused control
    // with its parents, the window on top, the window that has the keyboard.
    juce::String describeFocus()
    {
        juce::String state (" (focus: ");

        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
            state << typeid (*c).name() << " '" << c->getName() << "' < ";

        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        state << "; on top: " << (modal != nullptr ? modal->getName() : juce::String ("nothing"));

        if (const auto item = highlightedMenuItem(); item.isNotEmpty())
            state << ", on '" << item << "'";

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i); peer->isFocused())
                state << "; keyboard in '" << peer->getComponent().getName() << "'";

        return state + ")";
    }

    class KeyboardScript : private juce::Timer
    {
    public:
        struct Step
        {
            juce::String what;
            std::function<bool()> ready;   // the state the step waits for
            juce::String keys;             // then pressed (xdotool key names) ...
            juce::String text;             // ... or typed
            bool tabUntilReady = false;    // Tab, one stop at a time, until ready
            bool repeatKeys = false;       // pressed again while the next state is long in coming
                                           // and the state they were pressed in still holds
        };

        explicit KeyboardScript (std::vector<Step> s) : steps (std::move (s))  { startTimer (20); }
        ~KeyboardScript() override  { stopTimer(); }

        bool finished() const noexcept  { return (next == steps.size() && ! typing.isRunning()) || gaveUp; }
        bool succeeded() const noexcept { return finished() && ! gaveUp; }
        juce::String waitingFor() const
        {
            return (next < steps.size() ? steps[next].what : juce::String ("the last keys")) + stateWhenGivenUp
                   + "; keys sent: " + sent.joinIntoString (", ");
        }

    private:
        void timerCallback() override
        {
            if (next >= steps.size() || typing.isRunning())
                return;

            auto& step = steps[next];

            // A bound for a failure only: a step that never comes closes the
            // dialogs, so that the test ends and says where it stopped.
            if (juce::Time::getMillisecondCounter() - stepStarted > stepDeadlineMs)
            {
                gaveUp = true;
                stopTimer();
                stateWhenGivenUp = describeFocus();

                auto& modals = *juce::ModalComponentManager::getInstance();
                for (int i = modals.getNumModalComponents(); --i >= 0;)
                    if (auto* modal = modals.getModalComponent (i))
                        modal->exitModalState (0);

                return;
            }

            if (step.ready())
            {
                keysSentAt = juce::Time::getMillisecondCounter();

                if (step.keys.isNotEmpty())
                    pressKeys (step.keys);
                else if (step.text.isNotEmpty())
                    typing.start (juce::StringArray { "xdotool", "type", "--delay", "30", step.text }, 0);

                ++next;
                stepStarted = juce::Time::getMillisecondCounter();
                tabbedFrom = nullptr;
                tabs = 0;
            }
            else if (next > 0 && steps[next - 1].repeatKeys
                     && juce::Time::getMillisecondCounter() - keysSentAt > keyRepeatMs
                     && steps[next - 1].ready())
            {
                // Keys lost to a window that was changing hands on a loaded
                // desktop: nothing they do has happened yet.
                keysSentAt = juce::Time::getMillisecondCounter();
                pressKeys (steps[next - 1].keys);
            }
            else if (step.tabUntilReady && tabs < 30)
            {
                // One more Tab once the last one has moved the focus, into
                // the window that has the keyboard.
                auto* now = juce::Component::getCurrentlyFocusedComponent();

                if (! anyWindowHasKeyboard())
                    return;

                // (A Tab that moved nothing for seconds went to a window that
                // was losing the keyboard: it is pressed again.)
                if (tabs == 0 || now != tabbedFrom || juce::Time::getMillisecondCounter() - tabbedAt > tabRepeatMs)
                {
                    tabbedFrom = now;
                    tabbedAt = juce::Time::getMillisecondCounter();
                    ++tabs;
                    pressKeys ("Tab");
                }
            }
        }

        static bool anyWindowHasKeyboard()
        {
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (juce::ComponentPeer::getPeer (i)->isFocused())
                    return true;

            return false;
        }

        void pressKeys (const juce::String& keys)
        {
            // What went when, for a failure's message.
            sent.add (keys + " at " + juce::String (juce::Time::getMillisecondCounter() - created) + " ms ("
                      + (next < steps.size() ? steps[next].what : juce::String ("the end")) + ")");

            juce::StringArray command { "xdotool", "key", "--clearmodifiers" };
            command.addTokens (keys, " ", {});
            typing.start (command, 0);
        }

        static constexpr juce::uint32 stepDeadlineMs = 120000, tabRepeatMs = 5000, keyRepeatMs = 5000;

        std::vector<Step> steps;
        size_t next = 0;
        juce::uint32 stepStarted = juce::Time::getMillisecondCounter();
        bool gaveUp = false;
        juce::String stateWhenGivenUp;
        juce::StringArray sent;
        const juce::uint32 created = juce::Time::getMillisecondCounter();
        juce::ChildProcess typing;
        juce::Component* tabbedFrom = nullptr;
        juce::uint32 tabbedAt = 0, keysSentAt = 0;
        int tabs = 0;
    };

    juce::Component* focused()  { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::String focusedButton()
    {
        auto* b = dynamic_cast<juce::Button*> (focused());
        return b != nullptr ? b->getButtonText() : juce::String();
    }

    // A menu takes the keys that reach the window it belongs to.
    bool isMenuOpen (juce::Component& window)
    {
        return topModal() != nullptr && topModal()->getName() == "menu" && window.getPeer()->isFocused();
    }

    /** True when the window on top is this kind of dialog, with the keyboard,
        and (a browser) has read its folder. */
    template <typename Dialog>
    bool hasKeyboard (const juce::String& title)
    {
        auto* dialog = dynamic_cast<Dialog*> (topModal());

        if (dialog == nullptr || dialog->getName() != title || dialog->getPeer() == nullptr
            || ! dialog->getPeer()->isFocused() || ! dialog->isParentOf (focused()))
            return false;

        if (auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (*dialog))
        {
            auto* list = dynamic_cast<juce::ListBox*> (browser->getDisplayComponent());
            return list != nullptr && list->getModel()->getNumRows() > 0;
        }

        return true;
    }
}

TEST (KeyboardOnly, AddFilesRenameConvertIntoANewFolderAndFinishWithoutThePointer)
{
    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());
    PointerWatch pointer;
    auto& queue = running.queue();
    auto& content = running.content();
    auto* window = running.window();

    // In the home folder: a folder of samples with a text file beside them and
    // a folder inside, as a user keeps them.
    const auto kit = running.home().getChildFile ("kit");
    RunningApplication::makeAudioFile (kit.getChildFile ("kick.wav"), 0.3, 48000.0, 2);
    RunningApplication::makeAudioFile (kit.getChildFile ("snare.aiff"), 0.2, 22050.0, 1);
    RunningApplication::makeAudioFile (kit.getChildFile ("more/hat.wav"), 0.2, 44100.0, 1);
    kit.getChildFile ("notes.txt").replaceWithText ("not audio");

    auto nameCellFocused = [&]
    {
        auto* cell = dynamic_cast<FileNameEditor*> (running.table().getCellComponent (3, 0));
        return cell != nullptr && cell->getFocusStop().hasKeyboardFocus (false);
    };
    auto nameBeingEdited = [&]
    {
        auto* cell = dynamic_cast<FileNameEditor*> (running.table().getCellComponent (3, 0));
        return cell != nullptr && cell->getTextEditor().hasKeyboardFocus (false);
    };
    auto windowHasKeyboard = [&] { return topModal() == nullptr && window->getPeer()->isFocused(); };
    // The names the outputs will have, once the first one is renamed.
    juce::StringArray expected;
    auto nameCommitted = [&]
    {
        if (! nameCellFocused())
            return false;
        for (auto& entry : queue.getEntries())
            expected.add (entry.outputName + ".wav");
        return true;
    };
    auto promptNameBoxFocused = []
    {
        auto* prompt = dynamic_cast<juce::AlertWindow*> (topModal());
        return hasKeyboard<juce::AlertWindow> ("New Folder") && prompt->getTextEditor ("Folder Name")->hasKeyboardFocus (false);
    };
    auto promptNameTyped = [&]
    {
        auto* prompt = dynamic_cast<juce::AlertWindow*> (topModal());
        return prompt != nullptr && prompt->getTextEditorContents ("Folder Name") == "converted";
    };

    auto openOnNewFolder = []
    {
        auto* open = dynamic_cast<juce::Button*> (focused());
        return hasKeyboard<FileBrowserDialog> ("Choose Output Folder ") && focusedButton() == "Open" && open->isEnabled();
    };

    // The window manager gives the window the keyboard, as a click on its
    // title or Alt+Tab would; asked again should a request go astray. (Before
    // the script starts: keys sent while the keyboard changes hands are lost.)
    for (int i = 0; i < 5 && ! window->getPeer()->isFocused(); ++i)
    {
        DesktopDriver::run ({ "xdotool", "windowactivate", "--sync", DesktopDriver::windowId (*window) });
        MessageLoop::runUntil ([&] { return window->getPeer()->isFocused(); }, 3000);
    }

    const auto addFiles = running.get().getCommandManager()->getNameOfCommand (addFilesCommand);

    KeyboardScript script ({
        // Alt with a menu's letter opens that menu; Escape closes it again.
        { "the window",                     windowHasKeyboard,                                      "alt+w", {}, false, true },
        { "the Window menu",                [&] { return isMenuOpen (*window); },                   "Escape", {}, false, true },
        // F10 opens the File menu, whose first item is "Add Files…".
        { "the menu closed",                windowHasKeyboard,                                      "F10", {}, false, true },
        // Down until "Add Files…" is highlighted, Return on it; keys lost to
        // a window changing hands are pressed again while nothing changed.
        { "the File menu",                  [&] { return isMenuOpen (*window) && highlightedMenuItem() != addFiles; }, "Down", {}, false, true },
        { "Add Files highlighted",          [&] { return isMenuOpen (*window) && highlightedMenuItem() == addFiles; },  "Return", {}, false, true },
        // The chooser starts in its list: Down selects the folder, Open queues it.
        { "the Add Files chooser",          [] { return hasKeyboard<FileBrowserDialog> ("Add Files"); }, "Down" },
        { "Open",                           [] { return focusedButton() == "Open"; },               "Return", {}, true, true },
        // Back in the window: to the first row's name, F2, a new name, Return.
        { "three files queued",             [&] { return queue.getNumEntries() == 3 && windowHasKeyboard(); } },
        { "the first name",                 nameCellFocused,                                        "F2", {}, true, true },
        { "the name's editor",              nameBeingEdited,                                        {}, "bassline" },
        { "the name typed",                 [&] { return queue.getOutputName (0) == "bassline"; },  "Return" },
        { "the name committed",             nameCommitted },
        // On through the rows and Clear All to Convert, which Space presses.
        { "Convert",                        [&] { return focused() == &content.getConvertButton(); }, "space", {}, true },
        // The output folder: a new one, made in the home folder and chosen.
        { "the folder chooser",             [] { return hasKeyboard<FileBrowserDialog> ("Choose Output Folder "); } },
        { "New Folder",                     [] { return focusedButton() == "New Folder"; },         "Return", {}, true, true },
        { "the New Folder prompt",          promptNameBoxFocused,                                   {}, "converted" },
        { "the folder's name typed",        promptNameTyped,                                        "Return", {}, false, true },
        // Once the prompt's window has gone and the browser has the keyboard
        // again, with the new folder chosen.
        { "Open on the new folder",         openOnNewFolder,                                        "Return", {}, false, true },
        // The batch runs; Return answers its completion message.
        { "the completion message",         [] { return hasKeyboard<juce::AlertWindow> ("Conversion Complete") && focusedButton() == "OK"; }, "Return" },
    });

    ASSERT_TRUE (MessageLoop::runUntil ([&] { return script.finished(); }));
    ASSERT_TRUE (script.succeeded()) << "waiting for " << script.waitingFor();
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! window->getController()->isConverting && content.getConvertButton().isEnabled(); }));

    // Queued as a drop queues a folder: searched through, the text file left out.
    const auto outputFolder = running.home().getChildFile ("converted");
    juce::StringArray written;
    for (auto& file : outputFolder.findChildFiles (juce::File::findFiles, false))
        written.add (file.getFileName());
    written.sort (false);
    expected.sort (false);
    EXPECT_EQ (juce::StringArray ({ "bassline.wav", "hat.wav", "snare.wav" }), written);
    EXPECT_EQ (expected, written);   // the names the table showed
    EXPECT_EQ (0, queue.getNumEntries());

    // The focus is back on Convert, ready for the next batch; and not one
    // pointer event reached the program.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return focused() == &content.getConvertButton(); }, 10000)) << describeFocus();

    // ... which shows it by its ring.
    const auto convert = content.getConvertButton().createComponentSnapshot (content.getConvertButton().getLocalBounds());
    int ring = 0;
    for (int y = 0; y < convert.getHeight(); ++y)
        for (int x = 0; x < convert.getWidth(); ++x)
            ring += convert.getPixelAt (x, y) == CustomLook::focusRing ? 1 : 0;
    EXPECT_GT (ring, convert.getWidth());
    EXPECT_EQ (0, pointer.events);
}
