#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "conversion/FileConverter.h"
#include "filelist/DropSearch.h"
#include "filelist/FileQueue.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <cstring>
#include <functional>

namespace juce
{
    // Failures show the names, not the array's bytes.
    inline void PrintTo (const StringArray& strings, std::ostream* os)  { *os << strings.joinIntoString (" | "); }
}

namespace
{
    struct CountingListener : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue* q) override { ++calls; lastQueue = q; }
        int calls = 0;
        FileQueue* lastQueue = nullptr;
    };

    struct QueueFixture : public ::testing::Test
    {
        QueueFixture() { queue.addListener (&listener); }

        juce::File make (const juce::String& relativePath) { return folder.createFile (relativePath, juce::MemoryBlock ("x", 1)); }

        TemporaryFolder folder;
        FileQueue queue;
        CountingListener listener;
    };
}

TEST (FileQueueNames, OutputNamesOfTheExamples)
{
    TemporaryFolder folder;

    const std::pair<const char*, const char*> cases[] = {
        { "Kick Drum 01.wav", "KickDrum" },
        { "a.b.c.aif",        "abc" },
        { "[Loop]+=1.flac",   "Loop1" },
        { ".wav",             "wav" },
        { "+++.wav",          "Sample" },        // a usable name, not the hidden file ".wav"
        { "Con.wav",          "Con_" },          // never a name that FAT and Windows reserve
        { "a\tb\x01" "c.wav",  "abc" },           // no control characters
        { "#x@y^z.wav",       "#x@y^z" },
        { "\xc3\xa9t\xc3\xa9 long name.ogg", "\xc3\xa9t\xc3\xa9longn" },   // characters, not bytes
    };

    for (auto& [fileName, expected] : cases)
    {
        auto file = folder.createFile (juce::String::fromUTF8 (fileName), juce::MemoryBlock ("x", 1));
        EXPECT_EQ (FileQueue::makeOutputName (file), juce::String::fromUTF8 (expected)) << fileName;
    }

    EXPECT_EQ (FileQueue::makeOutputName (folder.getFile().getChildFile ("missing.wav")), "");
}

TEST (FileQueueNames, LegalNameRemovesEverySeventeenCharactersAndControlCharactersThenCuts)
{
    EXPECT_EQ (FileQueue::legalNameCharacters.length(), 17);
    EXPECT_EQ (FileQueue::makeLegalName (" \"*+,/:;<=>?.\\[]|"), "");
    EXPECT_EQ (FileQueue::makeLegalName ("my sample.txt"), "mysample");
    EXPECT_EQ (FileQueue::makeLegalName ("abcdefghijk"), "abcdefgh");
    EXPECT_EQ (FileQueue::makeLegalName ("a\tb\nc\x7f" "d"), "abcd");
}

TEST_F (QueueFixture, AcceptsTheSeventeenExtensionsInAnyCaseAndNothingElse)
{
    juce::StringArray paths;

    for (auto& ext : { "wav", "BWF", "w64", "aiff", "Aif", "AIFC", "flac", "OGG", "oga", "Opus", "mp3", "m4a", "caf",
                       "wmv", "asf", "wm", "WMA" })
        paths.add (make (juce::String ("s") + ext + "." + ext).getFullPathName());

    paths.add (make ("notes.txt").getFullPathName());
    paths.add (make ("wav").getFullPathName());                    // no extension, named wav
    paths.add (folder.getFile().getChildFile ("missing.wav").getFullPathName());

    queue.addFiles (paths);

    EXPECT_EQ (queue.getNumEntries(), 17);
    EXPECT_EQ (listener.calls, 1);   // once for the call, not once per file: a table refreshes once
    EXPECT_EQ (queue.getOutputName (1), "sBWF");
    EXPECT_EQ (queue.getInputFileName (16), "sWMA.WMA");
}

TEST_F (QueueFixture, DuplicatesAreIgnoredWithoutANotificationAndCaseMatters)
{
    auto a = make ("Kick.wav");
    auto b = make ("kick.wav");

    queue.addFile (a);
    ASSERT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastQueue, &queue);

    queue.addFiles ({ a.getFullPathName(), a.getFullPathName() });
    EXPECT_EQ (queue.getNumEntries(), 1);
    EXPECT_EQ (listener.calls, 1);   // nothing changed

    queue.addFile (b);
    EXPECT_EQ (queue.getNumEntries(), 2);
    EXPECT_EQ (listener.calls, 2);
}

