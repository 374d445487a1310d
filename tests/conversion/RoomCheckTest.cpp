/*
 * Tests RoomCheck's file-system probe against a real 1 MiB tmpfs mounted over a temporary folder,
 * and its wording of byte counts against fixed cases. The mount test runs only as root and checks
 * free space, the effect of a write, a read-only remount and a missing path.
 */
#include <gtest/gtest.h>

#include "conversion/batch/RoomCheck.h"
#include "support/TemporaryFolder.h"

#include <sys/mount.h>
#include <unistd.h>

// The system's answer about a file system, on one mounted for the test.
TEST (RoomCheck, TheRealProbeReadsASmallTmpfs)
{
    TemporaryFolder folder { "orvo-room" };
    const auto mountPoint = folder.getFile().getFullPathName();

    // Mounting is tried only as root; either condition failing skips the test rather than failing
    // it.
    if (geteuid() != 0 || mount ("orvo-room", mountPoint.toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    // Declared after the folder, so its destructor detaches the mount before the folder is
    // removed, on every exit including a failed ASSERT.
    struct Unmount
    {
        ~Unmount() { umount2 (path.toRawUTF8(), MNT_DETACH); }
        juce::String path;
    } unmount { mountPoint };

    RoomCheck::FileSystem fileSystem;
    ASSERT_TRUE (RoomCheck::probeFileSystem (folder.getFile(), fileSystem));
    EXPECT_EQ (fileSystem.freeBytes, (juce::uint64) 1 << 20);
    EXPECT_GT (fileSystem.blockSize, 0u);
    EXPECT_FALSE (fileSystem.readOnly);
    EXPECT_FALSE (fileSystem.limitedTo4GiB);

    // What is written is no longer free.
    ASSERT_TRUE (folder.getFile().getChildFile ("filler").replaceWithData (juce::HeapBlock<char> (300000, true).get(), 300000));
    ASSERT_TRUE (RoomCheck::probeFileSystem (folder.getFile(), fileSystem));
    // Less-or-equal, since the tmpfs may charge the 300000 bytes rounded up to its blocks.
    EXPECT_LE (fileSystem.freeBytes, (juce::uint64) (1 << 20) - 300000);

    ASSERT_EQ (mount (nullptr, mountPoint.toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    ASSERT_TRUE (RoomCheck::probeFileSystem (folder.getFile(), fileSystem));
    EXPECT_TRUE (fileSystem.readOnly);

    // A path that does not exist makes the probe return false.
    EXPECT_FALSE (RoomCheck::probeFileSystem (folder.getFile().getChildFile ("missing"), fileSystem));
}

TEST (RoomCheck, BytesAsAPersonReadsThem)
{
    const std::pair<juce::uint64, const char*> cases[] = {
        { 0, "0 bytes" }, { 1, "1 byte" }, { 1023, "1023 bytes" }, { 1024, "1.0 KiB" },
        { 176444, "172.3 KiB" }, { (juce::uint64) 3 << 30, "3.0 GiB" }, { (juce::uint64) 5 << 40, "5.0 TiB" },
    };

    for (auto& [bytes, text] : cases)
        EXPECT_EQ (RoomCheck::describeBytes (bytes), text) << bytes;
}
