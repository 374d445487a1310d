#include "mainscreen/FileBrowserDialog.h"

#include "mainscreen/ButtonKeys.h"
#include "mainscreen/FallbackTypeface.h"
#include "mainscreen/PathLabel.h"

namespace
{
    const juce::String folderNameBox ("Folder Name");

    juce::Component* fileList (juce::FileBrowserComponent& browser)
    {
        return dynamic_cast<juce::Component*> (browser.getDisplayComponent());
    }
}

FileBrowserDialog::FileBrowserDialog (const juce::String& title, juce::FileBrowserComponent& fileBrowser, bool newFolder)
    : juce::FileChooserDialogBox (title, {}, fileBrowser, false, juce::Colours::white, nullptr),
      browser (fileBrowser),
      offerNewFolder (newFolder)
{
    setLookAndFeel (&look);
    setBackgroundColour (look.findColour (juce::AlertWindow::backgroundColourId));

    // The framework's dialog has a New Folder button of its own, shown in
    // save mode only and making a folder without selecting it; this one shows
    // it for folders and selects what it makes.
    newFolderButton = findButton (TRANS ("New Folder"));

    if (newFolderButton != nullptr)
        newFolderButton->onClick = [this] { askForNewFolder(); };

    // The framework gives Open Return as a shortcut, which fires when the key
    // is let go whatever has the focus: Return on New Folder or Cancel would
    // press Open as well. Return reaches Open through keyPressed instead.
    if (auto* open = findButton (browser.getActionVerb()))
        open->clearShortcuts();

    // The keyboard starts in the list (the dialog itself takes no focus, so
    // that its first control does), then the file name, then the path.
    setWantsKeyboardFocus (false);

    if (auto* list = fileList (browser))
        list->setExplicitFocusOrder (1);

    for (auto* child : browser.getChildren())
    {
        if (auto* fileName = dynamic_cast<juce::TextEditor*> (child))
        {
            // Read-only (where several files are chosen) it only shows the choice.
            fileName->setExplicitFocusOrder (2);
            fileName->setWantsKeyboardFocus (! fileName->isReadOnly());
        }
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            child->setExplicitFocusOrder (3);
        }
    }

    addKeyListener (&ButtonKeys::get());
    juce::Desktop::getInstance().addFocusChangeListener (this);
    FileBrowserDialog::selectionChanged();
}

FileBrowserDialog::~FileBrowserDialog()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeKeyListener (&ButtonKeys::get());

    if (newFolderPrompt != nullptr)
        newFolderPrompt->setLookAndFeel (nullptr);

    promptClaim.reset();
    newFolderPrompt.reset();
    setLookAndFeel (nullptr);
}

bool FileBrowserDialog::run()
{
    return show();
}

juce::TextButton* FileBrowserDialog::findButton (const juce::String& text) const
{
    if (auto* content = getContentComponent())
        for (auto* child : content->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;

    return nullptr;
}

bool FileBrowserDialog::keyPressed (const juce::KeyPress& key)
{
    // Keys that no control used: Escape cancels, Return opens what is selected.
    const auto* target = key == juce::KeyPress::escapeKey ? findButton (TRANS ("Cancel"))
                       : key == juce::KeyPress::returnKey ? findButton (browser.getActionVerb())
                       : nullptr;

    if (target == nullptr)
        return juce::FileChooserDialogBox::keyPressed (key);

    if (target->isEnabled())
        const_cast<juce::TextButton*> (target)->triggerClick();

    return true;
}

void FileBrowserDialog::selectionChanged()
{
    // What the framework's dialog does, which keeps this to itself.
    if (auto* open = findButton (browser.getActionVerb()))
        open->setEnabled (browser.currentFileIsValid());

    if (newFolderButton != nullptr)
        newFolderButton->setVisible (offerNewFolder && browser.getRoot().isDirectory());
}

void FileBrowserDialog::askForNewFolder()
{
    if (! browser.getRoot().isDirectory())
        return;

    promptClaim.reset();
    newFolderPrompt = std::make_unique<juce::AlertWindow> ("New Folder", "Please enter the name for the folder",
                                                           juce::MessageBoxIconType::NoIcon, this);
    promptClaim = std::make_unique<KeyboardClaim> (*newFolderPrompt);
    newFolderPrompt->setLookAndFeel (&look);
    newFolderPrompt->addKeyListener (&ButtonKeys::get());
    newFolderPrompt->addTextEditor (folderNameBox, {}, {}, false);
    auto* nameBox = newFolderPrompt->getTextEditor (folderNameBox);
    nameBox->setFont (FallbackTypeface::wrap (nameBox->getFont()));
    nameBox->setExplicitFocusOrder (1);   // as the buttons have: the box above them comes first

    // Return makes the folder, which destroys nothing; Escape cancels.
    newFolderPrompt->addButton ("Create Folder", 1, juce::KeyPress (juce::KeyPress::returnKey));
    newFolderPrompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    newFolderPrompt->enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafePointer<FileBrowserDialog> (this)] (int result)
    {
        if (safe == nullptr || safe->newFolderPrompt == nullptr)
            return;

        const auto name = safe->newFolderPrompt->getTextEditorContents (folderNameBox);
        safe->newFolderPrompt->setVisible (false);

        if (result != 0)
            safe->createAndSelectFolder (name);
    }));
}

bool FileBrowserDialog::createAndSelectFolder (const juce::String& name)
{
    const auto legalName = juce::File::createLegalFileName (name.trim());

    if (legalName.isEmpty())
        return false;

    const auto folder = browser.getRoot().getChildFile (legalName);

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        const auto message = "The folder could not be made:\n" + folder.getFullPathName();
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "New Folder",
                                                PathLabel::elideMiddle (message, look.getAlertWindowMessageFont(), 350.0f, 12),
                                                {}, this);
        return false;
    }

    // Selected in the file name box at once, and in the list once it has
    // read the folder again; the focus goes to the button that chooses it.
    browser.refresh();
    browser.setFileName (legalName);

    if (auto* list = dynamic_cast<juce::FileListComponent*> (browser.getDisplayComponent()))
        list->setSelectedFile (folder);

    if (auto* open = findButton (browser.getActionVerb()))
        open->grabKeyboardFocus();

    return true;
}

void FileBrowserDialog::paintOverChildren (juce::Graphics& g)
{
    juce::FileChooserDialogBox::paintOverChildren (g);

    // Text buttons, toggles, text boxes and combo boxes show their focus
    // through the look; the file list and the folder-up button get it here.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (auto* list = fileList (browser); list != nullptr && list->hasKeyboardFocus (true))
        focused = list;

    if (focused == nullptr || ! isParentOf (focused)
        || dynamic_cast<juce::TextButton*> (focused) != nullptr || dynamic_cast<juce::ToggleButton*> (focused) != nullptr
        || dynamic_cast<juce::TextEditor*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr)
        return;

    CustomLook::drawFocusRing (g, getLocalArea (focused, focused->getLocalBounds()).toFloat(), 0.0f);
}

void FileBrowserDialog::globalFocusChanged (juce::Component*)
{
    repaint();
}