TEST_F (QueueFixture, FoldersAreSearchedRecursivelyWhereTheyStandInTheDrop)
{
    auto first = make ("first.wav");
    make ("dir/one.wav");
    make ("dir/sub/deeper/two.flac");
    make ("dir/sub/readme.txt");
    make ("dir/.hidden.aif");
    make ("dir/sub/three.m4a");
    auto last = make ("last.ogg");

    queue.addFiles ({ first.getFullPathName(), folder.getFile().getChildFile ("dir").getFullPathName(), last.getFullPathName() });

    auto entries = queue.getEntries();
    ASSERT_EQ (entries.size(), 6);
    EXPECT_EQ (entries.getFirst().inputPath, first.getFullPathName());
    EXPECT_EQ (entries.getLast().inputPath, last.getFullPathName());

    juce::StringArray middle;
    for (int i = 1; i < 5; ++i)
        middle.add (juce::File (entries[i].inputPath).getFileName());
    middle.sort (false);
    EXPECT_EQ (middle.joinIntoString (","), ".hidden.aif,one.wav,three.m4a,two.flac");
}

TEST_F (QueueFixture, LinksToFoldersInADroppedFolderAreNotEntered)
{
    auto dir = folder.getFile().getChildFile ("dir");
    auto one = make ("dir/sub/one.wav");
    auto elsewhere = make ("elsewhere/far.wav");
    ASSERT_TRUE (dir.createSymbolicLink (dir.getChildFile ("sub/up"), true));
    ASSERT_TRUE (elsewhere.getParentDirectory().createSymbolicLink (dir.getChildFile ("away"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (dir.getChildFile ("linked.wav"), true));

    queue.addFiles ({ dir.getFullPathName() });

    // one entry per file found by its own path; a linked file still counts
    juce::StringArray paths;
    for (auto& entry : queue.getEntries())
        paths.add (entry.inputPath);
    paths.sort (false);
    EXPECT_EQ (paths, juce::StringArray (dir.getChildFile ("linked.wav").getFullPathName(), one.getFullPathName()));
}

TEST_F (QueueFixture, OperationsOutOfRangeChangeNothing)
{
    queue.addFile (make ("a.wav"));
    listener.calls = 0;

    EXPECT_EQ (queue.getInputFileName (1), "");
    EXPECT_EQ (queue.getInputFileName (-1), "");
    EXPECT_EQ (queue.getOutputName (1), "");

    queue.setOutputName (1, "x");
    EXPECT_EQ (listener.calls, 0);

    queue.removeEntry (1);
    EXPECT_EQ (queue.getNumEntries(), 1);
    EXPECT_EQ (listener.calls, 1);   // removal out of range still notifies

    queue.setOutputName (0, "my sample.txt");
    EXPECT_EQ (queue.getOutputName (0), "mysample");
    EXPECT_EQ (listener.calls, 2);
}

TEST_F (QueueFixture, TakeFirstAddEntryAndClear)
{
    const auto empty = queue.takeFirst();
    EXPECT_TRUE (empty.inputPath.isEmpty() && empty.outputName.isEmpty());
    EXPECT_EQ (listener.calls, 0);

    queue.addFile (make ("a.wav"));
    queue.addFile (make ("b.wav"));
    listener.calls = 0;

    auto taken = queue.takeFirst();
    EXPECT_EQ (taken.outputName, "a");
    EXPECT_EQ (listener.calls, 1);

    queue.addEntry ({ taken.inputPath, "not legal +" });   // put back unchanged
    EXPECT_EQ (queue.getOutputName (1), "not legal +");
    EXPECT_EQ (queue.getOutputName (0), "b");

    queue.clear();
    EXPECT_EQ (queue.getNumEntries(), 0);
    EXPECT_EQ (listener.calls, 3);
}

namespace
{
    struct SelfRemovingListener : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue* q) override { ++calls; q->removeAllListeners(); }
        int calls = 0;
    };
}

TEST (FileQueueListeners, LastAddedFirstAndAShrinkingListIsTolerated)
{
    FileQueue queue;
    CountingListener first;
    SelfRemovingListener second;

    queue.addListener (&first);
    queue.addListener (&second);
    queue.addListener (&second);   // no duplicates

    queue.notifyListeners();
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (first.calls, 0);    // removed by the listener called before it

    queue.notifyListeners();
    EXPECT_EQ (second.calls, 1);
}

