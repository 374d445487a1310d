#include <gtest/gtest.h>

#include "app/CommandIDs.h"
#include "app/OrvoFileConversionUtilityApplication.h"
#include "app/UserGuideLocator.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"
#include "support/TemporaryFolder.h"

#include <cstdlib>

// "Open User Guide" run from a program laid out as it is installed or built.
// The test's own executable stands in for the program: CTest runs it from the
// build's bin folder and, copied, from the bin folder of a scratch
// installation (user_guide_installed_test.sh), and ORVO_EXPECTED_GUIDE names
// the guide that layout holds.

namespace
{
    const juce::File systemGuide ("/usr/share/doc/orvo-file-conversion-utility/user-guide.pdf");

    // An empty home folder of its own, and an opener on PATH that records the
    // arguments it was given.
    struct UserGuideFixture : public ::testing::Test
    {
        UserGuideFixture()
        {
            oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

            auto bin = home.getFile().getChildFile ("bin");
            bin.createDirectory();
            record = home.getFile().getChildFile ("opened.txt");
            auto opener = bin.getChildFile ("xdg-open");
            opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + ".part'\n"
                                    "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                    false, false, "\n");
            opener.setExecutePermission (true);

            setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
            setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

            app = std::make_unique<OrvoFileConversionUtilityApplication>();
            app->initialise ({});
        }

        ~UserGuideFixture() override
        {
            app->shutdown();
            app.reset();
            setenv ("HOME", oldHome.toRawUTF8(), 1);
            setenv ("PATH", oldPath.toRawUTF8(), 1);
        }

        // The opener's argument count and arguments, a line each, for one
        // "Open User Guide", once written whole; a message box instead (no
        // guide found) is answered and fails the test.
        juce::String openUserGuide()
        {
            record.deleteFile();
            ModalDriver driver ([] (juce::Component& modal, const ModalDriver::Seen&) { ModalDriver::clickButton (modal, "OK"); });
            EXPECT_TRUE (app->getCommandManager()->invokeDirectly (openUserGuideCommand, false));

            for (auto& box : driver.getSeen())
                ADD_FAILURE() << "message box: " << box.description;

            if (driver.getSeen().isEmpty() && MessageLoop::runUntil ([this] { return record.loadFileAsString().endsWithChar ('\n'); }))
                return record.loadFileAsString();

            return {};
        }

        static juce::File expectedGuide()
        {
            return juce::File (juce::SystemStats::getEnvironmentVariable ("ORVO_EXPECTED_GUIDE", "/nonexistent"));
        }

        TemporaryFolder home { "orvo-home" };
        juce::File record;
        juce::String oldHome, oldPath;
        std::unique_ptr<OrvoFileConversionUtilityApplication> app;
    };
}

TEST_F (UserGuideFixture, OpensTheGuideOfTheLayoutItRunsFrom)
{
    const auto guide = expectedGuide();

    if (systemGuide.exists() && guide != systemGuide)
        GTEST_SKIP() << "the installed package's guide at " << systemGuide.getFullPathName() << " comes first";

    ASSERT_TRUE (guide.existsAsFile()) << guide.getFullPathName();
    juce::MemoryBlock start;
    guide.createInputStream()->readIntoMemoryBlock (start, 5);
    EXPECT_EQ (start.toString(), "%PDF-");

    EXPECT_EQ (openUserGuide(), "1\n" + guide.getFullPathName() + "\n");
}

TEST_F (UserGuideFixture, ACopyInTheDocumentsFolderComesFirst)
{
    const auto copy = OrvoFileConversionUtilityApplication::getUserGuideFile();
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (copy.replaceWithText ("%PDF-1.4\n"));

    EXPECT_EQ (openUserGuide(), "1\n" + copy.getFullPathName() + "\n");
}

TEST (UserGuideLocator, SearchesTheUsersCopyThenTheInstallationsThenTheBuild)
{
    TemporaryFolder home { "orvo-home" };
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    // A prefix with a space, as a user may choose.
    const juce::File program ("/opt/Orvo Tools/bin/orvo-file-conversion-utility");
    const juce::StringArray expected {
        home.getFile().getFullPathName() + "/Documents/Quillon/Orvo File Conversion Utility/Orvo File Conversion Utility - User Guide.pdf",
        "/opt/Orvo Tools/share/doc/orvo-file-conversion-utility/user-guide.pdf",
        systemGuide.getFullPathName(),
        "/opt/Orvo Tools/docs/user-guide/user-guide.pdf" };

    juce::StringArray searched;
    for (auto& place : UserGuideLocator::getSearchPath (program))
        searched.add (place.getFullPathName());

    EXPECT_EQ (searched.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (UserGuideLocator::find (juce::File ("/nonexistent/bin/program")).getFullPathName(),
               systemGuide.exists() ? systemGuide.getFullPathName() : juce::String());

    setenv ("HOME", oldHome.toRawUTF8(), 1);
}
