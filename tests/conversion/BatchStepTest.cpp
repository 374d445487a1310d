/*
 * Tests BatchStep, which converts queue entries into an output folder and decides for each entry
 * whether it is written, refused, failed or stopped. Each test fills two temporary folders with
 * 16-bit WAV inputs through TestAudio's writeFile. It builds one BatchStep over the whole entry
 * list, then calls convert, getRefusal, isUpToDate, checkRoom or getDroppedFolderRefusal and
 * compares the result and report strings exactly. One step object keeps state between calls: the
 * outputs it has written, a stop request and an installed file system probe. So the order of calls
 * inside a test matters.
 */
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
        // Writes a one-channel, 16-bit, 44.1 kHz input at a path relative to the inputs folder,
        // creating subfolders as needed. The entry pairs the full path with the given output name,
        // and the name, not the file name, decides the output; tests give several inputs one name
        // this way.
        FileQueueEntry input (const juce::String& path, const juce::String& name, int frames = 1000)
        {
            const auto file = inputs.getFile().getChildFile (path);
            file.getParentDirectory().createDirectory();
            writeFile (file, 1, frames, 44100.0, 16);
            return { file.getFullPathName(), name };
        }

        // Only entries without an outputFolder land here; the others are built with inFolder and
        // looked up by full relative path.
        juce::File out (const juce::String& name) const { return outputs.getFile().getChildFile (name + ".wav"); }

        TemporaryFolder inputs { "orvo-step-in" }, outputs { "orvo-step-out" };
        FileConverter converter;
    };

    using Result = BatchStep::Outcome::Result;
}

