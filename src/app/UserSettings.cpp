/*
 * Keeps the batch options and the last output folder in a framework properties file stored as XML,
 * and reads them back so that a bad stored value costs only that one setting. Each option is
 * stored as text: a name from a fixed list, "1"/"0" for a flag, or a number, and each read parses
 * it again and falls back to a default on anything unexpected. Every setter writes its values and
 * then calls save(), because the properties file never saves on a timer of its own.
 */
#include "UserSettings.h"

#include <cmath>

namespace
{
    juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "orvo-file-conversion-utility";
        options.filenameSuffix = ".xml";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;   // saved when changed, by save()
        return options;
    }

    // setOptions writes these names and getOptions looks them up again, so a name's place in its
    // list is its stored meaning; reordering a list changes how existing files are read.
    const juce::StringArray qualityNames { "device", "high" };
    const juce::StringArray monoNames { "off", "auto", "mix", "left", "right" };

    /** The index of a stored name in a list, or the default's when it is not one of them. */
    int indexOf (const juce::StringArray& names, const juce::String& stored, int fallback)
    {
        // A name outside the list, including an empty value from a missing key, gives the
        // fallback: an unknown mono name reads as index 0, "off".
        const auto index = names.indexOf (stored);
        return index >= 0 ? index : fallback;
    }

    /** A stored number within its range, else the default. */
    double numberIn (const juce::PropertiesFile& properties, const char* key, double fallback, double low, double high)
    {
        const auto text = properties.getValue (key).trim();

        // Letters other than e/E are refused before parsing, so text such as "inf", "nan" or "3dB"
        // gives the fallback.
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return fallback;

        const auto value = text.getDoubleValue();
        // A value that parses to something infinite, such as "1e999", or lies outside [low, high]
        // is replaced by the default, never clamped.
        return std::isfinite (value) && value >= low && value <= high ? value : fallback;
    }

    bool flag (const juce::PropertiesFile& properties, const char* key, bool fallback)
    {
        const auto text = properties.getValue (key);
        // Only the exact texts "1" and "0" count; "true", "yes" or a missing key give the
        // fallback.
        return text == "1" ? true : text == "0" ? false : fallback;
    }
}

UserSettings::UserSettings (const juce::File& file)
    : properties (std::make_unique<juce::PropertiesFile> (file, makeOptions()))
{
}

UserSettings::~UserSettings() = default;

juce::File UserSettings::getDefaultFile()
{
    // An empty or relative XDG_CONFIG_HOME is ignored, so with it unset the file is
    // ~/.config/orvo-file-conversion-utility/settings.xml.
    const auto variable = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (variable)
                          ? juce::File (variable)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return folder.getChildFile ("orvo-file-conversion-utility").getChildFile ("settings.xml");
}

BatchOptions UserSettings::getOptions() const
{
    const BatchOptions defaults;
    BatchOptions options;
    const auto& p = *properties;

    // Only a stored "high" selects the high-quality converter; anything else gives the device
    // quality.
    options.quality = indexOf (qualityNames, p.getValue ("quality"), 0) == 1 ? FileConverter::Quality::high
                                                                            : FileConverter::Quality::device;
    options.keepFolders = flag (p, "keepFolders", defaults.keepFolders);
    options.mono = (BatchOptions::Mono) indexOf (monoNames, p.getValue ("mono"), 0);
    options.normalize = flag (p, "normalize", defaults.normalize);
    options.normalizePeakDb = numberIn (p, "normalizePeakDb", defaults.normalizePeakDb,
                                        BatchOptions::minNormalizePeakDb, BatchOptions::maxNormalizePeakDb);
    options.trim = flag (p, "trim", defaults.trim);
    options.trimThresholdDb = numberIn (p, "trimThresholdDb", defaults.trimThresholdDb,
                                        BatchOptions::minTrimThresholdDb, BatchOptions::maxTrimThresholdDb);
    options.asciiNames = flag (p, "asciiNames", defaults.asciiNames);
    options.namesMapInOutputFolder = flag (p, "namesMapInOutputFolder", defaults.namesMapInOutputFolder);
    return options;
}

void UserSettings::setOptions (const BatchOptions& options)
{
    auto& p = *properties;
    // These expressions mirror the lookups in getOptions, so each value written reads back as the
    // same option.
    p.setValue ("quality", qualityNames[options.quality == FileConverter::Quality::high ? 1 : 0]);
    p.setValue ("keepFolders", options.keepFolders ? "1" : "0");
    p.setValue ("mono", monoNames[(int) options.mono]);
    p.setValue ("normalize", options.normalize ? "1" : "0");
    p.setValue ("normalizePeakDb", juce::String (options.normalizePeakDb));
    p.setValue ("trim", options.trim ? "1" : "0");
    p.setValue ("trimThresholdDb", juce::String (options.trimThresholdDb));
    p.setValue ("asciiNames", options.asciiNames ? "1" : "0");
    p.setValue ("namesMapInOutputFolder", options.namesMapInOutputFolder ? "1" : "0");
    // One save after all nine keys are set, so the file is written once per call.
    save();
}

juce::File UserSettings::getLastOutputFolder() const
{
    const auto path = properties->getValue ("lastOutputFolder");

    // An empty or relative stored path gives File() before a juce::File is built from it, since
    // juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    // A folder that has been deleted or replaced by a file since it was stored also gives File().
    return folder.isDirectory() ? folder : juce::File();
}

void UserSettings::setLastOutputFolder (const juce::File& folder)
{
    properties->setValue ("lastOutputFolder", folder.getFullPathName());
    save();
}

void UserSettings::save()
{
    // A settings file that cannot be written costs the memory of this choice, nothing else.
    properties->getFile().getParentDirectory().createDirectory();
    // Creating the folder first lets the first save succeed on a system where the configuration
    // folder does not exist yet; saveIfNeeded writes only if a value changed.
    properties->saveIfNeeded();
}
