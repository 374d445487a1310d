#include <gtest/gtest.h>

#include "filelist/FileNameText.h"
#include "filelist/FileQueue.h"
#include "filelist/OutputPathAllocator.h"
#include "support/TemporaryFolder.h"

#include <map>
#include <set>

// Where outputs go with kept folders, and the names that earlier runs gave.
namespace
{
    struct KeptFoldersFixture : public ::testing::Test
    {
        juce::File make (const juce::String& relativePath)
        {
            return folder.createFile (relativePath, juce::MemoryBlock ("x", 1));
        }

        juce::String path (const juce::String& relativePath) const
        {
            return folder.getFile().getChildFile (relativePath).getFullPathName();
        }

        /** Input path below the fixture's folder -> output path below the output folder. */
        std::map<juce::String, juce::String> outputs() const
        {
            std::map<juce::String, juce::String> result;

            for (auto& entry : queue.getEntries())
                result[juce::File (entry.inputPath).getRelativePathFrom (folder.getFile())] = entry.getRelativeOutputPath();

            return result;
        }

        TemporaryFolder folder { "orvo-kept" };
        FileQueue queue;
    };

    juce::String fold (const juce::String& s)  { return FileNameText::foldCase (s); }
}

TEST_F (KeptFoldersFixture, EachDroppedTreeIsMirroredWithNamesUniqueWithinTheirFolder)
{
    // Kits whose file names collide across folders, folder names that collide
    // within 8 characters, folders that differ only in case, a reserved name,
    // and a file dropped on its own.
    for (auto& p : { "Library/Acoustic Kit/Kick.wav", "Library/Acoustic Kit/Snare 1.wav", "Library/Acoustic Kit/Snare1.wav",
                     "Library/Electronic Kit/Kick.wav", "Library/Electronic Kit/Snare 1.wav",
                     "Library/Vintage Drum Machine Soft/Kick.wav", "Library/Vintage Drum Machine Hard/Kick.wav",
                     "Library/Toms/Tom.wav", "Library/toms/Tom.wav", "Library/CON/Kick.wav",
                     "Library/Acoustic Kit/Room/Kick.wav", "Library/Acoustic Kit/Room/Overheads/Kick.wav",
                     "Loose/Kick.wav" })
        make (p);

    queue.setKeepFolders (true);
    queue.addFiles ({ path ("Library"), path ("Loose/Kick.wav") });
    const auto out = outputs();

    // Plain names stay wherever their folder keeps them apart.
    EXPECT_EQ (out.at ("Library/Acoustic Kit/Kick.wav"), "Library/Acoustic/Kick.wav");
    EXPECT_EQ (out.at ("Library/Electronic Kit/Kick.wav"), "Library/Electron/Kick.wav");
    EXPECT_EQ (out.at ("Library/Acoustic Kit/Room/Kick.wav"), "Library/Acoustic/Room/Kick.wav");
    EXPECT_EQ (out.at ("Library/Acoustic Kit/Room/Overheads/Kick.wav"), "Library/Acoustic/Room/Overhead/Kick.wav");
    EXPECT_EQ (out.at ("Library/Electronic Kit/Snare 1.wav"), "Library/Electron/Snare1.wav");
    EXPECT_EQ (out.at ("Library/CON/Kick.wav"), "Library/CON_/Kick.wav");
    EXPECT_EQ (out.at ("Loose/Kick.wav"), "Kick.wav");

    // Within one folder, names still differ ignoring case.
    EXPECT_NE (fold (out.at ("Library/Acoustic Kit/Snare 1.wav")), fold (out.at ("Library/Acoustic Kit/Snare1.wav")));

    // Sibling folders: what tells them apart is kept, case is not enough.
    const auto folderOf = [&] (const char* p) { return out.at (p).upToLastOccurrenceOf ("/", false, false); };
    EXPECT_NE (fold (folderOf ("Library/Vintage Drum Machine Soft/Kick.wav")), fold (folderOf ("Library/Vintage Drum Machine Hard/Kick.wav")));
    EXPECT_NE (fold (folderOf ("Library/Toms/Tom.wav")), fold (folderOf ("Library/toms/Tom.wav")));

    for (auto& [input, output] : out)
        for (auto& name : juce::StringArray::fromTokens (output.upToLastOccurrenceOf (".wav", false, false), "/", ""))
            EXPECT_TRUE (name.length() <= 8 && name == OutputNameAllocator::makeLegalName (name)) << output;
}

TEST_F (KeptFoldersFixture, WithoutTheOptionEverythingGoesToTheTopNamedAsTheWholeQueue)
{
    for (auto& p : { "Kits/A/Kick.wav", "Kits/B/Kick.wav", "Kits/B/Snare.wav" })
        make (p);

    queue.addFiles ({ path ("Kits") });
    std::vector<OutputNameAllocator::Request> requests;

    for (auto& entry : queue.getEntries())
    {
        EXPECT_EQ (entry.outputFolder, juce::String());
        requests.push_back ({ FileNameText::removeExtension (juce::File (entry.inputPath).getFileName()), {} });
    }

    const auto names = OutputNameAllocator::allocate (requests);

    for (int i = 0; i < queue.getNumEntries(); ++i)
        EXPECT_EQ (queue.getOutputName (i), names[i]);

    // The option renames the queue both ways.
    queue.setKeepFolders (true);
    EXPECT_EQ (outputs().at ("Kits/B/Kick.wav"), "Kits/B/Kick.wav");
    queue.setKeepFolders (false);
    EXPECT_EQ (queue.getOutputName (1), names[1]);
    EXPECT_EQ (queue.getEntries()[1].outputFolder, juce::String());
}

