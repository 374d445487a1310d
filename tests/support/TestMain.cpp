#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <cstdlib>

#include "support/FileDialogChoice.h"
#include "support/TemporaryFolder.h"

// One framework initialiser per test process; the tests run on the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Settings that a test's program remembers stay with this process (and the
    // programs it starts), never in the user's own configuration.
    TemporaryFolder configuration ("orvo-test-config");
    setenv ("XDG_CONFIG_HOME", configuration.getFile().getFullPathName().toRawUTF8(), 1);

    // The framework's file browser, which the tests drive, whatever the desktop
    // offers; a test of the desktop's own dialog chooses that while it runs.
    FileDialogChoice::choose (FileDialogChoice::Dialog::framework);

    // The process counts as a standalone application, as the real one does: the
    // X11 layer then initialises Xlib for threads and installs its error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
