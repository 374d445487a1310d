/*
 * Tests the folder chooser by calling DesktopFileChooser::chooseFolder, which blocks in its modal
 * loop, while a Steps object drives the dialogs from timer callbacks on the message thread. Each
 * step is polled until the top modal component is the dialog it expects and is in the state it
 * needs. It then clicks or sends keys to that window's peer and returns true, so the next step
 * takes over. Values seen along the way are kept in locals and checked once chooseFolder has
 * returned, together with the folder it gave back and what was made on disk.
 */
#include <gtest/gtest.h>

#include "mainscreen/CustomLook.h"
#include "mainscreen/DesktopFileChooser.h"
#include "mainscreen/FileBrowserDialog.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"
#include "support/TemporaryFolder.h"

// The framework's browser as the program shows it where the desktop has no
// folder chooser of its own (and in the tests, which choose it), driven
// through its real modal loop: each step waits (on the message thread, from
// a timer) for the state it needs, acts as a user would, and hands over to
// the next.
namespace
{
    // Runs its steps strictly in order, one attempt per tick: a step that returns false is tried
    // again on the next tick, so a state that never comes stalls the rest and leaves allDone
    // false.
    struct Steps : private juce::Timer
    {
        // The timer starts here, so the first step is polled as soon as a message loop runs, which
        // here is the modal loop inside chooseFolder.
        explicit Steps (std::vector<std::function<bool()>> s) : steps (std::move (s))  { startTimer (20); }
        ~Steps() override  { stopTimer(); }

        // True only once every step has returned true; an empty list counts as done at once.
        bool allDone() const  { return next == steps.size(); }

    private:
        void timerCallback() override
        {
            // The bound check keeps ticks after the last step from indexing past the end.
            if (next < steps.size() && steps[next]())
                ++next;
        }

        std::vector<std::function<bool()>> steps;
        // Index of the step still waiting to succeed.
        size_t next = 0;
    };

    juce::Component* topModal()
    {
        // Index 0 is the top-most modal component; one that is modal but not yet showing is
        // treated as absent, so steps wait until it is on screen.
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return modal != nullptr && modal->isShowing() ? modal : nullptr;
    }

    void press (juce::Component& window, juce::KeyPress key)
    {
        // Sending to the peer lets the key reach whatever holds the focus. It needs the window on
        // the desktop, because getPeer is dereferenced unchecked.
        window.getPeer()->handleKeyPress (key);   // where the window system sends it
    }

    juce::TextButton* button (juce::Component& parent, const juce::String& text)
    {
        // Depth-first search in child order. The std::function lets the lambda call itself, and it
        // returns the first match or nullptr. Callers dereference the result without checking.
        std::function<juce::TextButton* (juce::Component&)> find = [&] (juce::Component& c) -> juce::TextButton*
        {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                    return b;
                if (auto* b = find (*child))
                    return b;
            }
            return nullptr;
        };
        return find (parent);
    }

    const juce::String title ("Choose Output Folder ");
}