namespace
{
    juce::StringArray outputNamesOf (const FileQueue& queue)
    {
        juce::StringArray names;

        for (auto& entry : queue.getEntries())
            names.add (entry.outputName);

        return names;
    }
}

TEST_F (QueueFixture, NamesAreUniqueAmongTheEntriesAndFollowThem)
{
    make ("kit/Hihat Closed 01.wav");
    make ("kit/Hihat Closed 02.wav");
    make ("kit/Snare.wav");
    queue.addFiles ({ folder.getFile().getChildFile ("kit").getFullPathName() });
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatC01", "HihatC02", "Snare" }));

    // Alone again, a file has its plain name back.
    queue.removeEntry (1);
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatClo", "Snare" }));

    // An edit that another entry's name has, ignoring case, or that is reserved, does not stand.
    listener.calls = 0;
    EXPECT_FALSE (queue.setOutputName (1, "hihatclo"));
    EXPECT_FALSE (queue.setOutputName (1, "hihat clo"));
    EXPECT_FALSE (queue.setOutputName (1, "aux"));
    EXPECT_FALSE (queue.setOutputName (1, "+ +"));
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatClo", "Snare" }));
    EXPECT_EQ (listener.calls, 0);

    EXPECT_TRUE (queue.setOutputName (1, "SNARE"));   // its own name in other letters
    EXPECT_TRUE (queue.setOutputName (1, "Open"));
    EXPECT_EQ (listener.calls, 2);

    // The user's name stays while files come and go; the rule names them around it.
    queue.addFiles ({ make ("Open.wav").getFullPathName(), make ("kit/Hihat Closed 02.wav").getFullPathName() });
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatC01", "Open", "Open~1", "HihatC02" }));
    queue.removeEntry (0);
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "Open", "Open~1", "HihatClo" }));
}

// Names from other scripts spelled in ASCII once the option is on: every
// entry is named again, the user's own name stays, and nothing changes
// while it is off.
TEST_F (QueueFixture, AsciiNamesNameEveryEntryAgain)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    for (auto* name : { "Caf\xc3\xa9 Gr\xc3\xbcn.wav", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf" "01.wav", "\xf0\x9f\xa5\x81" "crash.wav",
                        "crash.wav", "Own.wav" })
        queue.addFile (make (utf8 (name)));

    ASSERT_TRUE (queue.setOutputName (4, utf8 ("\xc3\x96wn")));
    const auto before = outputNamesOf (queue);
    EXPECT_EQ (before.joinIntoString ("|"), utf8 ("Caf\xc3\xa9Gr\xc3\xbcn|\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf" "01|\xf0\x9f\xa5\x81" "crash|crash|\xc3\x96wn"));
    EXPECT_FALSE (queue.getAsciiNames());

    listener.calls = 0;
    queue.setAsciiNames (true);
    EXPECT_TRUE (queue.getAsciiNames());
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (outputNamesOf (queue).joinIntoString ("|"), utf8 ("CafeGrun|kikku01|crash~1|crash~2|\xc3\x96wn"));

    // A file added now is named the same way; turning it on again changes nothing.
    queue.addFile (make (utf8 ("Gr\xc3\xbc\xc3\x9f" "e.wav")));
    EXPECT_EQ (queue.getOutputName (5), "Grusse");
    listener.calls = 0;
    queue.setAsciiNames (true);
    EXPECT_EQ (listener.calls, 0);

    queue.removeEntry (5);
    queue.setAsciiNames (false);
    EXPECT_EQ (outputNamesOf (queue), before);
}

// Characters that are not drawn never reach an output name: not from a
// file's name, not from the user's edit.
TEST_F (QueueFixture, InvisibleCharactersNeverReachANameAndComposedFormsAreOneName)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    queue.addFile (make (utf8 ("kick\xe2\x80\xae" "gnp.wav")));                // right-to-left override
    queue.addFile (make (utf8 ("caf\xc3\xa9.wav")));                           // composed é ...
    queue.addFile (make (utf8 ("cafe\xcc\x81.wav")));                          // ... and e with a combining accent
    EXPECT_EQ (outputNamesOf (queue).joinIntoString ("|"), utf8 ("kickgnp|caf\xc3\xa9~1|caf\xc3\xa9~2"));

    listener.calls = 0;
    EXPECT_FALSE (queue.setOutputName (0, utf8 ("\xe2\x80\x8b\xe2\x80\xae")));       // nothing visible left
    EXPECT_FALSE (queue.setOutputName (0, utf8 ("CAF\xc3\x89~1\xe2\x80\x8b")));        // another entry's name with a zero-width space
    EXPECT_FALSE (queue.setOutputName (0, utf8 ("CAFE\xcc\x81~2")));                    // ... or decomposed
    EXPECT_EQ (listener.calls, 0);

    EXPECT_TRUE (queue.setOutputName (0, utf8 ("ki\xe2\x80\x8b" "ck\xe2\x81\xa9")));
    EXPECT_EQ (queue.getOutputName (0), "kick");
}

