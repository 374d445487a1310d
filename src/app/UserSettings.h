#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "conversion/batch/BatchOptions.h"

/** What the window remembers from one start to the next: the options of the
    next batch and the last output folder, in the user's configuration folder
    through the framework's properties file.

    A settings file that cannot be read, is not ours, or holds values out of
    range gives the defaults for what it spoils; it never stops a start.
*/
class UserSettings
{
public:
    explicit UserSettings (const juce::File& file = getDefaultFile());
    ~UserSettings();

    /** $XDG_CONFIG_HOME (else ~/.config)/orvo-file-conversion-utility/settings.xml */
    static juce::File getDefaultFile();

    BatchOptions getOptions() const;
    void setOptions (const BatchOptions& options);

    /** The folder that the last batch wrote into; File() when none or gone. */
    juce::File getLastOutputFolder() const;
    void setLastOutputFolder (const juce::File& folder);

    juce::File getFile() const   { return properties->getFile(); }

private:
    void save();

    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserSettings)
};
