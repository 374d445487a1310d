#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "filelist/FileQueue.h"
#include "AboutWindow.h"
#include "InstanceLock.h"
#include "LaunchChannel.h"
#include "MainMenuModel.h"
#include "MainWindow.h"
#include "UserSettings.h"

/** The application object: owns the long-lived pieces of the program, builds
    the main window and performs the seven application commands. */
class OrvoFileConversionUtilityApplication : public juce::JUCEApplication,
                                             private juce::Timer
{
public:
    OrvoFileConversionUtilityApplication() = default;
    ~OrvoFileConversionUtilityApplication() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void createMainWindow();
    void showAboutWindow();

    /** Asks for files and folders and queues them exactly as a drop on the
        table queues them; nothing while a batch runs. */
    void addFiles();
    void bringMainWindowToFront();

    /** File > "Options…": the choices for the next batch, remembered between starts. */
    void showOptions();
    void applyOptions (const BatchOptions& options);
    void openUserGuide();

    /** The files a launch was given (the desktop's "Open With"), as main
        received them: relative paths are taken from the working folder, and
        the bytes of every name are kept. */
    static void setLaunchArguments (int argc, const char* const* argv);
    static const juce::StringArray& getLaunchFiles();

    /** A launch's files, queued as a drop of them is queued, with the window
        brought to the front; during a batch they wait until it is over. No
        files: the window comes to the front. */
    void openLaunchFiles (const juce::StringArray& paths);

    /** Files of launches that wait for the batch to end. */
    int getNumWaitingLaunchFiles() const noexcept  { return waitingLaunchFiles.size(); }

    /** The start of the message shown when the guide was found but no
        program opened it; the guide's path follows. */
    static const juce::String guideNotOpenedMessage;

    /** The guide's location below the user's Documents folder. */
    static juce::File getUserGuideFile();

    // Read access for the window construction and the tests.
    juce::ActionBroadcaster& getActionBroadcaster() noexcept       { return actionBroadcaster; }
    juce::ApplicationCommandManager* getCommandManager() noexcept  { return commandManager.get(); }
    FileQueue* getFileQueue() noexcept                             { return fileQueue.get(); }
    MainWindow* getMainWindow() noexcept                           { return mainWindow.get(); }
    AboutWindow* getAboutWindow() noexcept                         { return aboutWindow.get(); }
    MainMenuModel* getMenuModel() noexcept                         { return menuModel.get(); }
    double& getProgress() noexcept                                 { return progress; }
    UserSettings* getSettings() noexcept                           { return settings.get(); }

private:
    void timerCallback() override;
    static void showGuideMessage (const juce::String& message);
    bool queueWaitingLaunchFiles();

    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<LaunchChannel> launchChannel;
    juce::StringArray waitingLaunchFiles;
    juce::ActionBroadcaster actionBroadcaster;
    std::unique_ptr<MainMenuModel> menuModel;
    juce::WeakReference<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<FileQueue> fileQueue;
    juce::WeakReference<AboutWindow> aboutWindow;
    juce::File addFilesFolder;   // where "Add Files…" opens: last time's folder
    double progress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoFileConversionUtilityApplication)
};