// A batch converts under the names the table showed when it started: taking
// entries renames nothing, and a skipped entry comes back under its name.
TEST_F (QueueFixture, TakingAndPuttingBackRenameNothing)
{
    for (auto* name : { "Hihat Closed 01.wav", "Hihat Closed 02.wav", "Hihat Closed 03.wav" })
        queue.addFile (make (name));

    const auto first = queue.takeFirst();
    const auto second = queue.takeFirst();
    EXPECT_EQ (first.outputName, "HihatC01");
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatC03" }));

    queue.addEntry (second);
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatC03", "HihatC02" }));

    // An entry brought back under a name that another entry has does not keep it.
    queue.addEntry ({ first.inputPath, "hihatc03" });
    EXPECT_EQ (outputNamesOf (queue), juce::StringArray ({ "HihatC03", "HihatC02", "hihatc~1" }));
}

namespace
{
    /** A path String that holds exactly these bytes, as the file system gives them. */
    juce::String rawPath (const juce::File& folder, const char* nameBytes)
    {
        return folder.getFullPathName() + "/"
                 + juce::String (juce::CharPointer_UTF8 (nameBytes), juce::CharPointer_UTF8 (nameBytes + std::strlen (nameBytes)));
    }

    void writeSilentWav (const juce::File& file, double rate, int frames)
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        juce::AudioBuffer<float> silence (1, frames);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, frames);
    }
}

// Names from an old sample CD are Latin-1 bytes, not UTF-8. They are read as
// Latin-1 for the table and the output name; the entry keeps the bytes, so
// that its path still reaches the file and the file converts.
TEST_F (QueueFixture, Latin1NamesGetCleanNamesAndTheirFilesStillConvert)
{
    const auto kit = folder.getFile().getChildFile ("old cd");
    ASSERT_TRUE (kit.createDirectory());

    const char* const names[] = {
        "caf\xe9 latin1.wav",             // Latin-1 ...
        "caf\xc3\xa9 latin1.wav",         // ... and the same name in UTF-8
        "Gr\xfc\xdf" "e Bass.wav",
        "x\xc1\x81y.wav",                 // an overlong form, which the framework's own folder search overruns the heap on
    };

    // Removed before the temporary folder's own search could overrun the heap on it, whatever happens here.
    struct RemovedAtEnd
    {
        ~RemovedAtEnd()  { file.deleteFile(); }
        juce::File file;
    } const overlong { juce::File::createFileWithoutCheckingPath (rawPath (kit, "x\xc1\x81y.wav")) };

    for (auto* name : names)
        writeSilentWav (juce::File::createFileWithoutCheckingPath (rawPath (kit, name)), 48000.0, 4800);

    queue.addFiles ({ kit.getFullPathName() });
    ASSERT_EQ (queue.getNumEntries(), 4);

    const auto entries = queue.getEntries();
    juce::StringArray shown;

    for (int i = 0; i < entries.size(); ++i)
        shown.add (queue.getInputFileName (i));

    const auto utf8 = [] (std::initializer_list<const char*> texts)
    {
        juce::StringArray strings;

        for (auto* text : texts)
            strings.add (juce::String::fromUTF8 (text));

        return strings;
    };

    EXPECT_EQ (shown, utf8 ({ "caf\xc3\xa9 latin1.wav", "caf\xc3\xa9 latin1.wav", "Gr\xc3\xbc\xc3\x9f" "e Bass.wav", "x\xc3\x81\xc2\x81y.wav" }));
    EXPECT_EQ (outputNamesOf (queue), utf8 ({ "caf\xc3\xa9la~1", "caf\xc3\xa9la~2", "Gr\xc3\xbc\xc3\x9f" "eBas", "x\xc3\x81y" }));

    // The UTF-8 name sorts first (its bytes), so the Latin-1 file is the second entry.
    EXPECT_EQ (std::strcmp (entries[1].inputPath.toRawUTF8(), rawPath (kit, names[0]).toRawUTF8()), 0);

    const auto output = folder.getFile().getChildFile (entries[1].outputName + ".wav");
    FileConverter converter;
    converter.convertFile (juce::File (entries[1].inputPath), output);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 4410);

    EXPECT_EQ (std::strcmp (entries[3].inputPath.toRawUTF8(), overlong.file.getFullPathName().toRawUTF8()), 0);
}

