/*
 * Runs one modal file choice, picked by usesDesktopDialog at each call: either juce::FileChooser
 * with the platform dialog, or a FileBrowserComponent shown in a FileBrowserDialog. On the desktop
 * path, a ChooserScale object sets GDK scale variables while the dialog runs and restores the old
 * values afterwards. After either dialog closes, the code calls into KeyboardClaim. A cancel gives
 * an empty array, which chooseFolder turns into juce::File().
 */
#include "mainscreen/DesktopFileChooser.h"

#include "mainscreen/FileBrowserDialog.h"
#include "mainscreen/KeyboardClaim.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
    /** The window's scale in the environment that the desktop's dialog (a
        GTK program) starts with, for as long as it lives: GDK_SCALE takes
        whole numbers only, so GDK_DPI_SCALE makes up the fraction through
        the text. Nothing changes at a scale of one unless the environment
        asked for another. */
    class ChooserScale
    {
    public:
        ChooserScale()
        {
            double scale = 1.0;

            // Without a primary display the scale stays 1.
            if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                scale = display->scale;

            // At scale 1 with neither variable set, nothing is changed or recorded, so the
            // destructor has nothing to undo.
            if (std::abs (scale - 1.0) < 0.01 && ! hasVariable ("GDK_SCALE") && ! hasVariable ("GDK_DPI_SCALE"))
                return;

            // The +0.01 lets 1.999 count as 2. Scale 1.5 gives GDK_SCALE 1 and GDK_DPI_SCALE
            // 1.500, and 2.5 gives 2 and 1.250. 0.75 gives 1 and 0.750, because the whole part
            // never drops below 1.
            const auto whole = juce::jmax (1.0, std::floor (scale + 0.01));
            set ("GDK_SCALE", juce::String ((int) whole));
            set ("GDK_DPI_SCALE", juce::String (scale / whole, 3));
        }

        ~ChooserScale()
        {
            // Puts back each variable as it was before set, unsetting those that did not exist.
            for (auto& [name, value] : previous)
            {
                if (value.has_value())
                    setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
                else
                    unsetenv (name.toRawUTF8());
            }
        }

    private:
        static bool hasVariable (const char* name)  { return std::getenv (name) != nullptr; }

        void set (const char* name, const juce::String& value)
        {
            // The old value is copied into a String before setenv, since setenv may replace the
            // storage that getenv's pointer refers to.
            const auto* old = std::getenv (name);
            previous.emplace_back (name, old != nullptr ? std::optional<juce::String> (old) : std::nullopt);
            setenv (name, value.toRawUTF8(), 1);
        }

        // Each variable's name with its earlier value, or nullopt if it was unset.
        std::vector<std::pair<juce::String, std::optional<juce::String>>> previous;
    };
}

bool DesktopFileChooser::usesDesktopDialog()
{
    // Read at every call, so a test can switch dialogs between choices.
    if (juce::SystemStats::getEnvironmentVariable ("ORVO_FILE_DIALOG", {}) == "framework")
        return false;

    return juce::FileChooser::isPlatformDialogAvailable();
}

juce::Array<juce::File> DesktopFileChooser::choose (const juce::String& title, const juce::File& startFolder, int flags)
{
    if (usesDesktopDialog())
    {
        // An empty filter with the last argument true asks for the platform's own dialog over all
        // files.
        juce::FileChooser chooser (title, startFolder, {}, true);
        // Declared after the chooser and kept until return, so the variables cover the whole of
        // showDialog.
        const ChooserScale scale;
        const auto chose = chooser.showDialog (flags, nullptr);
        // Another program's window, wherever it was.
        KeyboardClaim::repaintWindowsUnder (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
        return chose ? chooser.getResults() : juce::Array<juce::File>();
    }

    // Both live on this stack, so that a window that goes away meanwhile
    // (and cancels the dialog) takes nothing with it.
    const bool folders = (flags & juce::FileBrowserComponent::canSelectDirectories) != 0;
    const bool files = (flags & juce::FileBrowserComponent::canSelectFiles) != 0;
    // chooseFolder allows only directories, so the file pattern is empty and only folders are
    // listed.
    juce::WildcardFileFilter everything (files ? "*" : juce::String(), folders ? "*" : juce::String(), {});
    juce::FileBrowserComponent browser (flags, startFolder, &everything, nullptr);
    // The last argument is true only when folders alone may be chosen, as with chooseFolder.
    FileBrowserDialog dialog (title, browser, folders && ! files);

    const auto opened = dialog.run();
    // This runs whether the dialog was accepted or cancelled, before any result is read.
    KeyboardClaim::removeFromDesktop (dialog);

    if (! opened)
        return {};

    juce::Array<juce::File> chosen;

    // Every selected item is returned; a single-folder choice yields one.
    for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
        chosen.add (browser.getSelectedFile (i));

    return chosen;
}

juce::File DesktopFileChooser::chooseFolder (const juce::String& title, const juce::File& startFolder)
{
    // juce::Array's operator[] gives a default juce::File when the result is empty, as on cancel.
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