TEST_F (BatchStepFixture, NoOutputIsWrittenTwiceInOneBatchWhateverTheCase)
{
    // Two inputs named "kick" and one "KICK", in different folders and of different lengths, so
    // any second write would change the bytes kept below.
    const auto first = input ("a/kick.wav", "kick", 1000);
    const juce::Array<FileQueueEntry> entries { first, input ("b/kick.wav", "kick", 2000), input ("c/KICK.wav", "KICK", 3000) };
    BatchStep step (outputs.getFile(), entries);

    EXPECT_EQ (step.convert (entries[0], converter).result, Result::converted);
    const auto written = readBytes (out ("kick"));

    for (int i : { 1, 2 })
    {
        SCOPED_TRACE (i);
        // The refusal is known before convert is called; convert then reports it after "Error: "
        // and the entry's own output path, which for entry 2 is spelled "KICK.wav".
        EXPECT_TRUE (step.getRefusal (entries[i]).endsWith ("\nwas already written by this batch"));
        const auto outcome = step.convert (entries[i], converter);
        EXPECT_EQ (outcome.result, Result::failed);
        EXPECT_EQ (outcome.report, "Error: " + out (entries[i].outputName).getFullPathName() + "\nwas already written by this batch");
    }

    EXPECT_EQ (readBytes (out ("kick")), written);
    // A single file left means no second spelling was written beside it and no partial file stayed
    // behind.
    EXPECT_EQ (outputs.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (BatchStepFixture, AnInputIsNeverWrittenOverEvenThroughALink)
{
    // The output folder holds the inputs themselves, one of them behind a link.
    const auto kick = input ("kick.wav", "kick");
    // Named "other" so that only the link's entry below maps back onto snare.
    const auto snare = input ("snare.wav", "other");
    // The link snarelnk.wav sits in the inputs folder and points at snare.wav, so the output
    // "snarelnk" in that folder resolves through the link to an input.
    ASSERT_TRUE (juce::File (snare.inputPath).createSymbolicLink (inputs.getFile().getChildFile ("snarelnk.wav"), false));
    const juce::Array<FileQueueEntry> entries { kick, { snare.inputPath, "snarelnk" } };

    const auto before = readBytes (juce::File (kick.inputPath));
    const auto snareBefore = readBytes (juce::File (snare.inputPath));
    // The output folder is the inputs folder itself; kick's output would be the path of kick.wav.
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
    // Each thread has its own converter; only the step, and so its record of claimed names, is
    // shared.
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
    // Both entries want "tom". The broken file fails first and must not keep the name, or the
    // second entry would be refused.
    const juce::Array<FileQueueEntry> entries { { broken.getFullPathName(), "tom" }, input ("tom.wav", "tom") };
    BatchStep step (outputs.getFile(), entries);

    EXPECT_EQ (step.convert (entries[0], converter).result, Result::failed);
    EXPECT_EQ (step.convert (entries[1], converter).result, Result::converted);

    // Asked before a conversion begins, a stop still holds.
    BatchStep stopped (outputs.getFile(), entries);
    stopped.stop();
    // "tom2" is unused, so the stop is the only thing that can prevent this conversion.
    EXPECT_EQ (stopped.convert ({ entries[1].inputPath, "tom2" }, converter).result, Result::stopped);
    EXPECT_FALSE (out ("tom2").exists());
}

namespace
{
    // Sets a relative output folder, which getOutputFile and convert join under the step's root
    // folder.
    FileQueueEntry inFolder (FileQueueEntry entry, const juce::String& folder)
    {
        entry.outputFolder = folder;
        return entry;
    }
}

TEST_F (BatchStepFixture, AnOutputInASubFolderMakesItsFolderAndClearsWhatAKilledRunLeftThere)
{
    const auto kick = inFolder (input ("kick.wav", "kick"), "Drums/Kit");
    // A file in Drums named like a partial output left behind; converting hat into Drums is
    // expected to remove it.
    const auto stale = outputs.getFile().getChildFile ("Drums/.hat.wav.orvo-999999999-1.part");
    ASSERT_TRUE (stale.getParentDirectory().createDirectory());
    ASSERT_TRUE (stale.replaceWithText ("partial"));
    const auto hat = inFolder (input ("hat.wav", "hat"), "Drums");

    BatchStep step (outputs.getFile(), { kick, hat });
    // Drums/Kit does not exist yet; convert creates it.
    EXPECT_EQ (step.getOutputFile (kick), outputs.getFile().getChildFile ("Drums/Kit/kick.wav"));
    EXPECT_EQ (step.convert (kick, converter).result, Result::converted);
    EXPECT_EQ (step.convert (hat, converter).result, Result::converted);
    // 1000 mono 16-bit frames give 2000 data bytes after a 44-byte header.
    EXPECT_EQ (readBytes (outputs.getFile().getChildFile ("Drums/Kit/kick.wav")).getSize(), (size_t) (44 + 2000));
    EXPECT_FALSE (stale.exists());

    // A file where a folder must go: the write fails with the system's reason.
    outputs.getFile().getChildFile ("Loops").replaceWithText ("a file");
    const auto loop = inFolder (input ("loop.wav", "loop"), "Loops/Old");
    const auto outcome = BatchStep (outputs.getFile(), { loop }).convert (loop, converter);
    EXPECT_EQ (outcome.result, Result::failed);
    // Loops is a plain file, so the folder Loops/Old cannot be made. The report names the output
    // path, and systemReason carries the system's own text.
    EXPECT_EQ (outcome.report, "Error writing to: " + outputs.getFile().getChildFile ("Loops/Old/loop.wav").getFullPathName());
    EXPECT_EQ (outcome.systemReason, "Not a directory");
}

TEST_F (BatchStepFixture, AnOutputIsUpToDateWhenNotOlderThanItsInputAndMadeFromIt)
{
    const auto kick = inFolder (input ("kick.wav", "kick"), "Kit");
    const juce::File inputFile (kick.inputPath), output (outputs.getFile().getChildFile ("Kit/kick.wav"));
    const auto now = juce::Time::getCurrentTime();
    BatchStep step (outputs.getFile(), { kick });

    EXPECT_FALSE (step.isUpToDate (kick));   // no output yet
    ASSERT_EQ (step.convert (kick, converter).result, Result::converted);

    struct Case
    {
        const char* what;
        int inputAge, outputAge;   // seconds before now
        // Passed as isUpToDate's second argument, the input an earlier run recorded for this
        // output; it is empty in the first three cases.
        juce::String lastInput;
        bool upToDate;
    };

    const Case cases[] = {
        { "output newer",                        60, 10, {},                   true },
        { "same time",                           10, 10, {},                   true },
        { "input touched after",                 10, 60, {},                   false },
        { "made from this input",                60, 10, kick.inputPath,       true },
        { "made from another input",             60, 10, "/elsewhere/k.wav",   false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both times are set afresh from one "now" in every case, so the cases do not depend on
        // each other's order. "same time" sets 10 s and 10 s, and equal times count as up to date.
        ASSERT_TRUE (inputFile.setLastModificationTime (now - juce::RelativeTime::seconds (c.inputAge)));
        ASSERT_TRUE (output.setLastModificationTime (now - juce::RelativeTime::seconds (c.outputAge)));
        EXPECT_EQ (step.isUpToDate (kick, c.lastInput), c.upToDate);
    }

    // A folder of the output's name is no output.
    ASSERT_TRUE (output.deleteFile() && output.createDirectory());
    EXPECT_FALSE (step.isUpToDate (kick));
}

TEST_F (BatchStepFixture, NamesThatDifferOnlyInCaseFromWhatIsThereAreRefused)
{
    outputs.createFile ("KICK.wav", juce::MemoryBlock ("old", 3));
    outputs.createFile ("DRUMS/hat.wav", juce::MemoryBlock ("old", 3));
    // Spelled exactly as its entry below, so no case refusal applies and convert writes over it
    // without asking.
    outputs.createFile ("Snare.wav", juce::MemoryBlock ("old", 3));
    outputs.createFile ("DRUMS/HAT.wav", juce::MemoryBlock ("old", 3));   // both spellings there already
    const auto root = outputs.getFile().getFullPathName();

    struct Case
    {
        FileQueueEntry entry;
        juce::String refusal;
    };

    // kick against KICK.wav is refused, naming the existing file. Drums/hat is refused, naming the
    // folder DRUMS, the first part that differs in case. HAT is accepted even though DRUMS/hat.wav
    // is also there, because an exact spelling exists.
    const Case cases[] = {
        { input ("kick.wav", "kick"), "Error: " + root + "/kick.wav\nwould be the same name on the card as "
                                        + root + "/KICK.wav, which differs only in case" },
        { inFolder (input ("hat.wav", "hat"), "Drums"), "Error: " + root + "/Drums/hat.wav\nwould be the same name on the card as "
                                        + root + "/DRUMS, which differs only in case" },
        { inFolder (input ("tom.wav", "Tom"), "DRUMS"), {} },   // new in a folder spelled as it is
        { input ("snare.wav", "Snare"), {} },                   // the same name: the existing-file question's business
        { inFolder (input ("hat2.wav", "HAT"), "DRUMS"), {} },  // the one spelled so
    };

    juce::Array<FileQueueEntry> entries;

    for (auto& c : cases)
        entries.add (c.entry);

    BatchStep step (outputs.getFile(), entries);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry.getRelativeOutputPath());
        EXPECT_EQ (step.getRefusal (c.entry), c.refusal);
        // Refused entries fail on convert; accepted ones convert even when a file of the same name
        // exists.
        EXPECT_EQ (step.convert (c.entry, converter).result, c.refusal.isEmpty() ? Result::converted : Result::failed);
    }

    // The refused kick left KICK.wav with its three original bytes.
    EXPECT_EQ (juce::String (static_cast<const char*> (readBytes (outputs.getFile().getChildFile ("KICK.wav")).getData()), 3), "old");
}

TEST_F (BatchStepFixture, DroppedFoldersThatWouldFeedTheOutputsBackAreRefused)
{
    const auto outputFolder = inputs.getFile().getChildFile ("Library/Card");
    ASSERT_TRUE (outputFolder.getChildFile ("Old").createDirectory());
    ASSERT_TRUE (inputs.getFile().getChildFile ("Other").createDirectory());
    // CardLink is a second path to the output folder, so paths are compared after following links.
    ASSERT_TRUE (outputFolder.createSymbolicLink (inputs.getFile().getChildFile ("CardLink"), false));
    const auto path = [this] (const char* p) { return inputs.getFile().getChildFile (p).getFullPathName(); };
    const auto why = juce::String (": the batch would read its own outputs");

    const std::pair<juce::String, juce::String> cases[] = {
        { path ("Library/Card"),     "Error: " + path ("Library/Card") + "\nis the output folder" + why },
        { path ("CardLink"),         "Error: " + path ("CardLink") + "\nis the output folder" + why },
        { path ("Library/Card/Old"), "Error: " + path ("Library/Card/Old") + "\nis inside the output folder " + outputFolder.getFullPathName() + why },
        { path ("Library"),          "Error: " + path ("Library") + "\nholds the output folder " + outputFolder.getFullPathName() + why },
        { path ("Other"),            {} },
        { path ("Library/Ca"),       {} },   // a name that only begins like it
    };

    for (auto& [dropped, refusal] : cases)
        EXPECT_EQ (BatchStep::getDroppedFolderRefusal (outputFolder, { dropped }), refusal) << dropped;
}

TEST_F (BatchStepFixture, TheRoomCheckCountsWholeBlocksLessTheOutputsReplaced)
{
    // Outputs of 44 + 2000 bytes: one 4096-byte block each.
    const juce::Array<FileQueueEntry> entries { input ("a.wav", "a"), input ("b.wav", "b"), inFolder (input ("c.wav", "c"), "Kit") };
    BatchStep step (outputs.getFile(), entries);
    RoomCheck::FileSystem fileSystem;
    // Replaces the real file system query. The probe must be asked about the root even though c
    // goes into Kit. It copies fileSystem on each call, so later edits take effect at the next
    // checkRoom.
    step.setFileSystemProbe ([&] (const juce::File& folder, RoomCheck::FileSystem& answer)
    {
        EXPECT_EQ (folder, outputs.getFile());
        answer = fileSystem;
        return true;
    });

    const auto noRoom = [&] (const char* needed, const char* free)
    {
        return "Error: not enough room in " + outputs.getFile().getFullPathName() + "\n" + needed + " needed, " + free + " free";
    };

    // Each 2044-byte output rounds up to one 4096-byte block, and Kit takes one more: 4 × 4096 =
    // 16384 needed, which exactly fits.
    fileSystem.freeBytes = 4 * 4096;   // three files and the folder "Kit"
    EXPECT_EQ (step.checkRoom (entries), juce::String());

    fileSystem.freeBytes = 4 * 4096 - 1;
    // 16383 free is one byte short. Both figures print as 16.0 KiB because one decimal hides the
    // difference.
    EXPECT_EQ (step.checkRoom (entries), noRoom ("16.0 KiB", "16.0 KiB"));

    // An output that is replaced gives its blocks back.
    outputs.createFile ("a.wav", juce::MemoryBlock (3000, true));
    EXPECT_EQ (step.checkRoom (entries), juce::String());

    fileSystem.blockSize = 32768;   // a FAT card's clusters
    fileSystem.freeBytes = 65536;
    // 4 × 32768 = 131072, less a.wav's one 32768 cluster, gives 98304 = 96.0 KiB, more than the
    // 64.0 KiB free.
    EXPECT_EQ (step.checkRoom (entries), noRoom ("96.0 KiB", "64.0 KiB"));
    EXPECT_EQ (step.checkRoom ({}), juce::String());

    fileSystem.readOnly = true;
    // Read-only is refused before any room is counted.
    EXPECT_EQ (step.checkRoom (entries), "Error: " + outputs.getFile().getFullPathName() + "\nis on a read-only file system");
}

TEST_F (BatchStepFixture, AnOutputOf4GiBIsRefusedByNameOnFatOnly)
{
    // 25,000 stereo frames at 1 Hz come out as about 1.1 billion frames: 4.1 GiB.
    const auto huge = input ("huge.wav", "huge");
    writeFile (juce::File (huge.inputPath), 2, 25000, 1.0, 16);
    const auto small = input ("small.wav", "small");
    // The estimate comes from the input file alone, before anything is converted.
    ASSERT_GT (RoomCheck::estimateOutputBytes (juce::File (huge.inputPath)), (juce::int64) RoomCheck::fatFileLimit);

    BatchStep step (outputs.getFile(), { huge, small });
    bool fat = true;
    step.setFileSystemProbe ([&] (const juce::File&, RoomCheck::FileSystem& answer)
    {
        // A tebibyte free, so room is never the reason for a refusal here.
        answer.freeBytes = (juce::uint64) 1 << 40;
        answer.limitedTo4GiB = fat;
        return true;
    });

    // small comes first in the list, yet the message names huge alone.
    EXPECT_EQ (step.checkRoom ({ small, huge }),
               "Error: " + step.getOutputFile (huge).getFullPathName() + "\nwould be 4.1 GiB, and the FAT file system of "
               + outputs.getFile().getFullPathName() + " holds no file of 4 GiB or more");
    fat = false;
    EXPECT_EQ (step.checkRoom ({ small, huge }), juce::String());
}

TEST_F (BatchStepFixture, EveryFileOfABatchIsShapedAndItsOutcomeSaysHow)
{
    // A stereo file with the same signal in both channels, silent before and
    // after a quiet stretch; and a file of digital silence.
    const auto stereo = inputs.getFile().getChildFile ("same.wav");
    // Equal channels make automatic mono apply. Peak 0.25 raised to 0 dB is 20·log10(4) ≈ 12.04
    // dB. 10000 silent frames at each end are trimmed, less the margins SignalShaper keeps.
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
    // Silence gets no gain and is not trimmed, but it is still made mono.
    EXPECT_EQ (quiet.describeShaping(), "silent throughout, made mono");
    // 30000 untrimmed mono frames: 2 bytes each after the 44-byte header.
    EXPECT_EQ (readBytes (out ("silent")).getSize(), 44u + 30000u * 2u);

    // A batch without options converts plainly, with the same converter.
    BatchStep plain (outputs.getFile(), entries);
    const auto again = plain.convert (entries[0], converter);
    ASSERT_EQ (again.result, Result::converted);
    EXPECT_TRUE (again.describeShaping().isEmpty());
    // Without options the output stays stereo and untrimmed: 4 bytes for each of the 30000 frames.
    EXPECT_EQ (readBytes (out ("same")).getSize(), 44u + 30000u * 4u);
}