// On ext4 two copies of a folder in one file system list alike (a hash of the
// names); on tmpfs a folder lists its newest file first, so copies made in
// different orders list differently there, as copies on two machines do.
TEST (FileQueueOrder, AKitCopiedInTwoOrdersQueuesAlikeInNaturalOrder)
{
    const juce::File memory ("/dev/shm");
    const auto parent = memory.isDirectory() ? memory : juce::File();
    TemporaryFolder copyA ("orvo-order", parent), copyB ("orvo-order", parent);

    const juce::StringArray natural { "Hihat Closed 2.wav", "Hihat Closed 10.wav", "hihat closed 11.wav", "Kick 1.wav",
                                      "Kick 02.wav", "Kick 10.wav", "Toms/Tom 3.wav", "Toms/Tom 12.wav", "Zap.wav" };
    auto reversed = natural;
    std::reverse (reversed.begin(), reversed.end());

    for (auto& name : natural)
        copyA.createFile (name, juce::MemoryBlock ("x", 1));

    for (auto& name : reversed)
        copyB.createFile (name, juce::MemoryBlock ("x", 1));

    const auto listing = [] (const TemporaryFolder& f)
    {
        juce::StringArray names;

        for (auto& child : f.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (child.getFileName());

        return names;
    };

    if (parent == memory)
        ASSERT_NE (listing (copyA), listing (copyB));

    const auto queued = [] (const TemporaryFolder& f)
    {
        FileQueue queue;
        queue.addFiles ({ f.getFile().getFullPathName() });

        juce::StringArray rows;

        for (auto& entry : queue.getEntries())
            rows.add (juce::File (entry.inputPath).getRelativePathFrom (f.getFile()) + " > " + entry.outputName);

        return rows;
    };

    const auto rowsA = queued (copyA);
    EXPECT_EQ (rowsA, queued (copyB));

    juce::StringArray expected;
    const char* const names[] = { "HihatC2", "HihatC10", "hihatc11", "Kick1", "Kick02", "Kick10", "Tom3", "Tom12", "Zap" };

    for (int i = 0; i < natural.size(); ++i)
        expected.add (natural[i] + " > " + names[i]);

    EXPECT_EQ (rowsA, expected);
}

// Folders copied from a Mac hold "._" companions: resource forks, not audio.
TEST_F (QueueFixture, AppleDoubleCompanionsAreLeftOutAndCounted)
{
    const juce::MemoryBlock appleDouble ("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        ", 24);

    make ("kit/Kick.wav");
    folder.createFile ("kit/._Kick.wav", appleDouble);
    folder.createFile ("kit/._Snare.wav", juce::MemoryBlock ("RIFF", 4));   // a "._" name alone is not enough
    folder.createFile ("kit/Hat.wav", appleDouble);                        // nor the content alone

    queue.addFiles ({ folder.getFile().getChildFile ("kit").getFullPathName() });

    juce::StringArray names;

    for (int i = 0; i < queue.getNumEntries(); ++i)
        names.add (queue.getInputFileName (i));

    EXPECT_EQ (names, juce::StringArray ({ "._Snare.wav", "Hat.wav", "Kick.wav" }));
    EXPECT_EQ (queue.getLeftOut().macCompanions, 1);

    // Nothing queued, but the count of what was left out changed.
    listener.calls = 0;
    queue.addFile (folder.getFile().getChildFile ("kit/._Kick.wav"));
    EXPECT_EQ (queue.getNumEntries(), 3);
    EXPECT_EQ (queue.getLeftOut().macCompanions, 2);
    EXPECT_EQ (listener.calls, 1);
}

namespace
{
    /** Polls a state without a message loop; the deadline only bounds a failure. */
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 120000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    struct ThreadNotingListener : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue*) override
        {
            ++calls;
            onOtherThread = onOtherThread || juce::Thread::getCurrentThreadId() != caller;
        }

        const juce::Thread::ThreadID caller = juce::Thread::getCurrentThreadId();
        std::atomic<int> calls { 0 };
        std::atomic<bool> onOtherThread { false };
    };

    /** A library's kits: the same instrument names in every kit, so that
        names collide within a kit and across kits, and a subfolder inside. */
    juce::File makeLibrary (const TemporaryFolder& folder, int kits, int filesPerKit)
    {
        for (int k = 0; k < kits; ++k)
            for (int i = 0; i < filesPerKit; ++i)
                folder.createFile (juce::String::formatted ("library/Kit %d/%sHihat Closed %d.wav", k + 1,
                                                            i % 3 == 0 ? "Open/" : "", i + 1),
                                   juce::MemoryBlock ("x", 1));

        return folder.getFile().getChildFile ("library");
    }

    juce::StringArray rowsOf (const FileQueue& queue)
    {
        juce::StringArray rows;

        for (auto& entry : queue.getEntries())
            rows.add (entry.inputPath + " > " + entry.outputName);

        return rows;
    }
}

