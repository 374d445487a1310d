#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainscreen/CustomLook.h"
#include "mainscreen/KeyboardClaim.h"

/** The framework's file browser in a dialog, for desktops without a file
    chooser of their own, made usable from the keyboard: the file list has the
    focus first, then the file name, the buttons; every control shows a focus
    ring; Return in the list opens a folder, elsewhere it presses Open (or
    the focused button, as Space does); Escape cancels.

    With a "New Folder" button it asks for a name, makes the folder in the
    folder shown and selects it, so that Open chooses it.
*/
class FileBrowserDialog : public juce::FileChooserDialogBox,
                          private juce::FocusChangeListener
{
public:
    /** The browser must outlive the dialog. */
    FileBrowserDialog (const juce::String& title, juce::FileBrowserComponent& browser, bool offerNewFolder);
    ~FileBrowserDialog() override;

    /** Shows it modally at the size the framework's own chooser has; true
        when a file or folder was chosen. */
    bool run();

    /** Asks for a new folder's name in a dialog of its own. */
    void askForNewFolder();

    /** Makes the folder of that name in the folder shown and selects it;
        false (with a message) when it cannot be made. */
    bool createAndSelectFolder (const juce::String& name);

    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void selectionChanged() override;
    void globalFocusChanged (juce::Component*) override;
    juce::TextButton* findButton (const juce::String& text) const;

    juce::FileBrowserComponent& browser;
    const bool offerNewFolder;
    CustomLook look;
    juce::TextButton* newFolderButton = nullptr;
    std::unique_ptr<juce::AlertWindow> newFolderPrompt;
    std::unique_ptr<KeyboardClaim> promptClaim;
    KeyboardClaim claim { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserDialog)
};
