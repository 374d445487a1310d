#include <gtest/gtest.h>

#include "app/DocumentLauncher.h"

#include "app/CommandIDs.h"
#include "app/OrvoFileConversionUtilityApplication.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"
#include "support/TemporaryFolder.h"

#include <cstdlib>

// "Open User Guide" where the guide is found but nothing opens it: a desktop
// without a PDF viewer (the launcher fails) or without the launcher at all.
// The message says so and names the guide, so that it can be opened another
// way; a launcher that succeeds shows nothing.
TEST (UserGuideMessage, SaysWhenNoProgramOpenedTheGuide)
{
    struct Case { const char* name; const char* launcher; bool message; };
    const Case cases[] = {
        { "no viewer for the type", "#!/bin/sh\nexit 3\n", true },
        { "no launcher", nullptr, true },
        { "a viewer opened it", "#!/bin/sh\nexit 0\n", false },
    };

    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder home { "orvo-home" };
        const auto bin = home.getFile().getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        const auto ran = home.getFile().getChildFile ("ran");

        if (c.launcher != nullptr)
        {
            const auto launcher = bin.getChildFile ("xdg-open");
            launcher.replaceWithText (juce::String ("#!/bin/sh\n: > '") + ran.getFullPathName() + "'\n"
                                      + juce::String (c.launcher).fromFirstOccurrenceOf ("\n", false, false),
                                      false, false, "\n");
            launcher.setExecutePermission (true);
        }

        // Only the test's own folder on PATH: the system's launcher is not found.
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

        {
            OrvoFileConversionUtilityApplication app;
            app.initialise ({});
            const auto guide = OrvoFileConversionUtilityApplication::getUserGuideFile();
            ASSERT_TRUE (guide.getParentDirectory().createDirectory());
            ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4\n"));

            ModalDriver driver ([] (juce::Component& modal, const ModalDriver::Seen&) { ModalDriver::clickButton (modal, "OK"); });
            EXPECT_TRUE (app.getCommandManager()->invokeDirectly (openUserGuideCommand, false));

            if (c.message)
            {
                ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! driver.getSeen().isEmpty(); }));
                EXPECT_EQ (driver.getSeen()[0].title, "Orvo File Conversion Utility");
                EXPECT_EQ (driver.getSeen()[0].description, "Orvo File Conversion Utility. "
                                                             + OrvoFileConversionUtilityApplication::guideNotOpenedMessage
                                                             + guide.getFullPathName());
                EXPECT_EQ (driver.getSeen()[0].buttons, juce::StringArray ("OK"));
            }
            else
            {
                // The launcher's end is handled on the message thread after it ran.
                ASSERT_TRUE (MessageLoop::runUntil ([&] { return ran.existsAsFile() && DocumentLauncher::getNumUnsettled() == 0; }));
                ASSERT_TRUE (MessageLoop::runPostedMessages());
                EXPECT_TRUE (driver.getSeen().isEmpty());
            }

            app.shutdown();
        }

        setenv ("HOME", oldHome.toRawUTF8(), 1);
        setenv ("PATH", oldPath.toRawUTF8(), 1);
    }
}