// A drop queued on the search thread, in slices whose naming renames earlier
// rows as later files collide with them, ends with the very rows a drop
// queued at once gives; a drop given meanwhile comes after it.
TEST (FileQueueBackground, ADropQueuedInSlicesEndsAsADropQueuedAtOnce)
{
    TemporaryFolder folder;
    const auto library = makeLibrary (folder, 3, 1000);
    const auto last = folder.createFile ("elsewhere/Hihat Closed 1.wav", juce::MemoryBlock ("x", 1));

    FileQueue atOnce;
    atOnce.addFiles ({ library.getFullPathName(), last.getFullPathName() });
    ASSERT_EQ (atOnce.getNumEntries(), 3001);

    FileQueue inSlices;
    ThreadNotingListener listener;
    inSlices.addListener (&listener);
    inSlices.addFilesInBackground ({ library.getFullPathName() });
    inSlices.addFilesInBackground ({ last.getFullPathName() });
    EXPECT_TRUE (inSlices.isAddingFiles());

    ASSERT_TRUE (waitFor ([&] { return ! inSlices.isAddingFiles(); }));
    EXPECT_EQ (rowsOf (inSlices), rowsOf (atOnce));

    // Rows come while the search goes on, a few slices for the whole drop
    // rather than a notification (and a naming of the whole queue) per file.
    EXPECT_GT (listener.calls.load(), 2);
    EXPECT_LT (listener.calls.load(), 3001 / 50);
    EXPECT_TRUE (listener.onOtherThread);
}

namespace
{
    /** Holds the search thread in its first notification until the drop is
        no longer being added (a clear cancelled it). */
    struct HoldUntilCancelled : public FileQueue::FileQueueListener
    {
        void fileQueueChanged (FileQueue* queue) override
        {
            if (held.exchange (true))
                return;

            holding = true;
            waitFor ([queue] { return ! queue->isAddingFiles(); });
            holding = false;
        }

        std::atomic<bool> held { false }, holding { false };
    };
}

TEST (FileQueueBackground, ClearCancelsADropStillBeingSearched)
{
    TemporaryFolder folder;
    const auto library = makeLibrary (folder, 2, 1000);
    const auto later = folder.createFile ("later.wav", juce::MemoryBlock ("x", 1));

    FileQueue queue;
    HoldUntilCancelled hold;
    queue.addListener (&hold);
    queue.addFilesInBackground ({ library.getFullPathName() });

    // The first slice is queued and the search is held in the middle of the drop.
    ASSERT_TRUE (waitFor ([&] { return hold.holding.load(); }));
    EXPECT_GT (queue.getNumEntries(), 0);
    EXPECT_LE (queue.getNumEntries(), DropSearch::firstSliceSize);

    queue.clear();
    EXPECT_FALSE (queue.isAddingFiles());
    EXPECT_EQ (queue.getNumEntries(), 0);

    // Drops are searched in order: once the next one is in, the cancelled one
    // has certainly ended, without a file of it queued after the clear.
    queue.addFilesInBackground ({ later.getFullPathName() });
    ASSERT_TRUE (waitFor ([&] { return ! queue.isAddingFiles(); }));
    ASSERT_EQ (queue.getNumEntries(), 1);
    EXPECT_EQ (queue.getEntries()[0].inputPath, later.getFullPathName());
}
