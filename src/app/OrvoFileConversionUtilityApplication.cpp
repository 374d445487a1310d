#include "OrvoFileConversionUtilityApplication.h"

#include "AboutComponent.h"
#include "ApplicationConstants.h"
#include "CommandIDs.h"
#include "DesktopScale.h"
#include "DocumentLauncher.h"
#include "MessageType.h"
#include "UserGuideLocator.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDropArea.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileNameText.h"
#include "mainscreen/DesktopFileChooser.h"
#include "mainscreen/KeyboardClaim.h"
#include "mainscreen/MainWindowComponent.h"
#include "mainscreen/OptionsDialog.h"
#include "mainscreen/PathLabel.h"

#include <cstring>

const juce::String OrvoFileConversionUtilityApplication::getApplicationName()    { return applicationName; }
const juce::String OrvoFileConversionUtilityApplication::getApplicationVersion() { return applicationVersion; }
// One copy per user and display, through the lock of our own taken in
// initialise: the framework's lock would be one for the whole machine.
bool OrvoFileConversionUtilityApplication::moreThanOneInstanceAllowed()          { return true; }

namespace
{
    juce::StringArray launchFiles;

    // How long a second launch waits for the open copy's channel: that copy
    // makes it right after taking the lock, so this is only a bound.
    constexpr int handOverWaitMs = 10000;

    // How often files that came during a batch look whether it is over.
    constexpr int launchRetryMs = 250;
}

void OrvoFileConversionUtilityApplication::setLaunchArguments (int argc, const char* const* argv)
{
    launchFiles.clear();
    const auto workingFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();

    for (int i = 1; i < argc; ++i)
    {
        const auto* bytes = argv[i];
        const auto length = std::strlen (bytes);

        if (length == 0)
            continue;

        // Byte for byte: the framework's path functions misread a name that is not UTF-8.
        const juce::String argument (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + length));
        launchFiles.add (bytes[0] == '/' ? argument
                                         : workingFolder + (workingFolder.endsWithChar ('/') ? "" : "/") + argument);
    }
}

const juce::StringArray& OrvoFileConversionUtilityApplication::getLaunchFiles()
{
    return launchFiles;
}

void OrvoFileConversionUtilityApplication::initialise (const juce::String&)
{
    instanceLock = std::make_unique<InstanceLock> (applicationName, juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
    const auto channelFile = LaunchChannel::getSocketFile (instanceLock->getLockFile());

    if (! instanceLock->isHeld())
    {
        // Another copy is open on this display: it takes this launch's files
        // (or just comes to the front), and this launch ends.
        instanceLock.reset();
        LaunchChannel::send (channelFile, getLaunchFiles(), handOverWaitMs);
        quit();
        return;
    }

    // Every window, dialog and menu at the scale the desktop asks for.
    DesktopScale::apply();

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManager->registerAllCommandsForTarget (this);
    progress = 0.0;
    menuModel = std::make_unique<MainMenuModel> (*commandManager);
    createMainWindow();

    launchChannel = std::make_unique<LaunchChannel> (channelFile, [this] (const juce::StringArray& paths)
    {
        openLaunchFiles (paths);
    });

    if (! getLaunchFiles().isEmpty())
        openLaunchFiles (getLaunchFiles());
}

void OrvoFileConversionUtilityApplication::shutdown()
{
    // No launch is taken any more: a later one starts a copy of its own.
    launchChannel.reset();
    stopTimer();

    if (auto* window = mainWindow.get())
        delete window;

    fileQueue.reset();

    if (auto* about = aboutWindow.get())
        delete about;

    menuModel.reset();
    commandManager.reset();
    settings.reset();
    instanceLock.reset();

    auto& modalManager = *juce::ModalComponentManager::getInstance();

    for (int i = modalManager.getNumModalComponents(); --i >= 0;)
        if (auto* modal = modalManager.getModalComponent (i))
            modal->exitModalState (0);
}

void OrvoFileConversionUtilityApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ addFilesCommand, convertCommand, optionsCommand, aboutCommand, minimizeCommand,
                         bringToFrontCommand, openUserGuideCommand, quitCommand });
}

