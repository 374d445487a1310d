#pragma once

#include <juce_core/juce_core.h>

/** One queued input file with the name its output will be written under. */
struct FileQueueEntry
{
    juce::String inputPath;   // full absolute path of the input file
    juce::String outputName;  // output file name without folder and extension

    /** The output's sub-folder below the output folder, its names joined by
        "/"; empty for the top of the output folder. */
    juce::String outputFolder {};

    /** The output's path below the output folder: "Drums/Kits/KICK.wav". */
    juce::String getRelativeOutputPath() const
    {
        return (outputFolder.isEmpty() ? juce::String() : outputFolder + "/") + outputName + ".wav";
    }
};
