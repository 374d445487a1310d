#pragma once

#include <juce_core/juce_core.h>

/** Finds the user guide for "Open User Guide".

    A copy that the user keeps below the Documents folder comes first, as it
    always has. Then the documentation folder of the installation that the
    program runs from, then the system's documentation folder, and last, for
    a program started from its build folder, the guide that the build made.
*/
class UserGuideLocator
{
public:
    /** The user's own copy, below the Documents folder; it need not exist. */
    static juce::File getDocumentsGuide();

    /** Every place searched, in order, for a program at the given path. */
    static juce::Array<juce::File> getSearchPath (const juce::File& executable);

    /** The first place of the search path where the guide exists, or
        juce::File() when there is none. */
    static juce::File find (const juce::File& executable);

private:
    UserGuideLocator() = delete;
};