TEST_F (KeptFoldersFixture, TwoDroppedFoldersOfOneNameBecomeTwoFolders)
{
    make ("a/Drums/Kick.wav");
    make ("b/Drums/Kick.wav");
    queue.setKeepFolders (true);
    queue.addFiles ({ path ("a/Drums"), path ("b/Drums") });
    const auto out = outputs();

    EXPECT_NE (fold (out.at ("a/Drums/Kick.wav")), fold (out.at ("b/Drums/Kick.wav")));
    EXPECT_TRUE (out.at ("a/Drums/Kick.wav").endsWith ("/Kick.wav"));
}

TEST_F (KeptFoldersFixture, GivenNamesStayAndNoNewOutputTakesThem)
{
    for (auto& p : { "Lib/Kit/Kick.wav", "Lib/Kit/Kick 2.wav", "Lib/Kit/Snare.wav", "Lib/Other/Kick.wav" })
        make (p);

    // An earlier run gave these: one to an input queued now, one to an input
    // not queued this time, one in a folder that no dropped folder mirrors.
    queue.setGivenNames ({ FileQueueEntry { path ("Lib/Kit/Kick.wav"), "BOOM", "Lib/Kit" },
                           FileQueueEntry { path ("Lib/Kit/Snare.wav"), "Kick", "Lib/Kit" },
                           FileQueueEntry { path ("Elsewhere/Hat.wav"), "Hat", "Other" } });
    queue.setKeepFolders (true);
    queue.addFiles ({ path ("Lib/Kit/Kick.wav"), path ("Lib/Kit/Kick 2.wav") });
    queue.addFiles ({ path ("Lib") });
    const auto out = outputs();

    EXPECT_EQ (out.at ("Lib/Kit/Kick.wav"), "Lib/Kit/BOOM.wav");
    // Kick.wav in Lib/Kit is reserved for Snare.wav, which came later and gets it.
    EXPECT_EQ (out.at ("Lib/Kit/Snare.wav"), "Lib/Kit/Kick.wav");
    // The folder "Other" is taken at the top, but not below Lib.
    EXPECT_EQ (out.at ("Lib/Other/Kick.wav"), "Lib/Other/Kick.wav");
    // The files dropped on their own went to the top before Lib was dropped.
    EXPECT_EQ (out.at ("Lib/Kit/Kick 2.wav"), "Kick2.wav");

    // A new input never takes a reserved name.
    make ("New/Kick.wav");
    queue.setGivenNames ({ FileQueueEntry { path ("Gone/Kick.wav"), "Kick", "" } });
    queue.addFile (juce::File (path ("New/Kick.wav")));
    EXPECT_NE (fold (outputs().at ("New/Kick.wav")), "KICK.WAV");
}

TEST (OutputPathAllocator, AFixedOutputNamesItsFolderAndTheFoldersAboveIt)
{
    // A dropped tree whose folders a names map named otherwise than the rule would.
    const juce::String root ("/lib/Drums");
    std::vector<OutputPathAllocator::Request> requests {
        { root + "/Kit One/Kick.wav", root, "Kick", "Kick", true, "DRM/K1" },
        { root + "/Kit One/Snare.wav", root, "Snare" },
        { root + "/Kit Two/Snare.wav", root, "Snare" },
        { "/loose/Drums.wav", {}, "Drums" },
    };

    const auto paths = OutputPathAllocator::allocate (requests, true);

    EXPECT_EQ (paths[0].folder, "DRM/K1");
    EXPECT_EQ (paths[1].folder, "DRM/K1");      // the same folder as its kit's fixed output
    EXPECT_EQ (paths[2].folder.upToFirstOccurrenceOf ("/", false, false), "DRM");
    EXPECT_NE (fold (paths[2].folder), fold ("DRM/K1"));
    EXPECT_EQ (paths[3].folder, juce::String());

    // The same requests give the same paths.
    const auto again = OutputPathAllocator::allocate (requests, true);

    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ (again[i].folder + "/" + again[i].name, paths[i].folder + "/" + paths[i].name);
}

TEST_F (KeptFoldersFixture, AUsersNameIsUniqueWithinItsFolder)
{
    make ("Kits/A/Kick.wav");
    make ("Kits/A/Hat.wav");
    make ("Kits/B/Snare.wav");
    queue.setKeepFolders (true);
    queue.addFiles ({ path ("Kits") });
    ASSERT_EQ (queue.getInputFileName (0), "Hat.wav");

    // The name of a file in another folder is free, one in the same folder is not.
    EXPECT_TRUE (queue.setOutputName (2, "Kick"));
    EXPECT_EQ (outputs().at ("Kits/B/Snare.wav"), "Kits/B/Kick.wav");
    EXPECT_FALSE (queue.setOutputName (0, "KICK"));
    EXPECT_EQ (outputs().at ("Kits/A/Hat.wav"), "Kits/A/Hat.wav");

    // An entry put back keeps its folder.
    const auto first = queue.takeFirst();
    queue.addEntry (first);
    EXPECT_EQ (queue.getEntries().getLast().getRelativeOutputPath(), "Kits/A/Hat.wav");
}

TEST_F (KeptFoldersFixture, AsciiNamesSpellFoldersToo)
{
    make (juce::String::fromUTF8 ("Bibliothek/Caf\xc3\xa9 Gr\xc3\xbcn/Kick.wav"));
    queue.setKeepFolders (true);
    queue.setAsciiNames (true);
    queue.addFiles ({ path ("Bibliothek") });
    EXPECT_EQ (queue.getEntries()[0].getRelativeOutputPath(), "Biblioth/CafeGrun/Kick.wav");
}
