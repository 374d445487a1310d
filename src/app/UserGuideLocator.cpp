#include "UserGuideLocator.h"

#include "ApplicationConstants.h"

// ORVO_INSTALLED_USER_GUIDE is the guide's path below an installation prefix
// and ORVO_BUILT_USER_GUIDE its path in the build relative to the program's
// folder; both come from the build (src/app/CMakeLists.txt).

juce::File UserGuideLocator::getDocumentsGuide()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
               .getChildFile (userGuideFolder + userGuideFileName);
}

juce::Array<juce::File> UserGuideLocator::getSearchPath (const juce::File& executable)
{
    const auto programFolder = executable.getParentDirectory();
    const juce::String installed (ORVO_INSTALLED_USER_GUIDE);

    return { getDocumentsGuide(),
             programFolder.getParentDirectory().getChildFile (installed),   // <prefix>/bin/program
             juce::File ("/usr").getChildFile (installed),
             programFolder.getChildFile (ORVO_BUILT_USER_GUIDE) };
}

juce::File UserGuideLocator::find (const juce::File& executable)
{
    // exists(), not existsAsFile(): the Documents copy has always counted as
    // found even as a folder, and every place follows the one rule.
    for (auto& place : getSearchPath (executable))
        if (place.exists())
            return place;

    return {};
}
