#include "OrvoFileConversionUtilityApplication.h"

static juce::JUCEApplicationBase* createApplication()
{
    return new OrvoFileConversionUtilityApplication();
}

// The command line names files to open (the desktop's "Open With"); the
// framework's start-up does the rest.
int main (int argc, char* argv[])
{
    OrvoFileConversionUtilityApplication::setLaunchArguments (argc, argv);
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