void OrvoFileConversionUtilityApplication::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String category ("General");
    const bool hasMainWindow = mainWindow.get() != nullptr;

    switch (commandID)
    {
        case addFilesCommand:
            result.setInfo (juce::CharPointer_UTF8 ("Add Files\xe2\x80\xa6"), {}, category, 0);
            result.addDefaultKeypress ('o', juce::ModifierKeys::commandModifier);
            // Refused during a batch, as a drop is.
            result.setActive (hasMainWindow && ! mainWindow->getController()->isConverting);
            break;

        case convertCommand:
            result.setInfo ("Convert", {}, category, 0);
            result.setActive (hasMainWindow);
            break;

        case optionsCommand:
            result.setInfo (juce::CharPointer_UTF8 ("Options\xe2\x80\xa6"), {}, category, 0);
            // The options apply to the next batch: not changed during one.
            result.setActive (hasMainWindow && ! mainWindow->getController()->isConverting);
            break;

        case quitCommand:
            result.setInfo ("Quit", {}, category, 0);
            result.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
            break;

        case aboutCommand:
            result.setInfo ("About", {}, category, 0);
            break;

        case minimizeCommand:
            result.setInfo ("Minimize", {}, category, 0);
            result.addDefaultKeypress ('m', juce::ModifierKeys::commandModifier);
            result.setActive (hasMainWindow);
            break;

        case bringToFrontCommand:
            result.setInfo ("Bring to Front", {}, category, 0);
            break;

        case openUserGuideCommand:
            result.setInfo ("Open User Guide", {}, category, 0);
            break;

        default:
            break;
    }
}

bool OrvoFileConversionUtilityApplication::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case addFilesCommand:
            addFiles();
            break;

        case convertCommand:
            actionBroadcaster.sendActionMessage (getMessageString (MessageType::convert));
            break;

        case optionsCommand:
            showOptions();
            break;

        case quitCommand:
            systemRequestedQuit();
            break;

        case aboutCommand:
            showAboutWindow();
            break;

        case minimizeCommand:
            if (auto* window = mainWindow.get())
                window->setMinimised (true);
            break;

        case bringToFrontCommand:
            bringMainWindowToFront();
            break;

        case openUserGuideCommand:
            openUserGuide();
            break;

        default:
            break;
    }

    return true;
}

void OrvoFileConversionUtilityApplication::showOptions()
{
    auto* window = mainWindow.get();

    if (window == nullptr || window->getController()->isConverting)
        return;

    auto options = settings->getOptions();

    if (! OptionsDialog::show (options, window))
        return;

    settings->setOptions (options);
    applyOptions (options);
}

void OrvoFileConversionUtilityApplication::applyOptions (const BatchOptions& options)
{
    // The table shows the names (and folders) that the batch will write.
    if (fileQueue != nullptr)
    {
        fileQueue->setAsciiNames (options.asciiNames);
        fileQueue->setKeepFolders (options.keepFolders);
    }

    if (auto* window = mainWindow.get())
        window->getController()->setBatchOptions (options);
}

