/*
 * Checks that UserSettings keeps batch options and the last output folder in an XML file across
 * instances, falls back to defaults for whatever a damaged or out-of-range file holds, and finds
 * its file under XDG_CONFIG_HOME or ~/.config. Each test works in a TemporaryFolder, and a later
 * UserSettings reading the same file is what proves that an earlier one wrote it.
 */
#include <gtest/gtest.h>

#include "app/UserSettings.h"
#include "support/TemporaryFolder.h"

namespace
{
    // Options with each field shown here set, so the equality after reloading checks that every
    // one of them was stored and read back.
    BatchOptions everythingChanged()
    {
        BatchOptions o;
        o.quality = FileConverter::Quality::high;
        o.keepFolders = true;
        o.mono = BatchOptions::Mono::right;
        o.normalize = true;
        o.normalizePeakDb = -1.5;
        o.trim = true;
        o.trimThresholdDb = -72.0;
        o.asciiNames = true;
        o.namesMapInOutputFolder = true;
        return o;
    }
}

TEST (UserSettingsTest, OptionsAndTheLastFolderLastFromOneStartToTheNext)
{
    TemporaryFolder folder;
    // The folders on this path do not exist yet, so the assertion below also requires that saving
    // creates them.
    const auto file = folder.getFile().getChildFile ("config/orvo-file-conversion-utility/settings.xml");

    {
        // Scoped so that this instance is gone before the file is checked and read again by a
        // second instance.
        UserSettings first (file);
        EXPECT_TRUE (first.getOptions().isDefault());   // nothing stored yet: the window's own conversion
        EXPECT_EQ (first.getLastOutputFolder(), juce::File());

        first.setOptions (everythingChanged());
        first.setLastOutputFolder (folder.getFile());
    }

    ASSERT_TRUE (file.existsAsFile());
    UserSettings second (file);
    EXPECT_TRUE (second.getOptions() == everythingChanged());
    EXPECT_EQ (second.getLastOutputFolder(), folder.getFile());

    // A folder that has gone since is not offered again.
    const auto gone = folder.getFile().getChildFile ("card");
    // The folder exists when it is stored and is removed before it is read back, so the empty File
    // below comes from the check made on reading.
    ASSERT_TRUE (gone.createDirectory());
    second.setLastOutputFolder (gone);
    ASSERT_TRUE (gone.deleteRecursively());
    EXPECT_EQ (UserSettings (file).getLastOutputFolder(), juce::File());
}

TEST (UserSettingsTest, ASpoiledFileGivesTheDefaultsForWhatItSpoils)
{
    TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("settings.xml");

    // Each case spoils the file in a different way; the last one holds values the reader must
    // reject: an unknown quality name, mono 7, a positive peak, nan, "yes" for a boolean and a
    // relative folder.
    struct Case { const char* what; juce::String contents; };
    const Case cases[] = {
        { "binary garbage", juce::String::repeatedString ("\x01\xff<", 200) },
        { "not ours", "<?xml version=\"1.0\"?><html><body>hello</body></html>" },
        { "cut short", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"quality\" val=\"high\"/><VAL" },
        { "values out of range",
          "<?xml version=\"1.0\"?><PROPERTIES>"
          "<VALUE name=\"quality\" val=\"best\"/><VALUE name=\"mono\" val=\"7\"/>"
          "<VALUE name=\"normalizePeakDb\" val=\"12\"/><VALUE name=\"trimThresholdDb\" val=\"nan\"/>"
          "<VALUE name=\"keepFolders\" val=\"yes\"/><VALUE name=\"lastOutputFolder\" val=\"relative/path\"/>"
          "</PROPERTIES>" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Overwritten on each pass so that nothing written by the previous case is left over.
        ASSERT_TRUE (file.replaceWithText (c.contents));
        UserSettings settings (file);
        EXPECT_TRUE (settings.getOptions().isDefault());
        EXPECT_EQ (settings.getLastOutputFolder(), juce::File());

        // And it can be written again.
        settings.setOptions (everythingChanged());
        // Saving over a spoiled file must give one that reads back in full.
        EXPECT_TRUE (UserSettings (file).getOptions() == everythingChanged());
    }

    // One good value among spoiled ones is kept.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"mono\" val=\"auto\"/>"
                                       "<VALUE name=\"normalizePeakDb\" val=\"-900\"/></PROPERTIES>"));
    // Values are judged one by one: "auto" is taken as automatic, while -900 dB is refused and
    // only that field falls back to its default.
    const auto options = UserSettings (file).getOptions();
    EXPECT_EQ (options.mono, BatchOptions::Mono::automatic);
    EXPECT_EQ (options.normalizePeakDb, BatchOptions().normalizePeakDb);
}

TEST (UserSettingsTest, TheFileIsInTheUsersConfigurationFolder)
{
    TemporaryFolder folder;
    // Kept so that the variable is set back at the end and later tests see the environment as it
    // was.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    EXPECT_TRUE (UserSettings::getDefaultFile().isAChildOf (folder.getFile()));

    // A relative value is not a configuration folder: ~/.config then.
    setenv ("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME is ignored, so the file falls under the home folder's .config
    // instead.
    EXPECT_TRUE (UserSettings::getDefaultFile().isAChildOf (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config")));
    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}
