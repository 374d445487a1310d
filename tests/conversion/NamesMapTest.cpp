/*
 * Exercises NamesMap as a CSV file with the heading input,output,outcome,reason,path. set records
 * entries with an outcome and reason, write and toText produce the text, and read parses it back.
 * getGivenNames turns rows into queue entries, adding notes for conflicts, and getInputOf tells
 * which input an output was made from. The fixture makes real one-byte input files and builds
 * FileQueueEntry values by hand. Refusals come back as text naming the line, and the static
 * getRefusal says where a map file may not be placed.
 */
#include <gtest/gtest.h>

#include "conversion/batch/NamesMap.h"
#include "support/TemporaryFolder.h"

// The names map as a file: what it reads back, what it refuses and why.
namespace
{
    struct NamesMapFixture : public ::testing::Test
    {
        juce::String input (const juce::String& relativePath)
        {
            // The input is created on disk, because rows whose input no longer exists give no
            // name.
            return folder.createFile (relativePath, juce::MemoryBlock ("x", 1)).getFullPathName();
        }

        juce::File writeMap (const juce::String& text)
        {
            // Replaces map.csv on each call, so each case reads only its own text.
            const auto file = folder.getFile().getChildFile ("map.csv");
            file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
            return file;
        }

        // outputName carries no extension. getRelativeOutputPath joins outputFolder and the name
        // and adds .wav, as the expected paths below show.
        FileQueueEntry entry (const juce::String& path, const juce::String& folderName, const juce::String& name)
        {
            FileQueueEntry e;
            e.inputPath = path;
            e.outputFolder = folderName;
            e.outputName = name;
            return e;
        }

        TemporaryFolder folder { "orvo-map" };
    };

    // Joins the relative output paths with spaces, so a whole result compares as one string.
    juce::String relativePaths (const juce::Array<FileQueueEntry>& entries)
    {
        juce::StringArray paths;

        for (auto& e : entries)
            paths.add (e.getRelativeOutputPath());

        return paths.joinIntoString (" ");
    }
}

TEST_F (NamesMapFixture, WhatIsWrittenReadsBackByteForByte)
{
    // Inputs whose paths hold the CSV's own characters, a line break, a name
    // that is not UTF-8, and outputs that a spreadsheet would take for formulas.
    const juce::String paths[] = {
        input ("Kits/a,b \"quoted\".wav"), input ("Kits/two\nlines.wav"),
        input (juce::String (juce::CharPointer_UTF8 ("Kits/caf\xe9.wav"))), input ("Kits/-kick.wav"),
        input ("Kits/@home.wav"), input ("Kits/'quote.wav")
    };

    // Outputs starting with -, @ or ', and reasons starting with = or +, are written quoted with
    // one extra leading apostrophe, so a spreadsheet shows them as text. A leading apostrophe is
    // itself doubled, so reading strips exactly one and gives back the original.
    NamesMap map;
    map.set (entry (paths[0], "Kits", "ab"), "converted");
    map.set (entry (paths[1], "Kits", "twolines"), "failed", "Error: can not be opened");
    // With an empty output folder, the relative path is the name alone.
    map.set (entry (paths[2], "", "caf"), "skipped", "exists");
    map.set (entry (paths[3], "-Kits", "-kick"), "converted", "=1+1");
    map.set (entry (paths[4], "", "@home"), "up to date");
    map.set (entry (paths[5], "", "'quote"), "converted", "+2 samples");

    const auto file = folder.getFile().getChildFile ("map.csv");
    juce::String problem;
    ASSERT_TRUE (map.write (file, problem)) << problem;

    // As bytes: the framework would read the Latin-1 name as text.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The bytes are decoded as UTF-8 between explicit start and end pointers, so the text is
    // exactly what the file holds.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData())),
                             juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData()) + bytes.getSize()));
    EXPECT_TRUE (text.startsWith ("input,output,outcome,reason,path\n"));
    EXPECT_TRUE (text.contains (",\"'-kick.wav\",converted,\"'=1+1\",\"'-Kits/-kick.wav\"\n"));
    EXPECT_TRUE (text.contains (",\"'@home.wav\",up to date,,\"'@home.wav\"\n"));
    EXPECT_TRUE (text.contains (",\"''quote.wav\",converted,\"'+2 samples\",\"''quote.wav\"\n"));
    // The two entries are the Kits folder the inputs were made in and map.csv.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);   // no temporary file left

    NamesMap again;
    ASSERT_TRUE (again.read (file, problem)) << problem;
    juce::StringArray notes;
    const auto given = again.getGivenNames (notes);
    EXPECT_TRUE (notes.isEmpty());
    // Rows come back in the order set was called.
    ASSERT_EQ (given.size(), 6);

    const char* expected[] = { "Kits/ab.wav", "Kits/twolines.wav", "caf.wav", "-Kits/-kick.wav", "@home.wav", "'quote.wav" };

    for (int i = 0; i < 6; ++i)
    {
        // Paths are compared through their UTF-8 bytes, so the name that is not UTF-8 must survive
        // unchanged.
        EXPECT_EQ (juce::String (given[i].inputPath.toRawUTF8()), juce::String (paths[i].toRawUTF8()));
        EXPECT_EQ (given[i].getRelativeOutputPath(), expected[i]);
    }

    // Text written from the read-back map equals the file, so the quoting round-trips.
    EXPECT_EQ (std::string (again.toText().toRawUTF8()), std::string (text.toRawUTF8()));
}

