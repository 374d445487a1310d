#include <gtest/gtest.h>
#include <thread>

#include "TestAudio.h"
#include "conversion/batch/BatchStep.h"
#include "support/TemporaryFolder.h"

using namespace TestAudio;

// The batch step that the window and the command share: what it refuses to
// write, and that nothing written by a batch is written again.
namespace
{
    struct BatchStepFixture : public ::testing::Test
    {
        FileQueueEntry input (const juce::String& path, const juce::String& name, int frames = 1000)
        {
            const auto file = inputs.getFile().getChildFile (path);
            file.getParentDirectory().createDirectory();
            writeFile (file, 1, frames, 44100.0, 16);
            return { file.getFullPathName(), name };
        }

        juce::File out (const juce::String& name) const { return outputs.getFile().getChildFile (name + ".wav"); }

        TemporaryFolder inputs { "orvo-step-in" }, outputs { "orvo-step-out" };
        FileConverter converter;
    };

    using Result = BatchStep::Outcome::Result;
}

TEST_F (BatchStepFixture, NoOutputIsWrittenTwiceInOneBatchWhateverTheCase)
{
    const auto first = input ("a/kick.wav", "kick", 1000);
    const juce::Array<FileQueueEntry> entries { first, input ("b/kick.wav", "kick", 2000), input ("c/KICK.wav", "KICK", 3000) };
    BatchStep step (outputs.getFile(), entries);

    EXPECT_EQ (step.convert (entries[0], converter).result, Result::converted);
    const auto written = readBytes (out ("kick"));

    for (int i : { 1, 2 })
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (step.getRefusal (entries[i]).endsWith ("\nwas already written by this batch"));
        const auto outcome = step.convert (entries[i], converter);
        EXPECT_EQ (outcome.result, Result::failed);
        EXPECT_EQ (outcome.report, "Error: " + out (entries[i].outputName).getFullPathName() + "\nwas already written by this batch");
    }

    EXPECT_EQ (readBytes (out ("kick")), written);
    EXPECT_EQ (outputs.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (BatchStepFixture, AnInputIsNeverWrittenOverEvenThroughALink)
{
    // The output folder holds the inputs themselves, one of them behind a link.
    const auto kick = input ("kick.wav", "kick");
    const auto snare = input ("snare.wav", "other");
    ASSERT_TRUE (juce::File (snare.inputPath).createSymbolicLink (inputs.getFile().getChildFile ("snarelnk.wav"), false));
    const juce::Array<FileQueueEntry> entries { kick, { snare.inputPath, "snarelnk" } };

    const auto before = readBytes (juce::File (kick.inputPath));
    const auto snareBefore = readBytes (juce::File (snare.inputPath));
    BatchStep step (inputs.getFile(), entries);

    for (auto& entry : entries)
    {
        SCOPED_TRACE (entry.outputName);
        const auto outcome = step.convert (entry, converter);
        EXPECT_EQ (outcome.result, Result::failed);
        EXPECT_TRUE (outcome.report.endsWith ("\nis an input of this batch and would be overwritten"));
    }

    EXPECT_EQ (readBytes (juce::File (kick.inputPath)), before);
    EXPECT_EQ (readBytes (juce::File (snare.inputPath)), snareBefore);
}

TEST_F (BatchStepFixture, TwoThreadsNeverWriteOneOutput)
{
    const juce::Array<FileQueueEntry> entries { input ("a/hat.wav", "hat", 200000), input ("b/hat.wav", "hat", 200000) };
    BatchStep step (outputs.getFile(), entries);
    FileConverter other;
    BatchStep::Outcome outcomes[2];

    std::thread second ([&] { outcomes[1] = step.convert (entries[1], other); });
    outcomes[0] = step.convert (entries[0], converter);
    second.join();

    // Exactly one wrote it, the other was refused.
    EXPECT_NE (outcomes[0].result, outcomes[1].result);
    for (auto& outcome : outcomes)
        EXPECT_TRUE (outcome.result == Result::converted || outcome.report.endsWith ("was already written by this batch"));
}

TEST_F (BatchStepFixture, AFailedFileLeavesItsNameFreeAndAStopStopsEverything)
{
    const auto broken = inputs.getFile().getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const juce::Array<FileQueueEntry> entries { { broken.getFullPathName(), "tom" }, input ("tom.wav", "tom") };
    BatchStep step (outputs.getFile(), entries);

    EXPECT_EQ (step.convert (entries[0], converter).result, Result::failed);
    EXPECT_EQ (step.convert (entries[1], converter).result, Result::converted);

    // Asked before a conversion begins, a stop still holds.
    BatchStep stopped (outputs.getFile(), entries);
    stopped.stop();
    EXPECT_EQ (stopped.convert ({ entries[1].inputPath, "tom2" }, converter).result, Result::stopped);
    EXPECT_FALSE (out ("tom2").exists());
}

TEST_F (BatchStepFixture, EveryFileOfABatchIsShapedAndItsOutcomeSaysHow)
{
    // A stereo file with the same signal in both channels, silent before and
    // after a quiet stretch; and a file of digital silence.
    const auto stereo = inputs.getFile().getChildFile ("same.wav");
    writeFile (stereo, 2, 30000, 44100.0, 16, [] (int, int frame) { return frame >= 10000 && frame < 20000 ? 0.25f : 0.0f; });
    const auto silent = inputs.getFile().getChildFile ("silent.wav");
    writeFile (silent, 2, 30000, 44100.0, 16, [] (int, int) { return 0.0f; });
    const FileQueueEntry first { stereo.getFullPathName(), "same" };
    const juce::Array<FileQueueEntry> entries { first, { silent.getFullPathName(), "silent" } };

    SignalOptions options;
    options.mono = SignalOptions::Mono::automatic;
    options.normalise = true;
    options.normaliseDb = 0.0;
    options.trim = true;
    BatchStep step (outputs.getFile(), entries, options);

    const auto shaped = step.convert (entries[0], converter);
    ASSERT_EQ (shaped.result, Result::converted);
    EXPECT_TRUE (shaped.shaping.madeMono);
    EXPECT_NEAR (shaped.shaping.gainDb, 12.04, 0.01);
    EXPECT_EQ (shaped.shaping.trimmedStart, 10000 - SignalShaper::trimMarginBefore);
    EXPECT_EQ (shaped.shaping.trimmedEnd, 10000 - SignalShaper::trimMarginAfter);
    EXPECT_EQ (shaped.describeShaping(), "made mono, +12.04 dB, trimmed " + juce::String (shaped.shaping.trimmedStart)
                                         + " + " + juce::String (shaped.shaping.trimmedEnd) + " frames");

    const auto quiet = step.convert (entries[1], converter);
    ASSERT_EQ (quiet.result, Result::converted);
    EXPECT_EQ (quiet.describeShaping(), "silent throughout, made mono");
    EXPECT_EQ (readBytes (out ("silent")).getSize(), 44u + 30000u * 2u);

    // A batch without options converts plainly, with the same converter.
    BatchStep plain (outputs.getFile(), entries);
    const auto again = plain.convert (entries[0], converter);
    ASSERT_EQ (again.result, Result::converted);
    EXPECT_TRUE (again.describeShaping().isEmpty());
    EXPECT_EQ (readBytes (out ("same")).getSize(), 44u + 30000u * 4u);
}