TEST (FileBrowserDialog, NewFolderAsksANameMakesTheFolderAndSelectsItForOpen)
{
    TemporaryFolder root ("orvo-new-folder");
    // The folder made beforehand makes the third case meet a name that already exists.
    root.getFile().getChildFile ("kits").createDirectory();

    struct Case { const char* typed; const char* made; };
    const Case cases[] = {
        { "Bounces", "Bounces" },
        { "  Mix/Down: 1 ", "MixDown 1" },   // what may not be in a file name goes
        { "kits", "kits" },                   // an existing folder is selected
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto expected = root.getFile().getChildFile (c.made);
        bool startedInList = false;
        int ringPixels = 0, listWidth = 0;
        juce::StringArray chooserButtons, promptButtons;

        Steps steps ({
            [&]
            {
                auto* dialog = dynamic_cast<FileBrowserDialog*> (topModal());
                if (dialog == nullptr)
                    return false;
                EXPECT_EQ (title, dialog->getName());
                auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (*dialog);
                // The dialog opens in the home folder, so the browser is moved to the temporary
                // root first; the new folders are made there.
                browser->setRoot (root.getFile());
                auto* list = dynamic_cast<juce::Component*> (browser->getDisplayComponent());
                // Passing true also counts focus held by a child of the list.
                startedInList = list->hasKeyboardFocus (true);

                // The list shows its focus by a ring around it.
                const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
                const auto area = dialog->getLocalArea (list, list->getLocalBounds());
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ringPixels += image.getPixelAt (x, area.getY() + 1) == CustomLook::focusRing ? 1 : 0;
                listWidth = area.getWidth();
                chooserButtons = ModalDriver::getButtonTexts (*dialog);
                button (*dialog, "New Folder")->triggerClick();
                return true;
            },
            [&]
            {
                auto* prompt = dynamic_cast<juce::AlertWindow*> (topModal());
                if (prompt == nullptr)
                    return false;
                EXPECT_EQ (juce::String ("New Folder"), prompt->getName());
                promptButtons = ModalDriver::getButtonTexts (*prompt);
                // The name box has the focus once the window system gave it to the prompt.
                auto* name = prompt->getTextEditor ("Folder Name");
                // Returning false until the name box has the focus makes typing wait for the
                // window system, retried each tick.
                if (! name->hasKeyboardFocus (false))
                    return false;
                name->insertTextAtCaret (c.typed);
                press (*prompt, juce::KeyPress (juce::KeyPress::returnKey));
                return true;
            },
            [&]
            {
                // Made, selected in the list, and the focus on Open: Return chooses it.
                auto* dialog = dynamic_cast<FileBrowserDialog*> (topModal());
                if (dialog == nullptr)
                    return false;
                auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (*dialog);
                auto* list = dynamic_cast<juce::FileListComponent*> (browser->getDisplayComponent());
                // Waits until the new folder is selected and Open has the focus, so the Return
                // below goes to Open.
                if (list->getSelectedFile (0) != expected || ! button (*dialog, "Open")->hasKeyboardFocus (false))
                    return false;
                EXPECT_EQ (expected, browser->getSelectedFile (0));
                press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
                return true;
            } });

        const auto chosen = DesktopFileChooser::chooseFolder (title, juce::File::getSpecialLocation (juce::File::userHomeDirectory));

        EXPECT_TRUE (steps.allDone());
        EXPECT_EQ (expected, chosen);
        EXPECT_TRUE (expected.isDirectory());
        EXPECT_TRUE (startedInList);
        EXPECT_GT (ringPixels, listWidth / 2);
        EXPECT_EQ (juce::StringArray ({ "New Folder", "Cancel", "Open" }), chooserButtons);
        EXPECT_EQ (juce::StringArray ({ "Create Folder", "Cancel" }), promptButtons);
    }

    // Three folders in all (kits, Bounces, MixDown 1), since the third case makes none.
    EXPECT_EQ (3, root.getFile().getNumberOfChildFiles (juce::File::findDirectories));
}

TEST (FileBrowserDialog, EscapeCancelsThePromptAndThenTheChooser)
{
    TemporaryFolder root ("orvo-new-folder");

    Steps steps ({
        [&]
        {
            auto* dialog = dynamic_cast<FileBrowserDialog*> (topModal());
            if (dialog == nullptr)
                return false;
            ModalDriver::findChild<juce::FileBrowserComponent> (*dialog)->setRoot (root.getFile());
            button (*dialog, "New Folder")->triggerClick();
            return true;
        },
        [&]
        {
            auto* prompt = dynamic_cast<juce::AlertWindow*> (topModal());
            if (prompt == nullptr)
                return false;
            prompt->getTextEditor ("Folder Name")->insertTextAtCaret ("Unwanted");
            press (*prompt, juce::KeyPress (juce::KeyPress::escapeKey));
            return true;
        },
        [&]
        {
            auto* dialog = dynamic_cast<FileBrowserDialog*> (topModal());
            if (dialog == nullptr)
                return false;
            press (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
            return true;
        } });

    // Only folders are offered here, and no New Folder among the files.
    const auto chosen = DesktopFileChooser::chooseFolder (title, root.getFile());

    EXPECT_TRUE (steps.allDone());
    // A cancelled chooser returns a default-constructed File, and the folder named in the
    // cancelled prompt is never made.
    EXPECT_EQ (juce::File(), chosen);
    EXPECT_EQ (0, root.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories));
}