TEST_F (NamesMapFixture, AMapThatIsNotOursOrDamagedIsRefusedWithItsLine)
{
    const auto kick = input ("Kick.wav");
    const auto heading = juce::String ("input,output,outcome,reason,path\n");

    const std::pair<juce::String, juce::String> cases[] = {
        { "name,size\nKick.wav,12\n",                     "line 1: not a names map (its heading is not input,output,outcome,reason,path)" },
        { heading + kick + ",KICK.wav,converted\n",       "line 2: 3 fields where the heading has 5" },
        { heading + "\n" + kick + ",KICK.wav,converted,,\"Kits/KICK.wav\n", "line 3: a quoted field is not closed" },
        { heading + kick + ",KICK.wav,converted,,Kits/KICK.wav\nKick.wav,K.wav,converted,,K.wav\n",
                                                          "line 3: the input \"Kick.wav\" is not a full path" },
        { heading + kick + ",Kick Drum.wav,converted,,Kick Drum.wav\n", "line 2: \"Kick Drum.wav\" is not an output file name" },
        { heading + kick + ",LONGERNAME.wav,converted,,LONGERNAME.wav\n", "line 2: \"LONGERNAME.wav\" is not an output file name" },
        { heading + kick + ",CON.wav,converted,,CON.wav\n", "line 2: \"CON.wav\" is not an output file name" },
        { heading + kick + ",KICK.mp3,converted,,KICK.mp3\n", "line 2: \"KICK.mp3\" is not an output file name" },
        { heading + kick + ",KICK.wav,converted,,../KICK.wav\n", "line 2: \"../KICK.wav\" is not the path of KICK.wav below the output folder" },
        { heading + kick + ",KICK.wav,converted,,Kits/SNARE.wav\n", "line 2: \"Kits/SNARE.wav\" is not the path of KICK.wav below the output folder" },
        { heading + kick + ",KICK.wav,converted,,/KICK.wav\n", "line 2: \"/KICK.wav\" is not the path of KICK.wav below the output folder" },
        { heading + "\"a\nb\",X.wav,converted,,X.wav\n" + kick + ",KICK.wav,converted,,KICK.wav\n" + kick + ",K2.wav,converted,,K2.wav\n",
                                                          "line 2: the input \"a\nb\" is not a full path" },
        { heading + kick + ",KICK.wav,converted,,KICK.wav\n" + kick + ",K2.wav,converted,,K2.wav\n",
                                                          "line 3: " + kick + " is listed already, on line 2" },
        { heading + kick + ",KICK.wav,conv\"erted,,KICK.wav\n", "line 2: a quote inside a field that is not quoted" },
        { juce::String ("RIFF\x01\x02WAVEfmt "),          "line 1: not a names map (its heading is not input,output,outcome,reason,path)" },
    };

    for (auto& [text, expected] : cases)
    {
        NamesMap map;
        juce::String problem;
        EXPECT_FALSE (map.read (writeMap (text), problem)) << text;
        EXPECT_EQ (problem, expected) << text;
    }
}

TEST_F (NamesMapFixture, AnOlderMapWithoutPathsAndExtraColumnsStillReads)
{
    const auto kick = input ("Kick.wav"), snare = input ("Snare.wav");
    juce::String problem;
    NamesMap map;
    // Without a path column, the output name alone is the relative path. The blank last line is
    // skipped.
    ASSERT_TRUE (map.read (writeMap ("input,output,outcome,reason\n" + kick + ",KICK.wav,converted,\n\n"), problem)) << problem;
    juce::StringArray notes;
    EXPECT_EQ (relativePaths (map.getGivenNames (notes)), "KICK.wav");

    // Columns are found by their heading, so an extra gain column and the moved outcome column
    // still read. This read replaces what the first one left.
    ASSERT_TRUE (map.read (writeMap ("input,output,gain,outcome,reason,path\n" + snare + ",SN.wav,-3,converted,,Kit/SN.wav\n"), problem)) << problem;
    EXPECT_EQ (relativePaths (map.getGivenNames (notes)), "Kit/SN.wav");

    // A path given that could not be searched is listed without an output, and names nothing.
    const auto missing = folder.getFile().getChildFile ("missing").getFullPathName();
    // A row with an empty output names no file.
    ASSERT_TRUE (map.read (writeMap ("input,output,outcome,reason,path\n" + missing + ",,failed,does not exist,\n"
                                     + snare + ",SN.wav,converted,,SN.wav\n"), problem)) << problem;
    EXPECT_EQ (relativePaths (map.getGivenNames (notes)), "SN.wav");
    // Asking for an empty output path gives no input, even though a row has an empty output.
    EXPECT_EQ (map.getInputOf ({}), juce::String());

    // A map file that does not exist reads as an empty map, and writing it gives only the heading.
    ASSERT_TRUE (map.read (folder.getFile().getChildFile ("none.csv"), problem));
    EXPECT_TRUE (map.getGivenNames (notes).isEmpty());
    EXPECT_EQ (map.toText(), "input,output,outcome,reason,path\n");
}

