#include "mainscreen/DesktopFileChooser.h"

#include "mainscreen/FileBrowserDialog.h"
#include "mainscreen/KeyboardClaim.h"

bool DesktopFileChooser::usesDesktopDialog()
{
    if (juce::SystemStats::getEnvironmentVariable ("ORVO_FILE_DIALOG", {}) == "framework")
        return false;

    return juce::FileChooser::isPlatformDialogAvailable();
}

juce::Array<juce::File> DesktopFileChooser::choose (const juce::String& title, const juce::File& startFolder, int flags)
{
    if (usesDesktopDialog())
    {
        juce::FileChooser chooser (title, startFolder, {}, true);
        const auto chose = chooser.showDialog (flags, nullptr);
        // Another program's window, wherever it was.
        KeyboardClaim::repaintWindowsUnder (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
        return chose ? chooser.getResults() : juce::Array<juce::File>();
    }

    // Both live on this stack, so that a window that goes away meanwhile
    // (and cancels the dialog) takes nothing with it.
    const bool folders = (flags & juce::FileBrowserComponent::canSelectDirectories) != 0;
    const bool files = (flags & juce::FileBrowserComponent::canSelectFiles) != 0;
    juce::WildcardFileFilter everything (files ? "*" : juce::String(), folders ? "*" : juce::String(), {});
    juce::FileBrowserComponent browser (flags, startFolder, &everything, nullptr);
    FileBrowserDialog dialog (title, browser, folders && ! files);

    const auto opened = dialog.run();
    KeyboardClaim::removeFromDesktop (dialog);

    if (! opened)
        return {};

    juce::Array<juce::File> chosen;

    for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
        chosen.add (browser.getSelectedFile (i));

    return chosen;
}

juce::File DesktopFileChooser::chooseFolder (const juce::String& title, const juce::File& startFolder)
{
    return choose (title, startFolder, juce::FileBrowserComponent::openMode
                                           | juce::FileBrowserComponent::canSelectDirectories)[0];
}

juce::Array<juce::File> DesktopFileChooser::chooseFilesAndFolders (const juce::String& title, const juce::File& startFolder)
{
    return choose (title, startFolder, juce::FileBrowserComponent::openMode
                                           | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::canSelectDirectories
                                           | juce::FileBrowserComponent::canSelectMultipleItems);
}
