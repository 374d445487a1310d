/*
 * Tests the application object within one process: its command table, the Convert message,
 * rebuilding the main window, a single about window, finding and opening the user guide, the
 * instance lock, and where settings are stored. The fixture points HOME at a temporary folder
 * whose XDG user-dirs file names a Documents folder with shell metacharacters. It also puts a bin
 * folder first on PATH, holding an xdg-open script that writes its argument count and first
 * argument to a record file. The application is created and initialised only after those changes,
 * and the old HOME and PATH are restored after it is shut down and destroyed.
 */
#include <gtest/gtest.h>

#include "app/InstanceLock.h"
#include "app/ApplicationConstants.h"
#include "app/CommandIDs.h"
#include "app/MessageType.h"
#include "app/OrvoFileConversionUtilityApplication.h"
#include "app/UserSettings.h"
#include "conversion/batch/ConverterController.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
    struct MessageRecorder : public juce::ActionListener
    {
        // Keeps every broadcast message in the order it arrived.
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    // A home folder of its own whose Documents folder (by the XDG settings)
    // has shell metacharacters in its name, and a launcher double on PATH that
    // records the arguments it was given.
    struct ApplicationFixture : public ::testing::Test
    {
        ApplicationFixture()
        {
            // Saved before setenv changes them, so that the destructor can put them back.
            oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

            documents = home.getFile().getChildFile ("Docs $(touch pwned) `touch pwned2`");
            documents.createDirectory();
            // One line in the user-dirs.dirs format, naming the Documents folder relative to
            // $HOME.
            home.createFile (".config/user-dirs.dirs",
                             juce::MemoryBlock (juce::String ("XDG_DOCUMENTS_DIR=\"$HOME/" + documents.getFileName() + "\"\n").toRawUTF8(),
                                                (size_t) juce::String ("XDG_DOCUMENTS_DIR=\"$HOME/" + documents.getFileName() + "\"\n").getNumBytesAsUTF8()));

            auto bin = home.getFile().getChildFile ("bin");
            bin.createDirectory();
            record = home.getFile().getChildFile ("launched.txt");
            auto launcher = bin.getChildFile ("xdg-open");
            // The script writes $# and then $1, one per line; the guide tests expect "1" and the
            // full path, so a path split into several arguments would show.
            launcher.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n", false, false, "\n");
            // Without the execute bit the script could not be run from PATH.
            launcher.setExecutePermission (true);

            setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
            // Put first on PATH so that this xdg-open is found before any installed one.
            setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
            juce::File::getCurrentWorkingDirectory();

            // Created after the environment changes, so the application reads the temporary HOME
            // and PATH.
            app = std::make_unique<OrvoFileConversionUtilityApplication>();
            app->initialise ({});
        }

        ~ApplicationFixture() override
        {
            // The application is shut down and destroyed before HOME and PATH are restored, so it
            // never sees the old values while it still runs.
            app->shutdown();
            app.reset();
            setenv ("HOME", oldHome.toRawUTF8(), 1);
            setenv ("PATH", oldPath.toRawUTF8(), 1);
        }

        juce::ApplicationCommandInfo info (juce::CommandID id)
        {
            // Starts from the bare id, so a command the application does not describe keeps empty
            // fields.
            juce::ApplicationCommandInfo result (id);
            app->getCommandInfo (id, result);
            return result;
        }

        void invoke (juce::CommandID id)
        {
            // The second argument false asks for the command to run synchronously, before invoke
            // returns.
            ASSERT_TRUE (app->getCommandManager()->invokeDirectly (id, false));
        }

        TemporaryFolder home { "orvo-home" };
        juce::File documents, record;
        juce::String oldHome, oldPath;
        std::unique_ptr<OrvoFileConversionUtilityApplication> app;
    };
}

// The parts of the program tell the messages apart by their texts alone.
TEST (MessageStrings, EachKindHasATextOfItsOwnAndNoOtherValueHasOne)
{
    juce::StringArray texts;

    // Each of the four kinds must have a non-empty text that no earlier kind already used.
    for (auto kind : { MessageType::convert, MessageType::conversionComplete, MessageType::clearAll, MessageType::abort })
    {
        const auto text = getMessageString (kind);
        EXPECT_TRUE (text.isNotEmpty());
        EXPECT_FALSE (texts.contains (text)) << text;
        texts.add (text);
    }

    // Values outside the four kinds must give the empty text.
    for (int other : { -1, 4 })
        EXPECT_EQ (getMessageString (static_cast<MessageType> (other)), "") << other;
}