TEST_F (NamesMapFixture, TwoInputsForOneOutputLeaveTheLaterToANewNameAndGoneInputsLeaveTheMap)
{
    const auto a = input ("a/Kick.wav"), b = input ("b/Kick.wav"), c = input ("c/Snare.wav");
    const auto gone = folder.getFile().getChildFile ("gone/Hat.wav").getFullPathName();
    juce::String problem;
    NamesMap map;
    ASSERT_TRUE (map.read (writeMap ("input,output,outcome,reason,path\n"
                                     + gone + ",HAT.wav,converted,,Kit/HAT.wav\n"
                                     + a + ",KICK.wav,converted,,Kit/KICK.wav\n"
                                     + c + ",SNARE.wav,converted,,Kit/SNARE.wav\n"
                                     + b + ",kick.wav,converted,,kit/kick.wav\n"), problem)) << problem;

    juce::StringArray notes;
    const auto given = map.getGivenNames (notes);
    EXPECT_EQ (relativePaths (given), "Kit/KICK.wav Kit/SNARE.wav");
    EXPECT_EQ (notes.joinIntoString ("|"), "line 5 of the names map gives kit/kick.wav to " + b + ", which line 3 gives to "
                                            + a + ": " + b + " gets a new name");

    // What each output was last made from, its input gone or not.
    EXPECT_EQ (map.getInputOf ("KIT/kick.wav"), a);
    // getInputOf also ignores case, as the previous line shows, and still answers for an input
    // that is gone. An output never listed gives an empty string.
    EXPECT_EQ (map.getInputOf ("Kit/HAT.wav"), gone);
    EXPECT_EQ (map.getInputOf ("Kit/TOM.wav"), juce::String());

    // Written again: this run's records in place, the gone input and the
    // claim that lost left out, a new input last.
    const auto d = input ("d/Tom.wav");
    // set for b, which already has a row, replaces that row where it stands, while d is new and
    // goes last. The Hat row is dropped from the text.
    map.set (entry (b, "Kit", "Kick2"), "converted");
    map.set (entry (d, "Kit", "TOM"), "failed", "Error: x");
    EXPECT_EQ (map.toText(), "input,output,outcome,reason,path\n"
                             + a + ",KICK.wav,converted,,Kit/KICK.wav\n"
                             + c + ",SNARE.wav,converted,,Kit/SNARE.wav\n"
                             + b + ",Kick2.wav,converted,,Kit/Kick2.wav\n"
                             + d + ",TOM.wav,failed,Error: x,Kit/TOM.wav\n");
}

TEST_F (NamesMapFixture, TheMapIsRefusedWhereTheBatchReadsOrWritesIt)
{
    const auto kick = input ("in/Kick.wav");
    const auto out = folder.getFile().getChildFile ("out");
    out.createDirectory();
    FileQueueEntry queued;
    queued.inputPath = kick;
    queued.outputName = "KICK";
    const juce::Array<FileQueueEntry> entries { queued };
    // Paths given to convert: the input folder and a list file, which need not exist.
    const juce::StringArray given { folder.getFile().getChildFile ("in").getFullPathName(), folder.getFile().getChildFile ("list.txt").getFullPathName() };

    // getRefusal returns why the map may not be that file, or an empty string. The refused files
    // are the output folder itself, an input, a given path, and a file matching an output below
    // out without regard to case, as kick.WAV does for KICK. names.csv inside the output folder is
    // allowed.
    const std::pair<juce::File, juce::String> cases[] = {
        { out,                                                "is a folder" },
        { juce::File (kick),                                  "is an input of the batch" },
        { folder.getFile().getChildFile ("list.txt"),         "is a path given to convert" },
        { out.getChildFile ("kick.WAV"),                      "is an output of the batch" },
        { out.getChildFile ("names.csv"),                     {} },
    };

    for (auto& [file, expected] : cases)
        EXPECT_EQ (NamesMap::getRefusal (file, given, entries, out), expected) << file.getFullPathName();
}