void OrvoFileConversionUtilityApplication::showAboutWindow()
{
    if (aboutWindow.get() != nullptr)
        return;

    // Chosen from the keyboard, the menu may still be up: it goes first, and
    // what it covered is drawn again once its window has gone.
    juce::PopupMenu::dismissAllActiveMenus();

    auto* about = new AboutWindow();   // a desktop window that deletes itself when clicked
    aboutWindow = about;
    about->toFront (true);
    about->getAboutComponent()->grabKeyboardFocus();   // for Escape and Return

    juce::MessageManager::callAsync ([about = juce::WeakReference<AboutWindow> (about)]
    {
        if (auto* window = about.get())
        {
            KeyboardClaim::repaintWindowsUnder (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
            window->repaint();
        }
    });
}

void OrvoFileConversionUtilityApplication::addFiles()
{
    if (mainWindow == nullptr || mainWindow->getController()->isConverting)
        return;

    if (! addFilesFolder.isDirectory())
        addFilesFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto chosen = DesktopFileChooser::chooseFilesAndFolders ("Add Files", addFilesFolder);

    // The window may have gone meanwhile; a batch that started is refused by
    // the table, as a drop would be.
    if (mainWindow == nullptr || chosen.isEmpty())
        return;

    juce::StringArray paths;

    // A name that is not UTF-8 may come back from the chooser as text: the
    // file it stands for is queued, as a drop of it would be.
    for (auto& file : chosen)
        paths.add (FileNameText::findOnDisk (file.getFullPathName()));

    addFilesFolder = chosen.getFirst().getParentDirectory();
    mainWindow->getContent()->getDropArea().getTable().filesDropped (paths, 0, 0);
}

void OrvoFileConversionUtilityApplication::bringMainWindowToFront()
{
    while (mainWindow.get() == nullptr)
        createMainWindow();

    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void OrvoFileConversionUtilityApplication::openLaunchFiles (const juce::StringArray& paths)
{
    waitingLaunchFiles.addArray (paths);

    if (! queueWaitingLaunchFiles())
        startTimer (launchRetryMs);

    bringMainWindowToFront();

    // A dialog of the batch stays above the window it belongs to.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isOnDesktop())
        modal->toFront (true);
}

bool OrvoFileConversionUtilityApplication::queueWaitingLaunchFiles()
{
    if (waitingLaunchFiles.isEmpty())
        return true;

    auto* window = mainWindow.get();

    if (window == nullptr || window->getController()->isConverting
        || window->getContent()->getDropArea().getTable().getTableModel()->isConverting)
        return false;

    // Queued exactly as a drop of the same paths: folders searched, other
    // files left out, already queued ones not again.
    window->getContent()->getDropArea().getTable().filesDropped (waitingLaunchFiles, 0, 0);
    waitingLaunchFiles.clear();
    return true;
}

void OrvoFileConversionUtilityApplication::timerCallback()
{
    if (queueWaitingLaunchFiles())
        stopTimer();
}

juce::File OrvoFileConversionUtilityApplication::getUserGuideFile()
{
    return UserGuideLocator::getDocumentsGuide();
}

void OrvoFileConversionUtilityApplication::openUserGuide()
{
    const auto guide = UserGuideLocator::find (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    if (guide != juce::File())
    {
        // Found, but nothing opened it (no PDF viewer, no launcher): the
        // message names it, so that the user can open it another way.
        DocumentLauncher::openDocument (guide, [guide]
        {
            if (juce::JUCEApplicationBase::getInstance() != nullptr)   // not for a program that has ended
                showGuideMessage (guideNotOpenedMessage + guide.getFullPathName());
        });
        return;
    }

    // The message names the Documents place, where a user can put a copy.
    showGuideMessage ("Unable to find User Guide." + getUserGuideFile().getFullPathName());
}

const juce::String OrvoFileConversionUtilityApplication::guideNotOpenedMessage ("No program could open the User Guide. It is at:\n");

void OrvoFileConversionUtilityApplication::showGuideMessage (const juce::String& message)
{
    // A home folder of thousands of characters gives way in its middle, so
    // that the box and its button stay on the screen.
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    constexpr float narrowestBox = 350.0f;
    constexpr int mostLines = 12;
    juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::NoIcon, applicationName,
                                            PathLabel::elideMiddle (message, font, narrowestBox, mostLines));
}

void OrvoFileConversionUtilityApplication::createMainWindow()
{
    actionBroadcaster.removeAllActionListeners();

    // A rebuild keeps the queue and its entries; only the old drop area goes.
    if (fileQueue != nullptr)
        fileQueue->removeAllListeners();
    else
        fileQueue = std::make_unique<FileQueue>();

    if (settings == nullptr)
        settings = std::make_unique<UserSettings>();

    auto model = std::make_unique<DragDropTableModel> (fileQueue.get());
    auto* tableModel = model.get();
    auto dropArea = std::make_unique<DragDropArea> (model.release());   // the table owns its model
    auto convertedFilesList = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    auto controller = std::make_unique<ConverterController> (*fileQueue, *convertedFilesList, progress, actionBroadcaster);

    // The folder chooser opens where the last batch went, and remembers this
    // one's, in the one settings object (a second one on the same file would
    // write its own stale values back over it). The settings outlive every
    // main window.
    controller->setFolderChoice ([remembered = settings.get()]
    {
        auto start = remembered->getLastOutputFolder();

        if (start == juce::File())
            start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        const auto folder = DesktopFileChooser::chooseFolder ("Choose Output Folder ", start);

        if (folder != juce::File())
            remembered->setLastOutputFolder (folder);

        return folder;
    });
    fileQueue->addListener (dropArea.get());

    auto progressBar = std::make_unique<juce::ProgressBar> (progress);
    auto content = std::make_unique<MainWindowComponent> (std::move (dropArea), std::move (progressBar),
                                                          std::move (convertedFilesList), actionBroadcaster, *controller);
    auto* mainComponent = content.get();

    // A desktop window, deleted by shutdown or by its own close handling.
    auto* window = new MainWindow (std::move (content), std::move (controller), commandManager.get());
    mainWindow = window;
    applyOptions (settings->getOptions());

    actionBroadcaster.addActionListener (tableModel);
    actionBroadcaster.addActionListener (mainComponent);
    window->setMenuBar (menuModel.get());
}