// (The menus' texts and keys, as the user sees them, are the end-to-end test's.)
TEST_F (ApplicationFixture, EveryCommandIsNamedEnabledWithTheWindowAndItsKeyWorks)
{
    // Not the framework's machine-wide lock: the instance lock is per user and display.
    EXPECT_TRUE (app->moreThanOneInstanceAllowed());

    juce::Array<juce::CommandID> ids;
    app->getAllCommands (ids);
    ASSERT_FALSE (ids.isEmpty());
    auto* keys = app->getCommandManager()->getKeyMappings();

    for (auto id : ids)
    {
        const auto i = info (id);
        EXPECT_TRUE (i.shortName.isNotEmpty()) << id;
        // Counting the id in the list catches a command listed twice.
        EXPECT_EQ (std::count (ids.begin(), ids.end(), id), 1) << i.shortName;
        // With the main window open, no command may report itself disabled.
        EXPECT_EQ (i.flags & juce::ApplicationCommandInfo::isDisabled, 0) << i.shortName;

        // Each default key of a command must also be registered in the key mappings.
        for (auto& key : i.defaultKeypresses)
            EXPECT_TRUE (keys->containsMapping (id, key)) << i.shortName << " " << key.getTextDescription();
    }
}

TEST_F (ApplicationFixture, ConvertSendsTheButtonsMessageAndWindowCommandsFollowTheWindow)
{
    MessageRecorder recorder;
    app->getActionBroadcaster().addActionListener (&recorder);
    EXPECT_EQ (app->getProgress(), 0.0);

    invoke (convertCommand);
    EXPECT_TRUE (recorder.messages.isEmpty());   // delivered asynchronously
    // The controller answers an empty queue with "Conversion Complete" at once.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return recorder.messages.contains ("Conversion Complete"); }));
    // The first message recorded is Convert's own text; the controller's completion follows it.
    EXPECT_EQ (recorder.messages[0], getMessageString (MessageType::convert));

    ASSERT_NE (app->getMainWindow(), nullptr);
    EXPECT_EQ (app->getMainWindow()->getName(), applicationName);
    invoke (minimizeCommand);   // minimised by a window manager, where one runs
    // Runs the messages posted so far, so that the minimise request is handled before the window
    // is deleted.
    ASSERT_TRUE (MessageLoop::runPostedMessages());

    // Without a main window, Convert and Minimize are inactive; Bring to Front builds a new one.
    auto* queue = app->getFileQueue();
    // Deleting the window directly must leave the application's pointer null, not dangling.
    delete app->getMainWindow();
    EXPECT_EQ (app->getMainWindow(), nullptr);
    EXPECT_NE (info (convertCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_NE (info (addFilesCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_NE (info (minimizeCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    // About is the one command among these that needs no main window.
    EXPECT_EQ (info (aboutCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // Removed before the rebuild, so that the new window's messages do not reach a listener this
    // test no longer reads.
    app->getActionBroadcaster().removeActionListener (&recorder);
    invoke (bringToFrontCommand);
    ASSERT_NE (app->getMainWindow(), nullptr);
    EXPECT_FALSE (app->getMainWindow()->isMinimised());
    EXPECT_EQ (app->getFileQueue(), queue);   // the queue survives the rebuild
}

TEST_F (ApplicationFixture, AboutOpensOneWindow)
{
    invoke (aboutCommand);
    auto* about = app->getAboutWindow();
    ASSERT_NE (about, nullptr);

    // A second About returns the same window rather than opening another.
    invoke (aboutCommand);
    EXPECT_EQ (app->getAboutWindow(), about);

    // Counts AboutWindow instances among all top-level windows, so a second one that the
    // application does not point to is also caught.
    int aboutWindows = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<AboutWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++aboutWindows;
    EXPECT_EQ (aboutWindows, 1);
}

TEST_F (ApplicationFixture, MissingGuideShowsTheMessageBoxWithTheFullPath)
{
    // An installed guide would be found first, and then no message box would appear.
    if (juce::File ("/usr/share/doc/orvo-file-conversion-utility/user-guide.pdf").exists())
        GTEST_SKIP() << "the installed package's guide is found";

    // The guide is looked for under the XDG Documents folder the fixture set up.
    const auto expectedPath = documents.getChildFile ("Quillon/Orvo File Conversion Utility/Orvo File Conversion Utility - User Guide.pdf");
    ASSERT_EQ (OrvoFileConversionUtilityApplication::getUserGuideFile(), expectedPath);

    // Answers every modal component by clicking OK and keeps what it saw.
    ModalDriver driver ([] (juce::Component& modal, const ModalDriver::Seen&) { ModalDriver::clickButton (modal, "OK"); });
    invoke (openUserGuideCommand);   // returns once the box is closed

    ASSERT_EQ (driver.getSeen().size(), 1);
    EXPECT_EQ (driver.getSeen()[0].title, "Orvo File Conversion Utility");
    EXPECT_EQ (driver.getSeen()[0].description,
               "Orvo File Conversion Utility. Unable to find User Guide." + expectedPath.getFullPathName());
    EXPECT_EQ (driver.getSeen()[0].buttons, juce::StringArray ("OK"));
    // No record file means the launcher never ran.
    EXPECT_FALSE (record.exists());
}

TEST_F (ApplicationFixture, AMissingGuideUnderADocumentsFolderThousandsOfCharactersDeepKeepsItsButtonOnTheScreen)
{
    if (juce::File ("/usr/share/doc/orvo-file-conversion-utility/user-guide.pdf").exists())
        GTEST_SKIP() << "the installed package's guide is found";

    // Each level is "level N " plus 22 words of "documents" (219 characters once trimmed) and a
    // slash, about 228 characters, so 14 levels come to about 3,200.
    juce::String deep;
    for (int level = 0; level < 14; ++level)
        deep << "level " << level << " " << juce::String::repeatedString ("documents ", 22).trimEnd() << "/";

    // The trailing slash is dropped, and createDirectory makes every level.
    const auto longDocuments = home.getFile().getChildFile (deep.dropLastCharacters (1));
    ASSERT_TRUE (longDocuments.createDirectory());
    const auto dirs = "XDG_DOCUMENTS_DIR=\"$HOME/" + deep.dropLastCharacters (1) + "\"\n";
    // Repoints Documents at the deep folder, replacing the fixture's line.
    ASSERT_TRUE (home.getFile().getChildFile (".config/user-dirs.dirs").replaceWithText (dirs));
    const auto path = OrvoFileConversionUtilityApplication::getUserGuideFile().getFullPathName();
    ASSERT_GT (path.length(), 2500);

    bool onScreen = false;
    ModalDriver driver ([&] (juce::Component& modal, const ModalDriver::Seen&)
    {
        // The box and its OK button must both lie within the usable area of the display that holds
        // the box.
        auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (modal.getScreenBounds());
        auto* ok = ModalDriver::findChild<juce::TextButton> (modal);
        onScreen = display != nullptr && ok != nullptr && display->userArea.contains (modal.getScreenBounds())
                   && display->userArea.contains (ok->getScreenBounds());
        ModalDriver::clickButton (modal, "OK");
    });
    invoke (openUserGuideCommand);

    ASSERT_EQ (driver.getSeen().size(), 1);
    EXPECT_TRUE (onScreen);
    // The start of the message and of the path, the guide's name at the end, the middle elided.
    const auto& shown = driver.getSeen()[0].description;
    // The start of the message and the first 30 characters of the path must survive, the tail must
    // end with the guide's file name, and an ellipsis must stand for the middle.
    EXPECT_TRUE (shown.startsWith ("Orvo File Conversion Utility. Unable to find User Guide." + path.substring (0, 30))) << shown;
    EXPECT_TRUE (shown.endsWith ("/Orvo File Conversion Utility - User Guide.pdf")) << shown;
    EXPECT_TRUE (shown.containsChar (0x2026));
    EXPECT_LT (shown.length(), path.length());
}

TEST_F (ApplicationFixture, PresentGuideIsHandedToTheLauncherAsOneArgumentWithoutAShell)
{
    // The guide is tried both as a file and as a folder of the same name.
    for (bool asFolder : { false, true })
    {
        record.deleteFile();
        auto guide = OrvoFileConversionUtilityApplication::getUserGuideFile();
        guide.getParentDirectory().createDirectory();
        // Removes whatever the previous pass left at the guide's path, file or folder.
        guide.deleteRecursively();

        if (asFolder)
            guide.createDirectory();   // a folder of that name counts as found
        else
            guide.replaceWithText ("%PDF-1.4\n");

        invoke (openUserGuideCommand);
        // Waits until the record ends with a newline, that is, until the script has finished
        // writing.
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return record.existsAsFile() && record.loadFileAsString().endsWithChar ('\n'); }));

        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        ASSERT_EQ (lines.size(), 2);
        // "1" means the launcher received exactly one argument.
        EXPECT_EQ (lines[0], "1");
        EXPECT_EQ (lines[1], guide.getFullPathName());
    }

    // Nothing of the folder names was run by a shell.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (home.getFile().getChildFile ("pwned").exists());
}

TEST (InstanceLockTest, OneLockPerDisplayInAPrivateFolder)
{
    // Fixes the application name, so only the display string varies.
    const auto name = [] (const char* display) { return InstanceLock::getLockFileName ("Orvo File Conversion Utility", display); };

    // Screen numbers and the unix or localhost host forms all name the same display as ":0", and
    // so get the same lock.
    for (auto* same : { ":0.0", "unix:0", "localhost:0", ":0.1" })
        EXPECT_EQ (name (same), name (":0")) << same;

    // A different display number or host, or no display at all, gives a different lock.
    for (auto* other : { ":1", ":10", "remote:0", "" })
        EXPECT_NE (name (other), name (":0")) << other;

    // Slashes in the display string must not reach the file name, so the lock cannot be placed
    // outside its folder.
    EXPECT_FALSE (name ("../../etc:0").containsChar ('/'));

    const auto folder = InstanceLock::getRuntimeFolder();
    ASSERT_TRUE (folder.isDirectory());

    // Within one process the lock is held again without conflict; other
    // processes are what it keeps out (see the application process test).
    InstanceLock first ("orvo-lock-test", ":99"), second ("orvo-lock-test", ":99");
    // Both are held because they are in the same process.
    EXPECT_TRUE (first.isHeld());
    EXPECT_TRUE (second.isHeld());
    EXPECT_TRUE (first.getLockFile().isAChildOf (folder));
}


TEST (InstanceLockTest, WithoutARuntimeFolderTheLockStaysInTheUsersOwnCache)
{
    // What another local user can make first (a name in /tmp) must not decide
    // where the lock is: the folder is the user's own, private, in their home.
    struct Variable
    {
        // Saves the variable's current value, then sets it or, with nullptr, unsets it; the
        // destructor restores the saved state.
        Variable (const char* n, const char* value) : name (n)
        {
            if (auto* old = getenv (n)) { had = true; previous = old; }
            if (value != nullptr) setenv (n, value, 1); else unsetenv (n);
        }
        ~Variable()   { if (had) setenv (name, previous.c_str(), 1); else unsetenv (name); }
        const char* name;
        bool had = false;
        std::string previous;
    };

    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    // With no runtime or cache folder set, HOME decides where the lock folder is made.
    Variable runtime ("XDG_RUNTIME_DIR", nullptr), cache ("XDG_CACHE_HOME", nullptr),
             homeVariable ("HOME", home.getFile().getFullPathName().toRawUTF8());

    const auto folder = InstanceLock::getRuntimeFolder();
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.isAChildOf (home.getFile()));

    struct stat info {};
    // lstat does not follow a symbolic link, so the owner and mode are those of the folder entry
    // itself.
    ASSERT_EQ (lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, getuid());
    // None of the group or other permission bits may be set.
    EXPECT_EQ (info.st_mode & 0077, 0u);

    // A folder of that name that others may enter is refused, not used.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    // Once the folder is open to everyone, getRuntimeFolder returns an empty File instead of the
    // folder.
    EXPECT_EQ (InstanceLock::getRuntimeFolder(), juce::File());
    // Removes the whole tree made under the temporary name, the lock folder included.
    home.getFile().deleteRecursively();
}

// The chosen output folder and the options live in one settings file: the
// folder that a batch went to is still remembered after the options change,
// and the chooser opens there at the next batch.
TEST_F (ApplicationFixture, TheLastOutputFolderSurvivesAChangeOfOptions)
{
    TemporaryFolder card ("orvo-card");
    auto* controller = app->getMainWindow()->getController();
    juce::File openedAt;

    // Answers the folder chooser by recording the folder it opened at, moving it to the card
    // folder and clicking Open; getFolderChoice returns a callable, which is then invoked.
    const auto choose = [&]
    {
        ModalDriver driver ([&] (juce::Component& modal, const ModalDriver::Seen&)
        {
            if (auto* browser = ModalDriver::findChild<juce::FileBrowserComponent> (modal))
            {
                openedAt = browser->getRoot();
                browser->setRoot (card.getFile());
                ModalDriver::clickButton (modal, "Open");
            }
        });

        return controller->getFolderChoice()();
    };

    ASSERT_EQ (choose(), card.getFile());

    // Only mono differs from the defaults, which is enough to tell whether the stored options
    // changed.
    BatchOptions options;
    options.mono = BatchOptions::Mono::mix;
    app->getSettings()->setOptions (options);

    // A separate UserSettings reads the file afresh, so both values must have been written to
    // disk.
    const UserSettings stored (app->getSettings()->getFile());
    EXPECT_EQ (stored.getLastOutputFolder(), card.getFile());
    EXPECT_EQ (stored.getOptions().mono, BatchOptions::Mono::mix);

    ASSERT_EQ (choose(), card.getFile());
    // The second chooser must have opened at the folder chosen the first time.
    EXPECT_EQ (openedAt, card.getFile());
}
