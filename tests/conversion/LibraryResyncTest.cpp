#include <gtest/gtest.h>

#include "TestAudio.h"
#include "conversion/batch/BatchStep.h"
#include "conversion/batch/NamesMap.h"
#include "filelist/FileQueue.h"
#include "support/TemporaryFolder.h"

#include <map>
#include <set>

using namespace TestAudio;

// A library put on a card again and again through the engine alone, as the
// window does it: the queue with kept folders and the names given before, the
// batch step, the names map.
namespace
{
    struct Sync
    {
        std::map<juce::String, juce::String> outputs;   // input path -> output path below the card
        int converted = 0, upToDate = 0;
    };

    struct LibraryFixture : public ::testing::Test
    {
        void add (const juce::String& relativePath)
        {
            const auto file = library.getFile().getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            writeFile (file, 1, 100, 22050.0, 16);
        }

        Sync convert()
        {
            NamesMap map;
            juce::String problem;
            EXPECT_TRUE (map.read (mapFile, problem)) << problem;
            juce::StringArray notes;

            FileQueue queue;
            queue.setKeepFolders (true);
            queue.setGivenNames (map.getGivenNames (notes));
            queue.addFiles ({ library.getFile().getChildFile ("Drums").getFullPathName() });
            EXPECT_TRUE (notes.isEmpty());

            const auto entries = queue.getEntries();
            BatchStep step (card.getFile(), entries);
            FileConverter converter;
            Sync run;
            juce::Array<FileQueueEntry> toWrite;
            std::set<juce::String> outOfDate;

            for (auto& entry : entries)
            {
                if (! step.isUpToDate (entry, map.getInputOf (entry.getRelativeOutputPath())))
                {
                    toWrite.add (entry);
                    outOfDate.insert (entry.inputPath);
                }
            }

            EXPECT_EQ (step.checkRoom (toWrite), juce::String());

            for (auto& entry : entries)
            {
                run.outputs[entry.inputPath] = entry.getRelativeOutputPath();
                EXPECT_EQ (step.getRefusal (entry), juce::String());

                if (outOfDate.count (entry.inputPath) != 0)
                {
                    EXPECT_EQ (step.convert (entry, converter).result, BatchStep::Outcome::Result::converted);
                    map.set (entry, "converted");
                    ++run.converted;
                }
                else
                {
                    map.set (entry, "up to date");
                    ++run.upToDate;
                }
            }

            EXPECT_TRUE (map.write (mapFile, problem)) << problem;
            return run;
        }

        TemporaryFolder library { "orvo-library" }, card { "orvo-card" }, maps { "orvo-maps" };
        const juce::File mapFile { maps.getFile().getChildFile ("names.csv") };
    };
}

TEST_F (LibraryFixture, NamesGivenOnceStayWhateverComesAndGoesAndOnlyWhatChangedIsConverted)
{
    for (auto& p : { "Drums/Kit/Kick.wav", "Drums/Kit/Kick 2.wav", "Drums/Kit/Snare.wav", "Drums/Kit/Room/Kick.wav",
                     "Drums/Other Kit/Kick.wav", "Drums/other kit/Kick.wav" })
        add (p);

    const auto first = convert();
    EXPECT_EQ (first.converted, 6);

    // The same inputs and map: the same names, nothing converted.
    const auto second = convert();
    EXPECT_EQ (second.outputs, first.outputs);
    EXPECT_EQ (second.converted, 0);
    EXPECT_EQ (second.upToDate, 6);

    // Files whose plain names collide with names given before are added, one
    // input is removed, one renamed, one touched.
    add ("Drums/Kit/KICK.aiff");
    add ("Drums/Other Kit/Kick!.wav");
    const auto kit = library.getFile().getChildFile ("Drums/Kit");
    ASSERT_TRUE (kit.getChildFile ("Kick 2.wav").deleteFile());
    ASSERT_TRUE (kit.getChildFile ("Snare.wav").moveFileTo (kit.getChildFile ("Snare Hard.wav")));
    ASSERT_TRUE (kit.getChildFile ("Room/Kick.wav").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));

    const auto third = convert();
    EXPECT_EQ (third.converted, 4);   // two new, the renamed one, the touched one
    EXPECT_EQ (third.upToDate, 3);

    for (auto& [input, output] : first.outputs)
        if (third.outputs.count (input) != 0)
            EXPECT_EQ (third.outputs.at (input), output) << input;

    std::set<juce::String> outputsNow;

    for (auto& [input, output] : third.outputs)
        EXPECT_TRUE (outputsNow.insert (output.toUpperCase()).second) << output;

    // The map lists this run's inputs and nothing that is gone.
    EXPECT_FALSE (mapFile.loadFileAsString().contains ("Kick 2.wav"));
    EXPECT_EQ (juce::StringArray::fromLines (mapFile.loadFileAsString().trimEnd()).size(), 1 + 7);
}
